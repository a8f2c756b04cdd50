/*
 * Gives the abstract visibility interface its out-of-line, defaulted destructor.
 */
#include "Interface/Panels/ElementVisibility.h"

ElementVisibility::~ElementVisibility() = default;
