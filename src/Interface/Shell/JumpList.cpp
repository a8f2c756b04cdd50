/*
 * Holds only the out-of-line destructor; the interface's methods do nothing.
 */
#include "Interface/Shell/JumpList.h"

JumpList::~JumpList() = default;
