#pragma once
// "GPS Coordinates": the project's cameras on the camera map. Each time it is
// shown, when the project's coordinate system can be read, the cameras'
// positions (CameraGeoPositions) go to the map; otherwise the map keeps its
// loading text.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class MapWidget;

class GPSCoordinatesDialog : public QDialog {
    Q_OBJECT
public:
    explicit GPSCoordinatesDialog(const InterfaceServices& services, QWidget* parent = nullptr);

    MapWidget* map() const { return mMap; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    InterfaceServices mServices;
    MapWidget* mMap;
};
