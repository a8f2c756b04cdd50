/*
 * Builds a lower and an upper depth for each pixel of a reduced image. The intervals are seeded
 * from a coarser depth map or left empty, widened by sparse points that project nearby, and
 * finally cut to the reconstruction box. The passes all work in place on mRange and depend on
 * mScale, which the seeding pass sets, so their order is fixed. The last pass also records the
 * widest interval and its pixel. A border that depends on the window size is skipped by every pass
 * and keeps -1 in both channels.
 */
#include "VeskBramor/DepthRangeCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/LU>

#include "VeskBramor/StageProfiler.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ProgressBar.h"

namespace VeskBramor {

void reduceImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t resolution, std::uint32_t& outWidth,
                     std::uint32_t& outHeight, float& outScale)
{
    outWidth = width;
    outHeight = height;
    outScale = 1.0f;
    if (resolution == 0)
        return;
    if (resolution < width && height < width) {
        // The scale is exact along the longer side only; the other side is rounded. 6000 x 4000 at
        // resolution 2000 gives scale 3 and 2000 x 1333.
        outScale = static_cast<float>(width) / static_cast<float>(resolution);
        outWidth = resolution;
        outHeight = static_cast<std::uint32_t>(std::round(static_cast<float>(height) / outScale));
    } else if (resolution < height && width < height) {
        outScale = static_cast<float>(height) / static_cast<float>(resolution);
        outHeight = resolution;
        outWidth = static_cast<std::uint32_t>(std::round(static_cast<float>(width) / outScale));
    }
}

Eigen::Vector3d computeCameraCenter(const CameraMatrix& P)
{
    // With P = K [R | t] the centre -R^-1 t is also -M^-1 p4, M = K R.
    const Eigen::Matrix3d M = P.leftCols<3>();
    // M has to be invertible; the inverse is taken without a check.
    return -(M.inverse() * P.col(3));
}

void DepthRangeCalculator::compute(const DepthRangeParameters& parameters,
                                   const Eigen::Matrix<double, 3, 2>& boundingBox,
                                   std::pair<std::uint32_t, std::uint32_t> imageSize, const CameraMatrix& cameraMatrix,
                                   const Eigen::MatrixXd& points, const MobImage<float>& previousDepth,
                                   StageProfiler* profiler, unsigned int workerCount)
{
    mParameters = parameters;
    if (mProgress)
        mProgress->resetTicks(workerCount <= 1 ? 4 : 0, "Precomputing depth ranges");

    // Has to come first: it sets mScale, which the projections below are divided by, and allocates
    // mRange.
    initializeRanges(imageSize, previousDepth);

    Eigen::Matrix2Xd projections(2, points.cols());
    if (points.rows() == 3) {
        // Dividing by mScale turns camera-matrix pixels into range-image pixels, the unit of the
        // bucket size, the radius and the tree queries.
        for (Eigen::Index j = 0; j < points.cols(); ++j)
            projections.col(j) = projectPointWithMatrix(cameraMatrix, points.col(j)) / static_cast<double>(mScale);
    } else {
        // A matrix without exactly three rows counts as no points at all.
        projections.resize(2, 0);
    }

    std::vector<Eigen::Index> kept;
    if (mParameters.bucketSize > 0) {
        subsamplePoints(projections, imageSize, kept);
    } else {
        kept.resize(static_cast<std::size_t>(projections.cols()));
        for (Eigen::Index j = 0; j < projections.cols(); ++j)
            kept[static_cast<std::size_t>(j)] = j;
    }

    if (workerCount == 1 && mProgress)
        mProgress->update("Finding nearest points");
    if (profiler)
        profiler->begin("DepthRange2");
    // Needs more kept points than neighbours asked for: with nearestPoints 3, three points skip
    // the pass and four run it. When it is skipped and there is no coarser depth, the intervals
    // stay empty and the clipping gives each pixel the whole stretch of its ray inside the box.
    if (mParameters.nearestPoints > 0 && kept.size() > static_cast<std::size_t>(mParameters.nearestPoints))
        addNearestPointRanges(projections, kept, cameraMatrix, points);
    if (profiler)
        profiler->end();

    if (workerCount == 1 && mProgress)
        mProgress->update("Clipping inside bounding box");
    if (profiler)
        profiler->begin("DepthRange3");
    // Has to be last, since it replaces the empty bounds by real depths and measures the final
    // extents.
    clipToBoundingBox(boundingBox, cameraMatrix);
    if (profiler)
        profiler->end();
}

