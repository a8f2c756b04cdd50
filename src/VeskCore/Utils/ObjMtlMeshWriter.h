#pragma once
// Writes a Wavefront OBJ file and its MTL material file from plain
// matrices: vertex positions, a column of 3T triangle corner indices and,
// when their shapes fit the vertex count, per-vertex normals, texture
// coordinates and colours (after the position, "v x y z r g b" in 0..1, as
// Open3D and assimp read them); the material names the texture image when
// one is set.
#include <string>

#include <Eigen/Core>

namespace VeskCore {

class ObjMtlMeshWriter {
public:
    ObjMtlMeshWriter();
    ~ObjMtlMeshWriter();

    // Each setter keeps a copy; shapes are examined only by write.
    void setVertices(const Eigen::MatrixXd& vertices);
    // Read in storage order: entries 3t, 3t+1, 3t+2 form triangle t.
    void setIndexes(const Eigen::MatrixXi& indexes);
    void setNormals(const Eigen::MatrixXf& normals);
    // 2 x N (u, v), v already flipped by the caller.
    void setTexCoords(const Eigen::MatrixXf& texCoords);
    // 3 x N in 0..1.
    void setColors(const Eigen::MatrixXf& colors);
    // Written unchanged into the material's map_Kd line.
    void setTextureFile(const std::string& textureFile);

    // Writes <folder>/<name>.obj and <folder>/<name>.mtl. True when both
    // were written completely; on any failure neither is left behind.
    bool write(const std::string& folder, const std::string& name) const;

private:
    Eigen::MatrixXd mVertices;
    Eigen::MatrixXi mIndexes;
    Eigen::MatrixXf mNormals;
    Eigen::MatrixXf mTexCoords;
    Eigen::MatrixXf mColors;
    std::string mTextureFile;
};

} // namespace VeskCore
