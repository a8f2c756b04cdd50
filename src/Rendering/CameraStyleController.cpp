/*
 * Ties a style to its camera, which must not be null, and replaces a null environment so that
 * environment() can always dereference its pointer.
 */
#include "Rendering/CameraStyleController.h"

#include "Rendering/CameraStyleEnvironment.h"
#include "VeskCore/Assert.h"

CameraStyleController::CameraStyleController(ViewCamera* camera, const CameraStyleEnvironment* environment)
    : mCamera(camera), mEnvironment(environment ? environment : &CameraStyleEnvironment::none())
{
    VESK_THROW_CHECK(camera, "A camera style needs a camera.");
}

CameraStyleController::~CameraStyleController() = default;
