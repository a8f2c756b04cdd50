/*
 * Pairs the observations of two cameras through the sparse points they share. compute first
 * gathers the points each camera sees, then walks the left observations to fill matches and
 * leftOnly, and the right ones to fill rightOnly. Errors are measured on the stored, undistorted
 * positions, and only the reported positions are distorted back to the photograph.
 */
#include "InterfaceCore/ImageMatches.h"

#include <algorithm>
#include <set>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"

namespace {

double reprojectionError(const DozuViD::Camera& camera, const DozuViD::Camera::Observation& observation)
{
    const Eigen::MatrixXd& X = observation.first->getPosition();
    // A point without three coordinates gets error 0 and so sorts to the front.
    if (X.size() < 3)
        return 0.0;
    Eigen::Vector2d projected;
    // Visibility does not matter: the position is used even behind the camera.
    camera.projectPoint(Eigen::Vector3d(X(0), X(1), X(2)), projected, false);
    return (observation.second - projected).norm();
}

// Applies the lens distortion to an observation; distortPoint changes u and v in place.
Eigen::Vector2d asTaken(const DozuViD::CameraCalibration& calibration, const Eigen::Vector2d& undistorted)
{
    double u = undistorted(0), v = undistorted(1);
    VeskCore::CvUtils::distortPoint(u, v, calibration.getK(), calibration.getKInverse(), calibration.getDistortion());
    return Eigen::Vector2d(u, v);
}

template <class Entry>
void sortByError(std::vector<Entry>& entries)
{
    // std::sort is not stable, so entries of equal error have no fixed order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.error < b.error; });
}

} // namespace

ImageMatches ImageMatches::compute(const DozuViD::Camera& left, const DozuViD::Camera& right)
{
    ImageMatches out;
    const auto leftCalibration = left.getCalibration();
    const auto rightCalibration = right.getCalibration();
    if (!leftCalibration || !rightCalibration)
        return out;
    const DozuViD::Camera::PointList& leftPoints = left.getPoints();
    const DozuViD::Camera::PointList& rightPoints = right.getPoints();
    // Points are matched by address, not by coordinates. Null entries may enter the sets, but the
    // loops below skip them.
    std::set<const DozuViD::Point*> seenLeft, seenRight;
    for (const DozuViD::Camera::Observation& o : leftPoints)
        seenLeft.insert(o.first);
    for (const DozuViD::Camera::Observation& o : rightPoints)
        seenRight.insert(o.first);

    for (const DozuViD::Camera::Observation& l : leftPoints) {
        if (!l.first)
            continue;
        if (!seenRight.count(l.first)) {
            out.leftOnly.push_back({asTaken(*leftCalibration, l.second), reprojectionError(left, l)});
            continue;
        }
        const double leftError = reprojectionError(left, l);
        // No break after a hit: a point observed twice on the left and three times on the right
        // gives six matches. Errors of 0.5 and 1.5 average to 1.0.
        for (const DozuViD::Camera::Observation& r : rightPoints)
            if (r.first == l.first)
                out.matches.push_back({asTaken(*leftCalibration, l.second), asTaken(*rightCalibration, r.second),
                                       (leftError + reprojectionError(right, r)) / 2.0});
    }
    for (const DozuViD::Camera::Observation& r : rightPoints)
        if (r.first && !seenLeft.count(r.first))
            out.rightOnly.push_back({asTaken(*rightCalibration, r.second), reprojectionError(right, r)});
    sortByError(out.matches);
    sortByError(out.leftOnly);
    sortByError(out.rightOnly);
    return out;
}
