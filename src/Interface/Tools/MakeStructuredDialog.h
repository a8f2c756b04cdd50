#pragma once
// "Make structured": visibility for the chosen dense clouds or meshes from
// the project's cameras (or a cloud's own bubble-view cameras), with
// optional new colours and normals. The run happens in accept on a worker
// thread; its commands and the re-pointing of the elements' control points
// are pushed as one step, and the dialog closes whatever the outcome.
#include <QDialog>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/RunSummary.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class CameraSelectionWidget;
class QAbstractButton;
class QCheckBox;
class QRadioButton;
class QSpinBox;

class MakeStructuredDialog : public QDialog {
    Q_OBJECT
public:
    MakeStructuredDialog(const InterfaceServices& services, const QVector<WorkspaceStereoMeshPtr>& meshes,
                         QWidget* parent = nullptr);
    MakeStructuredDialog(const InterfaceServices& services, const QVector<WorkspaceStereoPointCloudPtr>& clouds,
                         QWidget* parent = nullptr);

    QCheckBox* computeColorsBox() const { return mComputeColors; }
    QCheckBox* computeNormalsBox() const { return mComputeNormals; }
    QSpinBox* seedPointsBox() const { return mSeedPoints; }
    QRadioButton* workspaceCamerasButton() const { return mWorkspaceCameras; }
    QRadioButton* bubbleViewsButton() const { return mBubbleViews; }
    CameraSelectionWidget* cameraSelection() const { return mCameraSelection; }
    // The last run (NotRun before one).
    const VeskCore::RunSummary& lastSummary() const { return mSummary; }

public slots:
    void accept() override;

private slots:
    void onMethodGroupButtonToggled(QAbstractButton* button, bool checked);

private:
    MakeStructuredDialog(const InterfaceServices& services, QWidget* parent);
    void build(bool bubbleViewsPossible);
    void run();

    InterfaceServices mServices;
    QVector<WorkspaceStereoMeshPtr> mMeshes;
    QVector<WorkspaceStereoPointCloudPtr> mClouds;
    QCheckBox* mComputeColors = nullptr;
    QCheckBox* mComputeNormals = nullptr;
    QSpinBox* mSeedPoints = nullptr;
    QRadioButton* mWorkspaceCameras = nullptr;
    QRadioButton* mBubbleViews = nullptr;
    CameraSelectionWidget* mCameraSelection = nullptr;
    VeskCore::RunSummary mSummary;
};
