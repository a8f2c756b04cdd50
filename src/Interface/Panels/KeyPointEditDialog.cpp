/*
 * Edits one camera key point of the tracker live and can take the edits back. Finishing a field
 * stores readFields() in the tracker, and the tracker's keyPointsUpdated signal reloads the fields
 * and time limits through updateData. mShown holds the exact values behind the displayed texts, so
 * untouched fields lose no precision, while mBackup holds the point as first loaded and is what
 * reject writes back. mIndex ties all this to the tracker and is shifted or cleared when key
 * points are removed.
 */
#include "Interface/Panels/KeyPointEditDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "Interface/Panels/KeyPointCamera.h"
#include "Rendering/CameraKeyPointConversions.h"
#include "Rendering/CameraKeyPointsTracker.h"

namespace {

using Conversions = CameraKeyPointConversions;

// The ceiling applies while a point is loaded and when later points move along; the limit below it
// is for the last key point. Both stay under an hour because the mm:ss display has no place for
// hours.
const QTime kKeyPointTimeCeiling(0, 59, 59, 999);
const QTime kKeyPointUpperLimit(0, 59, 59);

// readFields compares field texts with this function's result to detect edits, so the fields must
// be filled through it too. 123.456789 gives "123.457".
QString keyPointAngleText(double degrees) { return QString::number(degrees, 'g', 6); }

double keyPointFieldValue(const QLineEdit* edit)
{
    bool ok = false;
    const double value = edit->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QLineEdit* keyPointField(QWidget* parent)
{
    auto* edit = new QLineEdit(QStringLiteral("0.0"), parent);
    auto* validator = new QDoubleValidator(edit);
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    return edit;
}

} // namespace

KeyPointEditDialog::KeyPointEditDialog(QWidget* parent, CameraKeyPointsTracker* tracker, int index,
                                       KeyPointCamera* camera)
    : QDialog(parent), mTracker(tracker), mCamera(camera)
{
    setWindowTitle(tr("Edit Keypoint"));
    auto* frame = new QFrame(this);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(new QLabel(tr("Position:"), frame));
    auto* positions = new QHBoxLayout;
    // The loop variable is a reference to the pointer, so the assignment fills the member array.
    for (QLineEdit*& edit : mPosition) {
        edit = keyPointField(frame);
        positions->addWidget(edit);
    }
    layout->addLayout(positions);
    layout->addWidget(new QLabel(tr("Orientation (euler angles):"), frame));
    auto* angles = new QHBoxLayout;
    for (QLineEdit*& edit : mAngle) {
        edit = keyPointField(frame);
        angles->addWidget(edit);
    }
    layout->addLayout(angles);
    layout->addWidget(new QLabel(tr("Time:"), frame));
    mTime = new QTimeEdit(frame);
    mTime->setDisplayFormat(QStringLiteral("mm:ss"));
    layout->addWidget(mTime);
    mAddTime = new QCheckBox(tr("Add time to subsequent frames"), frame);
    layout->addWidget(mAddTime);
    auto* buttons = new QHBoxLayout;
    mMoveHere = new QPushButton(tr("Move Here"), frame);
    mCurrentPosition = new QPushButton(tr("Set Camera to Current Position"), frame);
    buttons->addWidget(mMoveHere);
    buttons->addWidget(mCurrentPosition);
    layout->addLayout(buttons);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frame);
    layout->addWidget(mButtons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);

    connect(mButtons, &QDialogButtonBox::accepted, this, &KeyPointEditDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &KeyPointEditDialog::reject);
    // The time edit has no such connection: its value is read along with the fields when one of
    // them is stored, or on accept.
    for (QLineEdit* edit : mPosition)
        connect(edit, &QLineEdit::editingFinished, this, &KeyPointEditDialog::keyPointChanged);
    for (QLineEdit* edit : mAngle)
        connect(edit, &QLineEdit::editingFinished, this, &KeyPointEditDialog::keyPointChanged);
    connect(mAddTime, &QCheckBox::toggled, this, &KeyPointEditDialog::setTimeMaxLimit);
    connect(mMoveHere, &QPushButton::pressed, this, &KeyPointEditDialog::moveHere);
    connect(mCurrentPosition, &QPushButton::pressed, this, &KeyPointEditDialog::updateToCurrentPosition);
    if (mTracker) {
        // updateData is overloaded; qOverload<>() picks the version without arguments, which reads
        // the current point from the tracker.
        connect(mTracker, &CameraKeyPointsTracker::keyPointsUpdated, this,
                qOverload<>(&KeyPointEditDialog::updateData));
        connect(mTracker, &CameraKeyPointsTracker::keyPointRemoved, this, &KeyPointEditDialog::keyPointRemoved);
    }
    // Comes last because it fills the widgets created above.
    setKeyPointIndex(index);
}

