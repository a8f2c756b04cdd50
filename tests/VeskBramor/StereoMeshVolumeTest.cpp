// Closed surfaces around the dense mesh: the enclosed volume with the
// origins of its vertices, the watertight rebuild and its refusals.
#include "MeshTestSupport.h"
#include "StereoSceneSupport.h"

#include "VeskBramor/ClosedSurfaceCheck.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/MeshShapes.h"
#include "support/TempFolder.h"

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <omp.h>


using namespace CloudTest;
using namespace MeshTest;

namespace {

StereoMesh::CameraList ringCameras()
{
    StereoMesh::CameraList cams;
    const Eigen::Matrix3Xd centres = spherePoints(14, 4.0);
    for (Eigen::Index c = 0; c < centres.cols(); ++c)
        cams.push_back(lookAt(centres.col(c), Eigen::Vector3d::Zero()));
    return cams;
}

// 300 points spread over the unit sphere, as a mesh without triangles:
// the closed surfaces take only the vertices and their visibility.
StereoMesh spherePointsMesh(const StereoMesh::CameraList& cameras)
{
    return StereoMesh(Eigen::MatrixXd(spherePoints(300)), StereoMesh::IndexVector(), cameras, nullptr, false, false,
                      false, false);
}

// Every vertex seen by the cameras well in front of its tangent plane.
// Grazing rays (the depth buffers' tolerance keeps cameras just past the
// silhouette) make the mesher's inside labelling of so few points depend
// on its thread count.
void seenFromOutside(StereoMesh& mesh)
{
    mesh.visibilityGroups().clear();
    mesh.vertexGroups().assign(mesh.getNumVertices(), 0);
    for (std::uint32_t i = 0; i < mesh.getNumVertices(); ++i) {
        StereoMesh::VisibilityGroup g;
        const Eigen::Vector3d p = mesh.vertices().col(i);
        for (std::size_t c = 0; c < mesh.getCameras().size(); ++c)
            if ((mesh.getCameras()[c]->getCenter().head<3>() - p).normalized().dot(p) > 0.3)
                g.push_back(static_cast<std::uint16_t>(c));
        mesh.visibilityGroups().push_back(g);
        mesh.vertexGroups()[i] = static_cast<std::int32_t>(i);
    }
}

} // namespace

TEST(StereoMeshVolume, VolumeOfASeenSphereAndTheOriginsOfItsVertices)
{
    StereoMesh mesh = spherePointsMesh(ringCameras());
    seenFromOutside(mesh);
    ASSERT_TRUE(mesh.hasVisibility());
    mesh.vertexGroups()[5] = -1; // never enters the reconstruction
    Eigen::MatrixXd vertices;
    StereoMesh::IndexVector triangles;
    std::vector<std::uint32_t> origins;
    const double volume = mesh.computeVolume(vertices, triangles, false, 200000, origins);
    EXPECT_NEAR(volume, 4.0 / 3.0 * M_PI, 0.2);
    ASSERT_GT(triangles.size(), 0);
    EXPECT_EQ(triangles.size() % 3, 0);
    EXPECT_EQ(origins.size(), static_cast<std::size_t>(vertices.cols()));
    for (std::size_t k = 0; k < origins.size(); ++k) {
        const std::uint32_t o = origins[k];
        EXPECT_TRUE(o == 2147483647u || (o < mesh.getNumVertices() && o != 5u)) << o;
        if (o != 2147483647u && o < mesh.getNumVertices())
            EXPECT_TRUE(vertices.col(static_cast<Eigen::Index>(k)).isApprox(mesh.vertices().col(o), 1e-9));
    }
}

