#pragma once
// Joint registration of several point clouds: the rigid poses of all views
// are refined together by Levenberg-Marquardt so that the points of each
// view lie on the views it is paired with. Correspondences are nearest
// neighbours, searched again after every trial step; outliers are dropped by
// their distance: a distance limit or a median-absolute-deviation rule per
// view pair. A match whose neighbourhood in its view is planar is measured
// along that plane's normal (point to plane) unless it lies beyond that
// view's edge; any other by its distance, where its pair has too few planar
// matches to do without it.
#include "VeskSBA/LMOptimizerBase.h"

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VeskCore {
class ProgressBar;
}

namespace VeskSBA {

class ICPBundleOptimizer : public LMOptimizerBase {
public:
    // One point of one view compared with one neighbouring view.
    struct Measurement {
        std::int32_t view;
        std::int32_t point;
        std::int32_t neighbourView;
        std::int32_t match; // column in the neighbour view, -1 when none
    };

    enum class Mode {
        Unnormalised = 0, // the quaternions are used as they are
        Normalised = 1,   // rotations from normalised quaternions
        // As Normalised, with the x, y or z component of every distance
        // gradient (in the matched view's coordinates) set to 0: the up axis
        // stays where it is.
        FixedUpX = 2,
        FixedUpY = 3,
        FixedUpZ = 4,
    };

    // points (3 x N per view), poses (4 x 4, refined in place) and neighbours
    // (V x V, entry (i, k) > 0 compares view i with view k) are kept by
    // reference. maxDistance <= 0 selects the deviation rule.
    ICPBundleOptimizer(Mode mode, const std::vector<Eigen::MatrixXd>& points, std::vector<Eigen::MatrixXd>& poses,
                       const Eigen::MatrixXi& neighbours, double maxDistance, VeskCore::ProgressBar* progress);
    ~ICPBundleOptimizer() override;

    ICPBundleOptimizer(const ICPBundleOptimizer&) = delete;
    ICPBundleOptimizer& operator=(const ICPBundleOptimizer&) = delete;

    bool isValid() const { return valid; }
    // Why construction left the optimiser invalid (its first failed check or
    // the exception's text); empty when valid.
    const std::string& getSetupFailure() const { return setupFailure; }
    Mode getMode() const { return mode; }

    // Residual of every measurement (signed along the matched point's normal
    // where it has one) and the error (the mean absolute residual).
    virtual double computeResiduals(Eigen::VectorXd& r, bool updateMatches);
    virtual void applyUpdate(const Eigen::VectorXd& step);
    void saveState() override;
    void restoreState() override;
    double getParameterNorm() override;
    void computeJacobian(Eigen::SparseMatrix<double>& J);

    // (qx, qy, qz, qw, tx, ty, tz) of a 4 x 4 pose and back.
    Eigen::VectorXd poseFromMatrix(const Eigen::MatrixXd& m) const;
    Eigen::MatrixXd matrixFromPose(const Eigen::VectorXd& pose) const;
    // Distance from point l of view i to its nearest point in view k.
    double findCorrespondence(int i, int l, int k, std::int32_t& match) const;
    // Gradient of measurement m's residual by its point in the matched
    // view's coordinates.
    void distanceGradient(int m, double& gx, double& gy, double& gz) const;
    // Unit normal of the local plane at each point of view v (in its own
    // coordinates); a zero column where the neighbourhood is not planar.
    const Eigen::Matrix3Xf& getNormals(int v) const { return normals[static_cast<std::size_t>(v)]; }

    // How view v's points lie on the views they are compared with, from the
    // current matches: the points with a match in some view, the root mean
    // square of their residuals, and how firmly those matches fix its pose
    // (the smallest eigenvalue of the mean of J J^T over the matches with a
    // normal, J = ((X - c) x n / L, n) by the rotation and the translation,
    // X the point, n the match's normal, c and L the matched points'
    // centroid and root mean square distance from it: about 0 when the
    // matched surface lets the view slide or turn without leaving it).
    struct ViewFit {
        int points = 0;
        int matched = 0;
        double residual = 0;
        double firmness = 0;
        // The weakest motion is a turn (else a shift).
        bool weakestTurns = false;
    };
    ViewFit viewFit(int v) const;

    // How well the current matches fix each view's pose: its small motion
    // (a turn w in radians about the centroid of its points and a shift t,
    // both in the common frame) has the covariance of the point-to-plane
    // least squares over all adjusted views together, H^+ M H^+, H the
    // information matrix (J^T J over the matches with a normal) and M the
    // scatter of the residuals' scores summed over cells of the common
    // frame (residuals within a cell correlated, cells independent), each
    // cell's score freed of its own pull on the solution (the delete-one-cell
    // jackknife), plus the outer product of the Gauss-Newton step still
    // left. The cells' side is `cell`, 2 `cell` or 4 `cell`, whichever gives
    // the view the widest deviations while leaving it more than six cells
    // (a view too small for that takes the largest of cell / 2 and cell / 4
    // that does); from G cells the covariance is widened by (t / 3)^2, t Student's
    // quantile with G - 1 degrees of freedom at the normal's 3 sigma, so that
    // three deviations cover the error as three known ones would.
    // The up axis a fixed mode holds is left out. determined is false for a
    // view that is not adjusted, that the matches leave free to move, that
    // has six cells of side `cell` / 4 or fewer, or that one cell alone holds.
    struct PoseDeviation {
        bool determined = false;
        Eigen::Vector3d centre = Eigen::Vector3d::Zero();
        Eigen::Matrix<double, 6, 6> covariance = Eigen::Matrix<double, 6, 6>::Zero();
        // The largest standard deviation of the turn (radians, about any
        // axis) and of any of the view's points' displacement.
        double turn = std::numeric_limits<double>::infinity();
        double displacement = std::numeric_limits<double>::infinity();
    };
    std::vector<PoseDeviation> poseDeviations(double cell) const;

