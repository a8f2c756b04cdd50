/*
 * Prepares the input of a model in which the leading cameras stay put and the rest move together
 * by one matrix. Storing the input also copies every camera into mMovedCameras, so a later move
 * can overwrite entries from an index onward while the earlier ones keep their matrices. Each move
 * starts from the unmoved list, so repeated moves do not accumulate while the two lists are
 * separate.
 */
#include "VeskCore/Math/FixedCameraInput.h"

#include "VeskCore/Assert.h"

#include <algorithm>

namespace VeskCore {
namespace Math {

void setFixedCameraInput(const std::vector<Eigen::MatrixXd>& cameras, int nOfFixedCameras,
                         const std::vector<Eigen::MatrixXd>& observations, std::vector<Eigen::MatrixXd>& mCameras,
                         std::vector<Eigen::MatrixXd>& mMovedCameras, std::vector<Eigen::MatrixXd>& mObservations,
                         std::int32_t& mNOfFixedCameras, std::int32_t& mNumPoints, std::int32_t& mNumCameras)
{
    const bool listsOk = !cameras.empty() && cameras.size() == observations.size();
    VESK_ASSERT(listsOk, "Invalid input.");
    const int numCameras = static_cast<int>(cameras.size());
    VESK_ASSERT(nOfFixedCameras < numCameras && nOfFixedCameras >= 0, "Invalid nOfFixedCameras");
    if (!listsOk || nOfFixedCameras < 0) {
        mCameras.clear();
        mMovedCameras.clear();
        mObservations.clear();
        mNOfFixedCameras = 0;
        mNumPoints = 0;
        mNumCameras = 0;
        return;
    }
    mCameras = cameras;
    mMovedCameras = cameras;
    mObservations = observations;
    mNOfFixedCameras = nOfFixedCameras;
    mNumCameras = numCameras;
    // The first camera's column count is the reference that the loop below compares every camera
    // with.
    mNumPoints = static_cast<std::int32_t>(observations[0].cols());
    for (int j = 0; j < numCameras; ++j) {
        VESK_ASSERT(observations[j].cols() == mNumPoints && observations[j].rows() == 2, "Invalid points input.");
        VESK_ASSERT(cameras[j].rows() == 3 && cameras[j].cols() == 4, "Invalid cameras input.");
    }
}

void moveCameras(const std::vector<Eigen::MatrixXd>& cameras, int first, const Eigen::MatrixXd& M,
                 std::vector<Eigen::MatrixXd>& moved)
{
    for (std::size_t j = static_cast<std::size_t>(std::max(first, 0)); j < cameras.size(); ++j) {
        if (cameras[j].rows() != 3 || cameras[j].cols() != 4)
            continue;
        Eigen::MatrixXd W = cameras[j] * M;
        // A projection matrix has free scale, so the image points stay the same: if M doubles [I |
        // 0], the third row starts (0, 0, 2) and W is halved. Entries are assigned by index, so
        // moved must already be as long as cameras.
        W /= W.block(2, 0, 1, 3).norm();
        moved[j] = W;
    }
}

} // namespace Math
} // namespace VeskCore
