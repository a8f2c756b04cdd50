#pragma once
// Per-pixel depth intervals of one view at one pyramid level, on a grid
// reduced to the level's working resolution. Depth is projective depth
// along the pixel's ray O + t M^-1 (u, v, 1). Seeds come from the coarser
// level's depth map, are widened by the nearest sparse points and clipped
// by the reconstruction box.
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "MobCuda/MobImage.h"

namespace VeskCore {
class ProgressBar;
}

namespace VeskBramor {

class StageProfiler;

using CameraMatrix = Eigen::Matrix<double, 3, 4>;

struct DepthRangeParameters {
    // Longest side of the range image; 0: no reduction.
    std::uint32_t resolution = 0;
    // Nearest-point radius in range-image pixels.
    float radius = 100.0f;
    // Thinning cell side in range-image pixels; 0: no thinning.
    std::int32_t bucketSize = 5;
    // Nearest projected points per pixel; 0: no nearest-point pass.
    std::int32_t nearestPoints = 3;
    // Correlation window size; the border is windowSize / 2 + 1 pixels.
    std::int32_t windowSize = 7;
};

// Size of an image whose longest side is reduced to resolution (strict
// comparisons: a square image is never reduced); scale is input pixels per
// output pixel.
void reduceImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t resolution, std::uint32_t& outWidth,
                     std::uint32_t& outHeight, float& outScale);

// Centre O of P, P (O, 1) = 0.
Eigen::Vector3d computeCameraCenter(const CameraMatrix& P);

// (u, v) of P (X, 1) divided by its third coordinate (no in-front test).
inline Eigen::Vector2d projectPointWithMatrix(const CameraMatrix& P, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d p = P.leftCols<3>() * X + P.col(3);
    return Eigen::Vector2d(p(0) / p(2), p(1) / p(2));
}

// Slab test of o + t d against [lo, hi] over the first Dim axes; the t
// values may be negative. False on a miss.
template <int Dim, class V>
inline bool intersectSlabs(const V& lo, const V& hi, const V& o, const V& d, double& tNear, double& tFar)
{
    tNear = -1.7976931348623157e308;
    tFar = 1.7976931348623157e308;
    for (int i = 0; i < Dim; ++i) {
        if (d(i) < 2.220446049250313e-16 && d(i) > -2.220446049250313e-16) {
            if (o(i) < lo(i) || o(i) > hi(i))
                return false;
            continue;
        }
        double t1 = (lo(i) - o(i)) / d(i);
        double t2 = (hi(i) - o(i)) / d(i);
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = t1 > tNear ? t1 : tNear;
        tFar = t2 < tFar ? t2 : tFar;
        if (tFar < tNear)
            return false;
    }
    return true;
}

class DepthRangeCalculator {
public:
    // Lower and upper bound of an empty interval waiting to be widened.
    static constexpr float kEmptyLower = 3.4028235e38f;
    static constexpr float kEmptyUpper = -3.4028235e38f;

    DepthRangeCalculator() = default;

    void setProgressBar(VeskCore::ProgressBar* progress) { mProgress = progress; }

    // boundingBox: two opposite corners as columns; imageSize: the view's
    // (width, height) in camera-matrix pixels; points: 3 x N sparse points;
    // previousDepth: the coarser level's depth map (-1 unknown) or empty.
    void compute(const DepthRangeParameters& parameters, const Eigen::Matrix<double, 3, 2>& boundingBox,
                 std::pair<std::uint32_t, std::uint32_t> imageSize, const CameraMatrix& cameraMatrix,
                 const Eigen::MatrixXd& points, const MobImage<float>& previousDepth, StageProfiler* profiler,
                 unsigned int workerCount);

    // w' x h' x 1 x 2 floats: lower and upper depth per pixel.
    const MobImage<float>& getRangeImage() const { return mRange; }
    float getScale() const { return mScale; }
    float getLargestRange() const { return mLargestRange; }
    std::pair<std::int32_t, std::int32_t> getLargestRangePixel() const { return mLargestPixel; }

    // The untouched border width of a window size.
    static int borderWidth(int windowSize) { return windowSize / 2 + 1; }

private:
    void initializeRanges(std::pair<std::uint32_t, std::uint32_t> imageSize, const MobImage<float>& previousDepth);
    // Projected points kept for the nearest-point pass (column indices).
    void subsamplePoints(const Eigen::Matrix2Xd& projections, std::pair<std::uint32_t, std::uint32_t> imageSize,
                         std::vector<Eigen::Index>& kept) const;
    void addNearestPointRanges(const Eigen::Matrix2Xd& projections, const std::vector<Eigen::Index>& kept,
                               const CameraMatrix& P, const Eigen::MatrixXd& points);
    void clipToBoundingBox(const Eigen::Matrix<double, 3, 2>& boundingBox, const CameraMatrix& P);

    DepthRangeParameters mParameters;
    MobImage<float> mRange;
    float mScale = 1.0f;
    float mLargestRange = 0.0f;
    std::pair<std::int32_t, std::int32_t> mLargestPixel{0, 0};
    VeskCore::ProgressBar* mProgress = nullptr;
};

} // namespace VeskBramor
