/*
 * Makes repeatable sample geometry in memory and loads it into a MeshWriter, so a test can write a
 * file, read it back and compare the result with the same struct. sphereMesh fills a Mesh and
 * cloud a Cloud; the two writerOf overloads pass on the attributes their flags select. Points are
 * columns throughout, and column i of each attribute belongs to vertex i.
 */
#pragma once
// Shared data of the format tests: a coloured, textured icosphere as the
// writer object takes it, and point clouds with colours and intensities.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"
#include "support/MeshShapes.h"

#include <Eigen/Core>

namespace VeskIOTest {

struct Mesh {
    Eigen::MatrixXd vertices;
    VeskIO::MeshWriter::IndexMatrix faces; // 3T x 1
    Eigen::MatrixXf normals;
    VeskIO::MeshWriter::ByteMatrix colors;
    Eigen::MatrixXf texCoords;
};

inline Mesh sphereMesh(int levels = 2)
{
    const VeskTest::Shape s = VeskTest::icosphere(levels, 2.0f);
    Mesh m;
    m.vertices = s.vertices.cast<double>();
    // Shifts the vertices only: the normals below come from the unshifted shape, so they still
    // point away from its centre.
    m.vertices.row(0).array() += 10.0;
    m.faces = Eigen::Map<const VeskIO::MeshWriter::IndexMatrix>(s.triangles.data(), s.triangles.size(), 1);
    m.normals = s.vertices.colwise().normalized();
    m.colors.resize(3, s.vertices.cols());
    m.texCoords.resize(2, s.vertices.cols());
    for (Eigen::Index i = 0; i < s.vertices.cols(); ++i) {
        // The casts wrap modulo 256: vertex 40 gets 280 - 256 = 24, 255 - 120 = 135 and 525 - 512
        // = 13.
        m.colors.col(i) << std::uint8_t(i * 7), std::uint8_t(255 - i * 3), std::uint8_t(i * 13 + 5);
        m.texCoords.col(i) << 0.5f + 0.4f * m.normals(0, i), 0.5f + 0.4f * m.normals(1, i);
    }
    return m;
}

inline VeskIO::MeshWriter writerOf(const Mesh& m, bool normals = true, bool colors = true, bool texCoords = true)
{
    VeskIO::MeshWriter w(true);
    w.setVertices(m.vertices);
    w.setFaces(m.faces);
    if (normals)
        w.setNormals(m.normals);
    if (colors)
        w.setColors(m.colors);
    if (texCoords)
        w.setTexCoords(m.texCoords);
    return w;
}

struct Cloud {
    Eigen::MatrixXd vertices;
    VeskIO::MeshWriter::ByteMatrix colors;
    Eigen::VectorXf intensities;
    Eigen::MatrixXf normals;
};

// n points with large coordinates (the case where precision matters),
// colours over the whole byte range and intensities in 0..1.
inline Cloud cloud(Eigen::Index n, unsigned seed = 1)
{
    Cloud c;
    c.vertices.resize(3, n);
    c.colors.resize(3, n);
    c.intensities.resize(n);
    c.normals.resize(3, n);
    // Unsigned arithmetic wraps here. The + 1 makes seed 0 start at 1, since a xorshift state of 0
    // would stay 0.
    std::uint32_t x = seed * 2654435761u + 1;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (Eigen::Index i = 0; i < n; ++i) {
        // Coordinates are multiples of 0.001. Near 4000000 a float moves in steps of 0.25, so a
        // detour through float shows at once.
        c.vertices.col(i) << 500000.0 + (next() % 1000000) * 0.001, 4000000.0 + (next() % 1000000) * 0.001,
            100.0 + (next() % 100000) * 0.001;
        c.colors.col(i) << std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next());
        c.intensities[i] = (next() % 65536) / 65535.0f;
        Eigen::Vector3f normal(float(next() % 200) - 100.0f, float(next() % 200) - 100.0f, 50.0f);
        c.normals.col(i) = normal.normalized();
    }
    return c;
}

inline VeskIO::MeshWriter writerOf(const Cloud& c, bool colors = true, bool intensities = true, bool normals = false)
{
    VeskIO::MeshWriter w(true);
    w.setVertices(c.vertices);
    if (colors)
        w.setColors(c.colors);
    if (intensities)
        w.setIntensities(c.intensities);
    if (normals)
        w.setNormals(c.normals);
    return w;
}

} // namespace VeskIOTest
