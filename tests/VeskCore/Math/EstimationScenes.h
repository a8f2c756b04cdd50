#pragma once
// The estimators' data layouts, cut from the shared synthetic scenes.
#include "support/SyntheticDataset.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace EstimationTest {

inline Eigen::Matrix3d cameraK(double f = 800.0, double cx = 320.0, double cy = 240.0)
{
    return VeskTest::intrinsicMatrix(f, cx, cy);
}

inline Eigen::Vector2d project(const Eigen::MatrixXd& P, const Eigen::Vector3d& X)
{
    return VeskTest::projectPoint(P, X);
}

// A 640 x 480 scene with focal length 800 whose seeds come from draw.
inline VeskTest::SyntheticDatasetOptions sceneOptions(VeskTest::SyntheticRandom& draw, int cameras, int points)
{
    VeskTest::SyntheticDatasetOptions o;
    o.seed = static_cast<std::uint32_t>(draw.uniform() * 4294967295.0);
    o.numCameras = cameras;
    o.numPoints = points;
    o.focalLength = 800.0;
    o.width = 640;
    o.height = 480;
    return o;
}

inline void addPixelNoise(VeskTest::SyntheticRandom& draw, double sigma, VeskTest::SyntheticDataset& d)
{
    VeskTest::SyntheticNoiseOptions n;
    n.seed = static_cast<std::uint32_t>(draw.uniform() * 4294967295.0);
    n.pixelSigma = sigma;
    VeskTest::SynthesizeNoise(n, &d);
}

// One camera P = K [R | t] in a general pose, with points of a box about
// depth units in front of it.
struct PoseScene {
    Eigen::Matrix3d K, R;
    Eigen::Vector3d t;
    Eigen::MatrixXd P;    // 3 x 4
    Eigen::MatrixXd data; // 5 x N: X, Y, Z, u, v
};

inline PoseScene makePoseScene(VeskTest::SyntheticRandom& draw, int n, double noise, double depth = 6.0)
{
    VeskTest::SyntheticDatasetOptions o = sceneOptions(draw, 1, n);
    o.cameraDistance = depth;
    o.pointExtent = Eigen::Vector3d(2.0, 1.5, 2.0);
    VeskTest::SyntheticDataset d = VeskTest::SynthesizeDataset(o);
    // The camera's rotation becomes one of up to 2.5 radians.
    const Eigen::Matrix3d R = draw.rotation(2.5);
    const Eigen::Vector3d t(draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1));
    d.move(R.transpose() * d.cameras[0].R, t);
    addPixelNoise(draw, noise, d);
    PoseScene s;
    const VeskTest::SyntheticCamera& camera = d.cameras[0];
    s.K = camera.K;
    s.R = camera.R;
    s.t = camera.t;
    s.P = camera.projection();
    s.data.resize(5, n);
    for (const VeskTest::SyntheticObservation& obs : d.observations)
        s.data.col(obs.point) << d.points[static_cast<std::size_t>(obs.point)], obs.uv;
    return s;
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

inline double upToSign(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B)
{
    return std::min((A - B).norm(), (A + B).norm());
}

// Two cameras about a metre apart looking at a common cloud; data holds the
// pixel correspondences (4 x N).
struct TwoViewScene {
    Eigen::MatrixXd data;
    Eigen::Matrix3d F; // true fundamental matrix, unit Frobenius norm
};

inline TwoViewScene makeTwoViewScene(VeskTest::SyntheticRandom& draw, int n, double noise)
{
    VeskTest::SyntheticDatasetOptions o = sceneOptions(draw, 2, n);
    o.cameraDistance = 7.0;
    o.cameraAngleStep = 0.15;
    o.targetJitter = 0.5;
    o.pointExtent = Eigen::Vector3d(2.0, 1.5, 2.0);
    VeskTest::SyntheticDataset d = VeskTest::SynthesizeDataset(o);
    addPixelNoise(draw, noise, d);
    TwoViewScene s;
    s.F = VeskTest::fundamentalMatrix(d.cameras[0], d.cameras[1]);
    s.data.resize(4, n);
    for (const VeskTest::SyntheticObservation& obs : d.observations)
        s.data.block<2, 1>(2 * obs.camera, obs.point) = obs.uv;
    return s;
}

// A rig of cameras (in the rig frame) and points of another frame related by
// the similarity T (X = T Y). Camera 0 is a fixed camera of the point
// frame's own cluster; cameras 1.. form the rig.
struct RigScene {
    std::vector<Eigen::MatrixXd> cameras;      // 3 x 4, pixels
    std::vector<Eigen::MatrixXd> observations; // 2 x N
    Eigen::MatrixXd points;                    // 3 x N, point frame
    Eigen::Matrix4d T;
    double scale;
    Eigen::Matrix3d rotation;
};

inline RigScene makeRigScene(VeskTest::SyntheticRandom& draw, int n, double noise, int rigCameras = 3)
{
    VeskTest::SyntheticDatasetOptions o = sceneOptions(draw, rigCameras + 1, n);
    o.cameraDistance = 6.5;
    o.cameraAngleStep = 0.18;
    o.targetJitter = 0.5;
    o.pointExtent = Eigen::Vector3d(2.0, 1.5, 1.5);
    VeskTest::SyntheticDataset d = VeskTest::SynthesizeDataset(o);
    RigScene s;
    s.rotation = draw.rotation(2.0);
    s.scale = 2.0;
    s.T.setIdentity();
    s.T.topLeftCorner<3, 3>() = s.scale * s.rotation;
    s.T.block<3, 1>(0, 3) = Eigen::Vector3d(draw.uniform(-3, 3), draw.uniform(-3, 3), draw.uniform(-3, 3));
    s.cameras = d.projectionMatrices();
    s.points = (s.T * d.pointMatrix().colwise().homogeneous()).topRows<3>();
    addPixelNoise(draw, noise, d);
    s.observations = d.observationMatrices();
    return s;
}

inline Eigen::MatrixXd indexRow(int n, int first = 0)
{
    Eigen::MatrixXd m(1, n);
    for (int i = 0; i < n; ++i)
        m(0, i) = first + i;
    return m;
}

// Cameras on an arc around a cloud, all in one frame; observations[j] holds
// the pixels of the points in camera j.
struct MultiViewScene {
    std::vector<Eigen::MatrixXd> cameras;
    std::vector<Eigen::MatrixXd> observations;
    Eigen::MatrixXd points;
};

inline MultiViewScene makeMultiViewScene(VeskTest::SyntheticRandom& draw, int cameras, int n, double noise)
{
    VeskTest::SyntheticDatasetOptions o = sceneOptions(draw, cameras, n);
    o.cameraDistance = 8.0;
    o.cameraAngleStep = 0.35;
    o.cameraHeightJitter = 0.5;
    VeskTest::SyntheticDataset d = VeskTest::SynthesizeDataset(o);
    addPixelNoise(draw, noise, d);
    MultiViewScene s;
    s.cameras = d.projectionMatrices();
    s.points = d.pointMatrix();
    s.observations = d.observationMatrices();
    return s;
}

} // namespace EstimationTest
