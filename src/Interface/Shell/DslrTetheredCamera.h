#pragma once
// Tethered shooting through the capture dialog and a camera driver (the
// libgphoto2 driver by default): always installed, no SDK folder.
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Shell/TetheredCamera.h"
#include "Platform/Camera/ReflexCameraManager.h"

class DslrTetheredCamera : public TetheredCamera {
public:
    explicit DslrTetheredCamera(const InterfaceServices& services,
                                Platform::ReflexCameraManagerFactory cameras = &Platform::createGPhotoCameraManager);
    bool isInstalled() const override { return true; }
    QStringList shoot(QWidget* parent) override;

private:
    InterfaceServices mServices;
    Platform::ReflexCameraManagerFactory mCameras;
};