TEST(StereoMeshVolume, WatertightRebuildReplacesTheMeshOrKeepsIt)
{
    const BoxMesh box = boxMesh(6, 1.0);
    StereoMesh mesh = spherePointsMesh(ringCameras());
    seenFromOutside(mesh);
    ASSERT_TRUE(mesh.makeWatertight(true, false, false));
    // A closed surface through the points, with its visibility and normals.
    EXPECT_EQ(mesh.getNumTriangles(), 2 * mesh.getNumVertices() - 4);
    EXPECT_NEAR(mesh.computeArea(), 4 * M_PI, 0.5);
    EXPECT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.normals().cols(), mesh.vertices().cols());

    // Without visibility, and without a surface (one camera only), the
    // mesh stays as it was and the call says so.
    VeskTest::LogCapture log;
    StereoMesh bare(box.vertices, box.triangles, Eigen::MatrixXf(), StereoMesh::ByteMatrix());
    Eigen::MatrixXd v;
    StereoMesh::IndexVector t;
    std::vector<std::uint32_t> o;
    EXPECT_EQ(bare.computeVolume(v, t, false, 1000, o), 0.0);
    EXPECT_FALSE(bare.makeWatertight(true, true, false));
    EXPECT_TRUE(log.contains("Trying to call the method on a mesh without a valid visibility"));
    EXPECT_EQ(bare.vertices(), box.vertices);

    StereoMesh lonely(box.vertices, box.triangles, {ringCameras()[0]}, nullptr, true, false, false, true);
    ASSERT_TRUE(lonely.hasVisibility());
    const StereoMesh copy = lonely;
    EXPECT_FALSE(lonely.makeWatertight(true, true, false));
    EXPECT_EQ(lonely.vertices(), copy.vertices());
    EXPECT_EQ(lonely.triangles(), copy.triangles());
}

namespace {

StereoMesh shapeMesh(const VeskTest::Shape& s, const Eigen::Vector3d& offset = Eigen::Vector3d::Zero())
{
    const Eigen::MatrixXd vertices = s.vertices.cast<double>().colwise() + offset;
    const StereoMesh::IndexVector triangles =
        Eigen::Map<const StereoMesh::IndexVector>(s.triangles.data(), s.triangles.size());
    return StereoMesh(vertices, triangles, Eigen::MatrixXf(), StereoMesh::ByteMatrix());
}

// A pyramid over a regular n-gon, its base a fan around the centre: the
// apex's group holds 2n half-edges, more than the small groups' sorting
// network takes.
VeskTest::Shape cone(int n)
{
    VeskTest::Shape s;
    s.vertices.resize(3, n + 2);
    s.vertices.col(0) << 0, 0, 1;
    s.vertices.col(1) << 0, 0, 0;
    for (int k = 0; k < n; ++k)
        s.vertices.col(k + 2) << std::cos(2 * M_PI * k / n), std::sin(2 * M_PI * k / n), 0;
    s.triangles.resize(3, 2 * n);
    for (int k = 0; k < n; ++k) {
        const std::uint32_t a = std::uint32_t(k + 2), b = std::uint32_t((k + 1) % n + 2);
        s.triangles.col(2 * k) << 0, a, b;
        s.triangles.col(2 * k + 1) << 1, b, a;
    }
    return s;
}

} // namespace

