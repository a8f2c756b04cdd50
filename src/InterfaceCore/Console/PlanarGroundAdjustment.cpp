/*
 * Each pass of run() chains the helpers: sample() picks indices, medianHeight() and constraints()
 * look the points up through them, and the adjustment receives the constraints. The indices are
 * positions in the points vector, so that vector must not be reordered between sampling and use.
 * Since the adjustment moves the points, the next pass samples again and finds a new plane height.
 * A failed pass ends the loop, and the results of earlier passes stay in place.
 */
#include "InterfaceCore/Console/PlanarGroundAdjustment.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <sstream>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/ConstrainedBa.h"
#include "DozuViD/Point.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/RandomDraws.h"

namespace PlanarGroundAdjustment {

// Shuffles the usable indices and takes them in that order until count positions are found. Null
// points and positions with fewer than three rows are dropped here, which lets the other helpers
// read rows 0 to 2 without a test. The result is shorter than count when there are too few
// distinct positions.
std::vector<std::size_t> sample(const std::vector<DozuViD::Point*>& points, std::size_t count)
{
    std::vector<std::size_t> order;
    order.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i] && points[i]->getPosition().rows() >= 3)
            order.push_back(i);
    // The generator is new in each call, so a draw does not depend on how many passes ran before
    // it.
    std::mt19937 generator(0);
    VeskCore::shuffle(order, generator);
    std::set<std::array<double, 3>> seen;
    std::vector<std::size_t> chosen;
    for (std::size_t i : order) {
        if (chosen.size() >= count)
            break;
        const Eigen::MatrixXd& p = points[i]->getPosition();
        // insert() reports false for coordinates already in the set. The comparison is exact: two
        // points at (1, 2, 3) give one index, while a difference in the last bit gives two.
        if (seen.insert({p(0, 0), p(1, 0), p(2, 0)}).second)
            chosen.push_back(i);
    }
    return chosen;
}

// Takes an existing height and does not average: 5, 1, 9, 3 sort to 1, 3, 5, 9, and position 4 / 2
// = 2 gives 5.
double medianHeight(const std::vector<DozuViD::Point*>& points, const std::vector<std::size_t>& selection)
{
    std::vector<double> heights;
    for (std::size_t i : selection)
        heights.push_back(points[i]->getPosition()(2, 0));
    // Without this exit, middle would be the end iterator and could not be read.
    if (heights.empty())
        return 0.0;
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    // Puts only the middle value in its sorted place, which is enough here and cheaper than a full
    // sort.
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

// Gives one constraint per selected index, in the same order. A point that no usable camera
// observes still gets its constraint, with an empty observation list.
std::vector<DozuViD::PointConstraint> constraints(const CameraVector& cameras,
                                                  const std::vector<DozuViD::Point*>& points,
                                                  const std::vector<std::size_t>& selection, double height,
                                                  double weight)
{
    std::vector<DozuViD::PointConstraint> out;
    for (std::size_t i : selection) {
        const DozuViD::Point& point = *points[i];
        DozuViD::PointConstraint c;
        c.x = point.getPosition()(0, 0);
        c.y = point.getPosition()(1, 0);
        c.z = height;
        c.threshold = weight;
        // In the cameras' order, not the set's (an order of addresses).
        for (const auto& camera : cameras) {
            // The tests run from left to right, so the camera and its calibration are known to
            // exist before they are used, and uv is read only after getObservation() has
            // succeeded.
            Eigen::Vector2d uv;
            if (!camera || !camera->getCalibration() || !point.getCameras().count(camera.get()) ||
                !point.getObservation(camera.get(), uv))
                continue;
            const DozuViD::CameraCalibration& k = *camera->getCalibration();
            double u = uv(0), v = uv(1);
            // Overwrites u and v in place; the observation must take these values and not uv,
            // which still holds the undistorted position.
            VeskCore::CvUtils::distortPoint(u, v, k.getK(), k.getKInverse(), k.getDistortion());
            DozuViD::PointConstraintObservation o;
            o.camera = camera;
            o.x = u;
            o.y = v;
            c.observations.push_back(o);
        }
        // Comes after the observations are complete and uses the same camera vector that run()
        // gives to the adjustment. Indices resolved against another vector would name other
        // cameras.
        c.resolveCameraIndices(cameras);
        out.push_back(std::move(c));
    }
    return out;
}

VeskCore::RunSummary run(const CameraVector& cameras, std::vector<DozuViD::Point*>& points,
                         const PlanarGroundOptions& options, VeskCore::ProgressBar* progress)
{
    VeskCore::RunSummary summary;
    summary.task = "Planar adjustment";
    // With iterations below 1 the loop does not run and the summary ends as a success without a
    // stage.
    for (std::int32_t e = 1; e <= options.iterations; ++e) {
        VeskCore::logLine("Iteration ", e, "/", options.iterations);
        const std::vector<std::size_t> selection = sample(points, options.points);
        const double height = medianHeight(points, selection);
        DozuViD::ConstrainedBa adjustment(cameras, &points,
                                          constraints(cameras, points, selection, height, options.weight), progress);
        adjustment.setAdjustInternals(true);
        adjustment.setAdjustRadialDistortion(true);
        adjustment.setAdjustTangentialDistortion(true);
        adjustment.setReprojectionThreshold(options.reprojectionThreshold);
        adjustment.setMaxTiePoints(options.tracksPerCamera);
        adjustment.setIterations(10, 200, 1);
        const double error = adjustment.run();
        // Recorded before the failure test, so that a failed pass also shows its time and counts.
        summary.addStage("iteration " + std::to_string(e), adjustment.summary().seconds)
            .count("constraints", static_cast<std::int64_t>(selection.size()))
            .count("iterations", adjustment.getIterations());
        // A negative error counts as failure even if the adjustment reports success.
        if (!adjustment.isSuccessful() || error < 0.0) {
            summary.end(VeskCore::RunSummary::Termination::Failed,
                        adjustment.summary().message.empty() ? "the adjustment failed" : adjustment.summary().message);
            return summary;
        }
        std::ostringstream text;
        text << "mean squared reprojection error " << error << " px^2 at the plane height " << height;
        // Each pass replaces the text, so the final message describes the last one.
        summary.message = text.str();
    }
    summary.end(VeskCore::RunSummary::Termination::Success, summary.message);
    return summary;
}

} // namespace PlanarGroundAdjustment
