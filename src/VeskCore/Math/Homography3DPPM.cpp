/*
 * Scores a 3-D homography by how well the points reproject once the cameras are brought into one
 * frame. setInput must come first; each computeErrors call then moves the cameras with the current
 * mH, triangulates and reprojects.
 */
#include "VeskCore/Math/Homography3DPPM.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/FixedCameraInput.h"

#include <algorithm>
#include <limits>

namespace VeskCore {

// The counts start at zero, so computeErrors skips triangulation and reports NaN until setInput
// supplies cameras.
Homography3DPPM::Homography3DPPM() = default;

Homography3DPPM::Homography3DPPM(const std::vector<Eigen::MatrixXd>& cameras, int nFixed,
                                 const std::vector<Eigen::MatrixXd>& observations)
{
    setInput(cameras, nFixed, observations);
}

void Homography3DPPM::setInput(const std::vector<Eigen::MatrixXd>& cameras, int nFixed,
                               const std::vector<Eigen::MatrixXd>& observations)
{
    Math::setFixedCameraInput(cameras, nFixed, observations, mCameras, mMovedCameras, mObservations,
                              nOfFixedCameras, mNumPoints, mNumCameras);
}

void Homography3DPPM::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    VESK_ASSERT(data.rows() == 6 && data.cols() == mNumPoints, "Invalid input.");
    // mMovedCameras is rewritten on each call, so one object must not be evaluated from several
    // threads at once.
    Math::moveCameras(mCameras, nOfFixedCameras, mH, mMovedCameras);
    Eigen::MatrixXd points;
    Eigen::VectorXd e;
    if (mNumCameras > 0) {
        CvUtils::triangulatePoints(mMovedCameras, mObservations, points, 100000.0);
        if (points.cols() == mNumPoints && mNumPoints > 0)
            CvUtils::computeReprojectionErrors(mMovedCameras, mObservations, points, e);
    }
    if (e.size() == mNumPoints && mNumPoints > 0) {
        errors = e;
        return;
    }
    // Covers the data even without input: with mNumPoints 0 and eight columns, eight NaN values
    // are written, and NaN fails any "less than" threshold.
    errors.setConstant(std::max<Eigen::Index>(mNumPoints, data.cols()), std::numeric_limits<double>::quiet_NaN());
}

} // namespace VeskCore