// The exact volume needs every edge joined by two triangles running along
// it in opposite directions; anything else is not a closed surface.
TEST(StereoMeshVolume, ClosedVolumeOnlyOfClosedConsistentlyOrientedMeshes)
{
    const VeskTest::Shape box = VeskTest::box(Eigen::Vector3f(2, 3, 4), 24); // several vertex blocks
    const auto edited = [&](const VeskTest::Shape& from, const std::function<void(VeskTest::Shape&)>& edit) {
        VeskTest::Shape s = from;
        edit(s);
        return s;
    };
    const auto flip = [](VeskTest::Shape& s, Eigen::Index t) { std::swap(s.triangles(1, t), s.triangles(2, t)); };
    // A pyramid of height 1 over the 40-gon of the (float) vertices.
    const VeskTest::Shape fan = cone(40);
    double base = 0;
    for (int k = 0; k < 40; ++k) {
        const Eigen::Vector2d p = fan.vertices.col(k + 2).head<2>().cast<double>();
        const Eigen::Vector2d q = fan.vertices.col((k + 1) % 40 + 2).head<2>().cast<double>();
        base += 0.5 * (p.x() * q.y() - p.y() * q.x());
    }
    const double coneVolume = base / 3;
    const struct {
        const char* name;
        VeskTest::Shape shape;
        Eigen::Vector3d offset;
        std::optional<double> volume;
    } cases[] = {
        {"closed box", box, Eigen::Vector3d::Zero(), 24.0},
        {"far from the origin", box, Eigen::Vector3d(6.4e6, -2.1e6, 3.5e5), 24.0},
        {"every triangle facing inwards", edited(box, [&](VeskTest::Shape& s) {
             for (Eigen::Index t = 0; t < s.triangles.cols(); ++t)
                 flip(s, t);
         }), Eigen::Vector3d::Zero(), 24.0},
        {"a fan of 40 around one vertex", cone(40), Eigen::Vector3d::Zero(), coneVolume},
        {"a hole", edited(box, [](VeskTest::Shape& s) { s.triangles.conservativeResize(3, s.triangles.cols() - 1); }),
         Eigen::Vector3d::Zero(), std::nullopt},
        {"one triangle turned over", edited(box, [&](VeskTest::Shape& s) { flip(s, 7); }), Eigen::Vector3d::Zero(),
         std::nullopt},
        {"one triangle of the fan turned over", edited(cone(40), [&](VeskTest::Shape& s) { flip(s, 0); }),
         Eigen::Vector3d::Zero(), std::nullopt},
        {"a triangle twice", edited(box, [](VeskTest::Shape& s) {
             s.triangles.conservativeResize(3, s.triangles.cols() + 1);
             s.triangles.col(s.triangles.cols() - 1) = s.triangles.col(0);
         }), Eigen::Vector3d::Zero(), std::nullopt},
        {"an edge of four triangles", edited(box, [](VeskTest::Shape& s) {
             // A second copy of the box sharing its first triangle's edge
             // would be two closed surfaces; a pair facing each other on
             // one edge is not.
             const Eigen::Index t = s.triangles.cols();
             s.triangles.conservativeResize(3, t + 2);
             s.triangles.col(t) << s.triangles(0, 0), s.triangles(1, 0), s.triangles(2, 1);
             s.triangles.col(t + 1) << s.triangles(1, 0), s.triangles(0, 0), s.triangles(2, 1);
         }), Eigen::Vector3d::Zero(), std::nullopt},
        {"a triangle repeating a vertex", edited(box, [](VeskTest::Shape& s) { s.triangles(2, 3) = s.triangles(0, 3); }),
         Eigen::Vector3d::Zero(), std::nullopt},
        {"an index past the vertices", edited(box, [](VeskTest::Shape& s) {
             s.triangles(1, 5) = std::uint32_t(s.vertices.cols());
         }), Eigen::Vector3d::Zero(), std::nullopt},
        {"no triangles", edited(box, [](VeskTest::Shape& s) { s.triangles.resize(3, 0); }), Eigen::Vector3d::Zero(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StereoMesh mesh = shapeMesh(c.shape, c.offset);
        const std::optional<double> volume = mesh.closedVolume();
        ASSERT_EQ(volume.has_value(), c.volume.has_value());
        if (volume) {
            EXPECT_NEAR(*volume, *c.volume, 1e-12 * *c.volume);
        }
    }
}

// The sum runs in slices added in order: the same bits on any thread count.
TEST(StereoMeshVolume, ClosedVolumeDoesNotDependOnTheThreadCount)
{
    const StereoMesh mesh = shapeMesh(VeskTest::icosphere(6), Eigen::Vector3d(1e5, 0, 0));
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::optional<double> one = mesh.closedVolume();
    omp_set_num_threads(std::max(4, threads));
    const std::optional<double> many = mesh.closedVolume();
    omp_set_num_threads(threads);
    ASSERT_TRUE(one && many);
    EXPECT_EQ(*one, *many);
    EXPECT_NEAR(*one, 4.0 / 3.0 * M_PI, 0.01);
}

// A mesh whose edges join vertices far apart in their order (past what a
// small entry holds), in part or throughout, is checked as well: the same
// volume on one thread and on four, and a fault still found.
TEST(StereoMeshVolume, ClosedVolumeOfEdgesBetweenFarVertices)
{
    const VeskTest::Shape sphere = VeskTest::icosphere(6); // 40962 vertices
    const auto renumbered = [](VeskTest::Shape s, std::uint32_t stride) {
        const std::uint32_t n = std::uint32_t(s.vertices.cols());
        VeskTest::Vertices v(3, n);
        for (std::uint32_t i = 0; i < n; ++i)
            v.col(Eigen::Index(std::uint64_t(i) * stride % n)) = s.vertices.col(i);
        for (Eigen::Index k = 0; k < s.triangles.size(); ++k)
            s.triangles.data()[k] = std::uint32_t(std::uint64_t(s.triangles.data()[k]) * stride % n);
        s.vertices = v;
        return s;
    };
    const auto flipped = [](VeskTest::Shape s) {
        std::swap(s.triangles(1, 100), s.triangles(2, 100));
        return s;
    };
    const auto fourOnAnEdge = [](VeskTest::Shape s) {
        const Eigen::Index t = s.triangles.cols();
        s.triangles.conservativeResize(3, t + 2);
        s.triangles.col(t) << s.triangles(0, 0), s.triangles(1, 0), s.triangles(2, 1);
        s.triangles.col(t + 1) << s.triangles(1, 0), s.triangles(0, 0), s.triangles(2, 1);
        return s;
    };
    // 40961 is the stride that reverses the order; 20483 scatters it.
    const VeskTest::Shape scattered = renumbered(sphere, 20483);
    const struct {
        const char* name;
        VeskTest::Shape shape;
        bool closed;
    } cases[] = {
        {"in order", sphere, true},
        {"reversed", renumbered(sphere, 40961), true},
        {"scattered", scattered, true},
        {"scattered, a triangle turned over", flipped(scattered), false},
        {"scattered, an edge of four triangles", fourOnAnEdge(scattered), false},
        {"in order, a triangle turned over", flipped(sphere), false},
    };
    const int threads = omp_get_max_threads();
    std::optional<double> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StereoMesh mesh = shapeMesh(c.shape);
        omp_set_num_threads(1);
        const std::optional<double> one = mesh.closedVolume();
        omp_set_num_threads(4);
        const std::optional<double> four = mesh.closedVolume();
        omp_set_num_threads(threads);
        ASSERT_EQ(one.has_value(), c.closed);
        ASSERT_EQ(four.has_value(), c.closed);
        if (one) {
            EXPECT_EQ(*one, *four);
            if (!reference)
                reference = one;
            EXPECT_NEAR(*one, *reference, 1e-12 * *reference);
        }
    }
}

namespace {

// Open3D's reading of a surface: "components watertight selfIntersectingPairs".
std::string open3dSolid(const StereoMesh& mesh, const VeskTest::TempFolder& folder, const std::string& python)
{
    const std::string path = folder.path("surface.ply");
    {
        std::ofstream out(path);
        out.precision(17);
        out << "ply\nformat ascii 1.0\nelement vertex " << mesh.getNumVertices()
            << "\nproperty double x\nproperty double y\nproperty double z\nelement face " << mesh.getNumTriangles()
            << "\nproperty list uchar int vertex_indices\nend_header\n";
        for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i)
            out << mesh.vertices()(0, i) << ' ' << mesh.vertices()(1, i) << ' ' << mesh.vertices()(2, i) << '\n';
        for (Eigen::Index t = 0; t < mesh.triangles().size() / 3; ++t)
            out << "3 " << mesh.triangles()(3 * t) << ' ' << mesh.triangles()(3 * t + 1) << ' '
                << mesh.triangles()(3 * t + 2) << '\n';
    }
    int status = 0;
    const std::string output = VeskTest::runCommand(
        python + " -c \"import open3d as o; m = o.io.read_triangle_mesh('" + path +
            "'); c = m.cluster_connected_triangles(); print(len(c[1]), int(m.is_watertight()), "
            "len(m.get_self_intersecting_triangles()))\"",
        status);
    EXPECT_EQ(status, 0) << output;
    return output.substr(0, output.find('\n'));
}

} // namespace

