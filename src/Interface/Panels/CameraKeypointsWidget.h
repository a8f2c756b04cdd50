#pragma once
// The panel in which the user builds and plays the camera animation: the
// table of the tracker's key points (name and time), the button that adds
// the view's camera pose, a context menu to move the camera to a key point,
// edit it (the key-point dialog, one editing tool at a time) or remove it,
// the duration that spreads the key points' times along their path, and
// play/stop, loop and show-keypoints buttons. Record runs the target the
// shell installs (the video recording) and is hidden without one. The table is a view of the tracker,
// rebuilt on its every signal. GUI thread only.
#include <functional>

#include <QPointer>
#include <QVector>
#include <QWidget>

#include "Interface/Common/InterfaceServices.h"
#include "Workspace/CameraKeyPoint.h"

class CameraKeyPointsTracker;
class KeyPointCamera;
class QAction;
class QGroupBox;
class QMenu;
class QPoint;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class WorkspaceDocument;

class CameraKeypointsWidget : public QWidget {
    Q_OBJECT
public:
    // The tracker (may be null: the panel stays empty), the services'
    // document and the camera (may be null: no pose to add, nothing to
    // play) outlive the panel; the edit dialog opens as the services' tool
    // window.
    CameraKeypointsWidget(CameraKeyPointsTracker* tracker, const InterfaceServices& services, KeyPointCamera* camera,
                          QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CameraKeypointsWidget() override;

    // The times that spread the key points over the duration at constant
    // speed along their path (the distances summed in single precision);
    // evenly by index when they all share one position.
    static QVector<float> timesForDuration(const QVector<CameraKeyPoint>& points, float duration);

    QTableWidget* keypointsTable() const { return mTable; }
    QPushButton* addButton() const { return mAddButton; }
    QGroupBox* animationGroup() const { return mAnimationGroup; }
    QTimeEdit* durationEdit() const { return mDurationEdit; }
    QPushButton* playStopButton() const { return mPlayStopButton; }
    QPushButton* recordButton() const { return mRecordButton; }
    // What Record runs; an empty target hides the button.
    void setRecordTarget(std::function<void()> record);
    QPushButton* loopButton() const { return mLoopButton; }
    QPushButton* showKeypointsButton() const { return mShowKeypointsButton; }
    QMenu* contextMenu() const { return mContextMenu; }
    QAction* moveHereAction() const { return mMoveHereAction; }
    QAction* editAction() const { return mEditAction; }
    QAction* removeAction() const { return mRemoveAction; }
    QAction* removeAllAction() const { return mRemoveAllAction; }
    bool isEditing() const { return mIsEditing; }
    // Enables the context menu's entries for a right click at pos (table
    // viewport coordinates); false when no menu shows (an empty table).
    bool prepareContextMenu(const QPoint& pos);
    QObject* editDialog() const { return mEditDialog; }

public slots:
    void onWorkspaceChanged(bool changed);
    // The 3-D view's animation, whoever started it.
    void onAnimationStarted();
    void onAnimationStopped();
    void onKeypointsTableContextMenuRequested(const QPoint& pos);
    void onKeypointEditDialogClosed();
    void updateKeypointsTable();
    void moveCameraToCurrentKeypoint();
    void moveCameraToKeypoint(int index);
    void addKeypoint();
    void editCurrentKeypoint();
    void removeAllKeypoints();
    void removeCurrentKeypoint();
    void setAnimationDuration();
    void playStopAnimation(bool checked);
    void playAnimation();
    void stopAnimation();
    // The installed recording (the video recording dialog); nothing without.
    void recordAnimation();
    void toggleLoopAnimation(bool checked);
    void toggleKeypoints(bool checked);

private slots:
    void onEditDialogFinished();
    void onEditDialogAccepted();

private:
    void showDuration();
    int keyPointCount() const;
    void setAnimationControlsEnabled(bool enabled);
    // An edit of the key points, made on a copy of the list, pushed as one
    // step; nothing when it changes nothing.
    void editKeyPoints(const QString& text, const std::function<void(CameraKeyPointsTracker&)>& edit);
    void pushKeyPoints(const QString& text, const QVector<CameraKeyPoint>& before,
                       const QVector<CameraKeyPoint>& after);

    CameraKeyPointsTracker* mTracker;
    KeyPointCamera* mCamera;
    WorkspaceDocument& document() const { return mServices.workspaceDocument(); }

    InterfaceServices mServices;
    QGroupBox* mKeypointsGroup = nullptr;
    QTableWidget* mTable = nullptr;
    QPushButton* mAddButton = nullptr;
    QGroupBox* mAnimationGroup = nullptr;
    QTimeEdit* mDurationEdit = nullptr;
    QPushButton* mPlayStopButton = nullptr;
    QPushButton* mRecordButton = nullptr;
    std::function<void()> mRecordTarget;
    QPushButton* mLoopButton = nullptr;
    QPushButton* mShowKeypointsButton = nullptr;
    QPointer<QObject> mEditDialog;
    // The list as the edit dialog found it (the dialog edits the tracker
    // as the user types; its OK makes the step).
    QVector<CameraKeyPoint> mBeforeEditing;
    QMenu* mContextMenu = nullptr;
    bool mIsEditing = false;
    // The duration was changed since the panel last showed it.
    bool mDurationEdited = false;
    QAction* mMoveHereAction = nullptr;
    QAction* mEditAction = nullptr;
    QAction* mRemoveAction = nullptr;
    QAction* mRemoveAllAction = nullptr;
};
