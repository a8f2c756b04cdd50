#pragma once
// Measures the area of a mesh or a textured mesh, or the volume of one of
// them or of a dense cloud, of the open project: the element is picked in
// a list, the computation runs on the thread pool behind the progress
// display, and the result is shown in a box with the project's unit. A
// volume records itself on a mesh or a cloud and can add its closed mesh
// to the project.
#include <QDialog>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"

class QCheckBox;
class QComboBox;
class WorkspaceObject;

class MeshMeasurementsDialog : public QDialog {
    Q_OBJECT
public:
    enum MeasurementMode { VolumeMode = 0, AreaMode = 1 };

    MeshMeasurementsDialog(int mode, const InterfaceServices& services, QWidget* parent = nullptr);

    int mode() const { return mMode; }
    // The element of list entry index: the meshes, the textured meshes,
    // then (volume) the clouds.
    WorkspaceObject elementAt(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

protected slots:
    void onComputeClicked();

private:
    QVector<WorkspaceObject> elements() const;
    void fillList();

    int mMode;
    InterfaceServices mServices;
    QComboBox* mElements;
    QCheckBox* mSaveVolumeMesh = nullptr;
    bool mComputing = false;
};
