/*
 * Warps an image by a 3x3 homography, working backwards from the destination. The matrix is
 * inverted once, then each destination row gets a worker that maps its pixels to source positions
 * and samples there. Slices are warped one after another with the same matrix.
 */
#include "MobCuda/MobImageWarper.h"

#include "MobCuda/internal/WarpSampling.h"
#include "VeskCore/Assert.h"

#include <algorithm>
#include <vector>

using namespace MobCudaInternal;

// Fills one destination row. The inverse matrix is narrowed to float once, before the pixel loop.
template <class T>
void MobImageWarperWorker<T>::run()
{
    const float h00 = static_cast<float>(mInverse(0, 0)), h01 = static_cast<float>(mInverse(0, 1)),
                h02 = static_cast<float>(mInverse(0, 2)), h10 = static_cast<float>(mInverse(1, 0)),
                h11 = static_cast<float>(mInverse(1, 1)), h12 = static_cast<float>(mInverse(1, 2)),
                h20 = static_cast<float>(mInverse(2, 0)), h21 = static_cast<float>(mInverse(2, 1)),
                h22 = static_cast<float>(mInverse(2, 2));
    const unsigned int nc = mDestination.mChannels;
    const float y = static_cast<float>(mRow);
    T* out = mDestination.mData + mDestination.index(0, mRow, 0, 0);
    for (unsigned int xi = 0; xi < mDestination.mWidth; ++xi) {
        const float x = static_cast<float>(xi);
        // The homogeneous divisor changes along the row when h20 is not 0. With h20 = 0.01, h22 =
        // 1 and the other terms as in the identity, x = 100 on row 0 gives w = 2 and sx = 50.
        const float w = h20 * x + h21 * y + h22;
        const float sx = (h00 * x + h01 * y + h02) / w;
        const float sy = (h10 * x + h11 * y + h12) / w;
        samplePixel(mSource, out + static_cast<std::size_t>(xi) * nc, sx, sy, mInterpolate, mCheckUndefined);
    }
}

template class MobImageWarperWorker<float>;
template class MobImageWarperWorker<unsigned char>;

template <class T>
MobImage<T> MobImageWarper::warpWithHomography(MobImage<T> source, const Eigen::MatrixXd& homography,
                                               unsigned int width, unsigned int height, bool interpolate,
                                               bool checkUndefined)
{
    VESK_ASSERT(homography.rows() == 3 && homography.cols() == 3, "invalid matrix dimensions");
    MobImage<T> destination(width, height, source.mDepth, source.mChannels, source.mUndefinedValue);
    // Without source data no row is sampled, and the new image is returned as constructed.
    if (!source.mData)
        return destination;
    const Eigen::Matrix3d inverse = invertHomography(homography);
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        // Workers see a single slice, which is why run() can index slice 0.
        MobImage<T> s = source.slice(z), d = destination.slice(z);
        std::vector<VeskCore::WorkerThread*> jobs;
        for (unsigned int y = 0; y < height; ++y)
            jobs.push_back(new MobImageWarperWorker<T>(s, d, inverse, y, interpolate, checkUndefined));
        MobImageJobs::run(jobs);
    }
    return destination;
}

// The template bodies live in this source file, so a further pixel type needs its own
// instantiation here and for the worker.
template MobImage<float> MobImageWarper::warpWithHomography(MobImage<float>, const Eigen::MatrixXd&, unsigned int,
                                                            unsigned int, bool, bool);
template MobImage<unsigned char> MobImageWarper::warpWithHomography(MobImage<unsigned char>, const Eigen::MatrixXd&,
                                                                    unsigned int, unsigned int, bool, bool);
