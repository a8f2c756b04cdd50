/*
 * Builds repeatable test scenes from seeded random numbers. makeScene draws the cameras, then the
 * points, and projects the points into each camera, so column j of observations[c] is point j seen
 * by camera c. addNoise returns a disturbed copy from a seed of its own, which lets the noise
 * change while the scene stays put.
 */
#pragma once
// Deterministic synthetic scenes: cameras K [R | t] around a cloud of points,
// with their exact and noisy image observations.
#include <cmath>
#include <vector>

#include <Eigen/Dense>

#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Random.h"

namespace VeskTest {

inline double uniform(VeskCore::Random& rng, double lo, double hi)
{
    return lo + (hi - lo) * rng.nextUnit();
}

// Standard normal by Box-Muller on the deterministic generator.
inline double gaussian(VeskCore::Random& rng)
{
    double u1 = 0.0;
    // log(0) is minus infinity, so a zero draw is repeated; u1 starts at 0 to enter the loop.
    while (u1 <= 0.0)
        u1 = rng.nextUnit();
    const double u2 = rng.nextUnit();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

// Applied to a column vector, this turns about x first, then y, then z, all fixed axes.
inline Eigen::Matrix3d rotationFromAngles(double ax, double ay, double az)
{
    return (Eigen::AngleAxisd(az, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(ay, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(ax, Eigen::Vector3d::UnitX()))
        .toRotationMatrix();
}

inline Eigen::MatrixXd standardK()
{
    Eigen::MatrixXd K(3, 3);
    K << 1000, 0, 640, 0, 1000, 480, 0, 0, 1;
    return K;
}

struct Scene {
    std::vector<Eigen::MatrixXd> cameras;      // 3x4
    std::vector<Eigen::MatrixXd> observations; // 2xM, exact
    Eigen::MatrixXd points;                    // 3xM
};

inline Eigen::MatrixXd project(const Eigen::MatrixXd& P, const Eigen::MatrixXd& X)
{
    // Points must keep off the camera's zero-depth plane, as uv divides by the third row.
    Eigen::MatrixXd q = P.leftCols(3) * X;
    q.colwise() += P.col(3);
    Eigen::MatrixXd uv(2, X.cols());
    uv.row(0) = q.row(0).cwiseQuotient(q.row(2));
    uv.row(1) = q.row(1).cwiseQuotient(q.row(2));
    return uv;
}

// nCameras on a ring of radius 10 (with some height jitter) looking at the
// origin; nPoints uniform in [-2, 2]^3.
inline Scene makeScene(int nCameras, int nPoints, unsigned seed)
{
    VeskCore::Random rng(seed);
    Scene s;
    const Eigen::MatrixXd K = standardK();
    for (int c = 0; c < nCameras; ++c) {
        // Neighbours are 0.4 to 0.8 rad apart; a twelfth camera, near 6.6 rad, begins a second
        // round past 2 pi.
        const double a = 0.6 * c + uniform(rng, -0.1, 0.1);
        const Eigen::Vector3d eye(10.0 * std::cos(a), uniform(rng, -2.0, 2.0), 10.0 * std::sin(a));
        // Points stay within 3.47 of the origin and the target within 0.52, so a camera at
        // distance 10 or more has them over 5 units away along its viewing axis.
        const Eigen::Vector3d target(uniform(rng, -0.3, 0.3), uniform(rng, -0.3, 0.3), uniform(rng, -0.3, 0.3));
        s.cameras.push_back(VeskCore::CvUtils::lookAtProjectionMatrix(K, target, eye, Eigen::Vector3d(0, 1, 0)));
    }
    s.points.resize(3, nPoints);
    for (int j = 0; j < nPoints; ++j)
        for (int i = 0; i < 3; ++i)
            s.points(i, j) = uniform(rng, -2.0, 2.0);
    for (const Eigen::MatrixXd& P : s.cameras)
        s.observations.push_back(project(P, s.points));
    return s;
}

inline std::vector<Eigen::MatrixXd> addNoise(const std::vector<Eigen::MatrixXd>& obs, double sigma, unsigned seed)
{
    VeskCore::Random rng(seed);
    std::vector<Eigen::MatrixXd> out = obs;
    for (Eigen::MatrixXd& m : out)
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            for (Eigen::Index i = 0; i < m.rows(); ++i)
                m(i, j) += sigma * gaussian(rng);
    return out;
}

} // namespace VeskTest
