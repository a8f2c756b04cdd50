/*
 * Warps an image to a requested width and height, using workers that each carry both images, a
 * fixed 3 x 3 matrix, a row number and the two flags.
 */
#pragma once
// Resampling through a 3 x 3 homography that maps source to destination
// coordinates.
#include <Eigen/Core>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageJobs.h"

template <class T>
class MobImageWarperWorker : public VeskCore::WorkerThread {
public:
    MobImageWarperWorker(const MobImage<T>& source, const MobImage<T>& destination, const Eigen::Matrix3d& inverse,
                         unsigned int row, bool interpolate, bool checkUndefined)
        : mSource(source), mDestination(destination), mInverse(inverse), mRow(row), mInterpolate(interpolate),
          mCheckUndefined(checkUndefined)
    {
        // Marked here already, so a worker has to be created with new and not used by its creator
        // after it has run.
        setAutoDelete(true);
    }
    void run() override;

private:
    MobImage<T> mSource;
    MobImage<T> mDestination;
    // At 72 bytes this type needs no special Eigen alignment, so the worker can be allocated with
    // plain new.
    Eigen::Matrix3d mInverse;
    unsigned int mRow;
    bool mInterpolate;
    bool mCheckUndefined;
};

class MobImageWarper {
public:
    template <class T>
    static MobImage<T> warpWithHomography(MobImage<T> source, const Eigen::MatrixXd& homography, unsigned int width,
                                          unsigned int height, bool interpolate, bool checkUndefined);
    // The same, into the caller's destination, which is returned.
    template <class T>
    static MobImage<T>& warpWithHomography(MobImage<T>& destination, MobImage<T> source,
                                           const Eigen::MatrixXd& homography, unsigned int width,
                                           unsigned int height, bool interpolate, bool checkUndefined)
    {
        // Six arguments select the overload that returns a new image, so this does not call
        // itself. The previous size of the destination plays no part.
        destination = warpWithHomography(source, homography, width, height, interpolate, checkUndefined);
        return destination;
    }
};
