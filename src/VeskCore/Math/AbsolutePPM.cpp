/*
 * Scores a similarity by reprojection: the moved cluster's points are brought into the fixed
 * frame, its cameras are adjusted to match, and the errors are measured there. setInput has to
 * come first, since the data must have as many columns as the stored point count. The moved
 * cameras are a buffer rewritten during scoring, so one object cannot score from two threads at
 * once.
 */
#include "VeskCore/Math/AbsolutePPM.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/FixedCameraInput.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <limits>

namespace VeskCore {

AbsolutePPM::AbsolutePPM() : mAbsolute(true) {}

AbsolutePPM::AbsolutePPM(const std::vector<Eigen::MatrixXd>& cameras, int nFixed,
                         const std::vector<Eigen::MatrixXd>& observations)
    : mAbsolute(true)
{
    setInput(cameras, nFixed, observations);
}

void AbsolutePPM::setInput(const std::vector<Eigen::MatrixXd>& cameras, int nFixed,
                           const std::vector<Eigen::MatrixXd>& observations)
{
    Math::setFixedCameraInput(cameras, nFixed, observations, mCameras, mMovedCameras, mObservations,
                              nOfFixedCameras, mNumPoints, mNumCameras);
}

void AbsolutePPM::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    const bool ok = data.rows() == 6 && data.cols() == mNumPoints;
    VESK_ASSERT(ok, "Invalid input.");
    Eigen::VectorXd e;
    if (ok && mNumPoints > 0) {
        const Eigen::Matrix4d H = mAbsolute.getMatrix();
        // Cameras take the inverse because P X = (P H^-1)(H X): a moved camera then sees the
        // transformed point where it saw the original one.
        Math::moveCameras(mCameras, nOfFixedCameras, Eigen::MatrixXd(H.partialPivLu().inverse()), mMovedCameras);
        Eigen::MatrixXd points = data.bottomRows(3);
        mAbsolute.transformPoints(points);
        CvUtils::computeReprojectionErrors(mMovedCameras, mObservations, points, e);
    }
    if (e.size() == data.cols() && e.size() > 0) {
        errors = e;
        return;
    }
    // One NaN per column, so the caller gets a vector of the expected length even when the input
    // was refused.
    errors.setConstant(data.cols(), std::numeric_limits<double>::quiet_NaN());
}

} // namespace VeskCore
