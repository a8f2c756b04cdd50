#pragma once
// The cameras libgphoto2 detects on USB, each opened when the manager
// starts (a body that does not open leaves a gap in the numbering, counted
// from 1 in the order detected).
#include <memory>
#include <vector>

#include "Platform/Camera/ReflexCameraManager.h"

struct _GPContext;

namespace Platform {

class GPhotoCamera;

class GPhotoCameraManager : public ReflexCameraManager {
public:
    GPhotoCameraManager();
    ~GPhotoCameraManager() override;

    ReflexCamera* camera(unsigned index) override;
    bool allCamerasReady() override;
    std::size_t count() const override { return mCameras.size(); }
    void start() override;
    void shutdown() override;

private:
    _GPContext* mContext = nullptr;
    std::vector<std::unique_ptr<GPhotoCamera>> mCameras;
};

} // namespace Platform
