/*
 * Defines the virtual destructor through which owners delete a concrete manager.
 */
#include "Platform/Camera/ReflexCameraManager.h"

namespace Platform {

ReflexCameraManager::~ReflexCameraManager() = default;

} // namespace Platform
