// Isotropic remeshing towards a face size: entry checks and messages, the
// size measure kept consistent with the geometry by every phase, the vertex
// limit, feature edges of a box and the small-hole rule.
#include <gtest/gtest.h>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/MeshIsotropicRemesher.h"
#include "support/LogCapture.h"

using VeskCore::Mesh;
using VeskTest::Shape;

namespace {

// Mesh with "reprojection_size" = 3-D face area, as the remeshing filter
// sets it up; returns the property.
OpenMesh::FPropHandleT<float> sizeByArea(Mesh& mesh)
{
    OpenMesh::FPropHandleT<float> size;
    mesh.add_property(size, "reprojection_size");
    for (auto f : mesh.faces())
        mesh.property(size, f) = mesh.calc_face_area(f);
    return size;
}

double sizeSum(const Mesh& mesh, OpenMesh::FPropHandleT<float> size)
{
    double sum = 0;
    for (auto f : mesh.faces())
        sum += mesh.property(size, f);
    return sum;
}

double meanArea(const Mesh& mesh)
{
    double sum = 0;
    for (auto f : mesh.faces())
        sum += mesh.calc_face_area(f);
    return sum / static_cast<double>(mesh.n_faces());
}

int countLines(const VeskTest::LogCapture& log, const std::string& text)
{
    return log.count(text);
}

} // namespace

TEST(MeshIsotropicRemesherTest, EntryChecksAndMessages)
{
    const Shape sphere = VeskTest::icosphere(2);
    {
        Mesh mesh = VeskTest::meshOf(sphere);
        VeskTest::LogCapture log;
        IsotropicRemesher(mesh, true).remesh(0.01f, 1, 100000, 20, 0, 0, true);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("Reprojection property not set. Aborting remeshing."));
        EXPECT_EQ(VeskTest::shapeOf(mesh).triangles, sphere.triangles);
    }
    {
        Mesh empty;
        OpenMesh::FPropHandleT<float> size;
        empty.add_property(size, "reprojection_size");
        VeskTest::LogCapture log;
        IsotropicRemesher(empty, true).splitLongEdges(1.0f, 100, 20);
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_TRUE(log.contains("Preparing mesh...\n"));
        EXPECT_TRUE(log.contains("Mesh with 0 vertices. Aborting remeshing.\n"));
    }
    {
        // Zero or negative iterations run one; without verbose only the
        // entry and phase lines are logged.
        Mesh mesh = VeskTest::meshOf(sphere);
        sizeByArea(mesh);
        VeskTest::LogCapture log;
        VeskCore::MeshIsotropicRemesher(mesh, false).remesh(static_cast<float>(meanArea(mesh)), -3, 100000, 20, 0, 0, true);
        EXPECT_EQ(log.lines().size(), 5u);
        for (const char* phase : {"Remeshing : 1 - Splitting long edges.", "Remeshing : 1 - Collapsing short edges.",
                                  "Remeshing : 1 - Equalizing valences.", "Remeshing : 1 - Tangential relaxation."})
            EXPECT_EQ(countLines(log, phase), 1) << phase;
        EXPECT_FALSE(log.contains("Remeshing : 2"));
        OpenMesh::VPropHandleT<bool> skip;
        OpenMesh::VPropHandleT<float> angle;
        EXPECT_FALSE(mesh.get_property_handle(skip, "skip") || mesh.get_property_handle(angle, "angle"));
    }
    {
        Mesh mesh = VeskTest::meshOf(sphere);
        sizeByArea(mesh);
        VeskTest::LogCapture log;
        VeskCore::MeshIsotropicRemesher(mesh, true).subdivide(1e9f, 100000, 20);
        EXPECT_EQ(countLines(log, "Area (min, max, mean) : "), 2);
        EXPECT_EQ(countLines(log, "Proj (min, max, mean) : "), 2);
        EXPECT_EQ(countLines(log, "Vertices  : 162\n"), 2);
        EXPECT_EQ(countLines(log, "Triangles : 320\n"), 2);
        EXPECT_EQ(countLines(log, "Remeshing : Splitting long edges.\n"), 1);
    }
}

