/*
 * Owns the emulated cameras and rebuilds them from the stored setups on each start, which first
 * shuts down what was running.
 */
#include "Platform/Camera/EmulatedCameraManager.h"

namespace Platform {

EmulatedCameraManager::EmulatedCameraManager(std::vector<EmulatedCameraSetup> setups, bool driverStarts)
    : mSetups(std::move(setups)), mDriverStarts(driverStarts)
{
    start();
}

EmulatedCameraManager::~EmulatedCameraManager() { shutdown(); }

EmulatedCamera* EmulatedCameraManager::emulatedCamera(unsigned index) const
{
    return index < mCameras.size() ? mCameras[index].get() : nullptr;
}

bool EmulatedCameraManager::allCamerasReady()
{
    if (!mStarted)
        return false;
    // A started manager without setups has nothing to wait for and counts as ready.
    for (const auto& camera : mCameras)
        if (!camera->hasDcimFolder() || !camera->isReady())
            return false;
    return true;
}

void EmulatedCameraManager::start()
{
    shutdown();
    mStarted = mDriverStarts;
    if (!mStarted)
        return;
    for (std::size_t i = 0; i < mSetups.size(); ++i)
        mCameras.push_back(std::make_unique<EmulatedCamera>(mSetups[i], static_cast<int>(i + 1)));
}

void EmulatedCameraManager::shutdown()
{
    // Destroying the cameras joins their event threads; pointers handed out earlier become
    // invalid, also on a restart.
    mCameras.clear();
    mStarted = false;
}

} // namespace Platform
