/*
 * Carves a visual hull by letting each camera vote on every sampled voxel. The constructor and
 * then compute narrow the camera list, compute fills the bit grid and optionally hollows it, and
 * getPoints turns the set bits back into positions. The grid, voxel size, origin and count belong
 * together, so getPoints is useful only after compute has returned true. Before that it gives a
 * matrix without columns.
 */
#include "VeskBramor/ShapeFromSilhouette.h"

#include <algorithm>
#include <cmath>

#include "DozuViD/Camera.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

namespace VeskBramor {

namespace {

// One set pixel in the outermost rows or columns is enough: the object may then go on outside the
// photograph.
bool touchesBorder(const VeskCore::BitArray2d& mask)
{
    const std::uint32_t w = mask.getWidth(), h = mask.getHeight();
    // Must come before the scans: w - 1 and h - 1 are unsigned and would wrap round at zero.
    if (w == 0 || h == 0)
        return false;
    for (std::uint32_t x = 0; x < w; ++x)
        if (mask.get(x, 0) || mask.get(x, h - 1))
            return true;
    for (std::uint32_t y = 0; y < h; ++y)
        if (mask.get(0, y) || mask.get(w - 1, y))
            return true;
    return false;
}

// Sample positions from start by repeated addition while below end.
std::vector<double> samples(double start, double end, double step)
{
    std::vector<double> s;
    // A zero step would never reach the end and the loop would not stop; NaN is caught here as
    // well.
    if (!(step > 0.0))
        return s;
    for (double v = start; v < end; v += step)
        s.push_back(v);
    return s;
}

} // namespace

ShapeFromSilhouette::ShapeFromSilhouette(const CameraList& cameras, const VeskCore::AABB& box,
                                         VeskCore::ProgressBar* progress)
    : mProgress(progress), mCameras(cameras), mBox(box)
{
    VESK_ASSERT(!cameras.empty(), "Invalid ShapeFromSilhouette Input");
    // Null entries go here too, which lets compute dereference each camera without a test.
    mCameras.erase(std::remove_if(mCameras.begin(), mCameras.end(),
                                  [](const VeskCore::Pointer0<DozuViD::Camera>& c) {
                                      return !c || !c->hasUndistortedMask();
                                  }),
                   mCameras.end());
}

// Cameras dropped here leave mCameras for good: a later call with discardPartialViews off does not
// get them back.
bool ShapeFromSilhouette::compute(int bins, double looseness, bool secondPass, bool discardPartialViews)
{
    for (auto it = mCameras.begin(); it != mCameras.end();) {
        const DozuViD::Camera& c = **it;
        if (!c.hasUndistortedMask() || !c.hasMask()) {
            VeskCore::logLine("Camera " + c.getName() + " is not masked and will be discarded from shape from silhouette computation ");
            it = mCameras.erase(it);
        } else if (discardPartialViews && touchesBorder(c.getMask())) {
            VeskCore::logLine("Camera " + c.getName() +
                    " is a partial view and will be discarded from shape from silhouette computation ");
            it = mCameras.erase(it);
        } else {
            ++it;
        }
    }
    // Cleared before the early return, so that a failed call does not report the previous hull.
    mHasHull = false;
    mVoxelCount = 0;
    const double ratio = std::max(0.0, std::min(1.0, 1.0 - looseness));
    if (mCameras.size() < 2 || bins <= 0)
        return false;
    mBins = bins;
    mGrid = VeskCore::BitArray3d(bins, bins, static_cast<std::uint32_t>(bins));
    VeskCore::logLine("Computing shape from silhouette...");
    mOrigin = mBox.min.col(0).head<3>();
    mCorner = mBox.max.col(0).head<3>();
    // The longest side sets the edge of the cubic voxels. A box of 4 x 2 x 2 with 8 bins has
    // voxels of 0.5, and the samples below, which stop before the far corner less one voxel,
    // number 7 along x and 3 along y and z.
    mVoxelSize = (mCorner - mOrigin).maxCoeff() / bins;
    // The cast rounds down: 7 cameras at a looseness of 0.25 give 5.25, so 5 votes. With 2 cameras
    // both must agree, whatever the looseness.
    int threshold = static_cast<int>(static_cast<double>(mCameras.size()) * ratio);
    if (threshold < 3)
        threshold = 2;

    const std::vector<double> zs = samples(mOrigin.z(), mCorner.z() - mVoxelSize, mVoxelSize);
    const std::vector<double> xs = samples(mOrigin.x(), mCorner.x() - mVoxelSize, mVoxelSize);
    const std::vector<double> ys = samples(mOrigin.y(), mCorner.y() - mVoxelSize, mVoxelSize);
    // Repeated addition gathers rounding errors and could yield a sample too many; the cap keeps
    // the indices inside the grid.
    const long nz = std::min<long>(static_cast<long>(zs.size()), bins);
    const long nx = std::min<long>(static_cast<long>(xs.size()), bins);
    const long ny = std::min<long>(static_cast<long>(ys.size()), bins);
    int count = 0;
    // Voxels are independent: slices in parallel, each writing its own slice.
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : count)
    for (long iz = 0; iz < nz; ++iz)
        for (long ix = 0; ix < nx; ++ix)
            for (long iy = 0; iy < ny; ++iy) {
                const Eigen::Vector3d X(xs[ix], ys[iy], zs[iz]);
                int votes = 0;
                for (const auto& camera : mCameras) {
                    Eigen::Vector2d pixel;
                    // The pixel is read only after the projection succeeds. A camera that cannot
                    // project the voxel gives no vote, which counts against it just as background
                    // does.
                    if (camera->projectPoint(X, pixel, true) &&
                        camera->getMask().get(static_cast<std::uint32_t>(pixel.x()), static_cast<std::uint32_t>(pixel.y())))
                        ++votes;
                }
                if (votes >= threshold) {
                    mGrid.at(static_cast<int>(ix), static_cast<int>(iy), static_cast<std::uint32_t>(iz)) = true;
                    ++count;
                }
            }
    mVoxelCount = count;
    VeskCore::logLine("Done!");
    if (secondPass) {
        VeskCore::logLine("Computing shape from silhouette, second pass...");
        // Neighbours are looked up in an untouched copy. In the grid being changed, a voxel just
        // removed would make the next one look like surface and keep it. A full grid of 5 bins
        // loses its inner 27 voxels and keeps 98.
        const VeskCore::BitArray3d copy = mGrid;
        // The outermost layer is left out because its voxels lack a neighbour on one side; those
        // set there stay.
        for (int z = 1; z <= bins - 2; ++z)
            for (int x = 1; x <= bins - 2; ++x)
                for (int y = 1; y <= bins - 2; ++y) {
                    const std::uint32_t uz = static_cast<std::uint32_t>(z);
                    if (copy.get(x, y, uz) && copy.get(x - 1, y, uz) && copy.get(x + 1, y, uz) &&
                        copy.get(x, y - 1, uz) && copy.get(x, y + 1, uz) && copy.get(x, y, uz - 1) &&
                        copy.get(x, y, uz + 1)) {
                        mGrid.at(x, y, uz) = false;
                        // The count has to follow the grid, since getPoints sizes its matrix by
                        // it.
                        --mVoxelCount;
                    }
                }
        VeskCore::logLine("Done!");
    }
    mHasHull = mVoxelCount != 0;
    return mHasHull;
}

Eigen::MatrixXd ShapeFromSilhouette::getPoints() const
{
    // After a compute that returned early the count is 0 while an older grid may remain; the bound
    // on k then keeps the loop from writing.
    Eigen::MatrixXd points(3, mVoxelCount);
    Eigen::Index k = 0;
    for (int z = 0; z < mBins; ++z)
        for (int x = 0; x < mBins; ++x)
            for (int y = 0; y < mBins; ++y)
                if (mGrid.get(x, y, static_cast<std::uint32_t>(z)) && k < points.cols())
                    points.col(k++) = mOrigin + Eigen::Vector3d(x, y, z) * mVoxelSize;
    return points;
}

} // namespace VeskBramor
