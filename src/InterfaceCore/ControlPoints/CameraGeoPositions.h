#pragma once
// The project's cameras on the globe: each camera centre read as easting and
// northing of the project's coordinate system (its WKT text) and turned into
// WGS 84 latitude and longitude. The setting Application/UpAxis names the
// vertical axis: with Z up the centre's (x, y) are easting and northing;
// with Y up (x, -z) are, so that the ground keeps the handedness the 3-D
// view shows.
#include <string>

#include <Eigen/Core>
#include <QVector>

#include "InterfaceCore/ControlPoints/CameraGpsEntry.h"

namespace DozuViD {
class Camera;
}
class QImage;
class WktParser;
class WorkspaceDocument;

class CameraGeoPositions {
public:
    // Every camera of the document in order, with the thumbnail embedded in
    // its photograph. False, with the list left empty, when the project's
    // system cannot be read or is not a supported projection.
    static bool collect(const WorkspaceDocument& document, QVector<CameraGpsEntry>& cameras);

    // The centre's latitude and longitude (degrees) in the system.
    static void toGeographic(const WktParser& system, const Eigen::Vector3d& centre, bool upIsY, double& latitude,
                             double& longitude);

    // The distance from the camera's centre to its photograph's GPS
    // position in the system (altitude in metres, converted to the system's
    // unit); NaN without a GPS position.
    static double gpsResidual(const WktParser& system, DozuViD::Camera& camera, bool upIsY);

    // The EXIF thumbnail of the image file (UTF-8 path); null without one.
    static QImage exifThumbnail(const std::string& path);
};
