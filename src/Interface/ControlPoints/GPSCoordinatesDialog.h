#pragma once
// "GPS Coordinates": the project's cameras on the camera map and, under it,
// one row per camera with its GPS residual (the distance from its oriented
// centre to its photograph's GPS position, in the project's unit; "-"
// without a GPS position). Each time it is shown, when the project's
// coordinate system can be read, the cameras' positions
// (CameraGeoPositions) go to the map and the list; otherwise the map keeps
// its loading text and the list says why it is empty.
#include <QDialog>

#include "Interface/Common/InterfaceServices.h"

class MapWidget;
class QLabel;
class QTreeWidget;

class GPSCoordinatesDialog : public QDialog {
    Q_OBJECT
public:
    explicit GPSCoordinatesDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    // The menu's entry: the dialog run to its end as the window's child.
    static void open(const InterfaceServices& services);

    MapWidget* map() const { return mMap; }
    QTreeWidget* residuals() const { return mResiduals; }
    QLabel* note() const { return mNote; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    InterfaceServices mServices;
    MapWidget* mMap;
    QTreeWidget* mResiduals;
    QLabel* mNote;
};
