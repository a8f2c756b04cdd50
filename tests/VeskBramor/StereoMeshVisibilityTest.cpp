// Visibility of the dense mesh: the data model's rules, the canonical group
// form, depth-buffer visibility against analytic truth, the proxy path and
// the convex-hull variant.
#include "MeshTestSupport.h"

#include "VeskBramor/StereoMeshExactVisibilityWorker.h"
#include "support/LogCapture.h"

using namespace CloudTest;
using namespace MeshTest;

namespace {

// Six cameras on the axes at distance d looking at the origin, in the box
// face order +x, -x, +y, -y, +z, -z.
StereoMesh::CameraList axisCameras(double d)
{
    // The position of a camera in the list equals its face number, and the box tests rely on this
    // when they compare camera indices with vertexFace.
    StereoMesh::CameraList cams;
    for (int face = 0; face < 6; ++face) {
        Eigen::Vector3d c = Eigen::Vector3d::Zero();
        // Half the face number picks the axis and its parity the sign: face 3 gives axis 1 and -d,
        // so the camera stands at (0, -d, 0).
        c(face / 2) = face % 2 == 0 ? d : -d;
        cams.push_back(lookAt(c, Eigen::Vector3d::Zero()));
        cams.back()->setName("axis" + std::to_string(face));
    }
    return cams;
}

// Whether the segment p-q crosses the square |x|,|y| < a at height z0.
bool crossesSquare(const Eigen::Vector3d& p, const Eigen::Vector3d& q, double z0, double a)
{
    // Ends on the same side, or an end lying on the plane itself, do not count as a crossing. This
    // also covers a segment parallel to the plane, so the division below never has a zero divisor.
    if ((p.z() - z0) * (q.z() - z0) >= 0)
        return false;
    // From a camera at height 3 to a floor point at 0, with the square at 0.6, t = (0.6 - 3) / (0
    // - 3) = 0.8.
    const double t = (z0 - p.z()) / (q.z() - p.z());
    const Eigen::Vector3d x = p + t * (q - p);
    return std::abs(x.x()) < a && std::abs(x.y()) < a;
}

} // namespace

TEST(StereoMeshModel, ConstructorsAndVisibilityRules)
{
    const BoxMesh box = boxMesh(1, 1.0);
    const Eigen::Index n = box.vertices.cols();
    // Colours padded with white or cut to one per vertex; normals computed.
    const StereoMesh padded(box.vertices, box.triangles, Eigen::MatrixXf(), StereoMesh::ByteMatrix::Zero(3, 4));
    // Has to stop the test on failure, because the column blocks below assume n columns.
    ASSERT_EQ(padded.colors().cols(), n);
    // Widened to int first, since a sum kept in bytes could wrap round to zero.
    EXPECT_EQ(padded.colors().leftCols(4).cast<int>().sum(), 0);
    // If the smallest padded channel is 255, all of them are, so the padding is pure white.
    EXPECT_EQ(padded.colors().rightCols(n - 4).cast<int>().minCoeff(), 255);
    EXPECT_EQ(padded.normals().cols(), n);
    EXPECT_NEAR(padded.normals().colwise().norm().minCoeff(), 1.0f, 1e-5f);
    EXPECT_EQ(padded.vertexGroups(), std::vector<std::int32_t>(n, 0));
    const StereoMesh cut(box.vertices, box.triangles, Eigen::MatrixXf(), StereoMesh::ByteMatrix::Zero(3, n + 2));
    EXPECT_EQ(cut.colors().cols(), n);

    // Without computeVisibility the other flags are ignored and nothing is logged.
    VeskTest::LogCapture log;
    StereoMesh plain(box.vertices, box.triangles, axisCameras(5), nullptr, false, true, true, true);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(plain.normals().cols(), 0);
    EXPECT_FALSE(plain.hasVisibility());

    // From here the groups are edited directly to try the conditions of hasVisibility one at a
    // time: a group that is not empty, a camera list that is not empty, and at least three
    // vertices.
    plain.vertexGroups().assign(n, 0);
    plain.visibilityGroups() = {{0}};
    EXPECT_TRUE(plain.hasVisibility());
    plain.visibilityGroups() = {{}};
    EXPECT_FALSE(plain.hasVisibility());           // the only group is empty
    // One group does name a camera here, so the false that follows is due to the cleared camera
    // list.
    plain.visibilityGroups() = {{}, {1}};
    plain.cameraList().clear();
    EXPECT_FALSE(plain.hasVisibility());           // no cameras
    StereoMesh two(box.vertices.leftCols(2), StereoMesh::IndexVector(), axisCameras(5), nullptr, false, false, false,
                   false);
    two.vertexGroups() = {1, 1};
    two.visibilityGroups() = {{}, {1}};
    EXPECT_FALSE(two.hasVisibility());             // fewer than 3 vertices
    // The lookup for a single vertex still answers although the mesh as a whole counts as having
    // no visibility.
    EXPECT_EQ(two.getVertexVisibility(0), StereoMesh::VisibilityGroup{1});
    // Index 2 is past the last of the two vertices and yields an empty group.
    EXPECT_TRUE(two.getVertexVisibility(2).empty());
}

