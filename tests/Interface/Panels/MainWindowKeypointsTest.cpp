// The camera animation's key-point panel and its edit dialog as a user
// drives them, over a stand-alone tracker and a recording camera in place
// of the 3-D view; the dock in the main window from the View menu.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <filesystem>

#include "Interface/Panels/CameraKeypointsDock.h"
#include "Interface/Panels/CameraKeypointsWidget.h"
#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Panels/KeyPointCamera.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Panels/KeyPointEditDialog.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Rendering/CameraKeyPointConversions.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/TransformsRenderTool.h"
#include "Rendering/Viewport/Viewport.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"
#include "support/ScreenGrabs.h"

namespace {

using InterfaceTest::WindowFixture;

// The 3-D view's camera as the panel sees it: a pose the test sets, and
// what the panel asked.
struct RecordingCamera : KeyPointCamera {
    bool cameraPose(Eigen::Vector3d& p, Eigen::Quaterniond& q) const override
    {
        if (!hasView)
            return false;
        p = position;
        q = orientation;
        return true;
    }
    void moveCamera(const Eigen::Vector3d& p, const Eigen::Quaterniond& q) override
    {
        moves.push_back(p);
        position = p;
        orientation = q;
    }
    bool playAnimation() override
    {
        ++plays;
        return hasView;
    }
    void stopAnimation() override { ++stops; }
    void showKeyPoints(bool show) override { shown.push_back(show); }

    bool hasView = true;
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
    std::vector<Eigen::Vector3d> moves;
    int plays = 0, stops = 0;
    std::vector<bool> shown;
};

class OtherToolWindow : public QDialog {
    Q_OBJECT
public:
    explicit OtherToolWindow(QWidget* parent) : QDialog(parent) {}
};

// A window (for the tool windows and the messages) and, apart from its
// dock, a panel over a tracker and camera of the test's own.
class KeypointsPanel : public ::testing::Test, public WindowFixture {
protected:
    KeypointsPanel()
    {
        MainWindow& main = makeWindow();
        panel = std::make_unique<CameraKeypointsWidget>(&tracker, main.services(), &camera);
        panel->resize(300, 400);
    }
    ~KeypointsPanel() override
    {
        panel.reset();
        window.reset();
    }

    void addAt(const Eigen::Vector3d& p)
    {
        camera.position = p;
        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
    }
    QString cell(int row, int column) const { return panel->keypointsTable()->item(row, column)->text(); }
    // Types a duration and leaves the field with Enter.
    void enterDuration(const QTime& time)
    {
        panel->show();
        QApplication::setActiveWindow(panel.get());
        panel->durationEdit()->setFocus();
        panel->durationEdit()->setTime(time);
        QTest::keyClick(panel->durationEdit(), Qt::Key_Return);
    }
    void selectRow(int row) { panel->keypointsTable()->selectRow(row); }
    QPoint rowPoint(int row) const
    {
        QTableWidget* table = panel->keypointsTable();
        return table->visualItemRect(table->item(row, 0)).center();
    }

    CameraKeyPointsTracker tracker;
    RecordingCamera camera;
    std::unique_ptr<CameraKeypointsWidget> panel;
};

} // namespace

