// Tools > Control Points > Detect Markers as a person uses it, on the
// rendered coded_targets project with its true cameras: the finds drawn on
// the photo, one control point per marker at the true centres, one undo
// step; a photo without markers adds nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <set>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/ControlPoints/DetectMarkersDialog.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/PhotoViews/CamerasViewerWidget.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressBar.h"
#include "MarkerDetector/CodedTargetTruth.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Drives the marker search on rendered scenes whose true cameras and marker positions are known,
// so finds can be measured in pixels against the truth. loadProject fills the document and keeps
// the scene; a test then opens the dialog from the menu or builds it directly, starts a search and
// reads lastSummary(), the drawn outlines or the control points made. The search leaves its finds
// pending in the dialog, and they reach the document as one command when the dialog is accepted.
// This colour is how the tests recognise a drawn outline in a screen grab.
const QColor kFindColour(0, 230, 0);

class DetectMarkers_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    DetectMarkers_() { showWindow(); }
    ~DetectMarkers_() override { document.cleanup(); }

    // The scene's views as oriented cameras with their true poses, and a
    // sparse cloud (the entry needs one).
    void loadProject(const std::string& sceneName, int count)
    {
        const PhotoViewsTest::ScenePhotos photos =
            PhotoViewsTest::loadScenePhotos(sceneName, count, path("temp/").toStdString());
        scene = photos.scene;
        // One sparse point seen by every camera: the cameras count as oriented.
        VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
        auto* point = new DozuViD::Point;
        sparse->addPoint(point);
        for (const WorkspaceCameraPtr& camera : photos.cameras) {
            // Point and camera are linked both ways; the image position is a filler, not a
            // projection.
            camera->getCamera()->addPoint(point, Eigen::Vector2d(1.0, 1.0));
            point->addCamera(camera->getCamera().get());
            addCamera(document, camera);
        }
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse, {})));
    }

    // Tools, Control Points and Distances, Detect Markers, with the mouse.
    void chooseDetectMarkers()
    {
        auto* top = window->findChild<QMenu*>("ToolsMenu");
        auto* sub = window->findChild<QMenu*>("ToolsMenu/ControlPointsMenu");
        QAction* entry = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId))->action("DetectMarkers");
        // An ASSERT in a helper leaves the helper, not the test. The caller therefore checks a
        // flag of its own to learn whether the dialog opened.
        ASSERT_TRUE(top && sub && entry);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
        ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {top, sub}, entry));
    }

    // Finds a rendered view by the name its camera has in the document, or gives null. The pointer
    // leads into scene.cameras, so it is good until the scene is loaded anew.
    const VeskTest::SceneCamera* view(const std::string& name) const
    {
        for (const VeskTest::SceneCamera& c : scene.cameras)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    VeskTest::RenderedScene scene;
};

