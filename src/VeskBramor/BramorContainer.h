#pragma once
// One set of reconstruction results travelling as a single object:
// cameras, sparse point clouds, dense point clouds, meshes, textured meshes
// and optional camera thumbnails. It holds references only; lists keep the
// insertion order and may hold null elements.
#include <cstdint>
#include <string>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace VeskBramor {

class BramorContainer : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(BramorContainer)
public:
    // Planes of red, green and blue, width x height bytes each; the buffer
    // belongs to the container.
    struct Thumbnail {
        std::int32_t width = 0;
        std::int32_t height = 0;
        unsigned char* pixels = nullptr;
        VeskCore::Pointer0<DozuViD::Camera> camera;
    };

    BramorContainer();
    explicit BramorContainer(const VeskCore::Settings* settings);
    ~BramorContainer() override;
    BramorContainer(const BramorContainer&) = delete;
    BramorContainer& operator=(const BramorContainer&) = delete;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // With makeThumbnail also a thumbnail of at most 512 pixels from the
    // undistorted photograph (the settings' Workspace/TempPath folder).
    void addCamera(const VeskCore::Pointer0<DozuViD::Camera>& camera, bool makeThumbnail);
    void addSparsePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud) { mSparsePointClouds.push_back(cloud); }
    void addPointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud) { addSparsePointCloud(cloud); }
    void addDensePointCloud(const VeskCore::Pointer0<StereoPointCloud>& cloud) { mDensePointClouds.push_back(cloud); }
    void addStereoPointCloud(const VeskCore::Pointer0<StereoPointCloud>& cloud) { addDensePointCloud(cloud); }
    void addMesh(const VeskCore::Pointer0<StereoMesh>& mesh) { mMeshes.push_back(mesh); }
    void addTexturedMesh(const VeskCore::Pointer0<StereoTexturedMesh>& mesh) { mTexturedMeshes.push_back(mesh); }

    std::vector<VeskCore::Pointer0<DozuViD::Camera>>& getCameras() { return mCameras; }
    std::vector<VeskCore::Pointer0<DozuViD::PointCloud>>& getSparsePointClouds() { return mSparsePointClouds; }
    std::vector<VeskCore::Pointer0<DozuViD::PointCloud>>& getPointClouds() { return mSparsePointClouds; }
    std::vector<VeskCore::Pointer0<StereoPointCloud>>& getDensePointClouds() { return mDensePointClouds; }
    std::vector<VeskCore::Pointer0<StereoMesh>>& getMeshes() { return mMeshes; }
    std::vector<VeskCore::Pointer0<StereoTexturedMesh>>& getTexturedMeshes() { return mTexturedMeshes; }
    std::vector<Thumbnail>& getThumbnails() { return mThumbnails; }

private:
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> mCameras;
    std::vector<VeskCore::Pointer0<DozuViD::PointCloud>> mSparsePointClouds;
    std::vector<VeskCore::Pointer0<StereoPointCloud>> mDensePointClouds;
    std::vector<VeskCore::Pointer0<StereoMesh>> mMeshes;
    std::vector<VeskCore::Pointer0<StereoTexturedMesh>> mTexturedMeshes;
    std::vector<Thumbnail> mThumbnails;
    const VeskCore::Settings* mSettings = nullptr;
};

} // namespace VeskBramor

VESK_REGISTER_PERSISTENT(VeskBramor::BramorContainer, VeskBramor_BramorContainer)