// The check's counts on a box and its broken forms, and its verdict the
// one Open3D's is_watertight gives.
TEST(StereoMeshVolume, TheClosedCheckCountsWhatKeepsASurfaceFromBeingASolid)
{
    const VeskTest::Shape box = VeskTest::box(Eigen::Vector3f(2, 3, 4), 4);
    const auto edited = [&](const std::function<void(VeskTest::Shape&)>& edit) {
        VeskTest::Shape s = box;
        edit(s);
        return s;
    };
    const struct {
        const char* name;
        VeskTest::Shape shape;
        std::int64_t components, boundary, nonManifold, misoriented;
        bool meets;
        const char* says;
    } cases[] = {
        {"closed", box, 1, 0, 0, 0, false, ""},
        {"a hole", edited([](VeskTest::Shape& s) { s.triangles.conservativeResize(3, s.triangles.cols() - 1); }), 1,
         3, 0, 0, false, "has 3 open edges"},
        {"a triangle twice", edited([](VeskTest::Shape& s) {
             s.triangles.conservativeResize(3, s.triangles.cols() + 1);
             s.triangles.col(s.triangles.cols() - 1) = s.triangles.col(0);
         }), 1, 0, 3, 0, false, "has 3 edges of more than two triangles"},
        {"a triangle turned over", edited([](VeskTest::Shape& s) { std::swap(s.triangles(1, 7), s.triangles(2, 7)); }),
         1, 0, 0, 3, false, "has 3 edges whose two triangles face opposite ways"},
        {"two boxes apart", VeskTest::withShiftedCopy(box, Eigen::Vector3f(5, 0, 0)), 2, 0, 0, 0, false, "has 2 separate parts"},
        {"two boxes through each other", VeskTest::withShiftedCopy(box, Eigen::Vector3f(1, 1, 1)), 2, 0, 0, 0, true, "meets itself in "},
    };
    const std::string python = VeskTest::open3dPython();
    VeskTest::TempFolder folder("closed-check");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StereoMesh mesh = shapeMesh(c.shape);
        const VeskBramor::ClosedSurfaceCheck check =
            VeskBramor::ClosedSurfaceCheck::of(mesh.vertices(), mesh.triangles());
        EXPECT_EQ(check.components, c.components);
        EXPECT_EQ(check.boundaryEdges, c.boundary);
        EXPECT_EQ(check.nonManifoldEdges, c.nonManifold);
        EXPECT_EQ(check.misorientedEdges, c.misoriented);
        EXPECT_EQ(check.intersectingPairs > 0, c.meets);
        EXPECT_NE(check.defects().find(c.says), std::string::npos) << check.defects();
        if (!python.empty()) {
            // Open3D's watertight needs no orientation and takes separate
            // closed parts; ours is one solid.
            std::istringstream theirs(open3dSolid(mesh, folder, python));
            std::int64_t components = -1, pairs = -1;
            int watertight = -1;
            theirs >> components >> watertight >> pairs;
            EXPECT_EQ(components, check.components);
            EXPECT_EQ(pairs > 0, c.meets);
            EXPECT_EQ(watertight == 1, check.boundaryEdges + check.nonManifoldEdges == 0 && !c.meets);
        }
    }
}

