/*
 * Shoots by running the capture dialog with the stored camera factory, over the services' window
 * when no parent is given, and returns its image paths, or none when the run yields zero.
 */
#include "Interface/Shell/DslrTetheredCamera.h"

#include "Interface/Common/DialogRunner.h"
#include "Interface/Capture/DslrDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

DslrTetheredCamera::DslrTetheredCamera(const InterfaceServices& services, Platform::ReflexCameraManagerFactory cameras)
    : mServices(services), mCameras(std::move(cameras))
{
}

QStringList DslrTetheredCamera::shoot(QWidget* parent)
{
    DslrDialog dialog(mServices, mCameras, parent ? parent : mServices.window());
    return DialogRunner::run(mServices.context(), dialog) ? dialog.imagePaths() : QStringList();
}
