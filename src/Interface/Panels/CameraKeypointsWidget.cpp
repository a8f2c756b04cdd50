/*
 * Lets the user build, time and play a camera animation from a list of key points. Changes to the
 * list are worked out on a copy and pushed to the workspace document as one command holding the
 * lists before and after; the tracker's signals then rebuild the table. The edit dialog is the
 * exception: it works on the tracker itself, and its result is pushed when it is accepted.
 * Playback, camera moves and the display of key points go through the camera object. Tracker and
 * camera may both be null, and the handlers check for that.
 */
#include "Interface/Panels/CameraKeypointsWidget.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "Commands/CameraKeyPointsCommand.h"
#include "Interface/Panels/KeyPointCamera.h"
#include "Interface/Panels/KeyPointEditDialog.h"
#include "Rendering/CameraKeyPointConversions.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using PanelConversions = CameraKeyPointConversions;

QPushButton* keypointsPanelButton(const char* icon, const QString& toolTip, bool checkable, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    return button;
}

} // namespace

// All widgets are made before the signals are connected and before the first table update, because
// that update already uses the animation group and the duration field.
CameraKeypointsWidget::CameraKeypointsWidget(CameraKeyPointsTracker* tracker, const InterfaceServices& services,
                                             KeyPointCamera* camera, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mTracker(tracker), mCamera(camera),
      mServices(services)
{
    // The key points.
    mKeypointsGroup = new QGroupBox(tr("Keypoints"), this);
    // Row i stands for key point i of the tracker; the handlers below use a row number directly as
    // an index.
    mTable = new QTableWidget(0, 2, mKeypointsGroup);
    mTable->setHorizontalHeaderLabels({tr("Name"), tr("Time")});
    mTable->setContextMenuPolicy(Qt::CustomContextMenu);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mTable->verticalHeader()->hide();
    mTable->setContentsMargins(0, 0, 0, 0);
    mAddButton = new QPushButton(tr("Add current position"), mKeypointsGroup);
    auto* keypointsLayout = new QVBoxLayout(mKeypointsGroup);
    keypointsLayout->setContentsMargins(0, 0, 0, 0);
    keypointsLayout->addWidget(mTable, 100);
    keypointsLayout->addWidget(mAddButton);

    // The animation.
    mAnimationGroup = new QGroupBox(tr("Animation"), this);
    auto* durationLabel = new QLabel(tr("Duration:"), mAnimationGroup);
    mDurationEdit = new QTimeEdit(mAnimationGroup);
    mDurationEdit->setDisplayFormat(QStringLiteral("mm:ss"));
    mPlayStopButton = keypointsPanelButton(":/Icons/PlayAnimation.png", tr("Play/Stop"), true, mAnimationGroup);
    // One icon carries both pictures, and the checkable button picks by its state: Play while
    // unchecked, Stop while checked. It replaces the single-picture icon set by the helper.
    QIcon playStop(QStringLiteral(":/Icons/PlayAnimation.png"));
    playStop.addFile(QStringLiteral(":/Icons/StopAnimation.png"), QSize(), QIcon::Normal, QIcon::On);
    mPlayStopButton->setIcon(playStop);
    mRecordButton = keypointsPanelButton(":/Icons/RecordAnimation.png", tr("Record"), false, mAnimationGroup);
    mRecordButton->setObjectName(QStringLiteral("CameraKeypointsWidget/Record"));
    // Hidden until the shell installs the recording.
    mRecordButton->setVisible(false);
    mRecordButton->setEnabled(false);
    connect(mRecordButton, &QPushButton::clicked, this, &CameraKeypointsWidget::recordAnimation);
    mLoopButton = keypointsPanelButton(":/Icons/LoopAnimation.png", tr("Loop"), true, mAnimationGroup);
    mShowKeypointsButton =
        keypointsPanelButton(":/Icons/ShowKeypoints.png", tr("Show keypoints"), true, mAnimationGroup);

    mContextMenu = new QMenu(this);
    mMoveHereAction = mContextMenu->addAction(tr("Move here"));
    mContextMenu->addSeparator();
    mEditAction = mContextMenu->addAction(tr("Edit"));
    mRemoveAction = mContextMenu->addAction(tr("Remove"));
    mContextMenu->addSeparator();
    mRemoveAllAction = mContextMenu->addAction(tr("Remove all"));

    auto* animationLayout = new QGridLayout(mAnimationGroup);
    animationLayout->setContentsMargins(0, 0, 0, 0);
    animationLayout->addWidget(durationLabel, 0, 0, 1, 2);
    animationLayout->addWidget(mDurationEdit, 0, 2, 1, 2);
    animationLayout->addWidget(mPlayStopButton, 1, 0);
    animationLayout->addWidget(mRecordButton, 1, 1);
    animationLayout->addWidget(mLoopButton, 1, 2);
    animationLayout->addWidget(mShowKeypointsButton, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mKeypointsGroup);
    layout->addWidget(mAnimationGroup);

    connect(&document(), &WorkspaceDocument::changed, this, &CameraKeypointsWidget::onWorkspaceChanged);
    // Cleaning the workspace empties the list by the same route as the menu's Remove all. With no
    // key points left to remove, nothing is pushed.
    connect(&document(), &WorkspaceDocument::aboutToBeCleaned, this, &CameraKeypointsWidget::removeAllKeypoints);
    if (mTracker) {
        connect(mTracker, &CameraKeyPointsTracker::keyPointAdded, this, &CameraKeypointsWidget::updateKeypointsTable);
        connect(mTracker, &CameraKeyPointsTracker::keyPointsUpdated, this,
                &CameraKeypointsWidget::updateKeypointsTable);
        connect(mTracker, &CameraKeyPointsTracker::keyPointRemoved, this,
                &CameraKeypointsWidget::updateKeypointsTable);
    }
    connect(mAddButton, &QPushButton::clicked, this, &CameraKeypointsWidget::addKeypoint);
    connect(mDurationEdit, &QTimeEdit::editingFinished, this, &CameraKeypointsWidget::setAnimationDuration);
    // Marks a change made in the field itself. showDuration blocks the field's signals, so showing
    // the tracker's value does not count as an edit.
    connect(mDurationEdit, &QTimeEdit::timeChanged, this, [this] { mDurationEdited = true; });
    connect(mTable, &QTableWidget::customContextMenuRequested, this,
            &CameraKeypointsWidget::onKeypointsTableContextMenuRequested);
    connect(mMoveHereAction, &QAction::triggered, this, &CameraKeypointsWidget::moveCameraToCurrentKeypoint);
    connect(mEditAction, &QAction::triggered, this, &CameraKeypointsWidget::editCurrentKeypoint);
    connect(mRemoveAction, &QAction::triggered, this, &CameraKeypointsWidget::removeCurrentKeypoint);
    connect(mRemoveAllAction, &QAction::triggered, this, &CameraKeypointsWidget::removeAllKeypoints);
    // The toggled signal also fires when code changes the check state, so code that only adjusts
    // the button has to block its signals. The loop and show buttons use clicked, which setChecked
    // does not emit.
    connect(mPlayStopButton, &QPushButton::toggled, this, &CameraKeypointsWidget::playStopAnimation);
    connect(mLoopButton, &QPushButton::clicked, this, &CameraKeypointsWidget::toggleLoopAnimation);
    connect(mShowKeypointsButton, &QPushButton::clicked, this, &CameraKeypointsWidget::toggleKeypoints);

    mAddButton->setEnabled(mTracker && !isEmpty(document()));
    updateKeypointsTable();
    showDuration();
}

CameraKeypointsWidget::~CameraKeypointsWidget()
{
    // QWidget's destructor takes the focus off a child (the duration field
    // then ends its editing) after this class's members are gone: none of
    // the children's signals may reach this panel by then.
    const QObject* made[] = {mDurationEdit, mTable,      mAddButton,          mRecordButton,
                             mPlayStopButton, mLoopButton, mShowKeypointsButton};
    // The null signal and slot match every connection from the child to this panel. That includes
    // the lambda that sets mDurationEdited, because it was connected with the panel as its
    // context.
    for (const QObject* child : made)
        disconnect(child, nullptr, this, nullptr);
}

int CameraKeypointsWidget::keyPointCount() const { return mTracker ? mTracker->size() : 0; }

// Spreads the duration over the points by the distance travelled, for an even speed along straight
// lines between them. Points at 0, 1 and 4 on one axis with a duration of 8 get the times 0, 2 and
// 8. If all points coincide there is no distance to share, and three points get 0, 4 and 8 by
// index.
QVector<float> CameraKeypointsWidget::timesForDuration(const QVector<CameraKeyPoint>& points, float duration)
{
    const int n = points.size();
    QVector<float> along(n, 0.0f);
    for (int i = 1; i < n; ++i)
        along[i] = along[i - 1] + float((points[i].position - points[i - 1].position).norm());
    // back() must not be called on an empty list, so no points means length 0 and an empty result.
    const float length = n > 0 ? along.back() : 0.0f;
    QVector<float> times(n, 0.0f);
    // The division by n - 1 is reached only with two or more points; a single point keeps time 0.
    for (int i = 1; i < n; ++i)
        times[i] = length > 0.0f ? duration * along[i] / length : duration * float(i) / float(n - 1);
    return times;
}

// Overwrites whatever is in the field with the tracker's duration and forgets a pending edit.
// Callers that must respect unfinished typing check the focus first.
void CameraKeypointsWidget::showDuration()
{
    const QSignalBlocker block(mDurationEdit);
    mDurationEdit->setTime(PanelConversions::secondsToTime(mTracker ? mTracker->duration() : 0.0f));
    mDurationEdited = false;
}

void CameraKeypointsWidget::onWorkspaceChanged(bool /*changed*/)
{
    mAddButton->setEnabled(mTracker && !isEmpty(document()));
    updateKeypointsTable();
}

void CameraKeypointsWidget::setRecordTarget(std::function<void()> record)
{
    mRecordTarget = std::move(record);
    mRecordButton->setVisible(bool(mRecordTarget));
    // isEnabledTo leaves out the group's own state, so the duration field tells whether the
    // controls are locked for a running animation. A target installed during playback therefore
    // leaves Record disabled until the animation stops.
    mRecordButton->setEnabled(mRecordTarget && mDurationEdit->isEnabledTo(mAnimationGroup));
}

void CameraKeypointsWidget::recordAnimation()
{
    if (mRecordTarget)
        mRecordTarget();
}

// The play button is left out on purpose of this lock: it must stay usable to stop a running
// animation. Record additionally needs an installed target.
void CameraKeypointsWidget::setAnimationControlsEnabled(bool enabled)
{
    mDurationEdit->setEnabled(enabled);
    mRecordButton->setEnabled(enabled && mRecordTarget);
    mLoopButton->setEnabled(enabled);
    mShowKeypointsButton->setEnabled(enabled);
}

void CameraKeypointsWidget::onAnimationStarted()
{
    {
        // Without the blocker, checking the button would emit toggled and ask the camera to play
        // an animation that is already running.
        const QSignalBlocker block(mPlayStopButton);
        mPlayStopButton->setChecked(true);
    }
    setAnimationControlsEnabled(false);
}

void CameraKeypointsWidget::onAnimationStopped()
{
    {
        // The blocker keeps the toggled signal from sending another stop request for an animation
        // that has already ended.
        const QSignalBlocker block(mPlayStopButton);
        mPlayStopButton->setChecked(false);
    }
    setAnimationControlsEnabled(true);
}

// Sets the actions for the place that was clicked and returns false for an empty table, where no
// menu opens. Below the last row there is no item, so only Remove all can be chosen.
bool CameraKeypointsWidget::prepareContextMenu(const QPoint& pos)
{
    if (mTable->rowCount() == 0)
        return false;
    const QTableWidgetItem* item = mTable->itemAt(pos);
    const bool valid = item && item->row() >= 0 && item->row() < mTable->rowCount();
    mMoveHereAction->setEnabled(valid);
    // While the edit dialog is open these two stay disabled: it was opened for one row index, and
    // removing a row shifts the indices after it.
    mEditAction->setEnabled(valid && !mIsEditing);
    mRemoveAction->setEnabled(valid && !mIsEditing);
    mRemoveAllAction->setEnabled(true);
    return true;
}

void CameraKeypointsWidget::onKeypointsTableContextMenuRequested(const QPoint& pos)
{
    if (prepareContextMenu(pos))
        mContextMenu->exec(mTable->viewport()->mapToGlobal(pos));
}

void CameraKeypointsWidget::onKeypointEditDialogClosed() { mIsEditing = false; }

// With the pointer cleared, the next dialog counts as a new edit and editCurrentKeypoint records a
// fresh starting list.
void CameraKeypointsWidget::onEditDialogFinished() { mEditDialog = nullptr; }

void CameraKeypointsWidget::onEditDialogAccepted()
{
    // The tracker already holds the dialog's changes at this point, so its current list is the
    // result and mBeforeEditing the start. Accepting without a change pushes nothing.
    if (mTracker)
        pushKeyPoints(tr("Edit Key Point"), mBeforeEditing, mTracker->keyPoints());
}

// Runs the edit on a scratch tracker, which offers the same operations while the real one stays
// untouched and emits nothing. The callback must therefore change its argument and not mTracker.
// However many steps it takes, one command results.
void CameraKeypointsWidget::editKeyPoints(const QString& text,
                                          const std::function<void(CameraKeyPointsTracker&)>& edit)
{
    if (!mTracker)
        return;
    CameraKeyPointsTracker copy;
    copy.setKeyPoints(mTracker->keyPoints());
    edit(copy);
    pushKeyPoints(text, mTracker->keyPoints(), copy.keyPoints());
}

// Needs a tracker: both callers check for null before they get here.
void CameraKeypointsWidget::pushKeyPoints(const QString& text, const QVector<CameraKeyPoint>& before,
                                          const QVector<CameraKeyPoint>& after)
{
    // Equal lists would add a command without effect, for example after removing all points from
    // an empty list.
    if (before == after)
        return;
    document().pushCommand(new CameraKeyPointsCommand(text, before, after));
    // The tracker follows the document when a view links them; without one
    // it takes the list here.
    mTracker->setKeyPoints(after);
    // Unlike the table update, this refreshes the field even while it has the focus, so a duration
    // confirmed with Enter is shown as the tracker now holds it.
    showDuration();
}

// Rebuilds the rows from the tracker. The selected row and the current row are saved separately
// because both are used later: Edit and Remove go by the selection, Move here by the current row.
void CameraKeypointsWidget::updateKeypointsTable()
{
    // The selected row stays selected while it exists.
    const QModelIndexList selected = mTable->selectionModel()->selectedRows();
    const int keep = selected.isEmpty() ? -1 : selected.first().row();
    const int current = mTable->currentRow();
    mTable->clearContents();
    const int n = keyPointCount();
    mTable->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        auto* name = new QTableWidgetItem(tr("Point %1").arg(i));
        // The format shows whole seconds, so key points less than a second apart can show the same
        // time.
        auto* time = new QTableWidgetItem(PanelConversions::secondsToTime(mTracker->keyPoint(i).time).toString("mm:ss"));
        for (QTableWidgetItem* item : {name, time}) {
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        mTable->setItem(i, 0, name);
        mTable->setItem(i, 1, time);
    }
    if (current >= 0 && current < n)
        mTable->setCurrentCell(current, 0, QItemSelectionModel::NoUpdate);
    if (keep >= 0 && keep < n)
        mTable->selectRow(keep);
    // An animation needs a start and an end. This also disables the play button, and
    // setAnimationDuration applies the same limit of two.
    mAnimationGroup->setEnabled(n >= 2);
    // The duration follows the last key point unless the user is typing one.
    if (!mDurationEdit->hasFocus())
        showDuration();
    update();
}

void CameraKeypointsWidget::moveCameraToCurrentKeypoint()
{
    const int row = mTable->currentRow();
    if (row >= 0 && row < mTable->rowCount())
        moveCameraToKeypoint(row);
}

void CameraKeypointsWidget::moveCameraToKeypoint(int index)
{
    // The index is checked here because it also arrives from the edit dialog's signal, not only
    // from a table row.
    if (!mTracker || !mCamera || index < 0 || index >= mTracker->size())
        return;
    const CameraKeyPoint point = mTracker->keyPoint(index);
    mCamera->moveCamera(point.position, point.orientation);
}

void CameraKeypointsWidget::addKeypoint()
{
    // Eigen leaves both values uninitialised, so they may be used only after cameraPose has
    // returned true. When it returns false, no key point is added.
    Eigen::Vector3d position;
    Eigen::Quaterniond orientation;
    if (!mTracker || !mCamera || !mCamera->cameraPose(position, orientation))
        return;
    editKeyPoints(tr("Add Key Point"),
                  [&](CameraKeyPointsTracker& points) { points.addKeyPoint(position, orientation); });
}

void CameraKeypointsWidget::editCurrentKeypoint()
{
    const QModelIndexList rows = mTable->selectionModel()->selectedRows();
    if (!mTracker || rows.isEmpty() || rows.first().row() >= mTable->rowCount())
        return;
    const int row = rows.first().row();
    QWidget* parent = mServices.window() ? mServices.window() : this;
    // The lambda creates the dialog on demand. The code below also handles getting back the dialog
    // that is already being edited, and a null result ends the request.
    KeyPointEditDialog* dialog = mServices.openToolWindow<KeyPointEditDialog>(
        [&] { return new KeyPointEditDialog(parent, mTracker, row, mCamera); }, true, false, false);
    if (!dialog)
        return;
    // OK makes the dialog's edit one step (Cancel has put the key point
    // back); the list it starts from is taken when it opens.
    if (mEditDialog != dialog)
        mBeforeEditing = mTracker->keyPoints();
    mEditDialog = dialog;
    // Unique connections keep a repeated call with the same dialog from doubling each handler.
    // They work with member functions but not with lambdas.
    connect(dialog, &KeyPointEditDialog::moveCameraToPoint, this, &CameraKeypointsWidget::moveCameraToKeypoint,
            Qt::UniqueConnection);
    connect(dialog, &KeyPointEditDialog::keypointEditDialogClosed, this,
            &CameraKeypointsWidget::onKeypointEditDialogClosed, Qt::UniqueConnection);
    connect(dialog, &QDialog::accepted, this, &CameraKeypointsWidget::onEditDialogFinished, Qt::UniqueConnection);
    connect(dialog, &QDialog::rejected, this, &CameraKeypointsWidget::onEditDialogFinished, Qt::UniqueConnection);
    connect(dialog, &QDialog::accepted, this, &CameraKeypointsWidget::onEditDialogAccepted, Qt::UniqueConnection);
    // Locks Edit and Remove in the context menu until the dialog reports that it has closed.
    mIsEditing = true;
    showDuration();
}

void CameraKeypointsWidget::removeAllKeypoints()
{
    editKeyPoints(tr("Remove All Key Points"), [](CameraKeyPointsTracker& points) {
        // Each removal moves the remaining points down, so index 0 is valid until the list is
        // empty. All of this happens on the copy and ends up as one command.
        while (!points.isEmpty())
            points.removeKeyPoint(0);
    });
}

void CameraKeypointsWidget::removeCurrentKeypoint()
{
    const QModelIndexList rows = mTable->selectionModel()->selectedRows();
    if (!mTracker || rows.isEmpty() || rows.first().row() >= mTable->rowCount())
        return;
    const int row = rows.first().row();
    // The row is captured by value, and it still fits the copy because that has the same points in
    // the same order.
    editKeyPoints(tr("Remove Key Point"), [row](CameraKeyPointsTracker& points) { points.removeKeyPoint(row); });
}

// Runs when editing ends, either by Enter or by loss of focus. After Enter the field still has the
// focus, so even an unchanged duration spreads the times anew; after a loss of focus only a real
// edit counts.
void CameraKeypointsWidget::setAnimationDuration()
{
    // Leaving the field without a change is no request; Enter is.
    const bool asked = mDurationEdited || mDurationEdit->hasFocus();
    if (keyPointCount() < 2 || !asked)
        return;
    const float duration = PanelConversions::timeToSeconds(mDurationEdit->time());
    // A zero duration would put every key point at 0: refused, the old one
    // stays.
    if (!(duration > 0.0f)) {
        showDuration();
        return;
    }
    const QVector<float> times = timesForDuration(mTracker->keyPoints(), duration);
    // Cleared here because editKeyPoints may find the times unchanged and return before
    // showDuration would reset the flag.
    mDurationEdited = false;
    editKeyPoints(tr("Set Animation Duration"), [&times](CameraKeyPointsTracker& points) {
        // The time comes first and the index second; swapped arguments would still compile, since
        // int and float convert into each other.
        for (int i = 0; i < times.size(); ++i)
            points.setKeyPointTime(times[i], i);
    });
}

void CameraKeypointsWidget::playStopAnimation(bool checked)
{
    if (checked)
        playAnimation();
    else
        stopAnimation();
}

void CameraKeypointsWidget::playAnimation()
{
    // On success the button stays checked, and onAnimationStarted locks the other controls when
    // the view reports the start.
    if (mCamera && mCamera->playAnimation())
        return;
    // Nothing plays: the button shows Play again.
    const QSignalBlocker block(mPlayStopButton);
    mPlayStopButton->setChecked(false);
}

// Only asks for the stop; the other controls are unlocked by onAnimationStopped.
void CameraKeypointsWidget::stopAnimation()
{
    if (mCamera)
        mCamera->stopAnimation();
}

// Looping is set on the tracker directly and pushes no command, unlike changes to the key points.
void CameraKeypointsWidget::toggleLoopAnimation(bool checked)
{
    if (mTracker)
        mTracker->setLoop(checked);
}

void CameraKeypointsWidget::toggleKeypoints(bool checked)
{
    if (mCamera)
        mCamera->showKeyPoints(checked);
}