// The add button follows the project's contents; each press adds the view's
// pose 3 s after the last as one undo step (the same pose twice is one key
// point: no step, the project unchanged); the animation controls wait for
// two key points.
TEST_F(KeypointsPanel, AddsTheViewsPoseAsKeyPoints)
{
    EXPECT_EQ(panel->keypointsTable()->columnCount(), 2);
    EXPECT_EQ(panel->keypointsTable()->horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(panel->keypointsTable()->horizontalHeaderItem(1)->text(), "Time");
    EXPECT_EQ(panel->addButton()->text(), "Add current position");
    document.setChanged(false);
    EXPECT_FALSE(panel->addButton()->isEnabled()) << "an empty project";
    addSampleElements();
    EXPECT_TRUE(panel->addButton()->isEnabled());
    EXPECT_FALSE(panel->animationGroup()->isEnabled());

    camera.orientation = Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitY()));
    addAt(Eigen::Vector3d(1, 2, 3));
    ASSERT_EQ(tracker.size(), 1);
    EXPECT_EQ(tracker.keyPoint(0).position, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(tracker.keyPoint(0).orientation.coeffs(), camera.orientation.coeffs());
    EXPECT_FALSE(panel->animationGroup()->isEnabled());
    EXPECT_EQ(document.undoStack()->count(), 1);
    document.setChanged(false);
    addAt(Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(tracker.size(), 1);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(document.undoStack()->count(), 1);
    addAt(Eigen::Vector3d(4, 2, 3));
    ASSERT_EQ(panel->keypointsTable()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "Point 0");
    EXPECT_EQ(cell(1, 0), "Point 1");
    EXPECT_EQ(cell(1, 1), "00:03");
    EXPECT_EQ(panel->keypointsTable()->item(1, 1)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(panel->durationEdit()->time(), QTime(0, 0, 3));
    EXPECT_TRUE(panel->animationGroup()->isEnabled());

    // Without a view there is no pose to add.
    camera.hasView = false;
    addAt(Eigen::Vector3d(9, 9, 9));
    EXPECT_EQ(tracker.size(), 2);

    // Removing: the selected row, then all; a cleaned project drops them too.
    selectRow(0);
    panel->removeCurrentKeypoint();
    ASSERT_EQ(tracker.size(), 1);
    EXPECT_EQ(tracker.keyPoint(0).position, Eigen::Vector3d(4, 2, 3));
    EXPECT_FALSE(panel->animationGroup()->isEnabled());
    panel->removeAllKeypoints();
    EXPECT_TRUE(tracker.isEmpty());
    EXPECT_EQ(panel->durationEdit()->time(), QTime(0, 0, 0));
    tracker.addKeyPoint(Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
    document.cleanup();
    EXPECT_TRUE(tracker.isEmpty());
    EXPECT_EQ(panel->keypointsTable()->rowCount(), 0);
}

// A duration spreads the times along the path at constant speed; a zero
// duration is refused and the old times stay; fewer than two key points,
// or leaving the field unchanged, change nothing.
TEST_F(KeypointsPanel, DurationSpreadsTheTimesAlongThePath)
{
    const auto times = [this] {
        std::vector<float> t;
        for (const CameraKeyPoint& k : tracker.keyPoints())
            t.push_back(k.time);
        return t;
    };
    tracker.addKeyPoint(Eigen::Vector3d(0, 0, 0), Eigen::Quaterniond::Identity());
    enterDuration(QTime(0, 0, 30));
    EXPECT_EQ(times(), std::vector<float>{0.0f});

    tracker.addKeyPoint(Eigen::Vector3d(1, 0, 0), Eigen::Quaterniond::Identity());
    tracker.addKeyPoint(Eigen::Vector3d(3, 0, 0), Eigen::Quaterniond::Identity());
    document.setChanged(false);
    enterDuration(QTime(0, 0, 30));
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 10.0f, 30.0f}));
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(cell(1, 1), "00:10");
    EXPECT_EQ(panel->durationEdit()->time(), QTime(0, 0, 30));

    // Zero: refused, the field shows the duration again.
    document.setChanged(false);
    enterDuration(QTime(0, 0, 0));
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 10.0f, 30.0f}));
    EXPECT_EQ(panel->durationEdit()->time(), QTime(0, 0, 30));
    EXPECT_FALSE(document.isChanged());

    // Times set elsewhere survive a visit to the field without a change.
    tracker.setKeyPointTime(25.0f, 1);
    QApplication::setActiveWindow(panel.get());
    panel->durationEdit()->setFocus();
    panel->addButton()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 25.0f, 30.0f}));
    // Enter on the same duration asks for constant speed again.
    enterDuration(QTime(0, 0, 30));
    EXPECT_EQ(times(), (std::vector<float>{0.0f, 10.0f, 30.0f}));

    // All at one place: spread evenly.
    const QVector<float> even = CameraKeypointsWidget::timesForDuration(
        QVector<CameraKeyPoint>(4, CameraKeyPoint()), 9.0f);
    EXPECT_EQ(even, (QVector<float>{0.0f, 3.0f, 6.0f, 9.0f}));
}

