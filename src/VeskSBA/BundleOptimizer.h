#pragma once
// Bundle adjustment of pinhole cameras with Brown lens distortion: camera
// poses, intrinsics shared within calibration groups and 3-D points, with a
// Huber threshold per observation (setWeights, in pixels; the error is the
// sum of Huber costs). Works in place on the caller's vectors.
#include "VeskSBA/LMOptimizerSparse.h"

#include <Eigen/Core>

#include <functional>
#include <utility>
#include <vector>

namespace VeskSBA {

// Distortion coefficients in the order k1, k2, k3, p1, p2.
using LensDistortion = Eigen::Matrix<double, 5, 1>;

// One camera: x_camera = R X + t, pixel = K applied to the distorted
// normalised coordinates.
struct BundleCamera {
    Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    Eigen::Matrix3d Kinv = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d Rt = Eigen::Matrix3d::Identity();
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    Eigen::Vector2d spare = Eigen::Vector2d::Zero();
    // Stored for the callers; the optimiser does not read it.
    bool intrinsicsFixed = false;
    // The pose is held and the camera's observations do not drive the
    // intrinsics.
    bool fixed = false;

    void setK(const Eigen::Matrix3d& k);
    void setRotation(const Eigen::Matrix3d& r);
    void setTranslation(const Eigen::Vector3d& translation);
    void updateDerived(bool inverseK, bool pose);
};

using CameraParameters = BundleCamera;

class BundleOptimizer : public LMOptimizerSparse {
public:
    // The vectors stay owned by the caller, must outlive the optimiser and
    // must not be resized while it exists. groups holds the calibration group
    // (0 .. groupCount-1) of every camera.
    BundleOptimizer(std::vector<LensDistortion>& distortions, std::vector<BundleCamera>& cameras,
                    std::vector<Eigen::Vector3d>& points, int fixedPointCount,
                    const std::vector<Eigen::Vector2d>& observations, const std::vector<int>& cameraIndex,
                    const std::vector<int>& pointIndex, const std::vector<int>& groups, int groupCount);
    ~BundleOptimizer() override;

    void setAdjustPositions(bool value);
    void setAdjustRotations(bool value);
    void setAdjustFocal(bool value);
    void setAdjustPrincipalPoint(bool value);
    void setAdjustRadialDistortion(bool value);
    void setAdjustK3(bool value);
    void setAdjustTangentialDistortion(bool value);

    // The bundle optimiser's tau (setTau): its first damping is this times
    // the largest scaled diagonal entry.
    static constexpr double kFirstDamping = 1e-3;

    // Intrinsic parameters per calibration group with the current flags.
    int getIntrinsicsPerGroup() const;

    // The standard deviation of each intrinsic parameter (the full intrinsic
    // vector's order) at the current state, from the normal equations with
    // the poses and points eliminated, scaled by the residuals' variance per
    // degree of freedom, or the robust deviation where it is larger: the
    // inverse normal matrix applied to the spread of the points' scores (each
    // point's observations' derivatives times its residuals, summed per
    // point), which follows noise that differs between photographs or
    // between tracks; 0 for held parameters, infinity for parameters the
    // observations do not determine. With more than maxCameras free cameras
    // only that many, evenly spread, are used: the deviations are then upper
    // bounds.
    Eigen::VectorXd intrinsicStandardDeviations(int maxCameras = 200);

    // Per camera the standard deviation of its centre (the root of its
    // covariance's trace) once the similarity that best aligns the free
    // cameras' centres is taken out: the error a camera's centre is expected
    // to have against the truth after such an alignment, from the normal
    // equations with the points eliminated, the larger of the model's and the
    // robust one as for the intrinsics' deviations. NaN for held cameras, and for every camera when a pose is
    // held (the gauge is then not the similarity's), when fewer than three or
    // more than maxCameras cameras are free, or when the system is singular
    // beyond its gauge.
    Eigen::VectorXd centreStandardDeviations(int maxCameras = 200);

    // Called after every completed iteration of optimize(), on its thread,
    // outside its parallel regions: where a caller may change that thread's
    // OpenMP thread count (the result does not depend on it).
    void setIterationHook(std::function<void()> hook) { iterationHook = std::move(hook); }

    // Pixel position of X seen by camera c with its distortion record.
    static Eigen::Vector2d project(const BundleCamera& camera, const LensDistortion& distortion,
                                   const Eigen::Vector3d& X);

protected:
    void computeResidualsParallel(VectorBlockArray& residuals) override;
    void computeResiduals(VectorBlockArray& residuals) override;
    void computeWeights(const VectorBlockArray& residuals, Eigen::VectorXd& multipliers) override;
    double errorOffset(const VectorBlockArray& residuals, const Eigen::VectorXd& multipliers) override;
    void computeJacobian(BlockMap cameraBlock, BlockMap pointBlock, BlockMap intrinsicBlock, int camera,
                         int point, int observation) override;
    void computeWeightedJacobian(BlockMap cameraBlock, BlockMap pointBlock, BlockMap intrinsicBlock, int camera,
                                 int point, int observation, double weight) override;
    void getIntrinsicRange(int camera, int& first, int& count) const override;
    double getParameterNorm() override;
    void updateCameras(const VectorBlockArray& deltas) override;
    void updatePoints(const VectorBlockArray& deltas) override;
    void updateIntrinsics(const Eigen::VectorXd& delta) override;
    void saveState() override;
    void restoreState() override;
    void constrainTrial() override;
    void endIteration() override;

private:
    // The steps of intrinsicStandardDeviations and centreStandardDeviations.
    struct DeviationSystem;
    struct DeviationRows;
    void chooseDeviationCameras(int maxCameras, DeviationSystem& system) const;
    void collectDeviationObservations(DeviationSystem& system);
    void layOutDeviationRows(DeviationSystem& system) const;
    // The rows of point p's observations (what S gets and what eliminating
    // the point takes).
    void computePointRows(int p, const DeviationSystem& system, DeviationRows& rows);
    // Point p's score (from its rows): its observations' weighted derivatives
    // (poses and free intrinsics) times the residuals its own correction
    // leaves.
    void computePointScore(int p, const DeviationSystem& system, DeviationRows& rows) const;
    // S: the normal matrix of the poses and free intrinsics, points
    // eliminated; meat: the sum over points of their scores' outer products.
    Eigen::MatrixXd deviationNormalMatrix(const DeviationSystem& system, Eigen::MatrixXd& meat);
    // The steps above in turn, for up to maxCameras cameras: the system, S
    // and the meat.
    Eigen::MatrixXd buildDeviationSystem(int maxCameras, DeviationSystem& system, Eigen::MatrixXd& meat);

    void residualRange(VectorBlockArray& residuals, int begin, int end) const;
    void updateIntrinsicCount();

    std::vector<LensDistortion>* distortions;
    std::vector<int> groups;
    std::vector<BundleCamera>* cameras;
    std::vector<Eigen::Vector3d>* points;
    const std::vector<Eigen::Vector2d>* observations;
    std::vector<Eigen::Matrix3d> savedK;
    std::vector<LensDistortion> savedDistortions;
    std::vector<Eigen::Vector3d> savedT;
    std::vector<Eigen::Matrix3d> savedR;
    std::vector<Eigen::Vector3d> savedPoints;
    std::function<void()> iterationHook;
    double parameterNorm;
    int groupCount;
    bool adjustPositions;
    bool adjustRotations;
    bool adjustFocal;
    bool adjustPrincipalPoint;
    bool adjustRadial;
    bool adjustK3;
    bool adjustTangential;
};

} // namespace VeskSBA
