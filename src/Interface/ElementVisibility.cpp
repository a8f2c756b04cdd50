/*
 * Gives the defaulted ElementVisibility destructor its one out-of-line definition.
 */
#include "Interface/ElementVisibility.h"

ElementVisibility::~ElementVisibility() = default;