// The panel deleted while a new duration is typed in its field (the field
// keeps the focus): the field's end of editing comes during the deletion
// and reaches no part of the panel, so nothing is edited.
TEST_F(KeypointsPanel, DeletedWhileADurationIsTypedItEditsNothing)
{
    tracker.addKeyPoint(Eigen::Vector3d(0, 0, 0), Eigen::Quaterniond::Identity());
    tracker.addKeyPoint(Eigen::Vector3d(1, 0, 0), Eigen::Quaterniond::Identity());
    tracker.addKeyPoint(Eigen::Vector3d(3, 0, 0), Eigen::Quaterniond::Identity());
    enterDuration(QTime(0, 0, 30));
    panel->durationEdit()->setTime(QTime(0, 1, 0));
    ASSERT_TRUE(panel->durationEdit()->hasFocus());
    document.setChanged(false);
    const int steps = document.undoStack()->count();
    panel.reset();
    std::vector<float> times;
    for (const CameraKeyPoint& k : tracker.keyPoints())
        times.push_back(k.time);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 10.0f, 30.0f}));
    EXPECT_EQ(document.undoStack()->count(), steps);
    EXPECT_FALSE(document.isChanged());
}

// Play and stop through the button; an animation started from the view
// checks the button without playing again and locks the other controls
// until it stops; loop and show-keypoints reach the tracker and the view.
TEST_F(KeypointsPanel, PlaysLoopsAndShowsTheKeyPoints)
{
    tracker.addKeyPoint(Eigen::Vector3d(0, 0, 0), Eigen::Quaterniond::Identity());
    tracker.addKeyPoint(Eigen::Vector3d(1, 0, 0), Eigen::Quaterniond::Identity());
    panel->show();
    QPushButton* play = panel->playStopButton();
    EXPECT_EQ(play->toolTip(), "Play/Stop");
    EXPECT_TRUE(play->isCheckable());
    EXPECT_FALSE(play->isChecked());
    EXPECT_FALSE(panel->recordButton()->isVisible()) << "no recording installed outside the window";

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(camera.plays, 1);
    EXPECT_TRUE(play->isChecked());
    panel->onAnimationStarted();
    for (QWidget* w : std::initializer_list<QWidget*>{panel->durationEdit(), panel->loopButton(),
                                                      panel->showKeypointsButton()})
        EXPECT_FALSE(w->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(camera.stops, 1);
    panel->onAnimationStopped();
    EXPECT_FALSE(play->isChecked());
    EXPECT_TRUE(panel->loopButton()->isEnabled());

    // From the 3-D view: the button follows without a second play.
    panel->onAnimationStarted();
    EXPECT_TRUE(play->isChecked());
    EXPECT_EQ(camera.plays, 1);
    panel->onAnimationStopped();
    EXPECT_EQ(camera.stops, 1);
    EXPECT_FALSE(play->isChecked());

    // Nothing to play without a view: the button shows Play again.
    camera.hasView = false;
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(camera.plays, 2);
    EXPECT_FALSE(play->isChecked());

    EXPECT_FALSE(tracker.loop());
    QTest::mouseClick(panel->loopButton(), Qt::LeftButton);
    EXPECT_TRUE(tracker.loop());
    QTest::mouseClick(panel->loopButton(), Qt::LeftButton);
    EXPECT_FALSE(tracker.loop());
    QTest::mouseClick(panel->showKeypointsButton(), Qt::LeftButton);
    QTest::mouseClick(panel->showKeypointsButton(), Qt::LeftButton);
    EXPECT_EQ(camera.shown, (std::vector<bool>{true, false}));
}

// The context menu: none on an empty table; below the last row only
// "Remove all"; "Move here" flies the camera to the key point; "Edit"
// opens the key-point dialog as the window's tool window and, while it is
// open, the menu offers no Edit or Remove; another editing tool refuses it.
TEST_F(KeypointsPanel, ContextMenuMovesEditsAndRemoves)
{
    panel->show();
    EXPECT_FALSE(panel->prepareContextMenu(QPoint(5, 5)));
    const QStringList texts = [this] {
        QStringList t;
        for (QAction* a : panel->contextMenu()->actions())
            t << (a->isSeparator() ? QString("-") : a->text());
        return t;
    }();
    EXPECT_EQ(texts, (QStringList{"Move here", "-", "Edit", "Remove", "-", "Remove all"}));

    for (int i = 0; i < 3; ++i)
        tracker.addKeyPoint(Eigen::Vector3d(i, 0, 0), Eigen::Quaterniond::Identity());
    ASSERT_TRUE(panel->prepareContextMenu(QPoint(5, 300)));
    EXPECT_FALSE(panel->moveHereAction()->isEnabled());
    EXPECT_FALSE(panel->editAction()->isEnabled());
    EXPECT_FALSE(panel->removeAction()->isEnabled());
    EXPECT_TRUE(panel->removeAllAction()->isEnabled());
    ASSERT_TRUE(panel->prepareContextMenu(rowPoint(2)));
    EXPECT_TRUE(panel->moveHereAction()->isEnabled());
    EXPECT_TRUE(panel->editAction()->isEnabled());

    panel->keypointsTable()->setCurrentCell(2, 0);
    panel->moveHereAction()->trigger();
    ASSERT_EQ(camera.moves.size(), 1u);
    EXPECT_EQ(camera.moves[0], Eigen::Vector3d(2, 0, 0));

    // Another editing tool is open: refused with the message, nothing else.
    ASSERT_NE(window->openToolWindow<OtherToolWindow>(false, false, false), nullptr);
    selectRow(1);
    panel->editAction()->trigger();
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"info You can't use two editing tools at the same time."});
    EXPECT_FALSE(panel->isEditing());
    ASSERT_TRUE(panel->prepareContextMenu(rowPoint(1)));
    EXPECT_TRUE(panel->editAction()->isEnabled());
    EXPECT_TRUE(panel->removeAction()->isEnabled());
    window->currentToolWindow()->close();
    QApplication::processEvents();

    document.setChanged(false);
    panel->editAction()->trigger();
    auto* dialog = qobject_cast<KeyPointEditDialog*>(window->currentToolWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(panel->editDialog(), dialog);
    EXPECT_EQ(dialog->keyPointIndex(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(panel->isEditing());
    EXPECT_FALSE(document.isChanged()) << "opening the editor changes nothing";
    const int steps = document.undoStack()->count();
    ASSERT_TRUE(panel->prepareContextMenu(rowPoint(1)));
    EXPECT_FALSE(panel->editAction()->isEnabled());
    EXPECT_FALSE(panel->removeAction()->isEnabled());
    EXPECT_TRUE(panel->moveHereAction()->isEnabled());
    // The dialog's Move Here flies the camera to its key point.
    dialog->positionEdit(0)->setText("7");
    QTest::mouseClick(dialog->moveHereButton(), Qt::LeftButton);
    EXPECT_EQ(camera.moves.back(), Eigen::Vector3d(7, 0, 0));
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_FALSE(panel->isEditing());
    EXPECT_EQ(panel->editDialog(), nullptr);
    EXPECT_EQ(window->currentToolWindow(), nullptr);
    EXPECT_EQ(tracker.keyPoint(1).position, Eigen::Vector3d(7, 0, 0));
    // OK made the edit one step.
    ASSERT_EQ(document.undoStack()->count(), steps + 1);
    EXPECT_EQ(document.cameraKeyPoints().value(1).position, Eigen::Vector3d(7, 0, 0));
    document.undoStack()->undo();
    EXPECT_NE(document.cameraKeyPoints().value(1).position, Eigen::Vector3d(7, 0, 0));
}

namespace {

// Five key points 3 s apart along x, and the gizmo requests in order.
class KeyPointDialog : public ::testing::Test {
protected:
    KeyPointDialog()
    {
        InterfaceTest::ensureApplication();
        QObject::connect(&tracker, &CameraKeyPointsTracker::enableKeyPointGizmo,
                         [this](bool on, int i) { gizmo.push_back((on ? "on " : "off ") + std::to_string(i)); });
        for (int i = 0; i < 5; ++i)
            tracker.addKeyPoint(Eigen::Vector3d(i, 0, 0), Eigen::Quaterniond::Identity());
    }

    CameraKeyPointsTracker tracker;
    RecordingCamera camera;
    std::vector<std::string> gizmo;
};

} // namespace

// The time stays between the neighbours' times (key point 0 at 00:00)
// unless the box is checked, which on OK moves the later key points by the
// change in whole seconds: 00:03 to 00:10 moves the rest by 7 s.
TEST_F(KeyPointDialog, TimeStaysBetweenTheNeighboursUnlessLaterOnesMoveWithIt)
{
    {
        KeyPointEditDialog first(nullptr, &tracker, 0, &camera);
        EXPECT_EQ(first.timeEdit()->maximumTime(), QTime(0, 0, 0));
        first.addTimeBox()->setChecked(true);
        EXPECT_EQ(first.timeEdit()->maximumTime(), QTime(0, 59, 59, 999));
        first.timeEdit()->setTime(QTime(0, 0, 2));
        first.accept();
        EXPECT_EQ(tracker.keyPoint(0).time, 2.0f);
        EXPECT_EQ(tracker.keyPoint(4).time, 14.0f) << "the later ones moved with it";
    }
    for (int i = 0; i < 5; ++i)
        tracker.setKeyPointTime(3.0f * float(i), i);

    KeyPointEditDialog dialog(nullptr, &tracker, 1, &camera);
    EXPECT_EQ(dialog.timeEdit()->displayFormat(), "mm:ss");
    EXPECT_EQ(dialog.timeEdit()->time(), QTime(0, 0, 3));
    EXPECT_EQ(dialog.timeEdit()->minimumTime(), QTime(0, 0, 0, 1));
    EXPECT_EQ(dialog.timeEdit()->maximumTime(), QTime(0, 0, 5, 999));
    dialog.timeEdit()->setTime(QTime(0, 0, 10));
    EXPECT_EQ(dialog.timeEdit()->time(), QTime(0, 0, 5, 999)) << "not past the next key point";
    dialog.addTimeBox()->setChecked(true);
    dialog.timeEdit()->setTime(QTime(0, 0, 10));
    EXPECT_EQ(dialog.secondsAdded(), 7);
    // A field edited after the time does not lose the change.
    dialog.positionEdit(1)->setText("2.5");
    emit dialog.positionEdit(1)->editingFinished();
    EXPECT_EQ(dialog.secondsAdded(), 7);
    dialog.accept();
    EXPECT_EQ(tracker.keyPoint(1).time, 10.0f);
    EXPECT_EQ(tracker.keyPoint(2).time, 13.0f);
    EXPECT_EQ(tracker.keyPoint(4).time, 19.0f);
    EXPECT_EQ(gizmo.back(), "off -1");
}

// Finished fields go to the tracker at once (the 3-D view follows); "Set
// Camera to Current Position" takes the view's pose as the fields show it;
// Cancel writes the key point back as it was loaded. The gizmo is on the
// key point while the dialog edits it.
TEST_F(KeyPointDialog, EditsLiveAndCancelRestores)
{
    KeyPointEditDialog dialog(nullptr, &tracker, 1, &camera);
    EXPECT_EQ(gizmo, (std::vector<std::string>{"off -1", "on 1"}));
    EXPECT_EQ(dialog.positionEdit(0)->text(), "1");
    EXPECT_EQ(dialog.angleEdit(2)->text(), "0");
    const CameraKeyPoint loaded = tracker.keyPoint(1);

    dialog.positionEdit(1)->setText("2.5");
    emit dialog.positionEdit(1)->editingFinished();
    EXPECT_EQ(tracker.keyPoint(1).position, Eigen::Vector3d(1, 2.5, 0));
    dialog.angleEdit(1)->setText("90");
    emit dialog.angleEdit(1)->editingFinished();
    EXPECT_LT((tracker.keyPoint(1).orientation * Eigen::Vector3d::UnitZ() - Eigen::Vector3d::UnitX()).norm(), 1e-6);
    // A field that does not parse counts as 0.
    dialog.positionEdit(2)->setText("-");
    emit dialog.positionEdit(2)->editingFinished();
    EXPECT_EQ(tracker.keyPoint(1).position.z(), 0.0);

    camera.position = Eigen::Vector3d(0.1234567, 8, 9);
    QTest::mouseClick(dialog.currentPositionButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.positionEdit(0)->text(), "0.123457");
    EXPECT_EQ(tracker.keyPoint(1).position, Eigen::Vector3d(0.123457, 8, 9));
    EXPECT_EQ(tracker.keyPoint(1).orientation.coeffs(), Eigen::Quaterniond::Identity().coeffs());
    EXPECT_EQ(tracker.keyPoint(1).time, 3.0f);

    int closed = 0;
    QObject::connect(&dialog, &KeyPointEditDialog::keypointEditDialogClosed, [&closed] { ++closed; });
    dialog.buttonBox()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(tracker.keyPoint(1).position, loaded.position);
    EXPECT_EQ(tracker.keyPoint(1).orientation.coeffs(), loaded.orientation.coeffs());
    EXPECT_EQ(gizmo.back(), "off -1");
}

// Removing key point 2 while key point 4 is edited: the dialog edits key
// point 3, and Cancel restores it as first loaded. Its own key point gone,
// the dialog closes as rejected, so that an editor can open again.
TEST_F(KeyPointDialog, FollowsItsKeyPointAndClosesWhenItGoes)
{
    KeyPointEditDialog last(nullptr, &tracker, 4, &camera);
    const CameraKeyPoint loaded = tracker.keyPoint(4);
    last.positionEdit(2)->setText("-5");
    emit last.positionEdit(2)->editingFinished();
    EXPECT_EQ(tracker.keyPoint(4).position.z(), -5.0);
    tracker.removeKeyPoint(2);
    EXPECT_EQ(last.keyPointIndex(), 3);
    EXPECT_EQ(last.positionEdit(2)->text(), "-5");
    last.reject();
    EXPECT_EQ(tracker.keyPoint(3).position, loaded.position);
    EXPECT_EQ(tracker.keyPoint(3).time, loaded.time);

    KeyPointEditDialog gone(nullptr, &tracker, 3, &camera);
    gone.show();
    int closed = 0;
    QObject::connect(&gone, &KeyPointEditDialog::keypointEditDialogClosed, [&closed] { ++closed; });
    tracker.removeKeyPoint(3);
    EXPECT_EQ(gone.keyPointIndex(), -1);
    EXPECT_FALSE(gone.isVisible());
    EXPECT_EQ(gone.result(), QDialog::Rejected);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(tracker.size(), 3);
}

// Large coordinates show to the millimetre, and a field left alone keeps
// its value exactly; the time keeps its milliseconds through an edit.
TEST(KeyPointEditDialog, FieldsKeepWhatTheUserDidNotTouch)
{
    InterfaceTest::ensureApplication();
    EXPECT_EQ(KeyPointEditDialog::positionText(5123456.7891234), "5123456.789");
    EXPECT_EQ(KeyPointEditDialog::positionText(-12.3456789), "-12.3457");
    EXPECT_EQ(KeyPointEditDialog::positionText(0.000123456789), "0.000123457");

    CameraKeyPointsTracker tracker;
    tracker.addKeyPoint(Eigen::Vector3d(0, 0, 0), Eigen::Quaterniond::Identity());
    const Eigen::Quaterniond turn(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 2, 3).normalized()));
    tracker.addKeyPoint(Eigen::Vector3d(5123456.7891234, -3456789.0123456, 123.456789), turn);
    tracker.addKeyPoint(Eigen::Vector3d(1, 0, 0), Eigen::Quaterniond::Identity());
    tracker.setKeyPointTime(2.345f, 1);
    const CameraKeyPoint before = tracker.keyPoint(1);
    KeyPointEditDialog dialog(nullptr, &tracker, 1);
    EXPECT_EQ(dialog.positionEdit(0)->text(), "5123456.789");
    dialog.positionEdit(2)->setText("100");
    emit dialog.positionEdit(2)->editingFinished();
    const CameraKeyPoint after = tracker.keyPoint(1);
    EXPECT_EQ(after.position.x(), before.position.x());
    EXPECT_EQ(after.position.y(), before.position.y());
    EXPECT_EQ(after.position.z(), 100.0);
    EXPECT_EQ(after.orientation.coeffs(), before.orientation.coeffs());
    EXPECT_EQ(after.time, 2.345f);
    dialog.reject();
    EXPECT_EQ(tracker.keyPoint(1).position, before.position);
}

