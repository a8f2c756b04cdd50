#pragma once
// Writes one PLY file, ASCII or binary little-endian, from plain matrices:
// vertex positions and, when their shapes fit the vertex count, colours,
// normals, texture coordinates, triangles and a texture file comment.
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace VeskCore {

class PLYMeshWriter {
public:
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

    PLYMeshWriter();
    ~PLYMeshWriter();

    // Each setter keeps a copy; shapes are examined only by write.
    void setVertices(const Eigen::MatrixXd& vertices);
    // Triangle corners in storage order: entries 3t, 3t+1, 3t+2 form face t.
    void setFaces(const Eigen::MatrixXi& faces);
    void setNormals(const Eigen::MatrixXf& normals);
    void setColors(const ByteMatrix& colors);
    void setTexCoords(const Eigen::MatrixXf& texCoords);
    // The same without a copy.
    void setVertices(Eigen::MatrixXd&& vertices);
    void setNormals(Eigen::MatrixXf&& normals);
    void setColors(ByteMatrix&& colors);
    void setTextureFile(const std::string& textureFile);

    // True when the whole file was written; on any failure nothing is left
    // at the path.
    bool write(const std::string& path, bool binary) const;

    // A point file straight from the caller's matrices, without copies;
    // empty colours or normals are left out.
    static bool writePoints(const std::string& path, bool binary, const Eigen::Ref<const Eigen::MatrixXd>& vertices,
                            const Eigen::Ref<const ByteMatrix>& colors, const Eigen::Ref<const Eigen::MatrixXf>& normals);
    // The file write makes, straight from the caller's matrices without
    // copies; an attribute whose shape does not fit is left out as there.
    static bool writeMesh(const std::string& path, bool binary, const Eigen::Ref<const Eigen::MatrixXd>& vertices,
                          const Eigen::Ref<const Eigen::MatrixXi>& faces,
                          const Eigen::Ref<const Eigen::MatrixXf>& normals, const Eigen::Ref<const ByteMatrix>& colors,
                          const Eigen::Ref<const Eigen::MatrixXf>& texCoords, const std::string& textureFile,
                          bool highPrecision);

    // ASCII positions with 15 decimals instead of 6.
    bool mHighPrecision;

private:
    struct Data {
        Eigen::Ref<const Eigen::MatrixXd> vertices;
        Eigen::Ref<const Eigen::MatrixXi> faces;
        Eigen::Ref<const Eigen::MatrixXf> normals;
        Eigen::Ref<const ByteMatrix> colors;
        Eigen::Ref<const Eigen::MatrixXf> texCoords;
        const std::string& textureFile;
        bool highPrecision;
    };
    static bool writeFile(const std::string& path, bool binary, const Data& data);

    Eigen::MatrixXd mVertices;
    Eigen::MatrixXi mFaces;
    Eigen::MatrixXf mNormals;
    ByteMatrix mColors;
    Eigen::MatrixXf mTexCoords;
    std::string mTextureFile;
};

} // namespace VeskCore