TEST_F(DetectMarkers_, FromTheToolsMenuTheVisibleMarkersBecomeControlPointsAtTheirCentres)
{
    loadProject("coded_targets", 24);
    const CodedTargetTruth::SceneTargets targets = CodedTargetTruth::readTargets(scene.folder + "/targets.txt");
    ASSERT_EQ(targets.points.size(), 24u);
    UndoStack& stack = *document.undoStack();
    const int steps = stack.count();

    // Set at the end of the hook, so it also tells that the hook ran through. The hook holds
    // references to this test's locals, which works because the dialog is opened and closed within
    // chooseDetectMarkers.
    bool drove = false;
    dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<DetectMarkersDialog*>(&d);
        if (!dialog)
            return false;
        // The hook stands in for the dialog's modal loop, so it has to show the window itself
        // before it can click in it or grab it.
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_FALSE(dialog->addButton()->isEnabled()) << "nothing found yet";
        // Grabbed before the search, as the picture to compare with: the later grab has to differ
        // from it, and the find colour must be absent from it.
        const QImage before = VeskTest::grabWindow(*dialog).image();
        QTest::mouseClick(dialog->detectAllButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog->lastSummary().completed()) << dialog->lastSummary().message.toStdString();
        EXPECT_EQ(dialog->lastSummary().cameras, 24);
        EXPECT_EQ(dialog->lastSummary().skipped, 0);
        EXPECT_TRUE(dialog->summaryLabel()->text().contains("in 24 photos"))
            << dialog->summaryLabel()->text().toStdString();
        // The finds are drawn over the photo shown.
        const VeskTest::Picture shot = VeskTest::Picture::changedFrom(VeskTest::grabWindow(*dialog).image(), before);
        shot.save("detect-markers-finds");
        EXPECT_TRUE(shot.usable());
        // The view's geometry is relative to the viewer, so it is moved by the viewer's place in
        // the dialog. The colour is then counted over the photo alone, in the coordinates of the
        // grabbed window.
        const QRect photo = dialog->camerasViewer()->camerasGraphicsView()->geometry().translated(
            dialog->camerasViewer()->mapTo(dialog, QPoint(0, 0)));
        // Zero pixels beforehand, so those counted after the search come from the outlines and not
        // from the photo.
        EXPECT_EQ(VeskTest::countNear(VeskTest::Picture::madeByTheAction(before), photo, kFindColour, 30), 0);
        EXPECT_GT(VeskTest::countNear(shot, photo, kFindColour, 30), 200) << "no outline drawn";
        // A photo first shown after the search has its finds too.
        const QImage shown = VeskTest::grabWindow(*dialog).image();
        // The search is over by now, so the outlines on this photo come from finds the dialog has
        // kept.
        dialog->camerasViewer()->setCurrentCamera(document.getCameras(false).at(18));
        const VeskTest::Picture other = VeskTest::Picture::changedFrom(VeskTest::grabWindow(*dialog).image(), shown);
        EXPECT_GT(VeskTest::countNear(other, photo, kFindColour, 30), 200) << "no outline drawn on view 18";
        EXPECT_TRUE(dialog->addButton()->isEnabled());
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
        drove = true;
        return dialog->result() == QDialog::Accepted;
    };
    chooseDetectMarkers();
    ASSERT_TRUE(drove) << "the dialog did not open";

    // The truth: per marker, the views that see it whole.
    std::map<int, int> views;
    int visiblePairs = 0;
    // Turns the list of markers per view into a number of views per marker. A marker seen whole in
    // three views gets a 3 and adds three to visiblePairs.
    for (const auto& seen : targets.seen)
        for (int number : seen.second) {
            ++views[number];
            ++visiblePairs;
        }
    std::set<int> expected;
    // One view gives a ray but no position, so a marker counts as expected from two views on.
    for (const auto& entry : views)
        if (entry.second >= 2)
            expected.insert(entry.first);

    const QVector<WorkspaceControlPointPtr> points = document.controlPoints();
    std::set<int> made;
    int observations = 0;
    double worst = 0.0;
    for (const WorkspaceControlPointPtr& point : points) {
        const std::string name = point->getName();
        ASSERT_EQ(name.rfind("Marker ", 0), 0u) << name;
        // "Marker " has seven characters, so "Marker 12" gives 12, the number under which the
        // truth keeps the marker.
        const int number = std::stoi(name.substr(7));
        ASSERT_TRUE(targets.points.count(number)) << name;
        // insert reports false for a number already there, which would mean two control points for
        // one marker.
        EXPECT_TRUE(made.insert(number).second) << "twice: " << name;
        const auto& cameras = point->measurementCameras();
        // The two lists run in parallel: entry i of the points is the mark in camera i.
        ASSERT_EQ(cameras.size(), point->measurementPoints().size());
        EXPECT_GE(cameras.size(), 2u) << name;
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            const VeskTest::SceneCamera* truth = view(cameras[i]->getName());
            ASSERT_TRUE(truth) << cameras[i]->getName();
            const Eigen::Vector2d at(point->measurementPoints()[i](0), point->measurementPoints()[i](1));
            const double off = (at - truth->project(targets.points.at(number)[4])).norm();
            // A marker cut by the photo's edge or hidden in part has no
            // true outline to meet; it must still be the right one.
            EXPECT_LE(off, 3.0) << name << " in " << truth->name << ": wrong id";
            // Views that see the marker in part are left out of worst and observations. A mark 2
            // pixels off passes in such a view and fails in one that sees the marker whole.
            if (!targets.seen.at(truth->name).count(number))
                continue;
            EXPECT_LE(off, 0.5) << name << " in " << truth->name;
            worst = std::max(worst, off);
            ++observations;
        }
    }
    std::printf("%zu control points of %zu markers seen twice; %d observations of %d visible; worst %.3f px\n",
                made.size(), expected.size(), observations, visiblePairs, worst);
    // Guards the shares below: with hardly any markers expected, they would be met by almost
    // nothing.
    ASSERT_GT(expected.size(), 20u);
    int madeOfExpected = 0;
    // Counts made markers that were expected, so points made beyond those cannot make up for
    // missing ones.
    for (int number : expected)
        madeOfExpected += made.count(number) ? 1 : 0;
    // With 24 markers expected the limit is 22.8, so 23 have to be made and one may be missed.
    EXPECT_GE(madeOfExpected, 0.95 * expected.size());
    // visiblePairs also holds markers seen in a single view, which make no point; they use up part
    // of the 5 percent allowed.
    EXPECT_GE(observations, 0.95 * visiblePairs);

    // One undo step takes them all back; redo adds them again.
    EXPECT_EQ(stack.count(), steps + 1);
    stack.undo();
    EXPECT_EQ(getNumberOfControlPoints(document), 0);
    stack.redo();
    // points is a copy taken before the undo, so its size still tells how many there were.
    EXPECT_EQ(getNumberOfControlPoints(document), points.size());

    // A second search finds only markers the project has.
    DetectMarkersDialog again(window->services());
    again.detectInCurrentCamera();
    // There are finds but nothing pending: markers the document already has are recognised and
    // named in the summary instead of being added twice.
    EXPECT_GT(again.lastSummary().finds, 0);
    EXPECT_EQ(again.pendingControlPoints(), 0);
    EXPECT_TRUE(again.summaryLabel()->text().contains("Already in the project: Marker "))
        << again.summaryLabel()->text().toStdString();
}