// The dock of the main window: live from the View menu, its title bar
// "Keypoints animator", its panel over the window's tracker.
TEST(KeypointsDock, OpensFromTheViewMenu)
{
    WindowFixture fixture;
    fixture.showWindow();
    MainWindow& main = *fixture.window;
    auto* dock = qobject_cast<CameraKeypointsDock*>(main.dockWidget(MainWindow::CameraKeypointsDockId));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), "Interface/CameraKeypointsDock");
    EXPECT_EQ(dock->windowTitle(), "Animator");
    auto* bar = qobject_cast<DockWidgetTitleBar*>(dock->titleBarWidget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), "Keypoints animator");
    ASSERT_NE(dock->keypointsWidget(), nullptr);
    ASSERT_NE(main.cameraKeyPointsTracker(), nullptr);

    QAction* toggle = dock->toggleViewAction();
    EXPECT_TRUE(toggle->isEnabled());
    dock->hide();
    fixture.chooseFromMenu(main.menu(MainWindow::ViewMenuId), toggle);
    QApplication::processEvents();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !dock->visibleRegion().isEmpty(); }))
        << "the dock is shown in front of the docks tabbed with it";
    InterfaceTest::screenshot(main, "KeypointsDock");

    // Key points added elsewhere (a project) show in its table.
    fixture.addSampleElements();
    main.cameraKeyPointsTracker()->addKeyPoint(Eigen::Vector3d(1, 0, 0), Eigen::Quaterniond::Identity());
    main.cameraKeyPointsTracker()->addKeyPoint(Eigen::Vector3d(2, 0, 0), Eigen::Quaterniond::Identity());
    EXPECT_EQ(dock->keypointsWidget()->keypointsTable()->rowCount(), 2);
    EXPECT_TRUE(dock->keypointsWidget()->animationGroup()->isEnabled());
    fixture.document.cleanup();
    EXPECT_TRUE(main.cameraKeyPointsTracker()->isEmpty());
}

