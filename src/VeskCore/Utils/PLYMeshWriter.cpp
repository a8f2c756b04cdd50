/*
 * Writes vertices with optional colours, normals, texture coordinates and triangles to one PLY
 * file, as text or as packed binary records. The member version and the two static versions all
 * gather their input as references and hand it to one routine, so every path applies the same
 * shape tests and the same layout. That routine first settles which attributes fit, then uses
 * those decisions for both header and body. The order of properties in the header, the binary
 * record and the text line must therefore stay identical.
 */
#include "VeskCore/Utils/PLYMeshWriter.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"
#include "VeskCore/Logger.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace VeskCore {

PLYMeshWriter::PLYMeshWriter() : mHighPrecision(false) {}

PLYMeshWriter::~PLYMeshWriter() = default;

void PLYMeshWriter::setVertices(const Eigen::MatrixXd& vertices) { mVertices = vertices; }
void PLYMeshWriter::setFaces(const Eigen::MatrixXi& faces) { mFaces = faces; }
void PLYMeshWriter::setNormals(const Eigen::MatrixXf& normals) { mNormals = normals; }
void PLYMeshWriter::setColors(const ByteMatrix& colors) { mColors = colors; }
void PLYMeshWriter::setVertices(Eigen::MatrixXd&& vertices) { mVertices = std::move(vertices); }
void PLYMeshWriter::setNormals(Eigen::MatrixXf&& normals) { mNormals = std::move(normals); }
void PLYMeshWriter::setColors(ByteMatrix&& colors) { mColors = std::move(colors); }
void PLYMeshWriter::setTexCoords(const Eigen::MatrixXf& texCoords) { mTexCoords = texCoords; }
void PLYMeshWriter::setTextureFile(const std::string& textureFile) { mTextureFile = textureFile; }

bool PLYMeshWriter::write(const std::string& path, bool binary) const
{
    // The list fills Data by position, so its order must follow the member order of that struct.
    // Only references are passed; the matrices are not copied.
    return writeFile(path, binary, {mVertices, mFaces, mNormals, mColors, mTexCoords, mTextureFile, mHighPrecision});
}

bool PLYMeshWriter::writeMesh(const std::string& path, bool binary, const Eigen::Ref<const Eigen::MatrixXd>& vertices,
                              const Eigen::Ref<const Eigen::MatrixXi>& faces,
                              const Eigen::Ref<const Eigen::MatrixXf>& normals,
                              const Eigen::Ref<const ByteMatrix>& colors,
                              const Eigen::Ref<const Eigen::MatrixXf>& texCoords, const std::string& textureFile,
                              bool highPrecision)
{
    return writeFile(path, binary, {vertices, faces, normals, colors, texCoords, textureFile, highPrecision});
}

bool PLYMeshWriter::writePoints(const std::string& path, bool binary, const Eigen::Ref<const Eigen::MatrixXd>& vertices,
                                const Eigen::Ref<const ByteMatrix>& colors,
                                const Eigen::Ref<const Eigen::MatrixXf>& normals)
{
    // Empty matrices fail the shape tests in writeFile, and an empty name writes no comment, so
    // the header declares vertices only.
    const Eigen::MatrixXi noFaces;
    const Eigen::MatrixXf noTexCoords;
    const std::string noTexture;
    return writeFile(path, binary, {vertices, noFaces, normals, colors, noTexCoords, noTexture, false});
}

bool PLYMeshWriter::writeFile(const std::string& path, bool binary, const Data& d)
{
    const auto& mVertices = d.vertices;
    const auto& mFaces = d.faces;
    const auto& mNormals = d.normals;
    const auto& mColors = d.colors;
    const auto& mTexCoords = d.texCoords;
    const std::string& mTextureFile = d.textureFile;
    const bool mHighPrecision = d.highPrecision;
    // Vertices are the one required part, and the test comes before the file is opened. Everything
    // else is optional and is dropped when its shape does not fit.
    VESK_CHECK(mVertices.rows() == 3 && mVertices.cols() >= 1, false, "Vertices not set or bad format");
    const std::int32_t n = static_cast<std::int32_t>(mVertices.cols());
    const Eigen::Index nv = mVertices.cols();
    const bool colors = mColors.rows() == 3 && mColors.cols() == nv;
    const bool normals = mNormals.rows() == 3 && mNormals.cols() == nv;
    const bool texCoords = mTexCoords.rows() == 2 && mTexCoords.cols() == nv;
    const Eigen::Index faceRows = mFaces.rows();
    // As rows alone are counted, corners belong in a single column: 6 rows make 2 faces. The
    // corner values are written as they come; keeping them within the vertex count is up to the
    // caller.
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
    // From here the order is position, colour, normal, texture coordinate. A reader finds values
    // only by this order, so a change here needs the same change in both body loops.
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
    if (binary) {
        // Records are packed into one block of vertices at a time: a
        // transfer per block instead of one per property.
        const std::size_t record = 24 + (colors ? 3 : 0) + (normals ? 12 : 0) + (texCoords ? 8 : 0);
        // Blocks hold 32768 vertices: 70000 vertices go out as 32768, 32768 and 4464. With all
        // attributes a record has 24 + 3 + 12 + 8 = 47 bytes, so the buffer stays near 1.5 MB
        // however large the cloud is.
        const Eigen::Index block = 1 << 15;
        std::vector<char> buffer(record * static_cast<std::size_t>(std::min<Eigen::Index>(block, nv)));
        for (Eigen::Index first = 0; first < nv; first += block) {
            const Eigen::Index last = std::min(nv, first + block);
            char* at = buffer.data();
            for (Eigen::Index i = first; i < last; ++i) {
                // Copying goes column by column because a Ref may view part of a larger matrix:
                // values inside a column are contiguous, but the next column need not follow
                // directly.
                std::memcpy(at, mVertices.col(i).data(), 24);
                at += 24;
                if (colors) {
                    std::memcpy(at, mColors.col(i).data(), 3);
                    at += 3;
                }
                if (normals) {
                    std::memcpy(at, mNormals.col(i).data(), 12);
                    at += 12;
                }
                if (texCoords) {
                    std::memcpy(at, mTexCoords.col(i).data(), 8);
                    at += 8;
                }
            }
            // The length comes from the write position, since the last block is usually shorter
            // than the buffer.
            out.bytes(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
        }
    }
    for (Eigen::Index i = 0; i < nv && !binary; ++i) {
        out.fixed(mVertices(0, i), precision);
        out.ch(' ');
        out.fixed(mVertices(1, i), precision);
        out.ch(' ');
        out.fixed(mVertices(2, i), precision);
        if (colors)
            for (int k = 0; k < 3; ++k) {
                out.ch(' ');
                // Colours are written as numbers from 0 to 255, not as raw characters.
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

    // Face storage is read in storage order, whatever its column count.
    const int* corner = mFaces.data();
    // Without usable faces f is 0, so the corner pointer, which may then be null, is never read.
    for (std::int32_t t = 0; t < f; ++t) {
        const std::int32_t a = corner[3 * t], b = corner[3 * t + 1], c = corner[3 * t + 2];
        if (binary) {
            const std::uint8_t three = 3;
            // The count is a single byte to match "list uchar int" in the header. With three
            // 4-byte corners each face takes 13 bytes.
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
