/*
 * Keeps one shared default environment, built once on the first request.
 */
#include "Rendering/CameraStyleEnvironment.h"

CameraStyleEnvironment::~CameraStyleEnvironment() = default;

const CameraStyleEnvironment& CameraStyleEnvironment::none()
{
    static const CameraStyleEnvironment environment;
    return environment;
}
