// COLLADA output through Assimp: a root node holding one node, translated
// to the model, with the mesh (positions relative to it) and its material,
// and one node per camera; the up axis the vertices have (z unless told). Assimp keeps positions and node matrices in
// single precision: at map coordinates the model's place goes into the
// translation, a whole number of units that a float holds exactly.
#include "VeskIO/MeshWriter.h"

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <assimp/Exporter.hpp>
#include <assimp/camera.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace VeskIO {

namespace {

// Beyond this, a float's step passes half a millimetre.
constexpr double kLocalLimit = 4096.0;

// The translation of the model's node: the whole-unit centre of the box of
// the vertices (of the cameras without vertices), as a float holds it; zero
// for coordinates a float holds to the half millimetre.
Eigen::Vector3d modelOrigin(const Eigen::MatrixXd& vertices, const std::vector<ExportCamera>& cameras)
{
    Eigen::Vector3d low = Eigen::Vector3d::Constant(INFINITY), high = -low;
    for (Eigen::Index i = 0; i < vertices.cols(); ++i) {
        low = low.cwiseMin(vertices.col(i).head<3>());
        high = high.cwiseMax(vertices.col(i).head<3>());
    }
    for (const ExportCamera& camera : cameras)
        if (vertices.cols() == 0 && camera.centre.allFinite()) {
            low = low.cwiseMin(camera.centre);
            high = high.cwiseMax(camera.centre);
        }
    if (!low.allFinite() || !high.allFinite() || std::max(low.cwiseAbs().maxCoeff(), high.cwiseAbs().maxCoeff()) < kLocalLimit)
        return Eigen::Vector3d::Zero();
    Eigen::Vector3d origin;
    for (int k = 0; k < 3; ++k)
        origin(k) = static_cast<double>(static_cast<float>(std::round(0.5 * (low(k) + high(k)))));
    return origin;
}

// The node of a camera: its axes in world coordinates, COLLADA's camera
// looking down -z with y up, and its centre relative to origin.
aiMatrix4x4 cameraNodeTransform(const ExportCamera& camera, const Eigen::Vector3d& origin)
{
    const Eigen::Matrix3d& R = camera.rotation;
    Eigen::Matrix3d axes;
    axes.col(0) = R.row(0).transpose();
    axes.col(1) = -R.row(1).transpose();
    axes.col(2) = -R.row(2).transpose();
    aiMatrix4x4 m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = static_cast<ai_real>(axes(r, c));
        m[r][3] = static_cast<ai_real>(camera.centre(r) - origin(r));
    }
    return m;
}

} // namespace

