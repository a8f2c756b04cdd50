#pragma once
// Similarity between two view clusters judged in their cameras: H carries
// points of the moved frame onto the fixed one (X_fixed ~ H (X_moved, 1)),
// estimated by absolute orientation with scale; the error of a point is its
// mean squared reprojection error in the cameras of both clusters. The
// correspondences are 6 x N (fixed frame, then moved frame).
#include "VeskCore/Math/Absolute.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {

class AbsolutePPM {
public:
    AbsolutePPM();
    // Empty or unequal lists and a negative nOfFixedCameras are refused (the
    // object then holds no input and every error is NaN).
    AbsolutePPM(const std::vector<Eigen::MatrixXd>& cameras, int nOfFixedCameras,
                const std::vector<Eigen::MatrixXd>& observations);
    void setInput(const std::vector<Eigen::MatrixXd>& cameras, int nOfFixedCameras,
                  const std::vector<Eigen::MatrixXd>& observations);

    void compute(const Eigen::MatrixXd& data) { mAbsolute.compute(data); }
    void refine(const Eigen::MatrixXd&) {}
    bool isDegenerate(const Eigen::MatrixXd&) const { return false; }
    // Mean squared reprojection error of every point (NaN when no camera
    // sees it).
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors);

    static int getSampleSize() { return 3; }
    static int getMinRefineSize() { return 0; }
    const Eigen::MatrixXd& getMatrix() const { return mAbsolute.getMatrix(); }
    double getScale() const { return mAbsolute.getScale(); }
    void setMatrix(const Eigen::MatrixXd& H) { mAbsolute.setMatrix(H); }
    // X <- top three rows of H (X, 1) for every column.
    void transformPoints(Eigen::MatrixXd& points) const { mAbsolute.transformPoints(points); }

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

private:
    Absolute mAbsolute;
    std::vector<Eigen::MatrixXd> mCameras;
    std::vector<Eigen::MatrixXd> mMovedCameras;
    std::vector<Eigen::MatrixXd> mObservations;
    std::int32_t nOfFixedCameras = 0;
    std::int32_t mNumPoints = 0;
    std::int32_t mNumCameras = 0;
};

} // namespace VeskCore
