// Colour sampling of 3-D points from a camera's photo.
#include <algorithm>
#include <cmath>

#include "DozuViD/Camera.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "MobCuda/MobImageBlurrer.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {

// Photo pixels (in the undistorted image's scale) of the points; a point
// behind the camera gets a NaN position.
Eigen::MatrixXd imagePositions(const Camera& camera, const Eigen::MatrixXd& points, float scale)
{
    const Eigen::MatrixXd& P = camera.getProjectionMatrix();
    Eigen::MatrixXd uv(2, points.cols());
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const Eigen::Vector4d X(points(0, i), points(1, i), points(2, i), 1.0);
        const Eigen::Vector3d x = P * X;
        // Written as a negation so that a depth of zero or NaN is caught along with negative ones,
        // before the division.
        if (!(x(2) > 0)) {
            uv.col(i).setConstant(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        // For example, x = (200, 100, 2) lands at (100, 50).
        uv.col(i) << x(0) / x(2), x(1) / x(2);
    }
    const Eigen::MatrixXd K = camera.getK();
    VeskCore::CvUtils::distortPoints(uv, K, camera.getCalibration()->getKInverse(), camera.getCalibration()->getDistortion());
    // The scale is the number of photo pixels per pixel of the undistorted image: at scale 2,
    // column 1000 becomes 500.
    return uv / static_cast<double>(scale);
}

// Interpolates between the four pixels around (x, y), after clamping the position to the image.
// Needs w and h of at least 1 and finite coordinates, since a NaN would pass through the clamp.
template <class Sample>
float bilinear(const Sample& at, unsigned int w, unsigned int h, double x, double y)
{
    x = std::min(std::max(x, 0.0), static_cast<double>(w) - 1);
    y = std::min(std::max(y, 0.0), static_cast<double>(h) - 1);
    const unsigned int ix = static_cast<unsigned int>(x), iy = static_cast<unsigned int>(y);
    const double fx = x - ix, fy = y - iy;
    // The neighbour is taken only when there is a fraction, which prevents a read past the last
    // column or row: with w = 4, x = 3.6 is clamped to 3 and jx stays 3.
    const unsigned int jx = fx > 0 ? ix + 1 : ix, jy = fy > 0 ? iy + 1 : iy;
    const double a = at(ix, iy), b = at(jx, iy), d = at(ix, jy), e = at(jx, jy);
    // With a = 10, b = 20, d = 30, e = 40 and both fractions 0.5 this gives 10 + 5 + 10 + 0 = 25,
    // the mean of the four.
    return static_cast<float>(a + (b - a) * fx + (d - a) * fy + (a + e - b - d) * fx * fy);
}

} // namespace

Eigen::MatrixXf Camera::sampleColors(const Eigen::MatrixXf& points, const VeskCore::Settings* settings, bool bilinearMode,
                                     double scale, int radius)
{
    return sampleColors(Eigen::MatrixXd(points.cast<double>()), settings, bilinearMode, scale, radius);
}

// Averages a square window of 2 * radius + 1 pixels a side around each projected point, so radius
// 0 takes one sample and radius 1 up to nine. A column of -1 means that the point got no colour.
Eigen::MatrixXf Camera::sampleColors(const Eigen::MatrixXd& points, const VeskCore::Settings* settings, bool bilinearMode,
                                     double scale, int radius)
{
    Eigen::MatrixXf colors = Eigen::MatrixXf::Constant(3, points.cols(), -1.0f);
    VESK_CHECK(points.rows() == 3, colors, "Invalid input.");
    // The longer side of the wanted image: a 4000 x 3000 photo at scale 0.5 asks for 2000.
    const unsigned int size = static_cast<unsigned int>(std::max(mWidth * scale, mHeight * scale));
    const VeskCore::Pointer0<UndistortImage> image = createUndistortedImage(settings, size, 8, true, 2);
    VESK_CHECK(image && image->getRgbData(), colors, "Error creating undistorted image");
    const unsigned int w = image->getWidth(), h = image->getHeight();
    const unsigned char* rgb = image->getRgbData();
    // The buffer stores one whole channel after another. In a 4 x 2 image, channel 1 of pixel (2,
    // 1) is at 8 + 4 + 2 = 14.
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    const Eigen::MatrixXd uv = imagePositions(*this, points, image->getScale());
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const double x = uv(0, i), y = uv(1, i);
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int dj = -radius; dj <= radius; ++dj)
            for (int di = -radius; di <= radius; ++di) {
                if (bilinearMode) {
                    const double sx = x + di, sy = y + dj;
                    // Samples outside the image are left out rather than clamped, so a window at
                    // the border averages fewer pixels. A position between w - 1 and w still
                    // passes and is clamped in bilinear.
                    if (!(sx >= 0 && sy >= 0 && sx < w && sy < h))
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += bilinear([&](unsigned int px, unsigned int py) { return static_cast<double>(rgb[c * plane + static_cast<std::size_t>(py) * w + px]); },
                                           w, h, sx, sy);
                } else {
                    // Signed arithmetic lets an offset go below zero, where the next test can see
                    // it. The cast drops the fraction: 12.9 reads column 12.
                    const long px = static_cast<long>(x) + di, py = static_cast<long>(y) + dj;
                    if (px < 0 || py < 0 || px >= static_cast<long>(w) || py >= static_cast<long>(h))
                        continue;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgb[c * plane + static_cast<std::size_t>(py) * w + static_cast<std::size_t>(px)];
                }
                ++count;
            }
        if (count > 0)
            for (int c = 0; c < 3; ++c)
                colors(c, i) = static_cast<float>(sum[c] / count);
    }
    return colors;
}

