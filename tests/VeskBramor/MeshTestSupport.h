#pragma once
// Helpers of the dense-mesh tests: small meshes with known geometry.
#include "CloudTestSupport.h"

#include "VeskBramor/StereoMesh.h"

namespace MeshTest {

using VeskBramor::StereoMesh;

// Axis-aligned box [-h, h]^3 split into n x n quads per face, triangles
// wound outwards. faceOf[k] is the face of triangle k: 0..5 for +x, -x,
// +y, -y, +z, -z.
struct BoxMesh {
    Eigen::MatrixXd vertices;
    StereoMesh::IndexVector triangles;
    std::vector<int> faceOf;      // per triangle
    std::vector<int> vertexFace;  // per vertex, -1 on an edge of the box
};

inline BoxMesh boxMesh(int n, double h)
{
    BoxMesh box;
    std::vector<Eigen::Vector3d> v;
    std::vector<std::uint32_t> t;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const double sign = face % 2 == 0 ? 1.0 : -1.0;
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const std::uint32_t base = static_cast<std::uint32_t>(v.size());
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                Eigen::Vector3d p;
                p(axis) = sign * h;
                p(u) = -h + 2 * h * i / n;
                p(w) = -h + 2 * h * j / n;
                v.push_back(p);
                const bool edge = i == 0 || j == 0 || i == n || j == n;
                box.vertexFace.push_back(edge ? -1 : face);
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const std::uint32_t a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                // (u x w) = axis direction: (a, b, d) turns outwards for sign +.
                if (sign > 0) {
                    t.insert(t.end(), {a, b, d, a, d, c});
                } else {
                    t.insert(t.end(), {a, d, b, a, c, d});
                }
                box.faceOf.push_back(face);
                box.faceOf.push_back(face);
            }
    }
    box.vertices.resize(3, static_cast<Eigen::Index>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        box.vertices.col(static_cast<Eigen::Index>(i)) = v[i];
    box.triangles = Eigen::Map<StereoMesh::IndexVector>(t.data(), static_cast<Eigen::Index>(t.size()));
    return box;
}

} // namespace MeshTest
