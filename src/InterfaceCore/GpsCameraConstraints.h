#pragma once
// Camera-position constraints from the photographs' EXIF GPS positions:
// only when every photograph has a valid position and not all of them are
// the same; latitude and longitude become easting and northing of a
// projected system, altitudes heights in its unit. By default the system is the WGS 84 UTM
// zone of the first position (findUtmProjection).
#include <list>
#include <vector>

#include <QString>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraConstraint.h"
#include "VeskCore/memory/Pointer0.h"

class WktParser;

class GpsCameraConstraints {
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;

    // The positions as (latitude, longitude, altitude); empty unless usable.
    static std::vector<DozuViD::CameraConstraint> geographic(const std::list<CameraPtr>& cameras);
    // Why the positions are not usable ("the photographs give no GPS
    // positions", "only 3 of 9 photographs give GPS positions (every one
    // needs one)", "... one and the same GPS position"); empty when they are.
    static QString whyUnusable(const std::list<CameraPtr>& cameras);
    // The default system's well-known text; empty without usable positions.
    static QString defaultSystem(const std::list<CameraPtr>& cameras);
    // The constraints in the system; empty unless PROJ converts into it.
    static std::vector<DozuViD::CameraConstraint> inSystem(const std::list<CameraPtr>& cameras,
                                                           const WktParser& system);
};
