// The textured mesh's PLY and OBJ + MTL files, each with its atlas as a PNG
// next to it under the mesh file's base name. Texture coordinates are
// written as (u, 1 - v).
#include "VeskBramor/StereoTexturedMesh.h"

#include "DozuViD/PhotoFile.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/ObjMtlMeshWriter.h"
#include "VeskCore/Utils/PLYMeshWriter.h"

#include <filesystem>

namespace VeskBramor {

namespace {

// Turns v around for the file, so 0.25 becomes 0.75. The test for two rows protects a
// default-constructed mesh, whose matrix is 0 x 0 and has no row 1.
Eigen::MatrixXf fileTexCoords(const Eigen::MatrixXf& texCoords)
{
    Eigen::MatrixXf out = texCoords;
    if (out.rows() == 2)
        out.row(1) = Eigen::RowVectorXf::Ones(out.cols()) - out.row(1);
    return out;
}

// The indices become signed, so they must not exceed 2147483647.
Eigen::MatrixXi faceIndices(const StereoTexturedMesh::IndexColumn& triangles)
{
    return triangles.cast<int>();
}

} // namespace

bool StereoTexturedMesh::writeTextureImage(const std::string& directory, const std::string& baseName) const
{
    const std::string path = (std::filesystem::path(directory) / (baseName + ".png")).string();
    if (!hasTexture()) {
        VeskCore::logLine("StereoTexturedMesh: no texture to write to ", path);
        return false;
    }
    VeskCore::AtomicOutputFile file(path);
    // The order matters: the image is saved to the path the output file hands out, and commit is
    // reached only after opening and saving have succeeded. The first failing step ends the chain
    // and leads to the log line.
    if (!file.isOpen() || !DozuViD::PhotoFile::savePlanar(getTextureImage(), file.path()) || !file.commit()) {
        VeskCore::logLine("StereoTexturedMesh: cannot write the texture ", path,
                          file.failed() ? ": " + file.reason() : std::string());
        return false;
    }
    return true;
}

bool StereoTexturedMesh::exportPLY(const std::string& directory, const std::string& baseName, bool withNormals,
                                   bool binaryFile) const
{
    VeskCore::PLYMeshWriter writer;
    writer.setVertices(mVertices);
    writer.setFaces(faceIndices(mTriangles));
    if (withNormals)
        writer.setNormals(mNormals);
    writer.setTexCoords(fileTexCoords(mTexCoords));
    writer.setTextureFile(baseName + ".png");
    // The mesh file is written even when the image fails or there is no texture. It then names a
    // PNG that this call did not write, and the result is false.
    const bool image = writeTextureImage(directory, baseName);
    const std::string path = (std::filesystem::path(directory) / (baseName + ".ply")).string();
    const bool mesh = writer.write(path, binaryFile);
    if (!mesh)
        VeskCore::logLine("StereoTexturedMesh: cannot write ", path);
    return image && mesh;
}

bool StereoTexturedMesh::exportOBJ(const std::string& directory, const std::string& baseName, bool withNormals) const
{
    VeskCore::ObjMtlMeshWriter writer;
    writer.setVertices(mVertices);
    writer.setIndexes(faceIndices(mTriangles));
    if (withNormals)
        writer.setNormals(mNormals);
    writer.setTexCoords(fileTexCoords(mTexCoords));
    writer.setTextureFile(baseName + ".png");
    // As in exportPLY, a failed image does not stop the mesh from being written. Both results are
    // kept in variables because a direct && would skip the second writer after a failed image.
    const bool image = writeTextureImage(directory, baseName);
    const bool mesh = writer.write(directory, baseName);
    if (!mesh)
        VeskCore::logLine("StereoTexturedMesh: cannot write ",
                          (std::filesystem::path(directory) / (baseName + ".obj")).string());
    return image && mesh;
}

} // namespace VeskBramor