namespace {

// The main window with its 3-D view (under Xvfb), the render document
// drawing the window's key points.
class View3DKeypoints : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "The 3-D view needs an X display: run under xvfb-run (the CTest entry labelled gl)";
        render = std::make_unique<RenderDocument>(document);
        context.setViewport(render.get());
        ASSERT_TRUE(render->initializeOgre(OgreScene::defaultPluginFolder()));
        MainWindow& main = makeWindow();
        render->viewport().setCameraKeyPointsTracker(main.cameraKeyPointsTracker());
        main.getCentralWidget()->setRenderDocument(render.get());
        render->initializeScene(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        main.resize(1280, 800);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        widget = main.getCentralWidget()->ogreRenderWidget();
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(VeskTest::processEventsUntil([this] { return widget->renderWindow() != nullptr; }));
        ASSERT_NE(render->viewport().activeViewport(), nullptr);
        dock = qobject_cast<CameraKeypointsDock*>(main.dockWidget(MainWindow::CameraKeypointsDockId));
        ASSERT_NE(dock, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        context.setViewport(&viewport);
        render.reset();
    }

    OgreCameraController& controller() { return *render->viewport().cameraController(); }
    CameraKeypointsWidget& panel() { return *dock->keypointsWidget(); }
    QPointF project(const Eigen::Vector3d& world)
    {
        const Eigen::Vector3d c =
            controller().cameraOrientation().conjugate() * (world - controller().cameraPosition());
        const double t = std::tan(controller().fieldOfView() / 2.0);
        const double aspect = double(widget->width()) / double(widget->height());
        const double x = (c.x() / -c.z()) / (t * aspect), y = (c.y() / -c.z()) / t;
        return QPointF((x + 1.0) / 2.0 * widget->width(), (1.0 - y) / 2.0 * widget->height());
    }
    // The view after a frame drawn since the call (a black, uniform or
    // stale picture fails).
    QImage grabView(const QString& name)
    {
        VeskTest::ViewFrames frames(*widget);
        const VeskTest::Picture picture = frames.grab(name);
        EXPECT_TRUE(picture.usable()) << name.toStdString();
        return picture.image();
    }
    // Pixels of the colour within the radius of the point.
    static int pixelsNear(const QImage& image, QPointF at, int radius, const std::function<bool(QRgb)>& test)
    {
        int n = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p(int(at.x()) + dx, int(at.y()) + dy);
                n += image.rect().contains(p) && test(image.pixel(p)) ? 1 : 0;
            }
        return n;
    }