TEST(StereoMeshGroups, CompressionGivesTheCanonicalForm)
{
    const BoxMesh box = boxMesh(1, 1.0);
    StereoMesh mesh(box.vertices.leftCols(5), StereoMesh::IndexVector(), axisCameras(5), nullptr, false, false,
                    false, false);
    // The first two groups hold the same cameras in different order and have to merge into one.
    mesh.visibilityGroups() = {{3, 1}, {1, 3}, {2}, {}};
    mesh.vertexGroups() = {0, 1, 2, 3, -1};
    mesh.compressVisibility();
    EXPECT_EQ(mesh.visibilityGroups(), (std::vector<StereoMesh::VisibilityGroup>{{}, {1, 3}, {2}}));
    // The groups become {} at 0, {1, 3} at 1 and {2} at 2. Vertices 0 and 1 therefore share index
    // 1, vertex 3 follows the empty group to 0, and the -1 vertex joins it there.
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{1, 1, 2, 0, 0}));

    // Unsigned order, a proper prefix first; an unused group survives.
    mesh.visibilityGroups() = {{65535}, {1, 2}, {2}, {1}, {4}};
    // No vertex uses group 4, which holds camera 4. Camera 65535 would sort first if the ids were
    // compared as signed 16-bit numbers.
    mesh.vertexGroups() = {0, 1, 2, 3, 0};
    mesh.compressVisibility();
    EXPECT_EQ(mesh.visibilityGroups(), (std::vector<StereoMesh::VisibilityGroup>{{1}, {1, 2}, {2}, {4}, {65535}}));
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{4, 1, 2, 0, 4}));

    // A -1 vertex with no empty group: exactly one empty group is added.
    mesh.visibilityGroups() = {{1}};
    mesh.vertexGroups() = {-1, 0, -1, 0, -1};
    // The empty group goes after the existing ones, so vertices 1 and 3 keep index 0 and the three
    // -1 entries all become 1.
    mesh.fillMissingVisibility();
    EXPECT_EQ(mesh.visibilityGroups().size(), 2u);
    EXPECT_EQ(mesh.vertexGroups(), (std::vector<std::int32_t>{1, 0, 1, 0, 1}));
}