QString KeyPointEditDialog::positionText(double value)
{
    // Digits before the point, plus three after it.
    const double magnitude = std::abs(value);
    // Values under 1 skip the logarithm, which has no finite result for 0. 1234567.8912 has 7
    // whole digits, so 10 significant ones give "1234567.891"; 12.3456789 would need 5 and gets
    // the minimum of 6, "12.3457". 17 digits are enough to restore any double.
    const int whole = magnitude >= 1.0 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
    return QString::number(value, 'g', std::max(6, std::min(whole + 3, 17)));
}

// An index outside the tracker's range, such as -1, only hides the gizmo and leaves the fields and
// the backup alone.
void KeyPointEditDialog::setKeyPointIndex(int index)
{
    mIndex = index;
    if (mTracker)
        mTracker->hideKeyPointGizmo();
    if (!mTracker || index < 0 || index >= mTracker->size())
        return;
    // Taken here and not in updateData, so that live edits never reach the backup or the time that
    // secondsAdded counts from.
    mBackup = mTracker->keyPoint(index);
    mLoadedTime = Conversions::secondsToTime(mBackup.time);
    updateData(mBackup);
    mTracker->showKeyPointGizmo(index);
}

void KeyPointEditDialog::setTimeLimits(const QTime& minimum, const QTime& upperLimit)
{
    mUpperLimit = upperLimit;
    // The minimum goes in first, because setTimeMaxLimit compares the new maximum with it.
    mTime->setMinimumTime(minimum);
    setTimeMaxLimit();
}

void KeyPointEditDialog::setTimeMaxLimit()
{
    // Once later points move along, the next key point no longer bounds the time.
    const QTime maximum = mAddTime->isChecked() ? kKeyPointTimeCeiling : mUpperLimit;
    // Never below the minimum (neighbours closer than 2 ms).
    mTime->setMaximumTime(std::max(maximum, mTime->minimumTime()));
}

bool KeyPointEditDialog::isAddTimeChecked() const { return mAddTime->isChecked(); }

// QTime::secsTo leaves milliseconds out, so 10.900 to 14.100 counts as 4 seconds.
int KeyPointEditDialog::secondsAdded() const { return mLoadedTime.secsTo(mTime->time()); }

void KeyPointEditDialog::updateData(const CameraKeyPoint& point)
{
    const int last = mTracker ? mTracker->size() - 1 : 0;
    QTime minimum(0, 0, 0, 0);
    // Keeps the point a millisecond away from its neighbours: between points at 5 s and 9 s the
    // time may run from 5.001 to 8.999.
    if (mIndex > 0)
        minimum = Conversions::secondsToTime(mTracker->keyPoint(mIndex - 1).time + 0.001f);
    QTime upper = kKeyPointUpperLimit;
    // Minimum and maximum are both zero for the first key point, which holds it at the start
    // unless the add-time box is checked.
    if (mIndex == 0)
        upper = QTime(0, 0, 0, 0);
    else if (mIndex > 0 && mIndex < last)
        upper = Conversions::secondsToTime(mTracker->keyPoint(mIndex + 1).time - 0.001f);
    // Widened first, so that the time is not clamped by the old limits.
    mTime->setTimeRange(QTime(0, 0, 0, 0), kKeyPointTimeCeiling);
    mShown = point;
    mShownAngles = Conversions::quaternionToEulerDegrees(point.orientation);
    showPose(point.position, point.orientation);
    mTime->setTime(Conversions::secondsToTime(point.time));
    setTimeLimits(minimum, upper);
}