void DepthRangeCalculator::initializeRanges(std::pair<std::uint32_t, std::uint32_t> imageSize,
                                            const MobImage<float>& previousDepth)
{
    std::uint32_t w = 0, h = 0;
    reduceImageSize(imageSize.first, imageSize.second, mParameters.resolution, w, h, mScale);
    mRange = MobImage<float>(w, h, 1, 2, -1.0f);
    std::fill(mRange.data(), mRange.data() + mRange.elementCount(), -1.0f);
    mLargestRange = 0.0f;
    mLargestPixel = {0, 0};

    const int B = borderWidth(mParameters.windowSize);
    const int W = static_cast<int>(w), H = static_cast<int>(h);
    float* range = mRange.data();
    if (previousDepth.width() > 0 && previousDepth.height() > 0 && previousDepth.data()) {
        const int pw = static_cast<int>(previousDepth.width());
        const int ph = static_cast<int>(previousDepth.height());
        // Ratio of this level's size to the coarser one. With a ratio of 2, row 10 maps to 5 +
        // 0.5, truncated to coarse row 5, and row 11 maps to row 6.
        const float rx = static_cast<float>(w) / static_cast<float>(pw);
        const float ry = static_cast<float>(h) / static_cast<float>(ph);
        const float* prev = previousDepth.data();
        const unsigned int pc = previousDepth.channels();
#pragma omp parallel for schedule(static)
        for (int y = B; y < H - B; ++y) {
            const int yp = static_cast<int>(static_cast<float>(y) / ry + 0.5f);
            // The interval is gathered from the 3 x 3 coarse pixels around the match, cut off at
            // the image edge.
            const int y0 = std::max(yp - 1, 0), y1 = std::min(ph - 1, yp + 1);
            for (int x = B; x < W - B; ++x) {
                const int xp = static_cast<int>(static_cast<float>(x) / rx + 0.5f);
                const int x0 = std::max(xp - 1, 0), x1 = std::min(pw - 1, xp + 1);
                float lo = std::numeric_limits<float>::max();
                float hi = std::numeric_limits<float>::lowest();
                for (int v = y0; v <= y1; ++v)
                    for (int u = x0; u <= x1; ++u) {
                        const float d = prev[(static_cast<std::size_t>(v) * pw + u) * pc];
                        // Negative depths mean unknown and are left out.
                        if (d >= 0.0f) {
                            lo = std::min(lo, d);
                            hi = std::max(hi, d);
                        }
                    }
                // Takes at least two different depths: 2.0, 2.4 and -1 give 2.0 to 2.4, while a
                // single known depth leaves the pixel at -1.
                if (hi > lo) {
                    float* px = range + (static_cast<std::size_t>(y) * W + x) * 2;
                    px[0] = std::max(lo, 0.0f);
                    px[1] = hi;
                }
            }
        }
    } else {
        for (int y = B; y < H - B; ++y)
            for (int x = B; x < W - B; ++x) {
                // The bounds are inverted on purpose, so the first min and max against a real
                // depth replace both. clipToBoundingBox recognises them by exact equality.
                float* px = range + (static_cast<std::size_t>(y) * W + x) * 2;
                px[0] = kEmptyLower;
                px[1] = kEmptyUpper;
            }
    }
}

