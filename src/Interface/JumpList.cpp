/*
 * Defines the class's destructor out of line, as the compiler-generated default.
 */
#include "Interface/JumpList.h"

JumpList::~JumpList() = default;