void KeyPointEditDialog::showPose(const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation)
{
    const Eigen::Vector3d angles = Conversions::quaternionToEulerDegrees(orientation);
    for (int i = 0; i < 3; ++i) {
        mPosition[i]->setText(positionText(position[i]));
        mAngle[i]->setText(keyPointAngleText(angles[i]));
    }
}

void KeyPointEditDialog::updateData()
{
    if (mTracker && mIndex >= 0 && mIndex < mTracker->size())
        updateData(mTracker->keyPoint(mIndex));
}

CameraKeyPoint KeyPointEditDialog::readFields() const
{
    // Starts from the exact values and replaces only what was edited. A position of 12.3456789
    // shown as "12.3457" stays 12.3456789 as long as its text is untouched.
    CameraKeyPoint point = mShown;
    for (int i = 0; i < 3; ++i)
        if (mPosition[i]->text() != positionText(mShown.position[i]))
            point.position[i] = keyPointFieldValue(mPosition[i]);
    bool anglesEdited = false;
    // The quaternion is rebuilt when at least one angle was edited, with the unrounded values for
    // the other two; otherwise the original orientation is kept as it is.
    Eigen::Vector3d angles = mShownAngles;
    for (int i = 0; i < 3; ++i)
        if (mAngle[i]->text() != keyPointAngleText(mShownAngles[i])) {
            angles[i] = keyPointFieldValue(mAngle[i]);
            anglesEdited = true;
        }
    if (anglesEdited)
        point.orientation = Conversions::eulerDegreesToQuaternion(angles);
    // The edit's value, milliseconds included (its text shows none).
    if (mTime->time() != Conversions::secondsToTime(mShown.time))
        point.time = Conversions::timeToSeconds(mTime->time());
    return point;
}

void KeyPointEditDialog::keyPointChanged()
{
    if (mTracker)
        mTracker->setKeyPoint(mIndex, readFields());
}

void KeyPointEditDialog::moveHere()
{
    // Stores the fields first, so that a receiver of the signal, which carries only the index,
    // finds the edited pose in the tracker.
    keyPointChanged();
    emit moveCameraToPoint(mIndex);
}

void KeyPointEditDialog::updateToCurrentPosition()
{
    Eigen::Vector3d position;
    Eigen::Quaterniond orientation;
    // Without a camera, or while it has no view, the fields stay unchanged.
    if (!mCamera || !mCamera->cameraPose(position, orientation))
        return;
    // Stored as the fields show it.
    showPose(position, orientation);
    keyPointChanged();
}

// The index is cleared before reject() because reject writes the backup at mIndex, which could by
// then be the place of the key point that followed the removed one.
void KeyPointEditDialog::keyPointRemoved(int index)
{
    if (index == mIndex) {
        // Nothing left to edit: the dialog closes, so that the window and
        // the panel may open an editor again.
        setKeyPointIndex(-1);
        reject();
    } else if (index < mIndex) {
        // Removing point 2 while point 4 is edited turns the latter into point 3.
        --mIndex;
    }
}

void KeyPointEditDialog::accept()
{
    if (mTracker)
        mTracker->hideKeyPointGizmo();
    // Both are read before the tracker is written, since its update signal reloads the fields.
    const int added = secondsAdded();
    const CameraKeyPoint point = readFields();
    if (mTracker && mIndex >= 0 && mIndex < mTracker->size()) {
        mTracker->setKeyPoint(mIndex, point);
        if (isAddTimeChecked())
            for (int i = mIndex + 1; i < mTracker->size(); ++i) {
                CameraKeyPoint later = mTracker->keyPoint(i);
                // The shift counts from the time first loaded: a point moved from 00:10 to 00:14
                // sends later ones at 20 s and 30 s to 24 s and 34 s.
                later.time += float(added);
                mTracker->setKeyPoint(i, later);
            }
    }
    emit keypointEditDialogClosed();
    QDialog::accept();
}

void KeyPointEditDialog::reject()
{
    if (mTracker) {
        mTracker->hideKeyPointGizmo();
        // Restores the whole point as loaded, undoing whatever keyPointChanged has stored since.
        // QDialog also comes here when Escape is pressed.
        mTracker->setKeyPoint(mIndex, mBackup);
    }
    emit keypointEditDialogClosed();
    QDialog::reject();
}
