#pragma once
// Synthetic scenes with known truth, shared by every test suite: pinhole
// cameras around a cloud of points, their exact observations, and noise on
// request. Everything is drawn from VeskCore::Random with explicit seeds, so
// a scene is the same on every machine.
//
//   VeskTest::SyntheticDatasetOptions options;
//   options.numCameras = 8;
//   const VeskTest::SyntheticDataset exact = VeskTest::SynthesizeDataset(options);
//   VeskTest::SyntheticDataset noisy = exact;
//   VeskTest::SyntheticNoiseOptions noise;
//   noise.pixelSigma = 0.5;
//   VeskTest::SynthesizeNoise(noise, &noisy);
//
// The world has y up; the cameras stand on a circle in the x-z plane and
// look at the origin.
#include "VeskCore/Random.h"

#include <Eigen/Core>

#include <cstdint>
#include <functional>
#include <vector>

namespace VeskTest {

// Uniform and Gaussian draws on the core generator. Two of its 15-bit
// outputs make one uniform value, so draws have 30 bits of resolution.
class SyntheticRandom {
public:
    explicit SyntheticRandom(std::uint32_t seed = 1) : mRandom(seed) {}

    // Uniform in the open interval (0, 1).
    double uniform();
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Standard normal (Box-Muller; the second value of a pair is kept).
    double gaussian();
    double gaussian(double sigma) { return sigma * gaussian(); }
    Eigen::Vector2d gaussian2(double sigma);
    Eigen::Vector3d gaussian3(double sigma);
    Eigen::MatrixXd gaussianMatrix(Eigen::Index rows, Eigen::Index cols, double sigma);
    // A rotation about a uniformly drawn axis by an angle uniform in
    // [-maxAngle, maxAngle].
    Eigen::Matrix3d rotation(double maxAngle);
    // The rotation whose rotation vector has Gaussian components.
    Eigen::Matrix3d smallRotation(double sigma);

private:
    VeskCore::Random mRandom;
    bool mHaveSpare = false;
    double mSpare = 0.0;
};

// Rz(az) Ry(ay) Rx(ax).
Eigen::Matrix3d rotationFromAngles(double ax, double ay, double az);
Eigen::Matrix3d intrinsicMatrix(double focal, double cx, double cy);
// World-to-camera rotation of a camera at eye looking at target: rows are
// the camera's x, y and z axes: z towards the target, y (down in the image)
// against up, so the scene appears upright.
Eigen::Matrix3d lookAtRotation(const Eigen::Vector3d& eye, const Eigen::Vector3d& target, const Eigen::Vector3d& up);
// Angle in degrees between two rotations.
double rotationErrorDegrees(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b);
// Pixel of X under the 3x4 matrix P; the 2xN pixels of the 3xN points X.
Eigen::Vector2d projectPoint(const Eigen::MatrixXd& P, const Eigen::Vector3d& X);
Eigen::MatrixXd projectPoints(const Eigen::MatrixXd& P, const Eigen::MatrixXd& X);

struct SyntheticCamera {
    Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity(); // world to camera
    Eigen::Vector3d t = Eigen::Vector3d::Zero();     // x_camera = R X + t
    int width = 0;
    int height = 0;

    Eigen::Vector3d center() const { return -R.transpose() * t; }
    // K [R | t].
    Eigen::Matrix<double, 3, 4> projection() const;
    Eigen::Vector3d toCamera(const Eigen::Vector3d& X) const { return R * X + t; }
    Eigen::Vector2d project(const Eigen::Vector3d& X) const;
    bool inImage(const Eigen::Vector2d& uv) const;
};

// The fundamental matrix of the pair (a, b), x_b^T F x_a = 0, with unit
// Frobenius norm.
Eigen::Matrix3d fundamentalMatrix(const SyntheticCamera& a, const SyntheticCamera& b);

struct SyntheticObservation {
    int camera = 0;
    int point = 0;
    Eigen::Vector2d uv = Eigen::Vector2d::Zero();
};

struct SyntheticDataset {
    std::vector<SyntheticCamera> cameras;
    std::vector<Eigen::Vector3d> points;
    // Outward surface normals of the points (zero for points of a box).
    std::vector<Eigen::Vector3d> normals;
    // Point by point, each point's cameras in increasing order.
    std::vector<SyntheticObservation> observations;
    // Observations SynthesizeNoise moved as outliers, in increasing order.
    std::vector<int> outliers;

    // Moves the whole scene rigidly, X -> R X + t; the images stay the same.
    void move(const Eigen::Matrix3d& R, const Eigen::Vector3d& t);

