#include "Interface/ControlPoints/GPSCoordinatesDialog.h"

#include <QVBoxLayout>

#include "Interface/Common/MapWidget.h"
#include "InterfaceCore/ControlPoints/CameraGeoPositions.h"
#include "VeskCore/Logger.h"

GPSCoordinatesDialog::GPSCoordinatesDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mMap(new MapWidget)
{
    setObjectName("GPSCoordinatesDialog");
    setWindowTitle(tr("GPS Coordinates"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mMap);
    resize(800, 600);
}

void GPSCoordinatesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QVector<CameraGpsEntry> cameras;
    if (!CameraGeoPositions::collect(mServices.workspaceDocument(), cameras)) {
        VeskCore::logLine("GPS Coordinates: the project has no supported coordinate system.");
        return;
    }
    mMap->setCameras(cameras);
}
