#pragma once
// One camera on the camera map: its position in WGS 84 degrees, its name and
// the thumbnail embedded in its photograph (null when there is none).
#include <QImage>
#include <QString>

struct CameraGpsEntry {
    double latitude = 0.0;
    double longitude = 0.0;
    QString name;
    QImage thumbnail;
};
