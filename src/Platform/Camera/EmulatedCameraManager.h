#pragma once
// The emulated driver: one EmulatedCamera per setup, numbered from 1 in
// order; a manager made as not starting has no cameras and is never ready.
#include <memory>
#include <vector>

#include "Platform/Camera/EmulatedCamera.h"
#include "Platform/Camera/ReflexCameraManager.h"

namespace Platform {

class EmulatedCameraManager : public ReflexCameraManager {
public:
    explicit EmulatedCameraManager(std::vector<EmulatedCameraSetup> setups, bool driverStarts = true);
    ~EmulatedCameraManager() override;

    EmulatedCamera* emulatedCamera(unsigned index) const;
    bool isStarted() const { return mStarted; }

    ReflexCamera* camera(unsigned index) override { return emulatedCamera(index); }
    bool allCamerasReady() override;
    std::size_t count() const override { return mCameras.size(); }
    void start() override;
    void shutdown() override;

private:
    std::vector<EmulatedCameraSetup> mSetups;
    const bool mDriverStarts;
    bool mStarted = false;
    std::vector<std::unique_ptr<EmulatedCamera>> mCameras;
};

} // namespace Platform
