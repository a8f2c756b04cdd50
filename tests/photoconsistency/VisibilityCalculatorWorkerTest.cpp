#include <gtest/gtest.h>

#include <cmath>

#include "VeskCore/Threads/WorkerThreadPool.h"
#include "photoconsistency/VisibilityCalculatorWorker.h"

namespace {

// A camera at centre c looking along +z (R = I, K = diag(100, 100, 1)).
Eigen::MatrixXd cameraAt(const Eigen::Vector3d& c)
{
    Eigen::MatrixXd p(3, 4);
    Eigen::Matrix3d k = Eigen::Matrix3d::Identity();
    k(0, 0) = k(1, 1) = 100;
    p.leftCols<3>() = k;
    p.col(3) = -k * c;
    return p;
}

std::vector<std::uint64_t> range(std::uint64_t a, std::uint64_t b)
{
    std::vector<std::uint64_t> v;
    for (std::uint64_t i = a; i < b; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST(VisibilityCalculatorWorker, CameraCentre)
{
    const Eigen::Vector3d c(1, -2, 3);
    EXPECT_LT((computeCameraCenter(cameraAt(c)) - c).norm(), 1e-12);
    Eigen::MatrixXd p = cameraAt(c);
    p *= -2.5; // any scale
    EXPECT_LT((computeCameraCenter(p) - c).norm(), 1e-12);
}

TEST(VisibilityCalculatorWorker, CountAndAngleTests)
{
    // Points on a plane 10 in front; camera 0 sees 0..2999.
    Eigen::MatrixXd points(3, 3000);
    for (int i = 0; i < 3000; ++i)
        points.col(i) = Eigen::Vector3d((i % 60) * 0.1 - 3, (i / 60) * 0.1 - 2.5, 10);
    std::vector<Eigen::MatrixXd> cams;
    std::vector<std::vector<std::uint64_t>> vis;
    cams.push_back(cameraAt({0, 0, 0}));
    vis.push_back(range(0, 3000));
    // 1: exactly 100 shared points (< 5 %): not examined. 2: 101 shared.
    cams.push_back(cameraAt({1, 0, 0}));
    vis.push_back(range(0, 100));
    cams.push_back(cameraAt({1, 0, 0}));
    vis.push_back(range(0, 101));
    // 3: the same centre as camera 0: every ray pair parallel, mean angle 0.
    cams.push_back(cameraAt({0, 0, 0}));
    vis.push_back(range(0, 1000));
    // 4: empty list; 5 to 9: qualifying with 200..1000 shared points.
    cams.push_back(cameraAt({2, 0, 0}));
    vis.push_back({});
    for (int i = 0; i < 5; ++i) {
        cams.push_back(cameraAt({0.5 + i, 1, 0}));
        vis.push_back(range(0, 200 * (i + 1)));
    }
    std::vector<std::vector<std::uint64_t>> neighbours(cams.size());
    neighbours[0].push_back(77); // appended to, not replaced
    VeskCore::WorkerThreadPool pool;
    pool.add(new VisibilityCalculatorWorker(cams, points, vis, 0, 4, &neighbours));
    pool.add(new VisibilityCalculatorWorker(cams, points, vis, 4, 4, &neighbours));
    pool.add(new VisibilityCalculatorWorker(cams, points, vis, 9, 20, &neighbours));
    pool.run();
    EXPECT_EQ(neighbours[0], (std::vector<std::uint64_t>{77, 9, 8, 7, 6}));
    EXPECT_TRUE(neighbours[4].empty());
    // Camera 9 sees 0..999: 5 % is 50, so cameras 1 (100) and 2 (101) pass
    // the count test; 3 ties with 0 at 1000 shared points; 4 is empty.
    EXPECT_EQ(neighbours[9], (std::vector<std::uint64_t>{0, 3, 8, 7, 6, 5, 2, 1}));
}
