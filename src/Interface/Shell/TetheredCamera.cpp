/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "Interface/Shell/TetheredCamera.h"

TetheredCamera::~TetheredCamera() = default;