TEST(StereoMeshVisibility, BoxSeenByAxisCamerasGetsExactlyTheFacingFaces)
{
    const BoxMesh box = boxMesh(6, 1.0);
    // The large limit keeps the visibility the constructor computed; 150 computes it again through
    // the decimated proxy.
    for (const std::int32_t limit : {1000000, 150}) {
        SCOPED_TRACE(limit);
        StereoMesh mesh(box.vertices, box.triangles, axisCameras(5), nullptr, true, false, false, true);
        ASSERT_TRUE(mesh.hasVisibility());
        if (limit != 1000000)
            mesh.updateVisibility(limit);
        int wrong = 0, missing = 0, checked = 0;
        for (Eigen::Index v = 0; v < box.vertices.cols(); ++v) {
            const int face = box.vertexFace[static_cast<std::size_t>(v)];
            // Vertices without a single face of their own, on the edges and corners, have no
            // unique expected camera and are left out.
            if (face < 0)
                continue;
            ++checked;
            const auto got = mesh.getVertexVisibility(static_cast<std::uint32_t>(v));
            // Counts a vertex whose facing camera is absent, whereas the next line counts any
            // difference from exactly that one camera, extra cameras included. Hence missing must
            // be zero on both paths, but wrong only on the exact one.
            missing += std::find(got.begin(), got.end(), static_cast<std::uint16_t>(face)) == got.end();
            wrong += got != StereoMesh::VisibilityGroup{static_cast<std::uint16_t>(face)};
        }
        // Six cells per side leave 5 x 5 = 25 inner vertices on each face. The check also keeps
        // the test from passing on an empty loop.
        EXPECT_EQ(checked, 6 * 25);
        EXPECT_EQ(missing, 0);
        // The exact computation is exact; through the decimated proxy a
        // vertex takes its nearest proxy vertex's cameras, which may be a
        // box edge's.
        if (limit == 1000000)
            EXPECT_EQ(wrong, 0);
        // Canonical form: sorted, distinct groups.
        for (std::size_t g = 1; g < mesh.visibilityGroups().size(); ++g)
            EXPECT_LT(mesh.visibilityGroups()[g - 1], mesh.visibilityGroups()[g]);
    }
}

TEST(StereoMeshVisibility, OccludedCamerasMatchAnalyticVisibility)
{
    // A 2 x 2 floor at z = 0 seen from above by a ring of cameras, with a
    // square plate hovering over its middle that hides parts of the floor.
    const int n = 40;
    const double plateZ = 0.6, plateA = 0.3;
    std::vector<Eigen::Vector3d> v;
    std::vector<std::uint32_t> t;
    // Appends a square grid of (cells + 1)^2 vertices and two triangles per cell to the shared
    // lists. The winding gives a normal along +z when up is set and along -z otherwise.
    auto grid = [&](int cells, double half, double z, bool up) {
        // Taken before the vertices are added, so the indices of this grid start behind those of
        // the grids already there.
        const std::uint32_t base = static_cast<std::uint32_t>(v.size());
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                v.emplace_back(-half + 2 * half * i / cells, -half + 2 * half * j / cells, z);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                // Corners of one cell, with c and d one row above a and b. In the first cell of
                // the floor, with 41 vertices per row, they are 0, 1, 41 and 42.
                const std::uint32_t a = base + j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
                if (up)
                    t.insert(t.end(), {a, b, d, a, d, c});
                else
                    t.insert(t.end(), {a, d, b, a, c, d});
            }
    };
    // The floor has to come first: the check below takes vertices 0 to floorCount - 1 as the
    // floor.
    grid(n, 1.0, 0.0, true);
    const Eigen::Index floorCount = static_cast<Eigen::Index>(v.size());
    // The plate is two sheets 0.02 apart, the upper facing the cameras and the lower facing the
    // floor.
    grid(6, plateA, plateZ, true);
    grid(6, plateA, plateZ - 0.02, false);
    Eigen::MatrixXd vertices(3, static_cast<Eigen::Index>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        vertices.col(static_cast<Eigen::Index>(i)) = v[i];
    const StereoMesh::IndexVector triangles =
        Eigen::Map<StereoMesh::IndexVector>(t.data(), static_cast<Eigen::Index>(t.size()));

    StereoMesh::CameraList cams;
    for (int k = 0; k < 8; ++k) {
        const double a = 2 * M_PI * k / 8;
        cams.push_back(lookAt({2.5 * std::cos(a), 2.5 * std::sin(a), 3.0}, {0, 0, 0}, 300));
    }
    cams.push_back(lookAt({0.1, 0.0, 4.0}, {0, 0, 0}, 300));
    StereoMesh mesh(vertices, triangles, cams, nullptr, true, false, false, true);
    ASSERT_TRUE(mesh.hasVisibility());

    long truePositive = 0, falsePositive = 0, falseNegative = 0, hidden = 0;
    for (Eigen::Index i = 0; i < floorCount; ++i) {
        const StereoMesh::VisibilityGroup got = mesh.getVertexVisibility(static_cast<std::uint32_t>(i));
        for (std::size_t c = 0; c < cams.size(); ++c) {
            const Eigen::Vector3d p = vertices.col(i);
            Eigen::Vector2d uv;
            const bool inImage = cams[c]->projectPoint(p, uv, false);
            // The line of sight is tested against both sheets, since a slanted ray can pass beside
            // one and still hit the other.
            const bool blocked = crossesSquare(cams[c]->getCenter(), p, plateZ, plateA) ||
                                 crossesSquare(cams[c]->getCenter(), p, plateZ - 0.02, plateA);
            // Facing does not enter the truth, because the floor faces up and all the cameras
            // stand above it.
            const bool truth = inImage && !blocked;
            // Counts pairs of vertex and camera, not vertices, so one floor vertex can add up to
            // nine.
            hidden += inImage && blocked;
            const bool kept = std::find(got.begin(), got.end(), static_cast<std::uint16_t>(c)) != got.end();
            truePositive += truth && kept;
            falsePositive += !truth && kept;
            falseNegative += truth && !kept;
        }
    }
    ASSERT_GT(hidden, 200); // the plate really hides a good share of the floor
    // Both ratios are needed: keeping every camera would give full recall with poor precision, and
    // keeping very few the reverse. If nothing was kept, this is 0 / 0 and the comparison below
    // fails, as it should.
    const double precision = double(truePositive) / double(truePositive + falsePositive);
    const double recall = double(truePositive) / double(truePositive + falseNegative);
    EXPECT_GT(precision, 0.98);
    EXPECT_GT(recall, 0.98);
}

