#pragma once
// Project content as one binary FBX 7.4 scene: oriented cameras, dense
// meshes (geometry only) and textured meshes (normals, one UV layer, a
// Phong material and its texture, embedded in the file and written beside
// it under the name the file refers to: <name>_texture.png, then
// <name>_texture_2.png, ..., for readers that load textures from files).
// Objects are read during the add calls only; each becomes one node under
// the root, in the order added, named after the object. Coordinates are
// written as given; the global settings are the format's defaults (Y up,
// centimetres).
//
// Every failure throws FbxWorkspaceExporterError and leaves the scene as it
// was before the failing call. One thread at a time.
#include <memory>
#include <string>

#include <Eigen/Core>

#include "InterfaceCore/Export/FbxWorkspaceExporterError.h"

namespace DozuViD {
class Camera;
}
namespace VeskBramor {
class StereoMesh;
class StereoTexturedMesh;
} // namespace VeskBramor

class FbxWorkspaceExporter {
public:
    // tempFolder receives FbxExportTexture.png, the atlas of each textured
    // mesh before it is embedded (Workspace/TempPath).
    explicit FbxWorkspaceExporter(std::string tempFolder);
    ~FbxWorkspaceExporter();
    FbxWorkspaceExporter(const FbxWorkspaceExporter&) = delete;
    FbxWorkspaceExporter& operator=(const FbxWorkspaceExporter&) = delete;

    // Needs a calibration and an image size.
    void addCamera(const DozuViD::Camera* camera);
    void addStereoMesh(const VeskBramor::StereoMesh* mesh);
    // Needs a texture and one normal and texture coordinate per vertex.
    void addStereoTexturedMesh(const VeskBramor::StereoTexturedMesh* mesh);
    void write(const std::string& path);

    // The camera node's rotation in degrees (X, Y, Z applied in that order)
    // for the world-to-camera rotation R: FBX cameras look along their +X
    // with +Y up.
    static Eigen::Vector3d nodeRotation(const Eigen::Matrix3d& R);
    // Horizontal and vertical field of view in degrees.
    static Eigen::Vector2d fieldsOfView(double width, double height, double fx, double fy);

    struct Scene;

private:
    std::string mTempFolder;
    std::unique_ptr<Scene> mScene;
};
