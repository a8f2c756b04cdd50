#pragma once
// A button that opens the camera selection dialog and a label that sums up
// the selection, for dialogs that restrict an operation to some cameras.
// The selection starts as every oriented camera of the project and changes
// only through setSelectedCameras (the dialog's accepted choice, or the
// owner's); later changes of the project are not followed.
#include <QVector>
#include <QWidget>

#include "Workspace/WorkspaceCamera.h"

class QLabel;
class QPushButton;
class WorkspaceDocument;

class CameraSelectionWidget : public QWidget {
    Q_OBJECT
public:
    // The document (not owned) outlives the widget.
    explicit CameraSelectionWidget(WorkspaceDocument& document, QWidget* parent = nullptr);

    QVector<WorkspaceCameraPtr> selectedCameras() const { return mSelectedCameras; }
    QString summary() const;

    // The summary of n selected cameras out of the project's oriented ones.
    static QString summaryText(const QVector<WorkspaceCameraPtr>& selected, int orientedCameras);

signals:
    // On every setSelectedCameras, changed or not.
    void cameraSelectionChanged();

public slots:
    void setSelectedCameras(QVector<WorkspaceCameraPtr> selectedCameras);

private slots:
    void onSelectCamerasButtonClicked();

private:
    WorkspaceDocument& mDocument;
    QPushButton* mSelectCamerasButton;
    QLabel* mSelectionLabel;
    QVector<WorkspaceCameraPtr> mSelectedCameras;
};