// A closed sphere with a hole, seen from all round: the rebuild is one
// closed component that meets itself nowhere, by our check and by Open3D's,
// and holds the closed sphere's volume.
TEST(StereoMeshVolume, WatertightRebuildOfAHoledSphereIsOneSolidOfItsVolume)
{
    const VeskTest::Shape sphere = VeskTest::icosphere(3);
    const StereoMesh closed = shapeMesh(sphere);
    const std::optional<double> volume = closed.closedVolume();
    ASSERT_TRUE(volume);
    VeskTest::Shape holed = sphere;
    holed.triangles = sphere.triangles.leftCols(sphere.triangles.cols() - 12);
    const StereoMesh::IndexVector triangles =
        Eigen::Map<const StereoMesh::IndexVector>(holed.triangles.data(), holed.triangles.size());
    StereoMesh mesh(Eigen::MatrixXd(holed.vertices.cast<double>()), triangles, ringCameras(), nullptr, true, false,
                    false, true);
    ASSERT_TRUE(mesh.hasVisibility());
    EXPECT_FALSE(VeskBramor::ClosedSurfaceCheck::of(mesh.vertices(), mesh.triangles()).closed);
    ASSERT_TRUE(mesh.makeWatertight(true, false, false));
    const VeskBramor::ClosedSurfaceCheck check = VeskBramor::ClosedSurfaceCheck::of(mesh.vertices(), mesh.triangles());
    EXPECT_TRUE(check.isSolid()) << check.defects();
    EXPECT_EQ(check.defects(), "");
    const std::optional<double> rebuilt = mesh.closedVolume();
    ASSERT_TRUE(rebuilt);
    EXPECT_NEAR(*rebuilt, *volume, 0.02 * *volume);
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "Open3D's Python module is not installed";
    VeskTest::TempFolder folder("watertight-sphere");
    EXPECT_EQ(open3dSolid(mesh, folder, python), "1 1 0");
}