    Eigen::MatrixXd pointMatrix() const;                      // 3 x points
    std::vector<Eigen::MatrixXd> projectionMatrices() const; // 3 x 4 each
    // 2 x points pixels of one camera, NaN where it does not see the point.
    Eigen::MatrixXd observationMatrix(int camera) const;
    std::vector<Eigen::MatrixXd> observationMatrices() const;
};

enum class SyntheticCameraLayout {
    Ring, // on a circle in the x-z plane, looking at the origin
    Grid, // on a horizontal grid above the scene, looking straight down
};

enum class SyntheticPointShape {
    Box,      // uniform in pointCenter +- pointExtent
    Cylinder, // on a vertical tube about pointCenter, normals outwards
};

struct SyntheticDatasetOptions {
    std::uint32_t seed = 1;
    int numCameras = 6;
    int numPoints = 200;

    // Intrinsics: principal point at the image centre. With focalLengths
    // set, camera c has focalLengths[c % size] (groups of shared intrinsics).
    double focalLength = 1000.0;
    std::vector<double> focalLengths;
    int width = 1280;
    int height = 960;

    // Camera c stands at angle a_c on the circle of cameraDistance about the
    // origin in the x-z plane (angle 0 on the -z axis), looking at the
    // origin. With cameraAngleStep 0 the cameras share the whole circle;
    // otherwise neighbours are cameraAngleStep apart, centred on angle 0.
    double cameraDistance = 10.0;
    double cameraAngleStep = 0.0;
    double cameraAngleJitter = 0.0;  // uniform +- added to each angle
    double cameraHeightJitter = 0.0; // uniform +- along y
    double cameraHeightWave = 0.0;   // adds cameraHeightWave * sin(3 a_c) along y
    double targetJitter = 0.0;       // look at a point uniform in +- this cube

    // With the Grid layout camera c stands at column c % gridColumns and row
    // c / gridColumns of a grid of gridSpacing centred above the origin, at
    // height gridHeight, looking down (-y) with the image's up along +z.
    // The jitters above move it within its cell and in height.
    SyntheticCameraLayout cameraLayout = SyntheticCameraLayout::Ring;
    int gridColumns = 5;
    double gridSpacing = 1.0;
    double gridHeight = 10.0;

    SyntheticPointShape pointShape = SyntheticPointShape::Box;
    Eigen::Vector3d pointCenter = Eigen::Vector3d::Zero();
    Eigen::Vector3d pointExtent = Eigen::Vector3d(2.0, 2.0, 2.0); // box half sizes
    double cylinderRadius = 3.0;
    double cylinderThickness = 0.3; // radius drawn in [r, r + thickness]
    double cylinderHalfHeight = 2.0;

    // A camera sees a point in front of it; with onlyInImage only where it
    // projects into the image, and with maxViewAngle > 0 (radians) only
    // where the point's normal is within that angle of the direction to the
    // camera. Points seen by fewer than minViews cameras are drawn again
    // (at most 100 draws per point).
    bool onlyInImage = false;
    double maxViewAngle = 0.0;
    int minViews = 0;

    // A rigid motion drawn once (rotation up to worldRotation radians,
    // translation up to worldTranslation per axis) and applied to the whole
    // scene, so that poses are general rather than aligned with the axes.
    double worldRotation = 0.0;
    double worldTranslation = 0.0;

    // Pixel of a world point in camera `index`, for lens models beyond the
    // pinhole; the pinhole projection when empty.
    std::function<Eigen::Vector2d(const SyntheticCamera& camera, int index, const Eigen::Vector3d& X)> project;
};

SyntheticDataset SynthesizeDataset(const SyntheticDatasetOptions& options);

struct SyntheticNoiseOptions {
    std::uint32_t seed = 2;
    double pixelSigma = 0.0; // Gaussian, per image axis
    // This fraction of the observations moves by outlierMin to outlierMax
    // pixels in a uniform direction; their indices go to outliers.
    double outlierFraction = 0.0;
    double outlierMin = 20.0;
    double outlierMax = 60.0;
    double pointSigma = 0.0;           // Gaussian, per coordinate
    double cameraTranslationSigma = 0.0; // Gaussian, per coordinate of t
    double cameraRotationSigma = 0.0;  // radians, per rotation-vector axis
    int fixedCameras = 0;              // the first cameras keep their pose
};

// Moves the observations, points and camera poses of the dataset.
void SynthesizeNoise(const SyntheticNoiseOptions& options, SyntheticDataset* dataset);

} // namespace VeskTest