// Keeps the lowest-numbered point of each occupied cell, so dense clusters do not supply all the
// neighbours of a pixel.
void DepthRangeCalculator::subsamplePoints(const Eigen::Matrix2Xd& projections,
                                           std::pair<std::uint32_t, std::uint32_t> imageSize,
                                           std::vector<Eigen::Index>& kept) const
{
    const int b = mParameters.bucketSize;
    // The extra cell takes the remainder at the far edge: a reduced width of 2000 with cells of 5
    // gives 401 columns.
    const std::uint32_t cols =
        static_cast<std::uint32_t>(static_cast<int>(static_cast<float>(imageSize.first) / mScale) / b + 1);
    const std::uint32_t rows =
        static_cast<std::uint32_t>(static_cast<int>(static_cast<float>(imageSize.second) / mScale) / b + 1);
    std::vector<Eigen::Index> cell(static_cast<std::size_t>(cols) * rows, -1);
    std::size_t occupied = 0;
    const double limit = 2147483647.0;
    for (Eigen::Index j = 0; j < projections.cols(); ++j) {
        const double px = projections(0, j) / b, py = projections(1, j) / b;
        // Also rejects the NaN and infinity of a zero third coordinate, and keeps the casts below
        // within the range of int32.
        if (!(px > -limit && px < limit && py > -limit && py < limit))
            continue;
        // Going through int32 makes negative cells wrap to huge unsigned values, which the next
        // test drops. Truncation is towards zero, so a cell value of -0.4 still lands in cell 0.
        const std::uint32_t cx = static_cast<std::uint32_t>(static_cast<std::int32_t>(px));
        const std::uint32_t cy = static_cast<std::uint32_t>(static_cast<std::int32_t>(py));
        if (cx >= cols || cy >= rows)
            continue;
        Eigen::Index& slot = cell[static_cast<std::size_t>(cx) * rows + cy];
        if (slot < 0) {
            slot = j;
            ++occupied;
        }
    }
    kept.clear();
    // With fewer than 10 occupied cells the thinning is dropped and every point is kept, including
    // those that project outside the image.
    if (occupied >= 10) {
        kept.reserve(occupied);
        for (Eigen::Index j : cell)
            if (j >= 0)
                kept.push_back(j);
    } else {
        kept.resize(static_cast<std::size_t>(projections.cols()));
        for (Eigen::Index j = 0; j < projections.cols(); ++j)
            kept[static_cast<std::size_t>(j)] = j;
    }
}

void DepthRangeCalculator::addNearestPointRanges(const Eigen::Matrix2Xd& projections,
                                                 const std::vector<Eigen::Index>& kept, const CameraMatrix& P,
                                                 const Eigen::MatrixXd& points)
{
    Eigen::Matrix2Xf subset(2, static_cast<Eigen::Index>(kept.size()));
    // Column i of the tree's data is point kept[i], so the indices found by a search must go back
    // through kept to reach points.
    for (std::size_t i = 0; i < kept.size(); ++i)
        subset.col(static_cast<Eigen::Index>(i)) = projections.col(kept[i]).cast<float>();
    const VeskCore::NFKdTree<float, 2> tree(subset, 10);

    const Eigen::Vector3d O = computeCameraCenter(P);
    const Eigen::Matrix3d Minv = P.leftCols<3>().inverse();
    const int k = mParameters.nearestPoints;
    const double radius2 = static_cast<double>(mParameters.radius) * mParameters.radius;
    // A radius of 0.5 pixels or less switches the distance limit off.
    const bool limited = mParameters.radius > 0.5f;
    const int B = borderWidth(mParameters.windowSize);
    const int W = static_cast<int>(mRange.width()), H = static_cast<int>(mRange.height());
    const double scale = mScale;
    float* range = mRange.data();

#pragma omp parallel
    {
        // Each thread has its own search buffers; sharing them would mix the results of different
        // pixels.
        std::vector<std::size_t> indices(static_cast<std::size_t>(k));
        std::vector<float> distances(static_cast<std::size_t>(k));
#pragma omp for schedule(static)
        for (int y = B; y < H - B; ++y) {
            for (int x = B; x < W - B; ++x) {
                // Multiplying by scale returns to camera-matrix pixels. The ray is left
                // unnormalised on purpose: its length is what makes t a projective depth.
                const Eigen::Vector3d r = Minv * Eigen::Vector3d(x * scale, y * scale, 1.0);
                const double rr = r.squaredNorm();
                const float query[2] = {static_cast<float>(x), static_cast<float>(y)};
                const std::size_t found = VeskCore::computeKNN(tree, query, distances, indices, k, 0.0f, true);
                float* px = range + (static_cast<std::size_t>(y) * W + x) * 2;
                float lo = px[0], hi = px[1];
                for (std::size_t n = 0; n < found; ++n) {
                    // The first three neighbours count at any distance, so the radius matters only
                    // when nearestPoints is above 3. Stopping here relies on the distances being
                    // in ascending order.
                    if (n >= 3 && limited && static_cast<double>(distances[n]) > radius2)
                        break;
                    const Eigen::Vector3d X = points.col(kept[indices[n]]);
                    // t is the foot of the perpendicular from X to the ray, and m is the distance
                    // to it in units of t. With r = (0, 0, 2) and X - O = (3, 0, 8), t is 16 / 4 =
                    // 4 and m is 3 / 2 = 1.5, so the interval grows to include 2.5 to 5.5.
                    const double t = r.dot(X - O) / rr;
                    const double m = (X - (O + t * r)).norm() / std::sqrt(rr);
                    lo = std::min(lo, static_cast<float>(t - m));
                    hi = std::max(hi, static_cast<float>(t + m));
                }
                px[0] = lo;
                px[1] = hi;
            }
        }
    }
}

