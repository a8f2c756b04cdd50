/*
 * Reduces a point cloud or a list of errors to single figures and a binned histogram. The cloud
 * figures walk points and the cameras that see them, skip what they can't measure and give 0 when
 * nothing is left, so a caller can't tell "no data" from a true zero. The functions share no state
 * and can be called in any order.
 */
#include "InterfaceCore/Report/ReportStatistics.h"

#include <algorithm>
#include <cmath>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"

namespace ReportStatistics {

float referenceVariance(const DozuViD::PointCloud& cloud, int orientedCameras)
{
    // The negated test also turns away NaN.
    const double e = cloud.getReprojectionError();
    if (!(e > 0.0))
        return 0.0f;
    const double n = static_cast<double>(cloud.size());
    double observations = 0.0;
    for (const DozuViD::Point* point : cloud.getPoints())
        if (point)
            observations += static_cast<double>(point->getCameras().size());
    // Six unknowns per camera and three per point, less six. With 4 cameras and 100 points seen by
    // all, O = 400 and U = 24 + 300 - 6 = 318, so e = 0.5 gives 50 / 82 = 0.61.
    const double unknowns = 6.0 * orientedCameras + 3.0 * n - 6.0;
    // Keeps the divisor below strictly positive.
    if (!(unknowns < observations))
        return 0.0f;
    return static_cast<float>(e * n / (observations - unknowns));
}

namespace {

// Calls f(point, position) for every point of the cloud with a position.
template <class F>
void forEachPlacedPoint(const DozuViD::PointCloud& cloud, F f)
{
    for (const DozuViD::Point* point : cloud.getPoints()) {
        if (!point || point->getPosition().size() < 3)
            continue;
        const Eigen::MatrixXd& p = point->getPosition();
        f(*point, Eigen::Vector3d(p(0), p(1), p(2)));
    }
}

} // namespace

double rmsReprojectionError(const DozuViD::PointCloud& cloud)
{
    double sum = 0.0;
    long long count = 0;
    forEachPlacedPoint(cloud, [&](const DozuViD::Point& point, const Eigen::Vector3d& position) {
        for (const DozuViD::Camera* camera : point.getCameras()) {
            Eigen::Vector2d observed, pixel;
            if (!camera || !point.getObservation(camera, observed))
                continue;
            camera->projectPoint(position, pixel, false);
            // A squared pixel distance; the root is taken once, after the mean. A single
            // non-finite term would spoil the whole sum, so it is left out of the count too.
            const double e = (pixel - observed).squaredNorm();
            if (std::isfinite(e)) {
                sum += e;
                ++count;
            }
        }
    });
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

double meanGroundSamplingDistance(const DozuViD::PointCloud& cloud)
{
    double sum = 0.0;
    long long points = 0;
    forEachPlacedPoint(cloud, [&](const DozuViD::Point& point, const Eigen::Vector3d& position) {
        double pointSum = 0.0;
        int cameras = 0;
        for (const DozuViD::Camera* camera : point.getCameras()) {
            if (!camera || !camera->getCalibration() || camera->getCenter().size() < 3)
                continue;
            const double fx = camera->getCalibration()->getFocals()(0);
            if (!(fx > 0.0))
                continue;
            // A camera 50 units away with fx = 5000 adds 0.01 units per pixel.
            pointSum += (camera->getCenter().head<3>() - position).norm() / fx;
            ++cameras;
        }
        if (cameras == 0)
            return;
        // Averaging per point first gives each point equal weight, however many cameras see it.
        sum += pointSum / cameras;
        ++points;
    });
    return points > 0 ? sum / static_cast<double>(points) : 0.0;
}

int errorHistogramBins(int cameras)
{
    // Truncates, then clamps: 137 errors give 13 bins, 40 give 10 and 900 give 50.
    const int bins = static_cast<int>(static_cast<float>(cameras) * 0.1f);
    return std::clamp(bins, 10, 50);
}

ErrorHistogram errorHistogram(std::vector<double> errors)
{
    ErrorHistogram histogram;
    const int bins = errorHistogramBins(static_cast<int>(errors.size()));
    histogram.counts.assign(static_cast<std::size_t>(bins), 0);
    std::sort(errors.begin(), errors.end());
    if (!errors.empty()) {
        histogram.minError = errors.front();
        histogram.range = errors.back() - errors.front();
    }
    // Without spread the division below would be 0 / 0.
    const bool spread = histogram.range > 0.0;
    for (double value : errors) {
        const double x = spread ? (value - histogram.minError) / histogram.range : 0.0;
        // The largest error has x = 1 and would land one past the end, hence the cap. With minimum
        // 0.2, range 1 and 10 bins, 0.75 gives x = 0.55 and bin 5.
        const int bin = std::min(static_cast<int>(std::floor(bins * x)), bins - 1);
        ++histogram.counts[static_cast<std::size_t>(std::max(bin, 0))];
    }
    const double span = spread ? histogram.range : 1.0;
    const float step = 1.0f / static_cast<float>(bins);
    for (int i = 0; i < bins; ++i)
        histogram.intervals.emplace_back(static_cast<float>(histogram.minError + i * step * span),
                                         static_cast<float>(histogram.minError + (i + 1) * step * span));
    return histogram;
}

} // namespace ReportStatistics
