#include "RandomTetrahedralization.h"

#include "edge-preserving-meshing/TriangulationPicker.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

using namespace VeskQuillon;

namespace {

struct PickerFixture : EpmTest::RandomTetrahedralization {
    PickerFixture() : RandomTetrahedralization(400), cameras(3, 2)
    {
        cameras.col(0) << 3.0, 0.4, 0.6; // outside the points
        cameras.col(1) = Eigen::Vector3d::Zero();
    }
    TriangulationPicker picker()
    {
        return TriangulationPicker(positions, cameras, helper, triangulation);
    }
    // The tetrahedron on side s of a crossing's face.
    int tetrahedron(const Crossing& c, int side) const
    {
        return triangulation.getFace(c.face).getTetrahedronIdx(side);
    }
    // Points well inside the hull.
    std::vector<int> innerVertices() const
    {
        std::vector<int> out;
        for (int i = 0; i < positions.cols(); ++i)
            if ((positions.col(i).array() > 0.2).all() && (positions.col(i).array() < 0.8).all())
                out.push_back(i);
        return out;
    }
    Eigen::Matrix3Xd cameras;
};

} // namespace

TEST(TriangulationPicker, InvalidInputIsRefused)
{
    PickerFixture f;
    TriangulationPicker p = f.picker();
    VeskTest::LogCapture log;
    for (const auto& args : {std::array<double, 3>{2, 0, 0}, {0, 400, 0}, {0, 0, -0.1}, {-1, 0, 0}}) {
        EXPECT_EQ(p.intersectRay(int(args[0]), int(args[1]), args[2]), -1);
        EXPECT_TRUE(p.getResult().empty());
    }
    EXPECT_EQ(log.count("TriangulationPicker::intersectRay - Invalid input."), 4);

    Triangulation empty;
    TriangulationHelper none;
    TriangulationPicker q(f.positions, f.cameras, none, empty);
    EXPECT_EQ(q.intersectRay(0, 0, 1.0), -1);
    EXPECT_TRUE(log.contains("TriangulationPicker::intersectRay - Invalid triangulation."));
}

