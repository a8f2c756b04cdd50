#pragma once
// The tool window that edits one camera key point: position, orientation
// (x, y, z angles in degrees) and time, live: every finished field edit is
// written to the tracker, and Cancel writes back the key point as it was
// loaded. The time stays between the neighbours' times unless "Add time to
// subsequent frames" is checked, which moves the later key points by the
// change in whole seconds on OK. The key point's gizmo is shown while the
// dialog edits it. GUI thread only.
#include <QDialog>
#include <QTime>

#include "Workspace/CameraKeyPoint.h"

class CameraKeyPointsTracker;
class KeyPointCamera;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class KeyPointEditDialog : public QDialog {
    Q_OBJECT
public:
    // The tracker (may be null) and the camera (may be null: "Set Camera to
    // Current Position" does nothing) outlive the dialog.
    KeyPointEditDialog(QWidget* parent, CameraKeyPointsTracker* tracker, int index, KeyPointCamera* camera = nullptr);

    int keyPointIndex() const { return mIndex; }
    // Loads the key point (-1: none) and shows its gizmo.
    void setKeyPointIndex(int index);
    // The time edit's minimum and the highest time without the check box.
    void setTimeLimits(const QTime& minimum, const QTime& upperLimit);
    bool isAddTimeChecked() const;
    // Whole seconds from the loaded time to the edited time.
    int secondsAdded() const;

    // The fields, for the window's users and tests.
    QLineEdit* positionEdit(int axis) const { return mPosition[axis]; }
    QLineEdit* angleEdit(int axis) const { return mAngle[axis]; }
    QTimeEdit* timeEdit() const { return mTime; }
    QCheckBox* addTimeBox() const { return mAddTime; }
    QPushButton* moveHereButton() const { return mMoveHere; }
    QPushButton* currentPositionButton() const { return mCurrentPosition; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

    // Positions as the fields show them: six significant digits, more for
    // large coordinates so that a millimetre still shows.
    static QString positionText(double value);

public slots:
    void accept() override;
    void reject() override;

signals:
    void moveCameraToPoint(int index);
    void keypointEditDialogClosed();

private slots:
    void keyPointChanged();
    void setTimeMaxLimit();
    void updateData(const CameraKeyPoint& point);
    void updateData();
    void moveHere();
    void updateToCurrentPosition();
    void keyPointRemoved(int index);

private:
    // The key point the fields describe; a field left as it was loaded
    // keeps its exact value.
    CameraKeyPoint readFields() const;
    void showPose(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation);

    CameraKeyPointsTracker* mTracker;
    KeyPointCamera* mCamera;
    int mIndex = -1;
    CameraKeyPoint mBackup;
    QTime mLoadedTime;
    QTime mUpperLimit;
    // What the fields were filled with, and the texts shown for it.
    CameraKeyPoint mShown;
    Eigen::Vector3d mShownAngles = Eigen::Vector3d::Zero();
    QLineEdit* mPosition[3] = {};
    QLineEdit* mAngle[3] = {};
    QTimeEdit* mTime = nullptr;
    QCheckBox* mAddTime = nullptr;
    QPushButton* mMoveHere = nullptr;
    QPushButton* mCurrentPosition = nullptr;
    QDialogButtonBox* mButtons = nullptr;
};
