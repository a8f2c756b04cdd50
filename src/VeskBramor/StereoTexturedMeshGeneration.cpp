// Texturing a dense mesh: the generator reads the mesh's own arrays; the
// re-texturing of a textured mesh goes through a dense mesh of its geometry.
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"

namespace VeskBramor {

// The input borrows pointers into the mesh instead of copying its arrays, so the mesh has to
// outlive the input and must not be changed while it is in use. The index count is in corners, not
// triangles: 2 triangles give 6.
TextureMeshInput StereoTexturedMesh::meshInput(const StereoMesh& mesh)
{
    TextureMeshInput input;
    input.vertices = &mesh.vertices();
    input.triangles = mesh.triangles().data();
    input.triangleIndexCount = static_cast<std::size_t>(mesh.triangles().rows());
    input.vertexGroups = &mesh.vertexGroups();
    input.visibilityGroups = &mesh.visibilityGroups();
    input.cameras = mesh.getCameras();
    return input;
}

StereoTexturedMesh::StereoTexturedMesh(const StereoMesh& mesh, const CameraList& cameras,
                                       const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                                       const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
{
    generateTexture(meshInput(mesh), cameras, Eigen::MatrixXd(), settings, abortFlag, pauseFlag, progress);
}

StereoTexturedMesh::StereoTexturedMesh(const StereoMesh& mesh, const CameraList& cameras,
                                       const Eigen::MatrixXd& texCoords, const VeskCore::Settings* settings,
                                       const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                       VeskCore::ProgressBar* progress)
{
    generateTexture(meshInput(mesh), cameras, texCoords, settings, abortFlag, pauseFlag, progress);
}

bool StereoTexturedMesh::generateTexture(const StereoMesh& mesh, const CameraList& cameras,
                                         const Eigen::MatrixXd& texCoords, const VeskCore::Settings* settings,
                                         const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                         VeskCore::ProgressBar* progress)
{
    // The temporary input lives until the call returns, which is as long as it is needed.
    return generateTexture(meshInput(mesh), cameras, texCoords, settings, abortFlag, pauseFlag, progress);
}

bool StereoTexturedMesh::regenerateTexture(std::uint32_t targetVertexCount, const VeskCore::Settings* settings,
                                           const CameraList& cameras, float angle, VeskCore::ProgressBar* progress)
{
    // The geometry goes through a separate mesh because generateTexture empties this object's
    // arrays before the generator runs. The input must therefore point into dense and not into
    // these members.
    StereoMesh dense(mVertices, mTriangles, cameras, settings, true, false, false, true);
    dense.resample(targetVertexCount, angle, true, false);
    // Both flags stay false, so this run can be neither aborted nor paused from outside.
    const std::atomic<bool> never{false};
    // The old vertices and triangles are not restored if this fails; a caller that still needs
    // them has to keep a copy. The empty matrix means that no texture coordinates are given.
    return generateTexture(meshInput(dense), cameras, Eigen::MatrixXd(), settings, &never, &never, progress);
}

} // namespace VeskBramor
