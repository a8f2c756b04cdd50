#pragma once
// Marks one new control point in several photos and names it: the oriented
// cameras in a list, the chosen one's photo in a view where a left click
// places (or moves) the mark of that photo and a mark can be dragged; the
// middle button pans. The position triangulated from the marks and its
// reprojection error are shown as they change; Ok needs a name and marks
// that meet (ControlPointPicking).
#include <QDialog>
#include <QMap>
#include <QVector>

#include "Workspace/PointTriangulation.h"

class CamerasGraphicsView;
class GraphicsCameraPointItem;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WorkspaceDocument;

class ControlPointSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ControlPointSelectionDialog(WorkspaceDocument& document, QWidget* parent = nullptr);
    ~ControlPointSelectionDialog() override;

    // Shows the photo of the oriented camera at that index.
    void changeImage(int index);
    // The marks: camera -> pixel position in its photo.
    WorkspaceCameraObservations pickedPositions() const { return mPicks; }
    QString pointName() const;

    // Places or moves the mark of the camera (a click does the same).
    void pick(const WorkspaceCameraPtr& camera, const Eigen::Vector2d& position);
    void removePick(const WorkspaceCameraPtr& camera);

    const QVector<WorkspaceCameraPtr>& cameras() const { return mCameras; }
    WorkspaceCameraPtr currentCamera() const;
    CamerasGraphicsView* view() const { return mView; }
    QComboBox* cameraList() const { return mCameraList; }
    QLineEdit* nameField() const { return mName; }
    QLabel* summary() const { return mSummary; }
    QDialogButtonBox* buttons() const { return mButtons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QVector<WorkspaceCameraPtr> mCameras;
    WorkspaceCameraObservations mPicks;
    QMap<WorkspaceCameraPtr, GraphicsCameraPointItem*> mMarks;
    QComboBox* mCameraList;
    CamerasGraphicsView* mView;
    QLineEdit* mName;
    QPushButton* mRemove;
    QLabel* mSummary;
    QDialogButtonBox* mButtons;
    QPoint mPressedAt;
    bool mPressedOnPhoto = false;
};