// The rebuild of the rendered ring's surfaces (a ground disc without
// thickness and objects standing on it) is closed but not one solid: the
// check finds the parts and the meeting triangles Open3D finds, and says so.
TEST(StereoMeshVolume, RenderedRingRebuildSaysWhatItDidNotClose)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh truth = StereoTest::readMesh(scene.meshPath);
    ASSERT_GT(truth.triangles.cols(), 0) << scene.meshPath;
    const StereoMesh::IndexVector triangles = truth.triangles.cast<std::uint32_t>().reshaped();
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = StereoTest::makeCameras(scene);
    StereoMesh mesh(truth.vertices, triangles, StereoMesh::CameraList(cameras.begin(), cameras.end()), nullptr, true,
                    false, false, true);
    const std::string python = VeskTest::open3dPython();
    VeskTest::TempFolder folder("watertight-ring");
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "rebuilt" : "as rendered");
        if (rebuilt)
            ASSERT_TRUE(mesh.makeWatertight(true, false, false));
        const VeskBramor::ClosedSurfaceCheck check =
            VeskBramor::ClosedSurfaceCheck::of(mesh.vertices(), mesh.triangles());
        EXPECT_FALSE(check.isSolid());
        EXPECT_EQ(check.closed, rebuilt);
        EXPECT_GT(check.components, 1);
        EXPECT_GT(check.intersectingPairs, 0);
        EXPECT_NE(check.defects().find(std::to_string(check.components) + " separate parts"), std::string::npos)
            << check.defects();
        if (!python.empty()) {
            std::istringstream theirs(open3dSolid(mesh, folder, python));
            std::int64_t components = -1, pairs = -1;
            int watertight = -1;
            theirs >> components >> watertight >> pairs;
            EXPECT_EQ(components, check.components);
            EXPECT_EQ(watertight, 0);
            EXPECT_NEAR(double(pairs), double(check.intersectingPairs), 0.05 * double(pairs));
        }
    }
}

// A 2 x 3 x 4 box sampled on grids, seen from all round: coplanar and
// collinear points, whose flat tetrahedra once left folds and zero-area
// triangles meeting their neighbours. The rebuild is one solid, by our
// check and by Open3D's, of the box's volume.
TEST(StereoMeshVolume, WatertightRebuildOfAGridSampledBoxIsOneSolid)
{
    const std::string python = VeskTest::open3dPython();
    VeskTest::TempFolder folder("watertight-box");
    for (const int n : {8, 20, 25}) {
        SCOPED_TRACE(testing::Message() << n << " x " << n << " squares a side");
        const StereoMesh grid = shapeMesh(VeskTest::box(Eigen::Vector3f(2, 3, 4), n), Eigen::Vector3d(-1, -1.5, -2));
        StereoMesh mesh(grid.vertices(), grid.triangles(), ringCameras(), nullptr, true, false, false, true);
        ASSERT_TRUE(mesh.hasVisibility());
        ASSERT_TRUE(mesh.makeWatertight(true, false, false));
        const VeskBramor::ClosedSurfaceCheck check =
            VeskBramor::ClosedSurfaceCheck::of(mesh.vertices(), mesh.triangles());
        EXPECT_TRUE(check.isSolid()) << check.defects();
        int flat = 0;
        for (Eigen::Index t = 0; t < mesh.triangles().size() / 3; ++t) {
            const Eigen::Vector3d a = mesh.vertices().col(mesh.triangles()(3 * t));
            const Eigen::Vector3d b = mesh.vertices().col(mesh.triangles()(3 * t + 1));
            const Eigen::Vector3d c = mesh.vertices().col(mesh.triangles()(3 * t + 2));
            flat += (b - a).cross(c - a).norm() <= 1e-6;
        }
        EXPECT_EQ(flat, 0) << "zero-area triangles";
        const std::optional<double> volume = mesh.closedVolume();
        ASSERT_TRUE(volume);
        EXPECT_NEAR(*volume, 24.0, 1e-6);
        if (!python.empty()) {
            EXPECT_EQ(open3dSolid(mesh, folder, python), "1 1 0");
        }
    }
}
