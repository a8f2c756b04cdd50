#include "VeskCore/Utils/PLYMeshWriter.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

PLYMeshWriter::PLYMeshWriter() : mHighPrecision(false) {}

PLYMeshWriter::~PLYMeshWriter() = default;

void PLYMeshWriter::setVertices(const Eigen::MatrixXd& vertices) { mVertices = vertices; }
void PLYMeshWriter::setFaces(const Eigen::MatrixXi& faces) { mFaces = faces; }
void PLYMeshWriter::setNormals(const Eigen::MatrixXf& normals) { mNormals = normals; }
void PLYMeshWriter::setColors(const ByteMatrix& colors) { mColors = colors; }
void PLYMeshWriter::setTexCoords(const Eigen::MatrixXf& texCoords) { mTexCoords = texCoords; }
void PLYMeshWriter::setTextureFile(const std::string& textureFile) { mTextureFile = textureFile; }

bool PLYMeshWriter::write(const std::string& path, bool binary) const
{
    VESK_CHECK(mVertices.rows() == 3 && mVertices.cols() >= 1, false, "Vertices not set or bad format");
    const std::int32_t n = static_cast<std::int32_t>(mVertices.cols());
    const Eigen::Index nv = mVertices.cols();
    const bool colors = mColors.rows() == 3 && mColors.cols() == nv;
    const bool normals = mNormals.rows() == 3 && mNormals.cols() == nv;
    const bool texCoords = mTexCoords.rows() == 2 && mTexCoords.cols() == nv;
    const Eigen::Index faceRows = mFaces.rows();
    const bool faces = faceRows >= 3 && faceRows % 3 == 0 && mFaces.cols() >= 1;
    const std::int32_t f = faces ? static_cast<std::int32_t>(faceRows / 3) : 0;

    CheckedOutput out;
    if (!out.open(path)) {
        logLine("Failed to open ply file");
        return false;
    }
    out.text("ply\n");
    out.text(binary ? "format binary_little_endian 1.0\n" : "format ascii 1.0\n");
    if (!mTextureFile.empty())
        out.text("comment TextureFile " + mTextureFile + "\n");
    out.text("element vertex " + std::to_string(n) + "\n");
    out.text("property double x\nproperty double y\nproperty double z\n");
    if (colors)
        out.text("property uchar red\nproperty uchar green\nproperty uchar blue\n");
    if (normals)
        out.text("property float nx\nproperty float ny\nproperty float nz\n");
    if (texCoords)
        out.text("property float texture_u\nproperty float texture_v\n");
    if (faces) {
        out.text("element face " + std::to_string(f) + "\n");
        out.text("property list uchar int vertex_indices\n");
    }
    out.text("end_header\n");

    const int precision = mHighPrecision ? 15 : 6;
    for (Eigen::Index i = 0; i < nv; ++i) {
        if (binary) {
            const double p[3] = {mVertices(0, i), mVertices(1, i), mVertices(2, i)};
            out.bytes(p, sizeof p);
            if (colors) {
                const std::uint8_t c[3] = {mColors(0, i), mColors(1, i), mColors(2, i)};
                out.bytes(c, sizeof c);
            }
            if (normals) {
                const float v[3] = {mNormals(0, i), mNormals(1, i), mNormals(2, i)};
                out.bytes(v, sizeof v);
            }
            if (texCoords) {
                const float t[2] = {mTexCoords(0, i), mTexCoords(1, i)};
                out.bytes(t, sizeof t);
            }
        } else {
            out.fixed(mVertices(0, i), precision);
            out.ch(' ');
            out.fixed(mVertices(1, i), precision);
            out.ch(' ');
            out.fixed(mVertices(2, i), precision);
            if (colors)
                for (int k = 0; k < 3; ++k) {
                    out.ch(' ');
                    out.integer(mColors(k, i));
                }
            if (normals)
                for (int k = 0; k < 3; ++k) {
                    out.ch(' ');
                    out.fixed(static_cast<double>(mNormals(k, i)), 6);
                }
            if (texCoords)
                for (int k = 0; k < 2; ++k) {
                    out.ch(' ');
                    out.fixed(static_cast<double>(mTexCoords(k, i)), 6);
                }
            out.ch('\n');
        }
    }

    // Face storage is read in storage order, whatever its column count.
    const int* corner = mFaces.data();
    for (std::int32_t t = 0; t < f; ++t) {
        const std::int32_t a = corner[3 * t], b = corner[3 * t + 1], c = corner[3 * t + 2];
        if (binary) {
            const std::uint8_t three = 3;
            out.value(three);
            const std::int32_t idx[3] = {a, b, c};
            out.bytes(idx, sizeof idx);
        } else {
            out.text("3 ");
            out.integer(a);
            out.ch(' ');
            out.integer(b);
            out.ch(' ');
            out.integer(c);
            out.ch('\n');
        }
    }

    if (!out.finish()) {
        logLine("Failed to write ply file ", path);
        return false;
    }
    return true;
}

} // namespace VeskCore
