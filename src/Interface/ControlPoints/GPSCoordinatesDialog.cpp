/*
 * Shows the cameras on a map with a list of their GPS residuals below. The constructor only builds
 * the widgets; showEvent() reads the document and fills the list, the note and the map. Without a
 * usable coordinate system it stops after the note, leaving the list empty and the map without
 * cameras.
 */
#include "Interface/ControlPoints/GPSCoordinatesDialog.h"

#include "Interface/Common/ModalOpen.h"

#include <cmath>

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Interface/Common/MapWidget.h"
#include "InterfaceCore/ControlPoints/CameraGeoPositions.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceDocument.h"

GPSCoordinatesDialog::GPSCoordinatesDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services), mMap(new MapWidget)
{
    setObjectName("GPSCoordinatesDialog");
    setWindowTitle(tr("GPS Coordinates"));
    mResiduals = new QTreeWidget(this);
    mResiduals->setObjectName("GPSResiduals");
    mResiduals->setRootIsDecorated(false);
    mResiduals->header()->setSectionResizeMode(QHeaderView::Stretch);
    mNote = new QLabel(this);
    mNote->setObjectName("GPSNote");
    auto* layout = new QVBoxLayout(this);
    // The map was created without a parent; adding it to the dialog's layout makes the dialog its
    // owner. The stretch factors share the spare height 3 to 1 between map and list.
    layout->addWidget(mMap, 3);
    layout->addWidget(mNote);
    layout->addWidget(mResiduals, 1);
    resize(800, 700);
}

void GPSCoordinatesDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const WorkspaceDocument& document = mServices.workspaceDocument();
    QString unit = document.unitOfMeasurement().trimmed();
    if (unit.isEmpty())
        unit = tr("units");
    // A dialog can be shown more than once, so the old rows go first or each camera would be
    // listed again.
    mResiduals->clear();
    mResiduals->setHeaderLabels({tr("Camera"), tr("GPS residual (%1)").arg(unit)});
    QVector<CameraGpsEntry> cameras;
    if (!CameraGeoPositions::collect(document, cameras)) {
        VeskCore::logLine("GPS Coordinates: the project has no supported coordinate system.");
        mNote->setText(tr("The project has no projected coordinate system: its cameras cannot be placed on the map "
                          "or compared with their GPS positions."));
        return;
    }
    mNote->setText(tr("GPS residual: the distance from each oriented camera to its photograph's GPS position."));
    for (const CameraGpsEntry& camera : cameras) {
        // A residual that isn't finite means there is no value to show. Others get three decimals,
        // so 1.23456 becomes "1.235".
        const QString residual = std::isfinite(camera.gpsResidual) ? QString::number(camera.gpsResidual, 'f', 3)
                                                                   : QStringLiteral("-");
        // Constructed with the tree as parent, the item appends itself and belongs to the tree.
        auto* row = new QTreeWidgetItem(mResiduals, {camera.name, residual});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    mMap->setCameras(cameras);
}

void GPSCoordinatesDialog::open(const InterfaceServices& services)
{
    runModalOn<GPSCoordinatesDialog>(services);
}
