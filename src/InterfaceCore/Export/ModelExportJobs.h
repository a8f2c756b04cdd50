#pragma once
// The export jobs of the mesh and dense-cloud export dialogs, run on a
// worker thread from a request taken on the GUI thread: the element is
// remeshed or decimated, then normalised into a local frame, each on a
// private copy (the project's element is never changed), and written in
// the chosen format. Every failed write is one line of the summary. The
// caller starts and finishes the progress display; the jobs set its text.
#include <cstdint>

#include <Eigen/Core>
#include <QString>

#include "VeskCore/memory/Pointer0.h"

#include "InterfaceCore/Export/ExportSummary.h"

#include <vector>

namespace DozuViD {
class Camera;
}
namespace VeskBramor {
class StereoMesh;
class StereoPointCloud;
class StereoTexturedMesh;
} // namespace VeskBramor
namespace VeskCore {
class ProgressBar;
}

// The format numbers are the dialogs' combo box indices.
enum class MeshExportFormat { Ply = 0, Stl = 1, ObjMtl = 2, Pdf3D = 4, Universal3D = 5, Collada = 6 };
enum class PointCloudExportFormat { Ply = 0, Pts = 1, Ptx = 2, Xyz = 3, Txt = 4, Las = 5, E57 = 6 };

struct MeshExportRequest {
    QString fileName;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
    MeshExportFormat format = MeshExportFormat::Ply;
    bool colors = true;
    bool normals = true;
    bool binary = true;
    bool local = false;
    // Turned from the project's z-up frame into the y-up frame of the online
    // model viewer (the upload package).
    bool yUp = false;
    bool remesh = false;
    int remeshTarget = 2000000;
    QString comment;
    // The folder prefix of the Pdf 3D's scratch U3D file (Workspace/TempPath).
    QString tempPath;
};

struct PointCloudExportRequest {
    QString fileName;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud;
    PointCloudExportFormat format = PointCloudExportFormat::Ply;
    bool colors = true;
    bool normals = true;
    bool binary = true;
    bool decimate = false;
    std::uint32_t maxPoints = 0;
    bool local = false;
    // Turned from the project's z-up frame into the y-up frame of the online
    // model viewer (the upload package).
    bool yUp = false;
    // Recorded in an E57 file.
    QString applicationName;
    // The project's coordinate system (well-known text; empty: local),
    // recorded in LAS and E57 files unless the cloud is moved (local, yUp).
    QString coordinateSystem;
    // Also the binary visibility export beside a PLY file.
    bool withVisibilityExport = false;
};

// The textured-mesh export: the model file and its texture image next to
// it (Ply, Obj/Mtl, Collada; Collada with the oriented cameras on request),
// one FBX file with the texture embedded and, on request, the oriented
// cameras, or a Pdf 3D / U3D file whose texture goes through the temporary
// folder.
enum class TexturedMeshExportFormat { Ply = 0, ObjMtl = 1, Fbx = 2, Pdf3D = 3, Universal3D = 4, Collada = 5 };

struct TexturedMeshExportRequest {
    QString fileName;
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh;
    TexturedMeshExportFormat format = TexturedMeshExportFormat::Ply;
    bool jpgTexture = false;
    // 0: the texture as it is; 1: square, the next power of two of its
    // width; otherwise square of that size.
    int rescale = 0;
    bool normals = true;
    bool binary = true;
    bool local = false;
    // Turned from the project's z-up frame into the y-up frame of the online
    // model viewer (the upload package).
    bool yUp = false;
    bool exportCameras = true;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras; // FBX, Collada: the oriented cameras
    QString comment;
    QString tempPath; // Workspace/TempPath, ending with '/'
};

namespace ModelExportJobs {

// A copy centred on its centroid and scaled uniformly so that its largest
// axis-aligned extent is 1000 (extents below 0.0001 count as 0.0001). A
// dense cloud's densification points follow, but only its points set the
// centroid and extent.
VeskCore::Pointer0<VeskBramor::StereoMesh> normalizeToLocalFrame(const VeskBramor::StereoMesh& mesh);
VeskCore::Pointer0<VeskBramor::StereoPointCloud> normalizeToLocalFrame(const VeskBramor::StereoPointCloud& cloud);
// Also the similarity used: x' = scale (x - centroid).
VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>
normalizeToLocalFrame(const VeskBramor::StereoTexturedMesh& mesh, Eigen::Vector3d* centroid = nullptr,
                      double* scale = nullptr);

// The quarter turn about x from the project's z-up frame into a y-up one:
// (x, y, z) becomes (x, z, -y).
Eigen::Matrix4d zUpToYUp();

// The square size the texture of that width is resampled to for the
// rescale choice; the width itself when it stays as it is.
int rescaledTextureSize(int width, int rescale);
// The FBX target: ".fbx" appended unless the name ends with it (case
// matters: scene.FBX becomes scene.FBX.fbx).
QString fbxFileName(const QString& fileName);

// The LAS header's offset (the whole unit nearest the middle of the
// points' box) and uniform scale (the finest power of ten from 1e-6 that
// keeps every coordinate within 2^30 steps of the offset: 0.001 or finer up
// to a million units from it); non-finite points are left out; false
// without points.
bool lasOffsetAndScale(const Eigen::MatrixXd& positions, Eigen::Vector3d& offset, double& scale);

// The files a target name leads to for the Obj/Mtl writer: the base name
// (no folder, nothing from the first dot) and the absolute folder.
void objMtlParts(const QString& fileName, QString& baseName, QString& folder);

ExportSummary runMeshExport(const MeshExportRequest& request, VeskCore::ProgressBar* progress);
ExportSummary runPointCloudExport(const PointCloudExportRequest& request, VeskCore::ProgressBar* progress);
ExportSummary runTexturedMeshExport(const TexturedMeshExportRequest& request, VeskCore::ProgressBar* progress);

} // namespace ModelExportJobs
