/*
 * Turns the photographs' GPS positions into camera constraints on an all-or-nothing basis.
 * validPositions collects what can be read, and geographic passes it on only if the whole list is
 * covered and the positions differ. defaultSystem and inSystem build on geographic, while
 * whyUnusable repeats its tests in the same order to name the first that fails. Nothing is kept
 * between calls, so each one reads the cameras again.
 */
#include "InterfaceCore/GpsCameraConstraints.h"

#include <cmath>
#include <limits>

#include "InterfaceCore/CameraModelHelpers.h"
#include "Output/WktParser.h"

namespace {

// The valid positions of the photographs that have one.
std::vector<DozuViD::CameraConstraint> validPositions(const std::list<GpsCameraConstraints::CameraPtr>& cameras)
{
    std::vector<DozuViD::CameraConstraint> kept;
    for (const GpsCameraConstraints::CameraPtr& camera : cameras) {
        if (!camera || !hasGpsPosition(camera.get()))
            continue;
        const Eigen::Vector3d p = readGpsPosition(camera.get());
        // NaN needs its own test, since comparisons with it are false and it would slip through
        // the range checks.
        if (p.hasNaN() || std::abs(p(0)) > 90.0 || std::abs(p(1)) > 180.0)
            continue;
        kept.push_back(DozuViD::CameraConstraint{camera, p(0), p(1), p(2)});
    }
    return kept;
}

// Compares latitude and longitude only; differing altitudes do not make positions distinct. A
// single position counts as all the same, so one photograph alone is not usable.
bool allTheSame(const std::vector<DozuViD::CameraConstraint>& kept)
{
    const double same = std::numeric_limits<double>::epsilon();
    for (const DozuViD::CameraConstraint& c : kept)
        if (std::abs(c.x - kept.front().x) > same || std::abs(c.y - kept.front().y) > same)
            return false;
    return true;
}

} // namespace

std::vector<DozuViD::CameraConstraint> GpsCameraConstraints::geographic(const std::list<CameraPtr>& cameras)
{
    const std::vector<DozuViD::CameraConstraint> kept = validPositions(cameras);
    // The size comparison also counts null entries in the list, so one of them makes the whole set
    // unusable.
    if (kept.empty() || kept.size() != cameras.size() || allTheSame(kept))
        return {};
    return kept;
}

QString GpsCameraConstraints::whyUnusable(const std::list<CameraPtr>& cameras)
{
    const std::vector<DozuViD::CameraConstraint> kept = validPositions(cameras);
    if (kept.empty())
        return QStringLiteral("the photographs give no GPS positions");
    if (kept.size() != cameras.size())
        return QString("only %1 of %2 photographs give GPS positions (every one needs one)")
            .arg(kept.size())
            .arg(cameras.size());
    if (allTheSame(kept))
        return QStringLiteral("the photographs give one and the same GPS position");
    return QString();
}

QString GpsCameraConstraints::defaultSystem(const std::list<CameraPtr>& cameras)
{
    const std::vector<DozuViD::CameraConstraint> kept = geographic(cameras);
    if (kept.empty())
        return QString();
    // The first position alone picks the zone, even if later ones lie across a zone border.
    const WktParser utm = findUtmProjection(kept.front().x, kept.front().y);
    return utm.isSupportedProjection() ? QString::fromStdString(utm.wkt()) : QString();
}

std::vector<DozuViD::CameraConstraint> GpsCameraConstraints::inSystem(const std::list<CameraPtr>& cameras,
                                                                      const WktParser& system)
{
    if (!system.canConvert())
        return {};
    std::vector<DozuViD::CameraConstraint> kept = geographic(cameras);
    // Latitude, longitude and altitude become easting, northing and height
    // in the system's unit, in place.
    for (DozuViD::CameraConstraint& c : kept)
        system.geographicToProjected(c.x, c.y, c.z);
    // One position that does not convert to finite numbers discards the whole set, keeping the
    // result complete or empty.
    for (const DozuViD::CameraConstraint& c : kept)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            return {};
    return kept;
}
