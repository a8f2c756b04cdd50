// The regions spanned by picking rays that the selection tools test items
// against: cones for a perspective view, prisms for an orthographic one.
#include <gtest/gtest.h>

#include <vector>

#include "Rendering/RayTriangles.h"

namespace {

// A 2-D triangle test in the plane z = -1 (counter-clockwise corners).
bool insideScreenTriangle(const std::vector<Eigen::Vector2d>& t, const Eigen::Vector2d& q)
{
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector2d e = t[(k + 1) % 3] - t[k], r = q - t[k];
        if (e.x() * r.y() - e.y() * r.x() < -1e-12)
            return false;
    }
    return true;
}

// Rays from the eye (perspective) or from the plane z = 0 along -z
// (orthographic) through the screen corners at z = -1.
std::vector<PickingRay> raysThrough(const std::vector<Eigen::Vector2d>& corners, bool perspective)
{
    std::vector<PickingRay> rays;
    for (const Eigen::Vector2d& c : corners) {
        PickingRay ray;
        ray.origin = perspective ? Eigen::Vector3d::Zero() : Eigen::Vector3d(c.x(), c.y(), 0);
        ray.direction = perspective ? Eigen::Vector3d(c.x(), c.y(), -1) : Eigen::Vector3d(0, 0, -1);
        rays.push_back(ray);
    }
    return rays;
}

} // namespace

TEST(RayTriangles_, MarksExactlyTheItemsProjectingInsideAndNeverThoseBehindThePerspectiveEye)
{
    const std::vector<Eigen::Vector2d> triangle{{-1, -1}, {1, -1}, {0, 1}};
    // A grid of items at depths in front of and behind the camera.
    Eigen::Matrix3Xd positions(3, 0);
    std::vector<Eigen::Vector3d> items;
    for (double depth : {-5.0, -0.5, 2.0})
        for (int i = -10; i <= 10; ++i)
            for (int j = -10; j <= 10; ++j)
                items.emplace_back(0.37 * i, 0.41 * j, depth);
    positions.resize(3, static_cast<Eigen::Index>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        positions.col(static_cast<Eigen::Index>(i)) = items[i];

    for (bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        const RayTriangles region = RayTriangles::fromRays(raysThrough(triangle, perspective));
        const auto mask = region.inside(positions.data(), positions.cols());
        std::size_t selected = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Eigen::Vector3d& p = items[i];
            bool expected;
            if (perspective)
                expected = p.z() < 0 && insideScreenTriangle(triangle, Eigen::Vector2d(p.x(), p.y()) / -p.z());
            else // Behind the camera plane counts as well.
                expected = insideScreenTriangle(triangle, Eigen::Vector2d(p.x(), p.y()));
            EXPECT_EQ(mask[i] != 0, expected) << p.transpose();
            selected += mask[i];
        }
        EXPECT_GT(selected, 20u);
    }
}

TEST(RayTriangles_, DegenerateTrianglesAreSkippedAndBadInputSelectsNothing)
{
    Eigen::MatrixXd positions(3, 3);
    positions << 0, 3, 10, 0, 0, 10, -2, -2, -2;
    const std::vector<Eigen::Vector2d> small{{-0.5, -0.5}, {0.5, -0.5}, {0, 0.5}};
    const std::vector<Eigen::Vector2d> right{{1, -0.5}, {2, -0.5}, {1.5, 0.5}};
    // A triangle of one ray three times between two good ones.
    std::vector<PickingRay> rays = raysThrough(small, true);
    const auto flat = raysThrough({{5, 5}, {5, 5}, {5, 5}}, true);
    rays.insert(rays.end(), flat.begin(), flat.end());
    const auto later = raysThrough(right, true);
    rays.insert(rays.end(), later.begin(), later.end());
    const RayTriangles region = RayTriangles::fromRays(rays);
    EXPECT_EQ(RayTriangles::pointsInside(positions, region.origins, region.farPoints),
              (std::vector<std::uint8_t>{1, 1, 0}));

    struct Case {
        const char* name;
        Eigen::MatrixXd positions, origins, farPoints;
    };
    const Eigen::MatrixXd o = region.origins, f = region.farPoints;
    const std::vector<Case> cases = {
        {"positions of 2 rows", Eigen::MatrixXd::Zero(2, 3), o, f},
        {"two rays", positions, o.leftCols(2), f.leftCols(2)},
        {"unequal ray counts", positions, o, f.leftCols(6)},
        {"origins of 4 rows", positions, Eigen::MatrixXd::Zero(4, 9), f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RayTriangles::pointsInside(c.positions, c.origins, c.farPoints),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(c.positions.cols()), 0));
    }
}

TEST(RayTriangles_, ABandIsTwoTrianglesInEitherDragDirection)
{
    Eigen::MatrixXd positions(3, 4);
    // Inside, outside to the right, on the corner, outside above.
    positions << 0.5, 1.5, 1.0, 0.5, 0.5, 0.5, 1.0, 1.5, -1, -1, -1, -1;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "bottom-right to top-left" : "top-left to bottom-right");
        std::vector<Eigen::Vector2d> corners{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        if (reversed)
            corners = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
        const RayTriangles band = RayTriangles::fromBand(raysThrough(corners, true));
        EXPECT_EQ(band.origins.cols(), 6);
        EXPECT_EQ(band.inside(positions.data(), positions.cols()), (std::vector<std::uint8_t>{1, 0, 1, 0}));
    }
    // A click: the four rays coincide and nothing is inside.
    const RayTriangles click = RayTriangles::fromBand(raysThrough({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, true));
    EXPECT_EQ(click.inside(positions.data(), positions.cols()), std::vector<std::uint8_t>(4, 0));
}
