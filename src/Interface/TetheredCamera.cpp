/*
 * Holds the defaulted destructor of TetheredCamera, defined outside the class body.
 */
#include "Interface/TetheredCamera.h"

TetheredCamera::~TetheredCamera() = default;
