// PLY, OBJ with MTL and STL files of the dense mesh; every write is checked.
#include "VeskBramor/StereoMesh.h"

#include "VeskBramor/StereoMeshTexturedExport.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/ObjMtlMeshWriter.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/Utils/STLMeshWriter.h"

#include <filesystem>

namespace VeskBramor {

namespace {

// Returns false in all cases so that it can follow a write as "write(...) || reportFailure(...)":
// the message appears only when the write failed, and the expression is the export's result.
bool reportFailure(const char* what, const std::string& path)
{
    VeskCore::logLine("StereoMesh::", what, " error: could not write ", path);
    return false;
}

// A signed copy of the flat index list, with the three corners of a triangle still one after
// another. Indices must therefore fit an int.
Eigen::MatrixXi faces(const StereoMesh::IndexVector& triangles) { return triangles.cast<int>(); }

} // namespace

// The cameras, the two flags and the progress bar matter only for a textured export. The plain
// branch ignores them and writes in one go.
bool StereoMesh::exportPLY(const std::string& directory, const std::string& baseName, bool withColors,
                           bool withNormals, bool binaryFile, bool textured, const CameraList& cameras,
                           const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                           VeskCore::ProgressBar* progress)
{
    // Shares exportTexturedMesh() with exportOBJ(), which passes true where this call passes false
    // after binaryFile. withColors has no effect on this path.
    if (textured)
        return exportTexturedMesh(*this, directory, baseName, withNormals, binaryFile, false, cameras, abortFlag,
                                  pauseFlag, progress);
    const std::string path = (std::filesystem::path(directory) / (baseName + ".ply")).string();
    VeskCore::PLYMeshWriter writer;
    writer.setVertices(Eigen::MatrixXd(mVertices));
    writer.setFaces(faces(mTriangles));
    if (withColors)
        writer.setColors(VeskCore::PLYMeshWriter::ByteMatrix(mColors));
    if (withNormals)
        writer.setNormals(Eigen::MatrixXf(mNormals));
    return writer.write(path, binaryFile) || reportFailure("exportPLY", path);
}

// There is no colour option here, and the textured branch passes false for binaryFile.
bool StereoMesh::exportOBJ(const std::string& directory, const std::string& baseName, bool withNormals,
                           bool textured, const CameraList& cameras, const std::atomic<bool>* abortFlag,
                           const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
{
    if (textured)
        return exportTexturedMesh(*this, directory, baseName, withNormals, false, true, cameras, abortFlag,
                                  pauseFlag, progress);
    VeskCore::ObjMtlMeshWriter writer;
    writer.setVertices(Eigen::MatrixXd(mVertices));
    writer.setIndexes(faces(mTriangles));
    if (withNormals)
        writer.setNormals(Eigen::MatrixXf(mNormals));
    // The writer gets directory and base name separately. The full path is put together only for
    // the failure message.
    return writer.write(directory, baseName) ||
           reportFailure("exportOBJ", (std::filesystem::path(directory) / (baseName + ".obj")).string());
}

// Takes the complete path, unlike the other two exports, and hands over the normals without
// asking.
bool StereoMesh::exportSTL(const std::string& path, bool binaryFile) const
{
    VeskCore::STLMeshWriter writer;
    writer.setVertices(Eigen::MatrixXd(mVertices));
    writer.setIndexes(faces(mTriangles));
    writer.setNormals(Eigen::MatrixXf(mNormals));
    return writer.write(path, binaryFile) || reportFailure("exportSTL", path);
}

} // namespace VeskBramor
