/*
 * Defines the interface's virtual destructor out of line, with default behaviour.
 */
#include "Rendering/CameraKeyPointAnimator.h"

CameraKeyPointAnimator::~CameraKeyPointAnimator() = default;
