// Zero-area triangles of a closed surface flipped away: the surface stays
// closed and oriented and keeps its volume.
#include "edge-preserving-meshing/DegenerateTriangleFlips.h"

#include "support/MeshShapes.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <map>
#include <utility>

using namespace VeskQuillon;

namespace {

// True when every directed edge is used once and its reverse once.
bool closedAndOriented(const Eigen::MatrixXi& t)
{
    std::map<std::pair<int, int>, int> edges;
    for (Eigen::Index k = 0; k < t.cols(); ++k)
        for (int c = 0; c < 3; ++c)
            ++edges[{t(c, k), t((c + 1) % 3, k)}];
    for (const auto& [edge, count] : edges) {
        const auto reverse = edges.find({edge.second, edge.first});
        if (count != 1 || reverse == edges.end() || reverse->second != 1)
            return false;
    }
    return true;
}

double enclosedVolume(const Eigen::MatrixXd& v, const Eigen::MatrixXi& t)
{
    double sum = 0;
    for (Eigen::Index k = 0; k < t.cols(); ++k)
        sum += Eigen::Vector3d(v.col(t(0, k))).dot(Eigen::Vector3d(v.col(t(1, k))).cross(Eigen::Vector3d(v.col(t(2, k)))));
    return sum / 6;
}

// A unit cube whose first face diagonal a - e carries `inserted` points:
// the triangle (a, e, x) on one side is split at them, and the other side
// is closed by zero-area triangles along the diagonal: a fan from a, or
// with `spike` a fan from one more point on the diagonal's line past e,
// where every flip would make an edge that is there already.
std::pair<Eigen::MatrixXd, Eigen::MatrixXi> cubeWithPointsOnADiagonal(int inserted, bool spike = false)
{
    const VeskTest::Shape cube = VeskTest::box(Eigen::Vector3f(1, 1, 1), 1);
    Eigen::MatrixXd v = cube.vertices.cast<double>();
    const Eigen::MatrixXi t0 = cube.triangles.cast<int>();
    // The box's first two triangles (q0, q2, q1) and (q0, q3, q2) share q0 - q2.
    const int a = t0(0, 0), e = t0(1, 0), x = t0(2, 0);
    std::vector<int> chain{a};
    for (int i = 1; i <= inserted; ++i) {
        v.conservativeResize(3, v.cols() + 1);
        v.col(v.cols() - 1) = v.col(a) + (v.col(e) - v.col(a)) * double(i) / double(inserted + 1);
        chain.push_back(int(v.cols() - 1));
    }
    chain.push_back(e);
    std::vector<Eigen::Vector3i> t;
    for (Eigen::Index k = 1; k < t0.cols(); ++k)
        t.push_back(t0.col(k));
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        t.emplace_back(chain[i], chain[i + 1], x);
    // The polygon a -> e -> ... -> (first inserted) -> a.
    if (spike) {
        v.conservativeResize(3, v.cols() + 1);
        v.col(v.cols() - 1) = v.col(a) + (v.col(e) - v.col(a)) * 1.25;
        const int s = int(v.cols() - 1);
        t.emplace_back(s, a, e);
        for (std::size_t i = chain.size() - 1; i >= 1; --i)
            t.emplace_back(s, chain[i], chain[i - 1]);
    } else {
        for (std::size_t i = chain.size() - 1; i >= 2; --i)
            t.emplace_back(a, chain[i], chain[i - 1]);
    }
    Eigen::MatrixXi out(3, Eigen::Index(t.size()));
    for (std::size_t k = 0; k < t.size(); ++k)
        out.col(Eigen::Index(k)) = t[k];
    return {v, out};
}

} // namespace

TEST(DegenerateTriangleFlips, ZeroAreaTrianglesOnAnEdgeAreFlippedAwayKeepingTheSurfaceClosed)
{
    const struct {
        int inserted;
        bool spike;
        int degenerate, removedVertices;
    } cases[] = {{1, false, 1, 0}, {2, false, 2, 0}, {5, false, 5, 0}, {1, true, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inserted << (c.spike ? " and a spike" : ""));
        auto [v, t] = cubeWithPointsOnADiagonal(c.inserted, c.spike);
        ASSERT_TRUE(closedAndOriented(t));
        const int before = int(t.cols());
        const DegenerateTriangleFlips::Result result = DegenerateTriangleFlips::apply(v, t);
        EXPECT_EQ(result.degenerate, c.degenerate);
        EXPECT_EQ(result.removedVertices, c.removedVertices);
        EXPECT_GE(result.flips, 1);
        EXPECT_EQ(result.remaining, 0);
        EXPECT_EQ(t.cols(), before - 2 * c.removedVertices);
        EXPECT_TRUE(closedAndOriented(t));
        EXPECT_NEAR(enclosedVolume(v, t), 1.0, 1e-12);
        for (Eigen::Index k = 0; k < t.cols(); ++k) {
            const Eigen::Vector3d p = v.col(t(0, k)), q = v.col(t(1, k)), r = v.col(t(2, k));
            EXPECT_GT((q - p).cross(r - p).norm(), 1e-3) << k;
        }
    }
}

// Two corners at one place: no flip removes it, and it is counted.
TEST(DegenerateTriangleFlips, ACollapsedEdgeIsLeftAndCounted)
{
    auto [v, t] = cubeWithPointsOnADiagonal(1);
    const int b = int(v.cols()) - 1;
    v.col(b) = v.col(t(0, t.cols() - 1)); // the inserted point onto the diagonal's end a
    const DegenerateTriangleFlips::Result result = DegenerateTriangleFlips::apply(v, t);
    EXPECT_GE(result.remaining, 1);
    EXPECT_TRUE(closedAndOriented(t));
}
