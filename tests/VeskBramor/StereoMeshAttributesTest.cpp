// Normals of the dense mesh from its triangles and colours from the
// photographs: a textured plane against its truth, and photographs that
// cannot be read.
#include "MeshTestSupport.h"

#include "DozuViD/PhotoFile.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <filesystem>

using namespace CloudTest;
using namespace MeshTest;

namespace {

constexpr unsigned int kW = 40, kH = 30;

// Grey level of the test photograph at pixel (u, v).
double truthAt(double u, double v) { return 40 + 3.0 * u + 2.5 * v; }

// A camera at the origin looking along +z at a 40 x 30 photograph, either a
// linear ramp (truthAt) or a uniform colour.
Pointer0<DozuViD::Camera> photoCamera(const std::string& file, bool ramp, std::uint8_t r = 0, std::uint8_t g = 0,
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
    Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    EXPECT_TRUE(camera->loadImage(file));
    camera->setName(file);
    camera->setCalibration(Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration));
    Eigen::MatrixXd P(3, 4);
    P << 100, 0, 20, 0, 0, 100, 15, 0, 0, 0, 1, 0;
    camera->setProjectionMatrix(P);
    return camera;
}

// A grid on the plane z = 2 whose vertices project to the pixels (u, v),
// u = 4 .. 36, v = 4 .. 26 in steps of 2, facing the camera.
StereoMesh planeMesh(const StereoMesh::CameraList& cameras, const VeskCore::Settings* settings)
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

} // namespace

TEST(StereoMeshAttributes, NormalsAndTheVisibilityOfDegenerateVertices)
{
    // A unit right triangle and a vertex used only by a zero-area triangle.
    Eigen::MatrixXd v(3, 5);
    v << 0, 1, 0, 2, 3, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0;
    StereoMesh::IndexVector t(6);
    t << 0, 1, 2, 3, 4, 4;
    StereoMesh mesh(v, t, {lookAt({0, 0, 5}, {0, 0, 0})}, nullptr, false, false, false, false);
    mesh.visibilityGroups() = {{0}};
    mesh.vertexGroups().assign(5, 0);
    mesh.computeNormals();
    EXPECT_TRUE(mesh.normals().col(0).isApprox(Eigen::Vector3f(0, 0, 1)));
    EXPECT_EQ(mesh.normals().col(3), Eigen::Vector3f::Zero());
    EXPECT_EQ(mesh.getVertexVisibility(0), StereoMesh::VisibilityGroup{0});
    EXPECT_TRUE(mesh.getVertexVisibility(3).empty());
    EXPECT_TRUE(mesh.getVertexVisibility(4).empty());
    EXPECT_EQ(mesh.visibilityGroups().size(), 2u); // one empty group added, none compressed away
}

TEST(StereoMeshAttributes, ColoursOfATexturedPlaneMatchTheTruth)
{
    VeskTest::TempFolder dir("mesh-colours");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
    StereoMesh mesh = planeMesh({photoCamera(dir.path("ramp.png"), true)}, &settings);
    mesh.computeColors();
    ASSERT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    double worst = 0;
    for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i) {
        const Eigen::Vector3d p = mesh.vertices().col(i);
        const double u = p.x() / p.z() * 100 + 20, w = p.y() / p.z() * 100 + 15;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(mesh.colors()(c, i) - truthAt(u, w)));
        EXPECT_FALSE(mesh.getVertexVisibility(static_cast<std::uint32_t>(i)).empty());
    }
    EXPECT_LE(worst, 2.0);
}

TEST(StereoMeshAttributes, AnUnreadablePhotographLeavesVisibilityAndAddsNoDetail)
{
    VeskTest::TempFolder dir("mesh-unreadable");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
    // Both cameras share a centre, so the unreadable one ranks first and
    // would give the detail.
    Pointer0<DozuViD::Camera> lost = photoCamera(dir.path("lost.png"), false, 9, 9, 9);
    std::filesystem::remove(dir.path("lost.png"));
    Pointer0<DozuViD::Camera> good = photoCamera(dir.path("good.png"), false, 100, 50, 0);

    VeskTest::LogCapture log;
    StereoMesh both = planeMesh({lost, good}, &settings);
    both.computeColors();
    // The blurred colour alone (within its rounding); a -1 detail would
    // take a further grey level off.
    const Eigen::Vector3i expected(100, 50, 0);
    for (Eigen::Index i = 0; i < both.vertices().cols(); ++i)
        EXPECT_LE((both.colors().cast<int>().col(i) - expected).cwiseAbs().maxCoeff(), 1) << i;
    EXPECT_TRUE(log.contains("could not be read"));

    StereoMesh alone = planeMesh({lost}, &settings);
    alone.setColors(StereoMesh::ByteMatrix::Constant(3, alone.vertices().cols(), 77));
    alone.computeColors();
    for (Eigen::Index i = 0; i < alone.vertices().cols(); ++i) {
        EXPECT_EQ(alone.getVertexVisibility(static_cast<std::uint32_t>(i)), StereoMesh::VisibilityGroup{0});
        EXPECT_EQ(alone.colors()(0, i), 77);
    }
}