TEST_F(DetectMarkers_, PhotosWithoutMarkersAddNothing)
{
    loadProject("object_ring", 3);
    UndoStack& stack = *document.undoStack();
    const int steps = stack.count();
    DetectMarkersDialog dialog(window->services());
    dialog.detectInAllCameras();
    // The recorded prompts are printed if the search did not complete, to show what stopped it.
    EXPECT_TRUE(dialog.lastSummary().completed()) << ::testing::PrintToString(prompts.take());
    EXPECT_EQ(dialog.lastSummary().cameras, 3);
    EXPECT_EQ(dialog.lastSummary().finds, 0);
    EXPECT_FALSE(dialog.addButton()->isEnabled());
    // Accepting with nothing pending must not push an empty command, which would leave the user an
    // undo step that does nothing.
    dialog.accept();
    EXPECT_EQ(stack.count(), steps);
    EXPECT_EQ(getNumberOfControlPoints(document), 0);
}

TEST_F(DetectMarkers_, SearchesOnlyTheCamerasKeptInTheStripAndNotDuringTheSelection)
{
    loadProject("coded_targets", 4);
    DetectMarkersDialog dialog(window->services());
    CamerasViewerWidget& strip = *dialog.camerasViewer();
    CamerasListWidget& list = *strip.camerasListWidget();
    // The first click starts the selection of cameras and the second ends it. In between both
    // search buttons are off, since the set of cameras is not settled.
    strip.selectCamerasButton()->click();
    EXPECT_FALSE(dialog.detectAllButton()->isEnabled());
    EXPECT_FALSE(dialog.detectCurrentButton()->isEnabled());
    // Cleared first, so that exactly the second and third of the four photos stay, which gives the
    // 2 checked below.
    list.clearSelection();
    list.item(1)->setSelected(true);
    list.item(2)->setSelected(true);
    strip.selectCamerasButton()->click();
    EXPECT_TRUE(dialog.detectAllButton()->isEnabled());
    dialog.detectInAllCameras();
    EXPECT_EQ(dialog.lastSummary().cameras, 2);
}

