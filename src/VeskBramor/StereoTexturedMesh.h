#pragma once
// A triangle mesh whose vertices carry texture coordinates into one atlas
// image the mesh holds itself: the result of the texturing stage, kept in
// the project file, drawn, edited and exported.
//
// Column k of mVertices, mNormals and mTexCoords belongs to vertex k; a
// vertex has exactly one texture coordinate (u across a texel row, v over
// the rows from the first; the centre of texel (x, y) is at ((x + 0.5) / W,
// (y + 0.5) / H), as texture lookups read it). mTriangles is one column of
// 3F corner indices.
// Texel (x, y) is mTexture[x + y W], 0xFF000000 + R 65536 + G 256 + B.
//
// Loading is strict: every count is bounded by the bytes left before
// anything is allocated and every corner index must name a vertex; a
// damaged record fails the load.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "MobCuda/MobImage.h"
#include "VeskBramor/Texture/TextureMeshInput.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/RunSummary.h"

namespace VeskCore {
class ProgressBar;
class Settings;
}

namespace VeskBramor {

class StereoMesh;

class StereoTexturedMesh : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(StereoTexturedMesh)
public:
    using IndexColumn = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    StereoTexturedMesh();
    StereoTexturedMesh(const StereoTexturedMesh& other);
    StereoTexturedMesh& operator=(const StereoTexturedMesh& other);
    ~StereoTexturedMesh() override;

    // From ready arrays; the image has W x H pixels and its planes as
    // slices (depth), one channel. Normals of another column count than the
    // vertices are recomputed.
    StereoTexturedMesh(const Eigen::MatrixXd& vertices, const IndexColumn& triangles, const Eigen::MatrixXf& texCoords,
                       const Eigen::MatrixXf& normals, const MobImage<unsigned char>& image);

    // Textures the mesh (see generateTexture). Given texture coordinates
    // (2 x N, one per mesh vertex) are in the files' convention, v up; the
    // textured mesh keeps 1 - v.
    StereoTexturedMesh(const TextureMeshInput& mesh, const CameraList& cameras, const VeskCore::Settings* settings,
                       const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                       VeskCore::ProgressBar* progress);
    StereoTexturedMesh(const TextureMeshInput& mesh, const CameraList& cameras, const Eigen::MatrixXd& texCoords,
                       const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                       const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);

    // Textures a dense mesh: its positions, triangles, visibility groups and
    // cameras (the mesh is read during the call only).
    StereoTexturedMesh(const StereoMesh& mesh, const CameraList& cameras, const VeskCore::Settings* settings,
                       const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                       VeskCore::ProgressBar* progress);
    StereoTexturedMesh(const StereoMesh& mesh, const CameraList& cameras, const Eigen::MatrixXd& texCoords,
                       const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                       const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    bool generateTexture(const StereoMesh& mesh, const CameraList& cameras, const Eigen::MatrixXd& texCoords,
                         const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                         const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    // Re-textures this mesh's own geometry resampled to about
    // targetVertexCount vertices (visibility from the cameras).
    bool regenerateTexture(std::uint32_t targetVertexCount, const VeskCore::Settings* settings,
                           const CameraList& cameras, float angle, VeskCore::ProgressBar* progress);
    // The generator's view of a dense mesh.
    static TextureMeshInput meshInput(const StereoMesh& mesh);

    // Replaces the whole content with the texture generator's result. After
    // an abort (the flag is only read), missing settings or a failure the
    // mesh has no vertices (and after a failure no texture). True when the
    // mesh was textured.
    bool generateTexture(const TextureMeshInput& mesh, const CameraList& cameras, const Eigen::MatrixXd& texCoords,
                         const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                         const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);

    // W x H pixels, three slices R, G, B; empty without a texture.
    MobImage<unsigned char> getTextureImage() const;
    // Unit normals: the unweighted sum of the unit normals of the triangles
    // around each vertex; zero where no proper triangle touches it.
    void computeNormals();
    // Removes every vertex whose mask byte is non-zero and every triangle
    // that uses one; the kept vertices keep their order, the texture stays.
    // A mask of another length than the vertices changes nothing.
    void removeVertices(const std::vector<std::uint8_t>& mask);

    bool hasTexture() const { return !mTexture.empty() && mTextureWidth > 0 && mTextureHeight > 0; }
    // What the texture generator of the last generateTexture did (not
    // stored in files, not copied).
    const VeskCore::RunSummary& generationSummary() const { return mGenerationSummary; }
    std::uint32_t getNumVertices() const { return static_cast<std::uint32_t>(mVertices.cols()); }
    std::uint32_t getNumTriangles() const { return static_cast<std::uint32_t>(mTriangles.size() / 3); }
    const Eigen::MatrixXd& vertices() const { return mVertices; }
    const IndexColumn& triangles() const { return mTriangles; }
    // Vertices by the 4 x 4 matrix (homogeneous), normals by its inverse
    // transpose; texture coordinates and atlas stay.
    void transform(const Eigen::Matrix4d& M);

    // <directory>/<baseName>.ply (or .obj and .mtl) naming the atlas
    // <baseName>.png, written first next to it. True when every file was
    // written completely; the reason of a failure is logged.
    bool exportPLY(const std::string& directory, const std::string& baseName, bool withNormals,
                   bool binaryFile) const;
    bool exportOBJ(const std::string& directory, const std::string& baseName, bool withNormals) const;
    // The atlas as <directory>/<baseName>.png; false without a texture.
    bool writeTextureImage(const std::string& directory, const std::string& baseName) const;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    Eigen::MatrixXd mVertices;
    IndexColumn mTriangles;
    Eigen::MatrixXf mNormals;
    Eigen::MatrixXf mTexCoords;
    std::vector<std::uint32_t> mTexture;
    std::uint32_t mTextureWidth = 0;
    std::uint32_t mTextureHeight = 0;
    VeskCore::RunSummary mGenerationSummary;

private:
    void setTextureFromImage(const MobImage<unsigned char>& image);
    void clearTexture();
};

} // namespace VeskBramor

VESK_REGISTER_PERSISTENT(VeskBramor::StereoTexturedMesh, VeskBramor_StereoTexturedMesh)
