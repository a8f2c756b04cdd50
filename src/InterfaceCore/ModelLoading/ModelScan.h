#pragma once
// One scan of a model file as the project takes it: a dense point cloud
// when the scan has no faces, a textured mesh when it has faces, an image
// and one texture coordinate pair per vertex, a plain mesh otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
}
namespace VeskBramor {
class StereoMesh;
class StereoPointCloud;
class StereoTexturedMesh;
} // namespace VeskBramor
namespace VeskIO {
class MeshReader;
}

class ModelScan {
public:
    enum class Kind { PointCloud, Mesh, TexturedMesh };
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    // Points kept by a dense cloud read from a file.
    static constexpr std::uint32_t kPointLimit = 1000000;

    // What the scan read into the reader's container is wrong about, naming
    // the field; empty when it can be converted (at least 3 positions, and
    // normals, colours and faces that fit them).
    static std::string problem(VeskIO::MeshReader& reader);

    // The kind the scan becomes with this texture image (planes as slices).
    static Kind kindOf(VeskIO::MeshReader& reader, const MobImage<unsigned char>& texture);

    // Builds the engine object of the scan's kind, named name; cameras go
    // to a dense cloud. The reader must have passed problem().
    void convert(VeskIO::MeshReader& reader, const MobImage<unsigned char>& texture, const CameraList& cameras,
                 const std::string& name);

    ModelScan();
    ~ModelScan();
    ModelScan(const ModelScan&) = delete;
    ModelScan& operator=(const ModelScan&) = delete;

    Kind kind() const { return mKind; }
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud() const;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh() const;
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> texturedMesh() const;

private:
    Kind mKind = Kind::PointCloud;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mCloud;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mTexturedMesh;
};
