#pragma once
// Helpers of the dense-mesh tests: small meshes with known geometry.
#include "CloudTestSupport.h"

#include "DozuViD/PhotoFile.h"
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

// Photographed plane scenes of the colour and texture tests.
inline constexpr unsigned int kW = 40, kH = 30;

// Grey level of the test photograph at pixel (u, v).
inline double truthAt(double u, double v) { return 40 + 3.0 * u + 2.5 * v; }

// A camera at the origin looking along +z at a 40 x 30 photograph, either a
// linear ramp (truthAt) or a uniform colour.
inline CloudTest::Pointer0<DozuViD::Camera> photoCamera(const std::string& file, bool ramp, std::uint8_t r = 0, std::uint8_t g = 0,
                                      std::uint8_t b = 0)
{
    MobImage<unsigned char> image(kW, kH, 3, 1, 255);
    for (unsigned int y = 0; y < kH; ++y)
        for (unsigned int x = 0; x < kW; ++x) {
            const unsigned int i = y * kW + x;
            const auto grey = static_cast<unsigned char>(std::lround(truthAt(x, y)));
            image.mData[i] = ramp ? grey : r;
            image.mData[kW * kH + i] = ramp ? grey : g;
            image.mData[2 * kW * kH + i] = ramp ? grey : b;
        }
    EXPECT_TRUE(DozuViD::PhotoFile::savePlanar(image, file));
    CloudTest::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    EXPECT_TRUE(camera->loadImage(file));
    camera->setName(file);
    camera->setCalibration(CloudTest::Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration));
    Eigen::MatrixXd P(3, 4);
    P << 100, 0, 20, 0, 0, 100, 15, 0, 0, 0, 1, 0;
    camera->setProjectionMatrix(P);
    return camera;
}

// A grid on the plane z = 2 whose vertices project to the pixels (u, v),
// u = 4 .. 36, v = 4 .. 26 in steps of 2, facing the camera.
inline StereoMesh planeMesh(const StereoMesh::CameraList& cameras, const VeskCore::Settings* settings)
{
    std::vector<Eigen::Vector3d> v;
    std::vector<std::uint32_t> t;
    const int nu = 17, nv = 12;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            v.emplace_back((4 + 2 * i - 20) * 2.0 / 100, (4 + 2 * j - 15) * 2.0 / 100, 2.0);
    for (int j = 0; j + 1 < nv; ++j)
        for (int i = 0; i + 1 < nu; ++i) {
            const std::uint32_t a = j * nu + i, b = a + 1, c = a + nu, d = c + 1;
            t.insert(t.end(), {a, d, b, a, c, d});
        }
    Eigen::MatrixXd vertices(3, static_cast<Eigen::Index>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        vertices.col(static_cast<Eigen::Index>(i)) = v[i];
    StereoMesh mesh(vertices, Eigen::Map<StereoMesh::IndexVector>(t.data(), static_cast<Eigen::Index>(t.size())),
                    cameras, settings, false, false, false, false);
    mesh.computeNormals();
    StereoMesh::VisibilityGroup all;
    for (std::size_t c = 0; c < cameras.size(); ++c)
        all.push_back(static_cast<std::uint16_t>(c));
    mesh.visibilityGroups() = {all};
    mesh.vertexGroups().assign(v.size(), 0);
    return mesh;
}

} // namespace MeshTest
