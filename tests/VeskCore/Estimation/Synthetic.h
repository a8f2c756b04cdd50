#pragma once
// Synthetic scenes with known truth for the estimator tests.
#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace VeskTest {

// Deterministic uniform and Gaussian draws (Box-Muller on mt19937 words).
class Draw {
public:
    explicit Draw(std::uint32_t seed) : mRng(seed) {}
    double uniform(double lo, double hi)
    {
        return lo + (hi - lo) * (static_cast<double>(mRng()) + 0.5) / 4294967296.0;
    }
    double gauss(double sigma)
    {
        const double u1 = uniform(0.0, 1.0), u2 = uniform(0.0, 1.0);
        return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    Eigen::Matrix3d rotation(double maxAngle)
    {
        Eigen::Vector3d axis(gauss(1), gauss(1), gauss(1));
        return Eigen::AngleAxisd(uniform(-maxAngle, maxAngle), axis.normalized()).toRotationMatrix();
    }

private:
    std::mt19937 mRng;
};

inline Eigen::Matrix3d cameraK(double f = 800.0, double cx = 320.0, double cy = 240.0)
{
    Eigen::Matrix3d K;
    K << f, 0, cx, 0, f, cy, 0, 0, 1;
    return K;
}

inline Eigen::Vector2d project(const Eigen::MatrixXd& P, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d x = P * X.homogeneous();
    return x.head<2>() / x(2);
}

// Points in a box in front of the camera P = K [R | t].
struct PoseScene {
    Eigen::Matrix3d K, R;
    Eigen::Vector3d t;
    Eigen::MatrixXd P;    // 3 x 4
    Eigen::MatrixXd data; // 5 x N: X, Y, Z, u, v
};

inline PoseScene makePoseScene(Draw& draw, int n, double noise, double depth = 6.0)
{
    PoseScene s;
    s.K = cameraK();
    s.R = draw.rotation(2.5);
    s.t = Eigen::Vector3d(draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1));
    s.P.resize(3, 4);
    s.P << s.R, s.t;
    s.P = s.K * s.P;
    s.data.resize(5, n);
    for (int i = 0; i < n; ++i) {
        // A camera-frame point in the field of view, taken back to the world.
        const Eigen::Vector3d c(draw.uniform(-2, 2), draw.uniform(-1.5, 1.5), depth + draw.uniform(-2, 2));
        const Eigen::Vector3d X = s.R.transpose() * (c - s.t);
        const Eigen::Vector2d u = project(s.P, X);
        s.data.col(i) << X, u(0) + draw.gauss(noise), u(1) + draw.gauss(noise);
    }
    return s;
}

// Angle in degrees between two rotations.
inline double rotationErrorDegrees(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B)
{
    const double c = std::max(-1.0, std::min(1.0, ((A.transpose() * B).trace() - 1.0) / 2.0));
    return std::acos(c) * 180.0 / 3.141592653589793;
}

// Projection matrix scaled so that its left block's third row has unit
// length and positive depth orientation, for comparisons up to scale.
inline Eigen::MatrixXd normalisedCamera(const Eigen::MatrixXd& P)
{
    Eigen::MatrixXd Q = P / P.block<1, 3>(2, 0).norm();
    if (Q.leftCols(3).determinant() < 0)
        Q = -Q;
    return Q;
}

} // namespace VeskTest

