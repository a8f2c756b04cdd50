#pragma once
// One camera on the camera map: its position in WGS 84 degrees, its name,
// the thumbnail embedded in its photograph (null when there is none) and
// its GPS residual: the distance from its oriented centre to its
// photograph's GPS position in the project's system (in the system's unit;
// NaN when the photograph has no GPS position).
#include <limits>

#include <QImage>
#include <QString>

struct CameraGpsEntry {
    double latitude = 0.0;
    double longitude = 0.0;
    QString name;
    QImage thumbnail;
    double gpsResidual = std::numeric_limits<double>::quiet_NaN();
};