void DepthRangeCalculator::clipToBoundingBox(const Eigen::Matrix<double, 3, 2>& boundingBox, const CameraMatrix& P)
{
    // Sorts the corners per axis, so the box may be given by any two opposite corners.
    const Eigen::Vector3d lo = boundingBox.col(0).cwiseMin(boundingBox.col(1));
    const Eigen::Vector3d hi = boundingBox.col(0).cwiseMax(boundingBox.col(1));
    const Eigen::Vector3d O = computeCameraCenter(P);
    const Eigen::Matrix3d Minv = P.leftCols<3>().inverse();
    const int B = borderWidth(mParameters.windowSize);
    const int W = static_cast<int>(mRange.width()), H = static_cast<int>(mRange.height());
    // No pixel lies inside the border, so the largest range stays 0 at pixel (0, 0).
    if (W <= 2 * B || H <= 2 * B)
        return;
    const double scale = mScale;
    float* range = mRange.data();
    // One best per row lets the threads work without sharing a maximum.
    std::vector<float> rowBest(static_cast<std::size_t>(H), 0.0f);
    std::vector<int> rowBestX(static_cast<std::size_t>(H), -1);

#pragma omp parallel for schedule(static)
    for (int y = B; y < H - B; ++y) {
        float best = 0.0f;
        int bestX = -1;
        for (int x = B; x < W - B; ++x) {
            const Eigen::Vector3d r = Minv * Eigen::Vector3d(x * scale, y * scale, 1.0);
            float* px = range + (static_cast<std::size_t>(y) * W + x) * 2;
            double tNear = 0.0, tFar = 0.0;
            if (!intersectSlabs<3>(lo, hi, O, r, tNear, tFar)) {
                // Lower 1 and upper 0 mark a pixel without a usable interval; its extent of -1 can
                // never become the largest.
                px[0] = 1.0f;
                px[1] = 0.0f;
            } else {
                // A bound that is still empty takes the box's value directly; max or min with the
                // sentinel would just return the sentinel.
                float lower = px[0] == kEmptyLower ? static_cast<float>(tNear)
                                                   : std::max(px[0], static_cast<float>(tNear));
                float upper = px[1] == kEmptyUpper ? static_cast<float>(tFar)
                                                   : std::min(px[1], static_cast<float>(tFar));
                // Cuts off the part of the ray with negative depth, for instance when the camera
                // stands inside the box.
                lower = std::max(lower, 0.0f);
                // Interval and box do not overlap. For 2.5 to 5.5, a box stretch of 3 to 5 leaves
                // 3 to 5, while 6 to 9 fails because 6 is not below 5.5.
                if (tFar <= lower || tNear >= upper) {
                    lower = 1.0f;
                    upper = 0.0f;
                }
                px[0] = lower;
                px[1] = upper;
            }
            const float extent = px[1] - px[0];
            if (extent > best) {
                best = extent;
                bestX = x;
            }
        }
        rowBest[static_cast<std::size_t>(y)] = best;
        rowBestX[static_cast<std::size_t>(y)] = bestX;
    }
    // Merged serially in row order with a strict comparison, so among equal extents the topmost
    // row and its leftmost pixel win, whatever the thread count.
    for (int y = B; y < H - B; ++y)
        if (rowBestX[static_cast<std::size_t>(y)] >= 0 && rowBest[static_cast<std::size_t>(y)] > mLargestRange) {
            mLargestRange = rowBest[static_cast<std::size_t>(y)];
            mLargestPixel = {rowBestX[static_cast<std::size_t>(y)], y};
        }
}

} // namespace VeskBramor
