// COLLADA (".collada", ".dae", ".xml"), STL and FBX through Assimp: the
// first mesh of the scene, corners equal in every attribute joined; an
// STL's corners joined by position alone. A COLLADA mesh is placed by the
// nodes above it in the file's own axes (the root's transformation, Assimp's
// change of up axis, is left out), in double precision: our files keep a
// model at map coordinates in its node's translation.
#include "VeskIO/MeshReader.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>

#include <Eigen/Dense>
#include <cstring>
#include <vector>

#include "Platform/Xml.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/ExactWeld.h"

namespace VeskIO {

namespace {

// Assimp 5.2 dereferences the missing "count" of a COLLADA data array
// (float_array and the like), which the format requires, and a word that is
// not a number in an index list ("p", "vcount", "v") makes it allocate
// gigabytes; such a file is refused before Assimp sees it. Documents of
// other kinds go to Assimp as they are.
bool assimpCanReadColladaSafely(const std::string& path)
{
    Platform::XmlDocument xml;
    Platform::XmlError error;
    if (!xml.loadFile(path, &error)) {
        VeskCore::logLine("[MeshReaderAssimp] ", path, ": not an XML document (", error.description, ", line ",
                          error.line, ").");
        return false;
    }
    const Platform::XmlElement root = xml.firstChild();
    if (!root || root.name() != "COLLADA")
        return true;
    std::vector<Platform::XmlElement> open{root};
    while (!open.empty()) {
        const Platform::XmlElement e = open.back();
        open.pop_back();
        const std::string name = e.name();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "_array") == 0) {
            const char* count = e.attribute("count");
            if (!count || !*count || std::strspn(count, "0123456789") != std::strlen(count)) {
                VeskCore::logLine("[MeshReaderAssimp] ", path, ": a ", name, " without a valid count.");
                return false;
            }
        }
        if (name == "p" || name == "vcount" || name == "v") {
            const std::string list = e.text();
            if (std::strspn(list.c_str(), "0123456789 \t\r\n") != list.size()) {
                VeskCore::logLine("[MeshReaderAssimp] ", path, ": an index list <", name,
                                  "> holds a word that is not a count or an index.");
                return false;
            }
        }
        for (Platform::XmlElement c = e.firstChild(); c; c = c.nextSibling())
            open.push_back(c);
    }
    return true;
}

// The node that holds the mesh, depth first.
const aiNode* nodeOfMesh(const aiNode* node, unsigned int mesh)
{
    if (!node)
        return nullptr;
    for (unsigned int i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes && node->mMeshes[i] == mesh)
            return node;
    for (unsigned int i = 0; i < node->mNumChildren; ++i)
        if (const aiNode* found = node->mChildren ? nodeOfMesh(node->mChildren[i], mesh) : nullptr)
            return found;
    return nullptr;
}

// The mesh's place: its node's transformation composed with its parents'
// up to, not including, the root's.
Eigen::Matrix4d placementOf(const aiScene& scene, unsigned int mesh)
{
    Eigen::Matrix4d placement = Eigen::Matrix4d::Identity();
    for (const aiNode* node = nodeOfMesh(scene.mRootNode, mesh); node && node->mParent; node = node->mParent) {
        Eigen::Matrix4d m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m(r, c) = static_cast<double>(node->mTransformation[r][c]);
        placement = m * placement;
    }
    return placement;
}

} // namespace