    // Point-to-plane ICP from the current poses, after the minimisation: the
    // nearest matches within the distance, then the Gauss-Newton step of
    // their residuals (barely damped, the quaternions' scale held), taken
    // as it is, until no adjusted view turns by more than turnTolerance
    // (radians) nor moves its points' centroid by more than shiftTolerance,
    // or `iterations` steps. The damping loop refuses a step whose fresh
    // matches measure no lower, and so stops short of the minimum in noise
    // that moves the matches; each step here is the exact minimum of its
    // matches. With cell and share above 0, steps that still go on after
    // five take the pose deviations over cells of that side once, and stop
    // as well when every adjusted view turns and moves its centroid by at
    // most share of its own deviations: such steps are noise far below what
    // the matches can tell. The matches are left fresh at the final poses.
    struct Refinement {
        int iterations = 0;
        bool settled = false;
        bool belowDeviations = false; // settled by the deviations' share
        double turned = 0;  // radians, the largest in the last step
        double shifted = 0; // the largest centroid's in the last step
    };
    Refinement refine(int iterations, double turnTolerance, double shiftTolerance, double cell = 0.0,
                      double share = 0.0);

    const std::vector<Measurement>& getMeasurements() const { return measurements; }
    const std::vector<short>& getBlockIndex() const { return blockIndex; }
    int getMeasurementCount() const { return measurementCount; }

private:
    // The steps of the base's loop.
    bool canRun() override { return valid; }
    bool hasFreeParameters() override;
    void beginRun() override;
    void endRun() override;
    double evaluateError() override;
    void acceptTrial() override;
    void linearize() override;
    double gradientMaxNorm() const override;
    double largestNormalDiagonal() const override;
    bool solveStep(double lambda) override;
    double stepNorm() const override;
    double applyStepAndEvaluate() override;
    void endIteration() override;
    void logIteration(double error) override;
    void logTrial(double newError, double oldError, double rho, bool accepted) override;
    void logEnd(LMSummary::Termination termination) override;

    struct ViewTree;
    struct PairFrame;
    void construct();
    // Keeps the first failed check's text.
    void noteFailure(bool ok, const char* text);
    void estimateNormals();
    // The measured point in the matched view's coordinates.
    Eigen::Vector3d matchedViewPoint(const Measurement& ms) const;
    // The unit normal at the match, when it has one.
    bool normalAt(const Measurement& ms, Eigen::Vector3d& normal) const;
    // Residual of a matched measurement along its match's normal, or 0 and
    // false when that does not apply.
    bool planeResidual(const Measurement& ms, double& r) const;
    void pairFrame(const std::pair<int, int>& segment, PairFrame& frame) const;
    // Fills d's covariance, turn and displacement (d.centre given).
    void deviationOf(int v, const Eigen::Matrix<double, 6, 6>& covariance, PoseDeviation& d) const;
    void jacobianRow(const PairFrame& frame, int m, double values[14]) const;
    // J^T J and -J^T r of the current matches, without forming J.
    void normalEquations(const Eigen::VectorXd& r, Eigen::MatrixXd& N, Eigen::VectorXd& g) const;
    Eigen::Matrix3d rotationOf(const Eigen::VectorXd& pose, bool normalised) const;
    void cachePose(int v);
    // Point l of view v in the common frame.
    Eigen::Vector3d worldPoint(int v, int l) const;
    // As findCorrespondence, searching only below the squared bound; with
    // match >= 0 on entry the distance to that point bounds it too.
    double nearestWithin(const Measurement& ms, double bound, std::int32_t& match) const;
    int matchedCount() const;
    double inlierShare() const;
    int adjustedViews() const;

    Mode mode;
    std::vector<Eigen::MatrixXd>& poses;
    std::vector<Eigen::MatrixXd> savedPoses;
    std::vector<Eigen::Matrix4d> inversePoses;
    std::vector<Eigen::Matrix4d> savedInversePoses;
    std::vector<Eigen::VectorXd> poseVectors;
    std::vector<Eigen::VectorXd> savedPoseVectors;
    std::vector<Measurement> measurements;
    std::vector<std::int32_t> savedMatches;
    const std::vector<Eigen::MatrixXd>& points;
    const Eigen::MatrixXi& neighbours;
    std::vector<Eigen::Matrix4d> forwardPoses; // the poses, fixed-size
    std::vector<std::unique_ptr<ViewTree>> trees;
    std::vector<Eigen::Matrix3Xf> normals;
    std::vector<short> blockIndex;
    int paramsPerView;
    int measurementCount;
    double maxDistance;
    bool valid;
    std::string setupFailure;
    VeskCore::ProgressBar* progress;
    // Contiguous measurements of one view pair: first index, count.
    std::vector<std::pair<int, int>> segments;

    // Working storage of one run: residuals of the current and the trial
    // state, the normal matrix, the gradient and the step.
    struct Work {
        Eigen::VectorXd r, trial, g, delta;
        Eigen::MatrixXd N;
    };
    std::unique_ptr<Work> work;
};

} // namespace VeskSBA
