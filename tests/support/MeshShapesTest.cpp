// The surface distance's threshold query against its exact distance.
#include "support/MeshShapes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(SurfaceDistance, WithinAgreesWithTheDistanceNearAndFarFromTheSurface)
{
    // A noisy torus: thin triangles, many cells, points on every side.
    const VeskTest::Shape torus = VeskTest::withNoise(VeskTest::torus(48, 24), 0.01f, 5);
    const VeskTest::SurfaceDistance distance(torus.vertices, torus.triangles);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1.6, 1.6);
    int inside = 0, outside = 0;
    for (int i = 0; i < 4000; ++i) {
        const Eigen::Vector3d p(coordinate(random), coordinate(random), 0.5 * coordinate(random));
        const double d = distance(p);
        for (double radius : {0.0, 0.01, 0.05, 0.2, d, 2.0}) {
            const bool expected = d <= radius;
            ASSERT_EQ(distance.within(p, radius), expected) << "p " << p.transpose() << " radius " << radius;
            (expected ? inside : outside) += 1;
        }
    }
    // Both answers are exercised.
    EXPECT_GT(inside, 4000);
    EXPECT_GT(outside, 4000);
}

} // namespace
