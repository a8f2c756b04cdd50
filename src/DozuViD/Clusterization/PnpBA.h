#pragma once
// Pose model of a new view against a cluster, for the robust estimator:
// the data are indices of correspondences (a cluster point and the view's
// observation of it); a fit solves the exterior orientation with the view's
// known K, a refinement adjusts only the view's pose against the held
// points (the cluster's cameras, held too, add nothing to that
// adjustment). Copies share the data block and keep their own solver.
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Clusterization/CameraObservation.h"
#include "VeskCore/Math/Fiore.h"

namespace DozuViD {

class PnpBA {
public:
    // K and P of every camera and one observation list per camera (the
    // cluster's cameras first, the new view last), and the 3 x N points.
    PnpBA(const std::vector<Eigen::MatrixXd>& K, const std::vector<Eigen::MatrixXd>& P,
          const ObservationLists& observations, const Eigen::MatrixXd& points);

    static int getSampleSize() { return 6; }
    static int getMinimumRefineSize() { return 3; }
    bool isDegenerate(const Eigen::MatrixXd&) const { return false; }
    void fit(const Eigen::MatrixXd& indices);
    void refine(const Eigen::MatrixXd& indices);
    void computeResiduals(const Eigen::MatrixXd& indices, Eigen::VectorXd& residuals);
    const Eigen::MatrixXd& getModel() const { return mSolver.getModel(); }
    long shareCount() const { return mShared.use_count(); }

private:
    struct Shared {
        std::vector<Eigen::MatrixXd> K;
        ObservationLists observations;
        Eigen::MatrixXd points;
        std::vector<Eigen::MatrixXd> P;
        Eigen::MatrixXd work;
        std::vector<Eigen::MatrixXd> observed;
        std::vector<Eigen::VectorXd> distortion;
        std::vector<char> fixed;
    };
    // The (X, Y, Z, x, y) columns of the indices.
    const Eigen::MatrixXd& columns(const Eigen::MatrixXd& indices);

    VeskCore::Fiore mSolver;
    std::shared_ptr<Shared> mShared;
};

} // namespace DozuViD