bool MeshWriter::writeWithAssimp(const std::string& path) const
{
    const Eigen::Index n = count();
    const bool textured = hasTexCoords() && !textureFile.empty();
    const bool triangles = faces.rows() > 0;
    const Eigen::Index t = triangles ? faces.rows() / 3 : 0;
    if (triangles)
        for (Eigen::Index i = 0; i < 3 * t; ++i)
            if (faces(i, 0) >= static_cast<std::uint64_t>(n)) {
                VeskCore::logLine("[MeshWriter] ", path, ": a triangle refers to a vertex beyond ", n, ".");
                return false;
            }

    // The scene owns everything below it and frees it with itself.
    const Eigen::Vector3d origin = modelOrigin(vertices, cameras);
    aiScene scene;
    scene.mRootNode = new aiNode();
    // Assimp's exporter writes the root's turn from z up to its own y up
    // (x, y, z to x, z, -y) as up_axis Z_UP, and no node for it.
    if (!upAxisY)
        scene.mRootNode->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    aiNode* model = new aiNode("model");
    model->mParent = scene.mRootNode;
    model->mTransformation = aiMatrix4x4(1, 0, 0, static_cast<ai_real>(origin.x()), 0, 1, 0,
                                         static_cast<ai_real>(origin.y()), 0, 0, 1,
                                         static_cast<ai_real>(origin.z()), 0, 0, 0, 1);
    model->mNumMeshes = 1;
    model->mMeshes = new unsigned int[1]{0};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1]{new aiMaterial()};
    if (textured) {
        const aiString file(textureFile.substr(0, 1023));
        scene.mMaterials[0]->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1]{new aiMesh()};
    aiMesh& mesh = *scene.mMeshes[0];
    mesh.mMaterialIndex = 0;
    mesh.mPrimitiveTypes = triangles ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POINT;
    mesh.mNumVertices = static_cast<unsigned int>(n);
    mesh.mVertices = new aiVector3D[n];
    for (Eigen::Index i = 0; i < n; ++i)
        mesh.mVertices[i] = aiVector3D(static_cast<float>(vertices(0, i) - origin.x()),
                                       static_cast<float>(vertices(1, i) - origin.y()),
                                       static_cast<float>(vertices(2, i) - origin.z()));
    if (normals.cols() == n && normals.rows() >= 3) {
        mesh.mNormals = new aiVector3D[n];
        for (Eigen::Index i = 0; i < n; ++i)
            mesh.mNormals[i] = aiVector3D(normals(0, i), normals(1, i), normals(2, i));
    }
    if (colors.cols() == n && colors.rows() >= 3) {
        mesh.mColors[0] = new aiColor4D[n];
        for (Eigen::Index i = 0; i < n; ++i)
            mesh.mColors[0][i] = aiColor4D(colors(0, i) / 255.0f, colors(1, i) / 255.0f, colors(2, i) / 255.0f, 1.0f);
    }
    if (texCoords.cols() == n && texCoords.rows() >= 2) {
        mesh.mTextureCoords[0] = new aiVector3D[n];
        mesh.mNumUVComponents[0] = 2;
        for (Eigen::Index i = 0; i < n; ++i)
            mesh.mTextureCoords[0][i] = aiVector3D(texCoords(0, i), texCoords(1, i), 0.0f);
    }
    // A camera is found by its node's name, so every name is made unique;
    // its node is the model node's child.
    const unsigned int c = static_cast<unsigned int>(cameras.size());
    scene.mRootNode->mNumChildren = 1;
    scene.mRootNode->mChildren = new aiNode*[1]{model};
    if (c > 0) {
        scene.mNumCameras = c;
        scene.mCameras = new aiCamera*[c];
        model->mNumChildren = c;
        model->mChildren = new aiNode*[c];
        for (unsigned int i = 0; i < c; ++i) {
            const ExportCamera& source = cameras[i];
            std::string name = source.name.empty() ? std::string("camera") : source.name.substr(0, 900);
            for (unsigned int j = 0; j < i; ++j)
                if (name == scene.mCameras[j]->mName.C_Str()) {
                    name += "_" + std::to_string(i);
                    break;
                }
            aiCamera* camera = new aiCamera();
            camera->mName = aiString(name);
            camera->mLookAt = aiVector3D(0, 0, -1);
            camera->mUp = aiVector3D(0, 1, 0);
            camera->mHorizontalFOV = static_cast<float>(source.horizontalFieldOfView);
            camera->mAspect = static_cast<float>(source.aspect);
            scene.mCameras[i] = camera;
            aiNode* node = new aiNode(name);
            node->mTransformation = cameraNodeTransform(source, origin);
            node->mParent = model;
            model->mChildren[i] = node;
        }
    }

    const Eigen::Index faceCount = triangles ? t : n;
    mesh.mNumFaces = static_cast<unsigned int>(faceCount);
    mesh.mFaces = new aiFace[faceCount];
    for (Eigen::Index f = 0; f < faceCount; ++f) {
        aiFace& face = mesh.mFaces[f];
        if (triangles) {
            face.mNumIndices = 3;
            face.mIndices = new unsigned int[3]{faces(3 * f, 0), faces(3 * f + 1, 0), faces(3 * f + 2, 0)};
        } else {
            face.mNumIndices = 1;
            face.mIndices = new unsigned int[1]{static_cast<unsigned int>(f)};
        }
    }

    Assimp::Exporter exporter;
    VeskCore::AtomicOutputFile file(path);
    if (!file.isOpen() || exporter.Export(&scene, "collada", file.path(), 0) != aiReturn_SUCCESS || !file.commit()) {
        VeskCore::logLine("[MeshWriter] COLLADA export of ", path, " failed: ",
                          file.failed() ? file.reason() : std::string(exporter.GetErrorString()));
        return false;
    }
    return true;
}

} // namespace VeskIO