TEST(MeshIsotropicRemesherTest, SplitsKeepTheSizeSumAndHonourTheLimit)
{
    const Shape sphere = VeskTest::icosphere(2); // 320 faces
    Mesh mesh = VeskTest::meshOf(sphere);
    const auto size = sizeByArea(mesh);
    const double before = sizeSum(mesh, size);
    const float target = static_cast<float>(meanArea(mesh) / 3.5);
    VeskCore::MeshIsotropicRemesher(mesh, false).subdivide(target, 1000000, 0);
    EXPECT_NEAR(sizeSum(mesh, size), before, 1e-9 * before);
    EXPECT_GT(mesh.n_faces(), 3u * 320u);
    // No edge is left whose faces are above the target on average.
    for (auto e : mesh.edges()) {
        const float a = mesh.property(size, mesh.face_handle(mesh.halfedge_handle(e, 0)));
        const float b = mesh.property(size, mesh.face_handle(mesh.halfedge_handle(e, 1)));
        EXPECT_LE(0.5f * (a + b), target);
    }
    const Shape out = VeskTest::shapeOf(mesh);
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    EXPECT_LT(VeskTest::oneSidedDistance(out, sphere), 1e-6) << "splits stay on the input surface";

    // Equal to the threshold is not above it.
    Mesh exact = VeskTest::meshOf(sphere);
    OpenMesh::FPropHandleT<float> unit;
    exact.add_property(unit, "reprojection_size");
    for (auto f : exact.faces())
        exact.property(unit, f) = 1.0f;
    VeskCore::MeshIsotropicRemesher(exact, false).subdivide(1.0f, 1000000, 0);
    EXPECT_EQ(exact.n_faces(), 320u);

    // A mesh already at the vertex limit gets one split at most.
    Mesh limited = VeskTest::meshOf(sphere);
    sizeByArea(limited);
    VeskCore::MeshIsotropicRemesher(limited, false).subdivide(target, 10, 0);
    EXPECT_EQ(limited.n_vertices(), 163u);
}

TEST(MeshIsotropicRemesherTest, RemeshingASphereEvensTheFacesAndKeepsSizesConsistent)
{
    const Shape sphere = VeskTest::icosphere(3);
    Mesh mesh = VeskTest::meshOf(sphere);
    const auto size = sizeByArea(mesh);
    const float target = static_cast<float>(2.0 * meanArea(mesh));
    VeskCore::MeshIsotropicRemesher(mesh, false).remesh(target, 5, 1000000, 20, 0, 0, true);
    const Shape out = VeskTest::shapeOf(mesh);
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    // Relaxation cannot project back onto the input surface: the surface
    // drifts by a fraction of the new edge length (about 0.25 here).
    EXPECT_LT(VeskTest::hausdorff(out, sphere), 0.05);
    EXPECT_LT(out.triangles.cols(), sphere.triangles.cols());
    // Every phase hands sizes on by area, so each face's size is its area.
    int within = 0;
    for (auto f : mesh.faces()) {
        const float a = mesh.calc_face_area(f), s = mesh.property(size, f);
        EXPECT_NEAR(s, a, 0.05f * a);
        within += s >= 0.5f * target && s <= 1.3333334f * target;
    }
    EXPECT_GT(within, static_cast<int>(0.9 * static_cast<double>(mesh.n_faces())));

    // Two remeshers on equal input give equal meshes.
    Mesh again = VeskTest::meshOf(sphere);
    sizeByArea(again);
    VeskCore::MeshIsotropicRemesher(again, false).remesh(target, 5, 1000000, 20, 0, 0, true);
    EXPECT_EQ(VeskTest::shapeOf(again).vertices, out.vertices);
}

TEST(MeshIsotropicRemesherTest, FeatureAngleKeepsTheEdgesOfABox)
{
    const Shape box = VeskTest::box(Eigen::Vector3f(1, 1, 1), 10);
    Mesh mesh = VeskTest::meshOf(box);
    sizeByArea(mesh);
    const float target = static_cast<float>(3.0 * meanArea(mesh));
    VeskCore::MeshIsotropicRemesher(mesh, false).remesh(target, 5, 1000000, 20, 30.0f, 30.0f, true);
    const Shape out = VeskTest::shapeOf(mesh);
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    EXPECT_LT(out.triangles.cols(), box.triangles.cols());
    EXPECT_LT(VeskTest::hausdorff(out, box), 1e-4);

    // Without the feature test the edges are relaxed and collapsed away.
    Mesh soft = VeskTest::meshOf(box);
    sizeByArea(soft);
    VeskCore::MeshIsotropicRemesher(soft, false).remesh(target, 5, 1000000, 20, 0.0f, 0.0f, true);
    EXPECT_GT(VeskTest::hausdorff(VeskTest::shapeOf(soft), box), 1e-3);
}