TEST(StereoMeshVisibility, ConvexHullVariantAndMissingCameras)
{
    const BoxMesh box = boxMesh(4, 1.0);
    // Built without visibility, so whatever is found afterwards comes from the convex-hull call.
    StereoMesh mesh(box.vertices, box.triangles, axisCameras(5), nullptr, false, false, false, false);
    mesh.updateVisibilityByConvexHull();
    ASSERT_TRUE(mesh.hasVisibility());
    int seen = 0, faceVertices = 0;
    for (Eigen::Index v = 0; v < box.vertices.cols(); ++v) {
        const int face = box.vertexFace[static_cast<std::size_t>(v)];
        if (face < 0)
            continue;
        ++faceVertices;
        const auto got = mesh.getVertexVisibility(static_cast<std::uint32_t>(v));
        // The facing camera just has to be among those found; extra cameras are not counted
        // against this variant.
        seen += std::find(got.begin(), got.end(), static_cast<std::uint16_t>(face)) != got.end();
    }
    EXPECT_GT(seen, faceVertices * 9 / 10);

    StereoMesh none(box.vertices, box.triangles, {}, nullptr, false, false, false, false);
    // A marker that matches neither the vertex count nor any group. It has to survive both calls,
    // which shows that they leave the data alone when there are no cameras.
    none.vertexGroups() = {7};
    VeskTest::LogCapture log;
    none.updateVisibility(1000000);
    none.updateVisibilityByConvexHull();
    EXPECT_NE(log.text().find("Camera vector not present"), std::string::npos);
    EXPECT_EQ(none.vertexGroups(), std::vector<std::int32_t>{7});
}

TEST(StereoMeshVisibility, BorderMarginFromTheLensDistortion)
{
    using Worker = VeskBramor::StereoMeshExactVisibilityWorker;
    // The overshoot is rounded to the nearest whole number, with 3.5 going up to 4, and capped at
    // 10, as 25.0 shows.
    const struct {
        double overshoot;
        int margin;
    } cases[] = {{0.0, 0}, {3.4, 3}, {3.5, 4}, {9.6, 10}, {25.0, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(Worker::marginFromOvershoot(c.overshoot), c.margin) << c.overshoot;
    // Without distortion the corners stay where they are.
    EXPECT_EQ(Worker::distortionMargin(*lookAt({0, 0, 5}, {0, 0, 0})), 0);
}
