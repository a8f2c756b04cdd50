#include "InterfaceCore/GpsCameraConstraints.h"

#include <cmath>
#include <limits>

#include "InterfaceCore/CameraModelHelpers.h"
#include "Output/WktParser.h"

std::vector<DozuViD::CameraConstraint> GpsCameraConstraints::geographic(const std::list<CameraPtr>& cameras)
{
    std::vector<DozuViD::CameraConstraint> kept;
    for (const CameraPtr& camera : cameras) {
        if (!camera || !hasGpsPosition(camera.get()))
            continue;
        const Eigen::Vector3d p = readGpsPosition(camera.get());
        if (p.hasNaN() || std::abs(p(0)) > 90.0 || std::abs(p(1)) > 180.0)
            continue;
        kept.push_back(DozuViD::CameraConstraint{camera, p(0), p(1), p(2)});
    }
    if (kept.empty() || kept.size() != cameras.size())
        return {};
    const double same = std::numeric_limits<double>::epsilon();
    bool differ = false;
    for (const DozuViD::CameraConstraint& c : kept)
        differ = differ || std::abs(c.x - kept.front().x) > same || std::abs(c.y - kept.front().y) > same;
    if (!differ)
        return {};
    return kept;
}

QString GpsCameraConstraints::defaultSystem(const std::list<CameraPtr>& cameras)
{
    const std::vector<DozuViD::CameraConstraint> kept = geographic(cameras);
    if (kept.empty())
        return QString();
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
    for (const DozuViD::CameraConstraint& c : kept)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            return {};
    return kept;
}
