/*
 * Holds the shared text for unknown settings and ReflexCamera's out-of-line destructor.
 */
#include "Platform/Camera/ReflexCamera.h"

namespace Platform {

const char* const kUnknownSetting = "unknown";

ReflexCamera::~ReflexCamera() = default;

} // namespace Platform