bool MeshReader::readWithAssimp(const std::string& path)
{
    // Binary and ASCII STL and FBX go to assimp as they are; the XML forms
    // are checked first.
    const std::string extension = extensionOf(path);
    if (extension != ".stl" && extension != ".fbx" && !assimpCanReadColladaSafely(path))
        return fail("the file is not a well-formed Collada document");
    Assimp::Importer importer;
    // Corners that agree in every attribute share one vertex, as the file
    // meant them to.
    const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
    if (!scene)
        return fail(importer.GetErrorString());
    if (!scene->mMeshes || scene->mNumMeshes == 0 || !scene->mMeshes[0])
        return fail("the file holds no mesh");
    const aiMesh* mesh = scene->mMeshes[0];
    const bool hasPositions = mesh->mVertices && mesh->mNumVertices > 0;
    if (!hasPositions && mesh->mPrimitiveTypes != aiPrimitiveType_POINT &&
        mesh->mPrimitiveTypes != aiPrimitiveType_TRIANGLE)
        return false;
    const Eigen::Index n = hasPositions ? mesh->mNumVertices : 0;
    vertices.resize(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        vertices.col(i) << mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z;
    if (mesh->mColors[0] && n > 0) {
        colors.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const aiColor4D& c = mesh->mColors[0][i];
            const float rgb[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                // Clamped to 0..255 (a value outside 0..1 would wrap).
                const float v = rgb[k] * 255.0f;
                colors(k, i) = static_cast<std::uint8_t>(std::isfinite(v) ? (v < 0 ? 0 : v > 255 ? 255 : int(v)) : 0);
            }
        }
    }
    if (mesh->mNormals && n > 0) {
        normals.resize(3, n);
        for (Eigen::Index i = 0; i < n; ++i)
            normals.col(i) << mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z;
    }
    if (extension != ".stl" && extension != ".fbx") {
        const Eigen::Matrix4d placement = placementOf(*scene, 0);
        if (placement.allFinite() && !placement.isIdentity(0.0)) {
            const Eigen::Matrix3d linear = placement.topLeftCorner<3, 3>();
            vertices = (linear * vertices).colwise() + placement.topRightCorner<3, 1>();
            if (normals.cols() == n && std::abs(linear.determinant()) > 0.0) {
                const Eigen::Matrix3f turn = linear.inverse().transpose().cast<float>();
                normals = turn * normals;
                for (Eigen::Index i = 0; i < n; ++i)
                    if (normals.col(i).norm() > 0.0f)
                        normals.col(i).normalize();
            }
        }
    }
    if (mesh->mTextureCoords[0] && n > 0) {
        texCoords.resize(2, n);
        for (Eigen::Index i = 0; i < n; ++i)
            texCoords.col(i) << mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y;
        if (scene->mMaterials && mesh->mMaterialIndex < scene->mNumMaterials) {
            const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
            if (material && aiGetMaterialTextureCount(material, aiTextureType_DIFFUSE) > 0) {
                aiString file;
                if (aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &file) == aiReturn_SUCCESS)
                    textureFile = std::string(file.C_Str());
            }
        }
    }
    if (mesh->mPrimitiveTypes == aiPrimitiveType_TRIANGLE && mesh->mNumFaces > 0 && mesh->mFaces) {
        faces.resize(3 * static_cast<Eigen::Index>(mesh->mNumFaces), 1);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3 || !face.mIndices)
                return false;
            for (int k = 0; k < 3; ++k) {
                // Assimp checks indices against the vertex count; a face
                // beyond it fails the read all the same.
                if (face.mIndices[k] >= static_cast<unsigned>(n))
                    return false;
                faces(3 * static_cast<Eigen::Index>(f) + k, 0) = face.mIndices[k];
            }
        }
    }
    // STL stores three corners per triangle, each with the triangle's
    // normal: corners at one position become one vertex.
    if (extension == ".stl")
        weldEqualPositions();
    return true;
}

void MeshReader::weldEqualPositions()
{
    const Eigen::Index n = vertices.cols();
    const std::vector<std::uint32_t> first = VeskCore::ExactWeld::firstAtEachPosition(vertices.data(), std::size_t(n));
    // The kept vertices in file order, and each vertex's new index.
    std::vector<std::uint32_t> index(first.size());
    Eigen::Index kept = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        index[i] = first[i] == i ? static_cast<std::uint32_t>(kept++) : index[first[i]];
    if (kept == n)
        return;
    Eigen::MatrixXd keptVertices(3, kept);
    const bool withNormals = normals.cols() == n, withColors = colors.cols() == n, withTexCoords = texCoords.cols() == n;
    Eigen::MatrixXf keptNormals = Eigen::MatrixXf::Zero(3, withNormals ? kept : 0);
    ByteMatrix keptColors(3, withColors ? kept : 0);
    Eigen::MatrixXf keptTexCoords(2, withTexCoords ? kept : 0);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index to = index[std::size_t(i)];
        // A welded vertex's normal: the mean direction of its corners'.
        if (withNormals && normals.col(i).allFinite())
            keptNormals.col(to) += normals.col(i);
        if (first[std::size_t(i)] != std::uint32_t(i))
            continue;
        keptVertices.col(to) = vertices.col(i);
        if (withColors)
            keptColors.col(to) = colors.col(i);
        if (withTexCoords)
            keptTexCoords.col(to) = texCoords.col(i);
    }
    for (Eigen::Index v = 0; v < keptNormals.cols(); ++v) {
        const float length = keptNormals.col(v).norm();
        if (length > 0)
            keptNormals.col(v) /= length;
    }
    for (Eigen::Index k = 0; k < faces.rows(); ++k)
        faces(k, 0) = index[std::size_t(faces(k, 0))];
    vertices = std::move(keptVertices);
    if (withNormals)
        normals = std::move(keptNormals);
    if (withColors)
        colors = std::move(keptColors);
    if (withTexCoords)
        texCoords = std::move(keptTexCoords);
}

} // namespace VeskIO