// From a camera outside, the walk crosses exactly the faces the segment
// crosses, from the hull face where it enters, one cell after the other;
// behind the vertex it goes on to the first face beyond the extent.
TEST(TriangulationPicker, CrossesTheFacesOfTheSegmentInOrder)
{
    PickerFixture f;
    TriangulationPicker p = f.picker();
    const std::vector<int> vertices = f.innerVertices();
    ASSERT_GT(vertices.size(), 30u);
    const double extent = 0.3;
    std::size_t skipped = 0;
    for (int v : vertices) {
        VeskTest::LogCapture log;
        const int starts = p.intersectRay(0, v, extent);
        // Two starting faces that share an edge are taken for a line through
        // that edge and the ray is dropped.
        if (starts == 0) {
            ++skipped;
            EXPECT_TRUE(p.getResult().empty());
            continue;
        }
        ASSERT_EQ(starts, 2) << "vertex " << v;
        const std::vector<Crossing>& result = p.getResult();
        const Eigen::Vector3d O = f.cameras.col(0), P = f.positions.col(v);
        std::set<int> front, behind, expectedFront, expectedBehind;
        for (std::size_t k = 0; k < result.size(); ++k) {
            const Crossing& c = result[k];
            (c.t < 1.0 ? front : behind).insert(c.face);
            EXPECT_EQ(c.weight, 1.0);
            if (k > 0) {
                EXPECT_GE(c.t, result[k - 1].t);
                // One cell after the other: each crossing leaves the cell the
                // previous one entered (at the vertex the line changes cells).
                if ((c.t < 1.0) == (result[k - 1].t < 1.0)) {
                    EXPECT_EQ(f.tetrahedron(c, c.side), f.tetrahedron(result[k - 1], 1 - result[k - 1].side));
                }
            }
        }
        // The line enters from outside: the first cell is an infinite one.
        EXPECT_TRUE(f.triangulation.getTetrahedron(f.tetrahedron(result.front(), result.front().side)).isInfinite());
        const Eigen::Vector3d beyond = O + (1.0 + extent) * (P - O);
        for (int face = 0; face < f.triangulation.getFacesCount(); ++face) {
            const auto tri = f.helper.getTriangles().col(face);
            if (tri(0) == v || tri(1) == v || tri(2) == v)
                continue;
            const double t = f.segmentCrossing(face, O, P);
            if (t > 1e-9 && t < 1.0 - 1e-9)
                expectedFront.insert(face);
            const double s = f.segmentCrossing(face, P, beyond);
            if (s > 1e-9 && s < 1.0 - 1e-9)
                expectedBehind.insert(face);
        }
        EXPECT_EQ(front, expectedFront) << "vertex " << v;
        // Behind: every face up to the extent, and one more unless the line
        // left the points first.
        EXPECT_TRUE(std::includes(behind.begin(), behind.end(), expectedBehind.begin(), expectedBehind.end()));
        EXPECT_LE(behind.size(), expectedBehind.size() + 1);
        EXPECT_GE(result.back().t, 1.0);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_LE(skipped, vertices.size() / 10);
}

TEST(TriangulationPicker, ExtentZeroStopsAtTheFirstFaceBehind)
{
    PickerFixture f;
    TriangulationPicker p = f.picker();
    for (int v : f.innerVertices()) {
        if (p.intersectRay(0, v, 0.0) == 0)
            continue;
        const std::vector<Crossing>& r = p.getResult();
        int behind = 0;
        for (const Crossing& c : r)
            behind += c.t > 1.0;
        EXPECT_EQ(behind, 1);
        EXPECT_GT(r.back().t, 1.0);
    }
}

TEST(TriangulationPicker, CameraInsideTheStarTracesOnlyBehind)
{
    PickerFixture f;
    const int v = f.innerVertices().front();
    // A camera just beside the vertex lies in one of its cells.
    f.cameras.col(1) = f.positions.col(v) + Eigen::Vector3d(1e-4, 2e-4, -1e-4);
    TriangulationPicker p = f.picker();
    EXPECT_EQ(p.intersectRay(1, v, 5.0), 1);
    ASSERT_FALSE(p.getResult().empty());
    for (const Crossing& c : p.getResult())
        EXPECT_GE(c.t, 1.0);
}

// Lines through a second vertex on their way to the camera: the signs at
// that vertex cannot be decided, and those steps fall back to intersecting
// the faces one by one. The walk still goes from cell to neighbouring cell
// along the line, in order, out to the hull.
TEST(TriangulationPicker, LinesThroughAnotherVertexStillReachTheHull)
{
    PickerFixture f;
    const std::vector<int> vertices = f.innerVertices();
    int traced = 0;
    for (std::size_t a = 0; a + 1 < vertices.size() && traced < 20; a += 2) {
        const int v = vertices[a], w = vertices[a + 1];
        const Eigen::Vector3d P = f.positions.col(v), W = f.positions.col(w);
        if ((W - P).norm() < 0.1)
            continue;
        const Eigen::Vector3d O = P + 10.0 * (W - P);
        f.cameras.col(1) = O;
        TriangulationPicker p = f.picker();
        const int starts = p.intersectRay(1, v, 0.0);
        if (starts != 2)
            continue;
        ++traced;
        const std::vector<Crossing>& result = p.getResult();
        ASSERT_FALSE(result.empty());
        bool passedW = false;
        for (std::size_t k = 0; k < result.size(); ++k) {
            const Crossing& c = result[k];
            if (k > 0) {
                EXPECT_GE(c.t, result[k - 1].t);
                if ((c.t < 1.0) == (result[k - 1].t < 1.0)) {
                    EXPECT_EQ(f.tetrahedron(c, c.side), f.tetrahedron(result[k - 1], 1 - result[k - 1].side));
                }
            }
            // Every crossing lies on the line and on its face.
            const Eigen::Vector3d X = O + c.t * (P - O);
            const auto tri = f.helper.getTriangles().col(c.face);
            const Eigen::Vector3d A = f.positions.col(tri(0)), B = f.positions.col(tri(1)),
                                  C = f.positions.col(tri(2));
            const Eigen::Vector3d n = (B - A).cross(C - A).normalized();
            EXPECT_NEAR(n.dot(X - A), 0.0, 1e-9) << "vertex " << v;
            passedW = passedW || tri(0) == w || tri(1) == w || tri(2) == w;
        }
        EXPECT_TRUE(passedW) << "vertex " << v;
        EXPECT_TRUE(f.triangulation.getTetrahedron(f.tetrahedron(result.front(), result.front().side)).isInfinite())
            << "vertex " << v;
    }
    EXPECT_GE(traced, 5);
}