TEST(MeshIsotropicRemesherTest, FillsOnlySmallHolesOfLargeEnoughMeshes)
{
    const Shape sphere = VeskTest::icosphere(3); // 642 vertices: holes below 6
    const auto holed = [&](Eigen::Index face) {
        Shape s = sphere;
        s.triangles.col(face) = s.triangles.col(s.triangles.cols() - 1);
        s.triangles.conservativeResize(3, s.triangles.cols() - 1);
        return s;
    };
    Mesh mesh = VeskTest::meshOf(holed(7));
    sizeByArea(mesh);
    VeskCore::MeshIsotropicRemesher(mesh, false).subdivide(1e9f, 1000000, 20);
    EXPECT_EQ(mesh.n_faces(), 1280u) << "the triangular hole is filled";

    Mesh kept = VeskTest::meshOf(holed(7));
    sizeByArea(kept);
    VeskCore::MeshIsotropicRemesher(kept, false).subdivide(1e9f, 1000000, 3);
    EXPECT_EQ(kept.n_faces(), 1279u) << "a hole of 3 is not below a limit of 3";

    const Shape small = VeskTest::icosphere(1); // 42 vertices: no filling
    Shape smallHoled = small;
    smallHoled.triangles.conservativeResize(3, smallHoled.triangles.cols() - 1);
    Mesh tiny = VeskTest::meshOf(smallHoled);
    sizeByArea(tiny);
    VeskCore::MeshIsotropicRemesher(tiny, false).subdivide(1e9f, 1000000, 20);
    EXPECT_EQ(tiny.n_faces(), 79u);

    // The limit holds per part: beside a large sphere, the rim of a lone
    // triangle is no hole to close with a reversed copy of it.
    Shape pair = VeskTest::icosphere(4); // 2562 vertices: holes below 20
    const Eigen::Index n = pair.vertices.cols();
    pair.vertices.conservativeResize(3, n + 3);
    pair.vertices.rightCols(3) << 3, 4, 3, 0, 0, 1, 0, 0, 0;
    pair.triangles.conservativeResize(3, pair.triangles.cols() + 1);
    pair.triangles.rightCols(1) << std::uint32_t(n), std::uint32_t(n + 1), std::uint32_t(n + 2);
    Mesh apart = VeskTest::meshOf(pair);
    sizeByArea(apart);
    VeskCore::MeshIsotropicRemesher(apart, false).subdivide(1e9f, 1000000, 20);
    EXPECT_EQ(apart.n_faces(), 5121u);
}

// Relaxation slides vertices in the tangent plane of the unit normal: a
// coarse remeshing of a sphere keeps it a closed sphere of about its radius
// (the new vertices of splits lie inside it) instead of shrinking it with
// every round until it collapses.
TEST(MeshIsotropicRemesherTest, CoarseRemeshingKeepsASphereRound)
{
    const struct {
        double factor;
        float meanRadius;
    } cases[] = {{2.0, 0.99f}, {8.0, 0.975f}, {30.0, 0.88f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        Mesh mesh = VeskTest::meshOf(VeskTest::icosphere(3));
        sizeByArea(mesh);
        const float target = static_cast<float>(c.factor * meanArea(mesh));
        VeskCore::MeshIsotropicRemesher(mesh, false).remesh(target, 5, 1000000, 20, 0, 0, true);
        const Shape out = VeskTest::shapeOf(mesh);
        EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
        EXPECT_GE(out.triangles.cols(), 20);
        const Eigen::ArrayXf r = out.vertices.colwise().norm().transpose().array();
        EXPECT_GT(r.mean(), c.meanRadius);
        EXPECT_LT(r.maxCoeff(), 1.1f);
    }
}