namespace VeskTest {

// Two cameras K [I | 0] and K [R | t] looking at a common cloud; data holds
// the pixel correspondences (4 x N).
struct TwoViewScene {
    Eigen::Matrix3d K, R;
    Eigen::Vector3d t;
    Eigen::MatrixXd P1, P2, points, data;
    Eigen::Matrix3d F; // true fundamental matrix, unit Frobenius norm
};

inline TwoViewScene makeTwoViewScene(Draw& draw, int n, double noise)
{
    TwoViewScene s;
    s.K = cameraK();
    s.R = Eigen::AngleAxisd(0.2, Eigen::Vector3d(0.1, 1.0, 0.2).normalized()).toRotationMatrix();
    s.t = Eigen::Vector3d(-1.0, 0.1, 0.2);
    s.P1.resize(3, 4);
    s.P1 << s.K, Eigen::Vector3d::Zero();
    s.P2.resize(3, 4);
    s.P2 << s.R, s.t;
    s.P2 = s.K * s.P2;
    Eigen::Matrix3d tx;
    tx << 0, -s.t(2), s.t(1), s.t(2), 0, -s.t(0), -s.t(1), s.t(0), 0;
    s.F = s.K.inverse().transpose() * tx * s.R * s.K.inverse();
    s.F /= s.F.norm();
    s.points.resize(3, n);
    s.data.resize(4, n);
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d X(draw.uniform(-2, 2), draw.uniform(-1.5, 1.5), draw.uniform(5, 9));
        s.points.col(i) = X;
        const Eigen::Vector2d a = project(s.P1, X), b = project(s.P2, X);
        s.data.col(i) << a(0) + draw.gauss(noise), a(1) + draw.gauss(noise), b(0) + draw.gauss(noise),
            b(1) + draw.gauss(noise);
    }
    return s;
}

inline double upToSign(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B)
{
    return std::min((A - B).norm(), (A + B).norm());
}

} // namespace VeskTest

namespace VeskTest {

// A rig of cameras (in the rig frame) and points of another frame related by
// the similarity T (X = T Y). Camera 0 is a fixed camera of the point
// frame's own cluster; cameras 1.. form the rig.
struct RigScene {
    std::vector<Eigen::MatrixXd> cameras;      // 3 x 4, pixels
    std::vector<Eigen::MatrixXd> observations; // 2 x N, NaN where unseen
    Eigen::MatrixXd points;                    // 3 x N, point frame
    Eigen::Matrix4d T;
    double scale;
    Eigen::Matrix3d rotation;
};

inline RigScene makeRigScene(Draw& draw, int n, double noise, int rigCameras = 3)
{
    RigScene s;
    const Eigen::Matrix3d K = cameraK();
    s.rotation = draw.rotation(2.0);
    s.scale = 2.0;
    s.T.setIdentity();
    s.T.topLeftCorner<3, 3>() = s.scale * s.rotation;
    s.T.block<3, 1>(0, 3) = Eigen::Vector3d(draw.uniform(-3, 3), draw.uniform(-3, 3), draw.uniform(-3, 3));

    for (int j = 0; j <= rigCameras; ++j) {
        const Eigen::Matrix3d R = draw.rotation(0.15);
        const Eigen::Vector3d c(1.2 * (j - 1), 0.3 * (j % 2), 0.0);
        Eigen::MatrixXd P(3, 4);
        P << R, -R * c;
        s.cameras.push_back(K * P);
    }
    std::vector<Eigen::Vector3d> rig;
    s.points.resize(3, n);
    for (int i = 0; i < n; ++i) {
        const Eigen::Vector3d Y(draw.uniform(-2, 2), draw.uniform(-1.5, 1.5), draw.uniform(5, 8));
        rig.push_back(Y);
        s.points.col(i) = (s.T * Y.homogeneous()).head<3>();
    }
    for (std::size_t j = 0; j < s.cameras.size(); ++j) {
        Eigen::MatrixXd obs(2, n);
        for (int i = 0; i < n; ++i) {
            const Eigen::Vector2d u = project(s.cameras[j], rig[i]);
            obs.col(i) << u(0) + draw.gauss(noise), u(1) + draw.gauss(noise);
        }
        s.observations.push_back(obs);
    }
    return s;
}

inline Eigen::MatrixXd indexRow(int n, int first = 0)
{
    Eigen::MatrixXd m(1, n);
    for (int i = 0; i < n; ++i)
        m(0, i) = first + i;
    return m;
}

} // namespace VeskTest