    std::unique_ptr<RenderDocument> render;
    OgreRenderWidget* widget = nullptr;
    CameraKeypointsDock* dock = nullptr;
};

} // namespace

// As a user builds an animation: the dock from the View menu, two camera
// poses added with the button, the key points shown in the view where they
// are, the gizmo on the one being edited, and the flight played from the
// button, which shows Stop until the flight ends.
TEST_F(View3DKeypoints, AddShowEditAndPlayInTheView)
{
    addSampleElements();
    dock->close();
    chooseFromMenu(window->menu(MainWindow::ViewMenuId), dock->toggleViewAction());
    ASSERT_TRUE(dock->isVisible());
    const Eigen::Vector3d a(-2, 0, 1), b(2, 0, 1);
    controller().setCameraPose(a, Eigen::Quaterniond::Identity());
    QTest::mouseClick(panel().addButton(), Qt::LeftButton);
    controller().setCameraPose(b, Eigen::Quaterniond::Identity());
    QTest::mouseClick(panel().addButton(), Qt::LeftButton);
    CameraKeyPointsTracker& tracker = *window->cameraKeyPointsTracker();
    ASSERT_EQ(tracker.size(), 2);
    EXPECT_LT((tracker.keyPoint(1).position - b).norm(), 1e-9);
    EXPECT_EQ(panel().keypointsTable()->rowCount(), 2);

    // Shown from above and behind: the yellow frustums at the key points.
    auto* object = dynamic_cast<KeyPointsTrackerRenderObject*>(render->displayAid(RenderObjectType::KeyPointsTracker));
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->isVisible());
    QTest::mouseClick(panel().showKeypointsButton(), Qt::LeftButton);
    EXPECT_TRUE(object->isVisible());
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, 3, 9), Eigen::Vector3d(0, 0, 1), Eigen::Vector3d::UnitY());
    const auto yellow = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80; };
    QImage image = grabView("view3d-keypoints");
    for (const Eigen::Vector3d& k : {a, b})
        EXPECT_GT(pixelsNear(image, project(k), 25, yellow), 10) << k.transpose();
    EXPECT_EQ(pixelsNear(image, project(Eigen::Vector3d(0, 0, 1)), 12, yellow), 0) << "nothing between them";

    // Editing key point 1 puts the gizmo on it; Cancel takes it away.
    panel().keypointsTable()->selectRow(1);
    panel().editAction()->trigger();
    auto* dialog = qobject_cast<KeyPointEditDialog*>(window->currentToolWindow());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(object->gizmo(), nullptr);
    EXPECT_EQ(object->gizmoIndex(), 1);
    // The screen grab would show the dialog over the view: put it beside.
    const QPoint beside = widget->mapToGlobal(QPoint(widget->width() + 10, 0));
    dialog->move(beside);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog->isVisible() && dialog->pos() == beside; }));
    image = grabView("view3d-keypoints-gizmo");
    const auto gizmoGreen = [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 80 && qBlue(p) < 80; };
    EXPECT_GT(pixelsNear(image, project(b + Eigen::Vector3d(0, 1, 0)), 12, gizmoGreen), 3);
    EXPECT_EQ(pixelsNear(image, project(a + Eigen::Vector3d(0, 1, 0)), 12, gizmoGreen), 0);
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(object->gizmo(), nullptr);

    // Play: the flight runs from a to b in 3 s, the button shows Stop.
    QTest::mouseClick(panel().playStopButton(), Qt::LeftButton);
    EXPECT_TRUE(controller().isAnimating());
    EXPECT_TRUE(panel().playStopButton()->isChecked());
    EXPECT_FALSE(panel().loopButton()->isEnabled());
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return !controller().isAnimating(); }));
    EXPECT_LT((controller().cameraPosition() - b).norm(), 1e-6);
    EXPECT_FALSE(panel().playStopButton()->isChecked());
    EXPECT_TRUE(panel().loopButton()->isEnabled());
}

#include "MainWindowKeypointsTest.moc"
