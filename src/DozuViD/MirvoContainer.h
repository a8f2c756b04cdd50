#pragma once
// The result of an orientation as a persistent object: the cameras, the
// sparse point clouds and an optional small undistorted preview per camera.
// It is the root object of the result files a project imports.
#include <cstdint>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace DozuViD {

class MirvoContainer : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(MirvoContainer)
public:
    struct Thumbnail {
        std::int32_t width = 0;
        std::int32_t height = 0;
        // width x height x 3 RGB bytes, owned by the container.
        unsigned char* pixels = nullptr;
        VeskCore::Pointer0<Camera> camera;
    };

    MirvoContainer();
    explicit MirvoContainer(const VeskCore::Settings* settings);
    ~MirvoContainer() override;
    MirvoContainer(const MirvoContainer&) = delete;
    MirvoContainer& operator=(const MirvoContainer&) = delete;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override {}
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // With a thumbnail, the camera's undistorted image at 512 pixels.
    void addCamera(const VeskCore::Pointer0<Camera>& camera, bool withThumbnail);
    void addPointCloud(const VeskCore::Pointer0<PointCloud>& cloud) { mPointClouds.push_back(cloud); }

    std::vector<VeskCore::Pointer0<Camera>>& getCameras() { return mCameras; }
    std::vector<VeskCore::Pointer0<PointCloud>>& getPointClouds() { return mPointClouds; }
    std::vector<Thumbnail>& getThumbnails() { return mThumbnails; }

private:
    void clear();

    std::vector<VeskCore::Pointer0<Camera>> mCameras;
    std::vector<VeskCore::Pointer0<PointCloud>> mPointClouds;
    std::vector<Thumbnail> mThumbnails;
    const VeskCore::Settings* mSettings = nullptr;
};

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::MirvoContainer, DozuViD_MirvoContainer)
