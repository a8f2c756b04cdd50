/*
 * Turns the project's cameras into map entries by converting between the project's axes and east,
 * north and up. collect() reads the coordinate system and the up axis once and hands them to the
 * helpers for every camera. toGeographic() and gpsResidual() must follow the same axis rule, or an
 * entry's map position and its residual would refer to different places.
 */
#include "InterfaceCore/ControlPoints/CameraGeoPositions.h"

#include <QImage>

#include <limits>

#include "DozuViD/Camera.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "Output/WktParser.h"
#include "VeskCore/ExifReader.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UpAxis.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

void CameraGeoPositions::toGeographic(const WktParser& system, const Eigen::Vector3d& centre, bool upIsY,
                                      double& latitude, double& longitude)
{
    // The two outputs first carry easting and northing into the call, which replaces them by
    // degrees. With Y up, the centre (100, 5, -200) goes in as 100 and 200; the height 5 is not
    // used.
    latitude = centre.x();
    longitude = upIsY ? -centre.z() : centre.y();
    system.projectedToGeographic(latitude, longitude);
}

QImage CameraGeoPositions::exifThumbnail(const std::string& path)
{
    VeskCore::ExifReader exif;
    const unsigned char* data = nullptr;
    unsigned int size = 0;
    if (path.empty() || !exif.open(path) || !exif.getThumbnail(data, size) || !data || size == 0)
        return QImage();
    // Decodes the bytes into an image of its own while exif is still alive, so the result does not
    // refer to the reader's data.
    return QImage::fromData(data, static_cast<int>(size));
}

double CameraGeoPositions::gpsResidual(const WktParser& system, DozuViD::Camera& camera, bool upIsY)
{
    const Eigen::VectorXd& c = camera.getCenter();
    if (c.size() != 3 || !hasGpsPosition(&camera))
        return std::numeric_limits<double>::quiet_NaN();
    const Eigen::Vector3d gps = readGpsPosition(&camera);
    // The variables hold the GPS position in degrees until the next call overwrites them with
    // projected coordinates.
    double east = gps.x(), north = gps.y();
    system.geographicToProjected(east, north);
    // The altitude is in metres, the ground in the system's unit.
    const Eigen::Vector3d ground(east, north, gps.z() / system.linearUnit());
    // Reorders a Y-up centre to east, north, up: (100, 5, -200) becomes (100, 200, 5). The
    // distance then includes the height difference.
    const Eigen::Vector3d centre = upIsY ? Eigen::Vector3d(c(0), -c(2), c(1)) : Eigen::Vector3d(c);
    return (ground - centre).norm();
}

bool CameraGeoPositions::collect(const WorkspaceDocument& document, QVector<CameraGpsEntry>& cameras)
{
    cameras.clear();
    const WktParser system(document.projectionMethod().toStdString());
    if (!system.isSupportedProjection())
        return false;
    const bool upIsY = isUpAxisY(document.context().settings());
    const QVector<WorkspaceCameraPtr> all = document.getCameras(true);
    cameras.reserve(all.size());
    for (const WorkspaceCameraPtr& element : all) {
        const VeskCore::Pointer0<DozuViD::Camera> camera = element ? element->getCamera() : nullptr;
        if (!camera)
            continue;
        CameraGpsEntry entry;
        entry.name = QString::fromStdString(camera->getName());
        const Eigen::VectorXd& c = camera->getCenter();
        // A centre without three components counts as the origin, so the camera keeps its entry,
        // with NaN as its residual.
        const Eigen::Vector3d centre = c.size() == 3 ? Eigen::Vector3d(c) : Eigen::Vector3d::Zero();
        toGeographic(system, centre, upIsY, entry.latitude, entry.longitude);
        entry.thumbnail = exifThumbnail(camera->getImagePath());
        entry.gpsResidual = gpsResidual(system, *camera, upIsY);
        cameras.append(entry);
    }
    return true;
}