// The progress display's abort, or closing the dialog, while the first
// photo is searched stops the search before the next photo; the photo
// searched keeps its finds and the dialog stays open.
TEST_F(DetectMarkers_, AbortOrCloseStopsBetweenPhotos)
{
    // A progress display that turns the first update into a stop request and otherwise does
    // nothing but note that it was finished. The counter and the flag are atomic because update()
    // is called from the worker thread while the test reads from its own.
    struct StoppingDisplay : VeskCore::ProgressBar {
        void start(const char*, bool, bool) override {}
        void finish() override { finished = true; }
        void resetTicks(unsigned int, const char*) override {}
        void resetGlobalTicks(unsigned int, const char*) override {}
        void update(const char*) override
        {
            // The old value is compared, so stop runs at the first update and not again. A second
            // run would set the promise twice, which throws.
            if (updates++ == 0)
                stop();
        }
        void updateGlobal(const char*) override {}
        std::function<void()> stop;
        std::atomic<int> updates{0};
        std::atomic<bool> finished{false};
    };
    loadProject("coded_targets", 4);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "aborted");
        ProgressBarQt forwarder;
        StoppingDisplay display;
        forwarder.setDisplay(&display);
        context.setProgress(&forwarder);
        DetectMarkersDialog dialog(window->services());
        dialog.show();
        // From the worker: the abort button's signal, or the close posted to
        // the dialog's thread, the worker going on once it has run.
        std::promise<void> closed;
        display.stop = [&] {
            if (!close) {
                forwarder.pressAbort();
                return;
            }
            // Called directly, reject() would run on the worker thread. Queued, it runs once the
            // dialog's thread handles events, which it has to do during the search, or the wait
            // below would never end.
            QMetaObject::invokeMethod(
                &dialog,
                [&] {
                    dialog.reject();
                    closed.set_value();
                },
                Qt::QueuedConnection);
            closed.get_future().wait();
        };
        dialog.detectInAllCameras();
        // The context outlives this round of the loop but forwarder does not, so it is taken out
        // before it is destroyed.
        context.setProgress(nullptr);
        EXPECT_EQ(dialog.lastSummary().termination, CodedTargetSearchSummary::Termination::Aborted);
        // One of four: the photo in work when the stop came is finished and counted, and the
        // second is not begun.
        EXPECT_EQ(dialog.lastSummary().cameras, 1);
        EXPECT_GT(dialog.lastSummary().finds, 0);
        EXPECT_TRUE(display.finished) << "the progress display stays open";
        EXPECT_TRUE(dialog.summaryLabel()->text().startsWith("Aborted."));
        EXPECT_TRUE(dialog.detectAllButton()->isEnabled());
        // In the closing round reject() has already been called, during the search. It stopped the
        // search and left the window open, so the summary can still be read.
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
        EXPECT_FALSE(dialog.isVisible()) << "closes once the search is over";
    }
}

// A photo that is gone is skipped and named; the others are searched.
TEST_F(DetectMarkers_, AMissingPhotoIsSkippedAndNamed)
{
    loadProject("coded_targets", 2);
    const WorkspaceCameraPtr gone = document.getCameras(false).front();
    // The path now names a file that does not exist, while width and height stay as they were, so
    // the missing image is the one thing that changes.
    gone->getCamera()->setImagePath(path("gone.jpg").toStdString(), gone->getCamera()->getWidth(),
                                    gone->getCamera()->getHeight());
    DetectMarkersDialog dialog(window->services());
    dialog.detectInAllCameras();
    EXPECT_EQ(dialog.lastSummary().cameras, 1);
    EXPECT_EQ(dialog.lastSummary().skipped, 1);
    ASSERT_EQ(dialog.lastSummary().skippedNames.size(), 1);
    // The entry starts with the camera's name, not the new file name, and may go on after it.
    EXPECT_TRUE(dialog.lastSummary().skippedNames.front().startsWith(QString::fromStdString(gone->getName())));
    EXPECT_TRUE(dialog.summaryLabel()->text().contains("1 photos skipped"));
}

} // namespace