// Splits the colour at each point into a blurred part (colors) and what the blur removed (detail),
// so their sum gives back the original sample. Both outputs are sized and set to -1 before the
// first check, so they match the points even on failure. Detail can be negative in its own right,
// so -1 there does not prove a missing sample.
void Camera::sampleColorsAndDetail(const Eigen::MatrixXd& points, const VeskCore::Settings* settings,
                                   Eigen::MatrixXf& detail, Eigen::MatrixXf& colors, bool bilinearMode, double scale,
                                   float sigma, bool skipUndefined)
{
    colors = Eigen::MatrixXf::Constant(3, points.cols(), -1.0f);
    detail = Eigen::MatrixXf::Constant(3, points.cols(), -1.0f);
    VESK_CHECK(points.rows() == 3, , "Invalid input.");
    const unsigned int size = static_cast<unsigned int>(std::max(mWidth * scale, mHeight * scale));
    const VeskCore::Pointer0<UndistortImage> image = createUndistortedImage(settings, size, 8, true, 2);
    VESK_CHECK(image && image->getRgbData(), , "Error creating undistorted image");
    const unsigned int w = image->getWidth(), h = image->getHeight();
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    // Interleaved channels of the planar buffer.
    MobImage<float> original(w, h, 1, 3, -1.0f);
    // Pixel 2 of channel 1 moves from plane + 2 to 3 * 2 + 1 = 7.
    for (std::size_t p = 0; p < plane; ++p)
        for (int c = 0; c < 3; ++c)
            original.mData[3 * p + static_cast<std::size_t>(c)] = image->getRgbData()[c * plane + p];
    const MobImage<float> kernel = MobImageBlurrer::gaussianKernel(5, sigma);
    const MobImage<float> blurred =
        skipUndefined ? MobImageBlurrer::blur(original, kernel) : MobImageBlurrer::blurNoUndet(original, kernel);
    const Eigen::MatrixXd uv = imagePositions(*this, points, image->getScale());
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const double x = uv(0, i), y = uv(1, i);
        // A NaN fails these comparisons, so points behind the camera are skipped here too. The
        // upper bounds keep the truncated indices below inside the image.
        if (!(x >= 0 && y >= 0 && x < w && y < h))
            continue;
        for (int c = 0; c < 3; ++c) {
            auto O = [&](unsigned int px, unsigned int py) { return static_cast<double>(original.mData[3 * (static_cast<std::size_t>(py) * w + px) + static_cast<std::size_t>(c)]); };
            auto B = [&](unsigned int px, unsigned int py) { return static_cast<double>(blurred.mData[3 * (static_cast<std::size_t>(py) * w + px) + static_cast<std::size_t>(c)]); };
            if (bilinearMode) {
                colors(c, i) = bilinear(B, w, h, x, y);
                // An original value of 120 over a blurred 100 gives a detail of 20.
                detail(c, i) = bilinear(O, w, h, x, y) - colors(c, i);
            } else {
                const unsigned int px = static_cast<unsigned int>(x), py = static_cast<unsigned int>(y);
                colors(c, i) = static_cast<float>(B(px, py));
                detail(c, i) = static_cast<float>(O(px, py)) - colors(c, i);
            }
        }
    }
}

} // namespace DozuViD
