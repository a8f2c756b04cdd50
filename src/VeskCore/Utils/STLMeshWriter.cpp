/*
 * Turns the stored matrices into an STL file in one pass over the triangles. The write method
 * first settles that the three shapes agree, then opens the output and emits the head, one record
 * per triangle and, for ASCII, a closing line. Both forms share the corner and normal computation
 * and differ only in how the results are put out. The setters may be called in any order, but all
 * three before write.
 */
#include "VeskCore/Utils/STLMeshWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <Eigen/Geometry>

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/CheckedOutput.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

namespace {

// Every corner addresses a vertex.
bool indicesInRange(const Eigen::MatrixXi& indexes, Eigen::Index count, Eigen::Index vertices)
{
    // Eigen stores this matrix by column, so with count equal to its row count the loop covers the
    // first column, the same entries write reads later.
    const int* corner = indexes.data();
    for (Eigen::Index i = 0; i < count; ++i)
        if (corner[i] < 0 || corner[i] >= vertices)
            return false;
    return true;
}

} // namespace

STLMeshWriter::STLMeshWriter() = default;

STLMeshWriter::~STLMeshWriter() = default;

void STLMeshWriter::setVertices(const Eigen::MatrixXd& vertices) { mVertices = vertices; }
void STLMeshWriter::setIndexes(const Eigen::MatrixXi& indexes) { mIndexes = indexes; }
void STLMeshWriter::setNormals(const Eigen::MatrixXf& normals) { mNormals = normals; }

std::string STLMeshWriter::solidName(const std::string& path)
{
    // For "out/mesh.v2.stl" the name starts at 4 and the last dot is at 11, giving "mesh.v2". In
    // "a.b/mesh" the dot at 1 lies before the start, so it cuts nothing.
    const std::size_t separator = path.find_last_of("/ \\");
    const std::size_t begin = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.find_last_of('.');
    const std::size_t end = dot != std::string::npos && dot >= begin ? dot : path.size();
    return path.substr(begin, end - begin);
}

bool STLMeshWriter::write(const std::string& path, bool binary) const
{
    const Eigen::Index n = mVertices.cols();
    const Eigen::Index r = mIndexes.rows();
    const bool verticesOk = mVertices.rows() == 3 && n >= 1;
    // Corners that address no vertex would be read out of bounds.
    const bool indexesOk = r >= 3 && r % 3 == 0 && mIndexes.cols() >= 1 && indicesInRange(mIndexes, r, n);
    // One normal per vertex lets the index check against n cover the reads of mNormals as well.
    const bool normalsOk = mNormals.rows() == 3 && mNormals.cols() == n;
    VESK_ASSERT(verticesOk, "Vertices not set or bad format in STLWriter");
    VESK_ASSERT(indexesOk, "Indexes not set or bad format in STLWriter");
    VESK_ASSERT(normalsOk, "Normals not set or bad format in STLWriter");
    if (!verticesOk || !indexesOk || !normalsOk)
        return false;

    CheckedOutput out;
    if (!out.open(path)) {
        logLine("Failed to open stl file");
        return false;
    }
    const std::string name = solidName(path);
    const std::uint32_t triangles = static_cast<std::uint32_t>(r / 3);
    if (binary) {
        // Not "solid ...": readers take a file that begins so for ASCII.
        char header[80] = {};
        const std::string title = "binary STL " + name;
        // The prefix takes 11 of the 80 bytes, so a name is cut after 69; behind a shorter one the
        // zeros of the initialiser remain.
        std::memcpy(header, title.data(), std::min<std::size_t>(title.size(), sizeof header));
        out.bytes(header, sizeof header);
        out.value(triangles);
    } else {
        out.text("solid " + name + "\n");
    }

    const int* corner = mIndexes.data();
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const Eigen::Index c[3] = {corner[3 * t], corner[3 * t + 1], corner[3 * t + 2]};
        Eigen::Vector3f normal = Eigen::Vector3f::Zero();
        for (Eigen::Index k : c)
            normal += mNormals.col(k);
        float length = normal.norm();
        // The negated comparison also sends a NaN length to the fallback.
        if (!(length > 0)) {
            // Opposed vertex normals: fall back to the triangle's own normal
            // rather than dividing by zero (zero for a degenerate triangle).
            const Eigen::Vector3d a = mVertices.col(c[0]);
            // Differences are taken in double and only the cross product is narrowed. Corners
            // (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so corner order decides which way the normal
            // faces.
            const Eigen::Vector3d ab = mVertices.col(c[1]) - a, ac = mVertices.col(c[2]) - a;
            normal = ab.cross(ac).cast<float>();
            length = normal.norm();
        }
        if (length > 0)
            normal /= length;
        if (binary) {
            // Slots 0 to 2 hold the normal, then three per corner: y of the last corner goes to 3
            // + 3 * 2 + 1 = 10. With the two attribute bytes a record takes 50 bytes.
            float record[12];
            for (int k = 0; k < 3; ++k) {
                record[k] = normal[k];
                for (int j = 0; j < 3; ++j)
                    record[3 + 3 * k + j] = static_cast<float>(mVertices(j, c[k]));
            }
            out.bytes(record, sizeof record);
            const std::uint16_t attributes = 0;
            out.value(attributes);
        } else {
            out.text("  facet normal ");
            for (int k = 0; k < 3; ++k) {
                out.scientific(static_cast<double>(normal[k]), 6, 14);
                out.ch(k < 2 ? ' ' : '\n');
            }
            out.text("    outer loop\n");
            for (Eigen::Index v : c) {
                out.text("      vertex ");
                for (int k = 0; k < 3; ++k) {
                    out.scientific(mVertices(k, v), 6, 14);
                    out.ch(k < 2 ? ' ' : '\n');
                }
            }
            out.text("    endloop\n  endfacet\n");
        }
    }
    if (!binary)
        out.text("endsolid " + name + "\n");

    // The single writes above are not tested, so this result decides whether the file counts as
    // written.
    if (!out.finish()) {
        logLine("Failed to write stl file ", path);
        return false;
    }
    return true;
}

} // namespace VeskCore
