// The import-workspace wizard as a person reaches it, on the object ring's
// first half open in the window and its second half in a file: from
// Import > Import Workspace (Browse, Import, the control points), and by
// dropping the file on the window and answering "Merge" (the wizard loads
// it at once; the same reference system), and by nearby cameras picked in
// the photo lists. Each puts the merged cameras on the truth in one undo
// step.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "Interface/Registration/ImportWorkspaceWizardAlignPage.h"
#include "Interface/Registration/ImportWorkspaceWizardLoadPage.h"
#include "Interface/Registration/ImportWorkspaceWizardNearbyCamerasPage.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/Registration/MergeScene.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace {

using MergeTest::Frame;
using MergeTest::Ring;

// Serves tests that build the ring's first half in the window's document while saveLoaded writes
// the second half to a project file; worstCameraError then holds the merged cameras against the
// ring's true ones. The open half is built in the default Frame, the one the truth is given in, so
// the merge has to bring the loaded half into that frame and the comparison needs no fitting
// first.
class ImportWorkspaceWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ImportWorkspaceWindow_()
    {
        settings.setValue("Application", "SaveImagesAsPaths", true);
        QDir().mkpath(path("open"));
        QDir().mkpath(path("loaded"));
    }
    // The second half is built in a document of its own that shares only the context and the ring
    // with the open one, so its cameras can reach the window through the file alone. A failed save
    // is recorded but the path is still returned, and the test runs on with it.
    std::string saveLoaded(const Frame& frame, bool features = false)
    {
        WorkspaceDocument other(context);
        ring.build(other, Ring::secondHalf(), frame, path("loaded").toStdString(), true, features);
        const QString file = path("loaded/second.cvn");
        EXPECT_TRUE(other.save(file, false, false));
        return file.toStdString();
    }
    // Gives the largest distance between a camera's centre and the true centre of its view. An
    // image path without a view number gives 1e9, which no tolerance here lets through. An empty
    // document gives 0, so the tests check the camera count as well. A view held by both halves is
    // measured twice, against the same truth.
    double worstCameraError() const
    {
        double worst = 0;
        for (const WorkspaceCameraPtr& c : document.getCameras(true)) {
            const int v = Ring::viewOf(c->getCamera()->getImagePath());
            if (v < 0)
                return 1e9;
            const Eigen::Matrix3d R = c->getCamera()->getRotation();
            // A camera maps a point X to R * X + t, and its centre is the point mapped to zero,
            // hence -R^T * t. With R the identity and t = (0, 0, 5) the centre is (0, 0, -5).
            const Eigen::Vector3d centre = -R.transpose() * Eigen::Vector3d(c->getCamera()->getTranslation());
            worst = std::max(worst, (centre - ring.scene.cameras[static_cast<std::size_t>(v)].centre()).norm());
        }
        return worst;
    }
    static void click(QAbstractButton* button)
    {
        // A null, hidden or disabled button ends this helper alone; the calling test records the
        // failure and goes on to its next line.
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        // A radio button takes clicks on its indicator and text only.
        const QPoint at = qobject_cast<QRadioButton*>(button) ? QPoint(8, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    static ImportWorkspaceWizardLoadPage* loadPage(ImportWorkspaceWizard& w)
    {
        // The cast is unchecked and holds as long as the wizard registers this page type under
        // LoadPageId. QWizard::page gives null for an id it does not know.
        return static_cast<ImportWorkspaceWizardLoadPage*>(w.page(ImportWorkspaceWizard::LoadPageId));
    }
    // One page class stands behind several ids: the tests ask for both ControlPointsPageId and
    // DirectPageId and drive them through the same alignButton.
    static ImportWorkspaceWizardAlignPage* alignPage(ImportWorkspaceWizard& w, int id)
    {
        return static_cast<ImportWorkspaceWizardAlignPage*>(w.page(id));
    }
    // The method group on the screen; fresh against the grab before.
    static VeskTest::Picture methods(ImportWorkspaceWizard& w, const QImage& before, const char* name)
    {
        QGroupBox* group = loadPage(w)->methodGroup();
        const QImage shot = InterfaceTest::screenshot(*group, name);
        return VeskTest::Picture::changedFrom(shot, before);
    }

    Ring ring;
};

TEST_F(ImportWorkspaceWindow_, FromTheImportMenuByControlPoints)
{
    showWindow();
    ring.build(document, Ring::firstHalf(), Frame(), path("open").toStdString(), false);
    Frame moved;
    // The file's frame differs by a full similarity: scale 0.6, a turn of 0.4 rad (about 23
    // degrees) about a slanted axis, and a shift. A merge that dropped one of the three would miss
    // the camera tolerance below.
    moved.scale = 0.6;
    moved.Q = Eigen::AngleAxisd(-0.4, Eigen::Vector3d(0.2, 1.0, -0.1).normalized()).toRotationMatrix();
    moved.offset = Eigen::Vector3d(-5.0, 2.0, 7.0);
    const QString file = QString::fromStdString(saveLoaded(moved));
    ASSERT_FALSE(PendingActions::isPending("ImportMenu/Workspace"));

    bool driven = false;
    // The handler gets the dialog that the menu entry runs and drives it to its end. A dialog of
    // another type is answered with false and leaves driven unset, so the wait below then fails.
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<ImportWorkspaceWizard*>(&dialog);
        if (!wizard)
            return false;
        // Shown by hand because click turns down widgets that are not visible, and the screenshots
        // need a drawn group.
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        ImportWorkspaceWizardLoadPage* load = loadPage(*wizard);
        EXPECT_FALSE(load->methodGroup()->isEnabled());
        const QImage before = InterfaceTest::screenshot(*load->methodGroup(), "import-workspace-before");
        // The answer is queued before Browse is clicked, since the file prompt is answered during
        // the click: the path is checked right after it, without a wait.
        prompts.files.push_back({file});
        click(load->browseButton());
        EXPECT_EQ(load->pathEdit()->text(), file);
        click(load->importButton());
        EXPECT_TRUE(load->isComplete());
        // The group drawn enabled: its texts turn from grey to black.
        const VeskTest::Picture shot = methods(*wizard, before, "import-workspace-loaded");
        EXPECT_TRUE(shot.usable());
        // Control points are the preselected method, so Next leads to their page without a click
        // on a radio button.
        EXPECT_TRUE(load->controlPointsButton()->isChecked());
        click(wizard->button(QWizard::NextButton));
        ImportWorkspaceWizardAlignPage* align = alignPage(*wizard, ImportWorkspaceWizard::ControlPointsPageId);
        EXPECT_EQ(wizard->currentPage(), align);
        // The page finds the four constraints itself; nothing is picked here. Four point pairs
        // give 12 equations for the 7 unknowns of a similarity.
        EXPECT_EQ(align->constraints().size(), 4);
        click(align->alignButton());
        // Set after the merge click, so the wait outside ends only once the handler has come this
        // far.
        driven = true;
        return wizard->result() == QDialog::Accepted;
    };
    chooseFromMenu("ImportMenu", "ImportMenu/Workspace");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return driven; }));
    // 15 cameras from each half: a view present in both stays in twice and is not folded into one.
    EXPECT_EQ(document.getCameras(true).size(), 30);
    EXPECT_LT(worstCameraError(), 1e-3 * ring.sceneSize);
    EXPECT_EQ(document.undoStack()->count(), 1);
    bool told = false;
    for (const std::string& line : prompts.take())
        told = told || line.find("Merge Successful!") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(ImportWorkspaceWindow_, ByADropAnsweredMergeAsTheSameReferenceSystem)
{
    showWindow();
    ring.build(document, Ring::firstHalf(), Frame(), path("open").toStdString(), false);
    // Written in the same default Frame as the open half, so the two already agree and the direct
    // merge has no transform to find.
    const QString file = QString::fromStdString(saveLoaded(Frame()));
    // Yes is the "Merge" answer. It is queued ahead because the question comes up as a result of
    // the drop below.
    prompts.buttons.push_back(QMessageBox::Yes);

    // The events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &enter);
    // Qt hands a drop only to a widget that accepted the drag before it. sendEvent skips that
    // rule, so the acceptance is checked here.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window.get(), &drop);

    ImportWorkspaceWizard* wizard = nullptr;
    // The wizard is looked up afresh on each poll, as it may not exist yet, and counts as ready
    // only when its load page is complete. It is found as a child of the window, not through
    // dialogs.onExec.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        wizard = window->findChild<ImportWorkspaceWizard*>();
        return wizard && wizard->isVisible() && loadPage(*wizard)->isComplete();
    })) << "the dropped project was not loaded in the wizard";
    ImportWorkspaceWizardLoadPage* load = loadPage(*wizard);
    EXPECT_EQ(load->pathEdit()->text(), file);
    // Grabbed after loading, when the group is already enabled, so the later difference comes from
    // the chosen radio button alone.
    const QImage before = InterfaceTest::screenshot(*load->methodGroup(), "import-workspace-drop-loaded");
    click(load->sameSystemButton());
    const VeskTest::Picture chosen = methods(*wizard, before, "import-workspace-drop-chosen");
    EXPECT_TRUE(chosen.usable());
    click(wizard->button(QWizard::NextButton));
    ASSERT_EQ(wizard->currentId(), ImportWorkspaceWizard::DirectPageId);
    // Taken before the click: a QPointer turns null when its object is destroyed, while wizard and
    // load would be left dangling.
    QPointer<ImportWorkspaceWizard> alive(wizard);
    click(alignPage(*wizard, ImportWorkspaceWizard::DirectPageId)->alignButton());
    // Closed and deleted with the merge.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(document.getCameras(true).size(), 30);
    EXPECT_LT(worstCameraError(), 1e-3 * ring.sceneSize);
    ASSERT_EQ(document.undoStack()->count(), 1);
    document.undoStack()->undo();
    EXPECT_EQ(document.getCameras(true).size(), 15);
}

// Its own fixture name: the nearby-cameras route has a screen entry of its own.
class ImportNearbyCamerasWindow_ : public ImportWorkspaceWindow_ {
protected:
    // Ctrl-clicks the rows of a camera list on the screen.
    static void selectRows(CamerasListWidget& list, int first, int last)
    {
        // Both ends are included. Ctrl adds a row to the selection, but would take out a row
        // already chosen. The scroll comes before the rectangle is read, because visualItemRect is
        // relative to the viewport and moves with it.
        for (int row = first; row <= last; ++row) {
            QListWidgetItem* item = list.item(row);
            ASSERT_TRUE(item);
            list.scrollToItem(item);
            QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.visualItemRect(item).center());
        }
    }
};

TEST_F(ImportNearbyCamerasWindow_, FromTheImportMenuTheChosenPhotosMergeTheHalves)
{
    // The rows are clicked where the screen shows them.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs a screen (runs under Xvfb as Interface.ImportNearbyCamerasUnderXvfb)";
    showWindow();
    ring.build(document, Ring::firstHalf(), Frame(), path("open").toStdString(), false, true);
    // Read before the merge, as the reference for the fused size and for the undo at the end.
    const std::size_t openPoints = document.pointClouds().front()->getPointCloud()->size();
    Frame moved;
    moved.scale = 1.4;
    moved.Q = Eigen::AngleAxisd(0.5, Eigen::Vector3d(-0.3, 1.0, 0.2).normalized()).toRotationMatrix();
    moved.offset = Eigen::Vector3d(4.0, -6.0, 9.0);
    const QString file = QString::fromStdString(saveLoaded(moved, true));

    bool driven = false;
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<ImportWorkspaceWizard*>(&dialog);
        if (!wizard)
            return false;
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        ImportWorkspaceWizardLoadPage* load = loadPage(*wizard);
        prompts.files.push_back({file});
        click(load->browseButton());
        click(load->importButton());
        EXPECT_TRUE(load->isComplete());
        click(load->nearbyCamerasButton());
        click(wizard->button(QWizard::NextButton));
        auto* nearby = qobject_cast<ImportWorkspaceWizardNearbyCamerasPage*>(wizard->currentPage());
        EXPECT_EQ(wizard->currentId(), ImportWorkspaceWizard::NearbyCamerasPageId);
        // The lists are used directly below, so a wrong page stops the handler here with driven
        // still false.
        if (!nearby)
            return false;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(nearby->fixedList()));
        // Views 10..13 in both halves: rows 10..13 of the open project's
        // list, rows 1..4 of the loaded one's.
        CamerasListWidget& fixed = *nearby->fixedList();
        // Scrolled before the first grab so that the clicks on rows 10 to 13 find the list already
        // in place. A scroll in between would change the row pictures without a selection.
        fixed.scrollToItem(fixed.item(13));
        QApplication::processEvents();
        const QImage before = InterfaceTest::screenshot(*fixed.viewport(), "nearby-cameras-before");
        // The second list stays locked until cameras are chosen in the first, and Align stays
        // locked until both have a choice; the checks below follow that order.
        EXPECT_FALSE(nearby->movingList()->isEnabled());
        selectRows(fixed, 10, 13);
        EXPECT_EQ(fixed.selectedItems().size(), 4);
        // The chosen thumbnails drawn highlighted, the others as they were.
        const VeskTest::Picture chosen = VeskTest::Picture::changedFrom(
            InterfaceTest::screenshot(*fixed.viewport(), "nearby-cameras-chosen"), before);
        EXPECT_TRUE(chosen.usable());
        for (int row = 9; row <= 13; ++row) {
            const QRect r = fixed.visualItemRect(fixed.item(row)) & fixed.viewport()->rect();
            EXPECT_FALSE(r.isEmpty()) << "row " << row << " not on the screen";
            // Row 9 is the control: it must look the same in both grabs, while rows 10 to 13 must
            // differ.
            EXPECT_EQ(before.copy(r) != chosen.image().copy(r), row >= 10) << "row " << row;
        }
        EXPECT_TRUE(nearby->movingList()->isEnabled());
        EXPECT_FALSE(nearby->alignButton()->isEnabled());
        selectRows(*nearby->movingList(), 1, 4);
        EXPECT_EQ(nearby->movingList()->selectedItems().size(), 4);
        click(nearby->alignButton());
        driven = true;
        return wizard->result() == QDialog::Accepted;
    };
    chooseFromMenu("ImportMenu", "ImportMenu/Workspace");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return driven; }));
    EXPECT_EQ(document.getCameras(true).size(), 30);
    EXPECT_LT(worstCameraError(), 1e-3 * ring.sceneSize);
    // The shared views' tracks fused: fewer points than both clouds hold.
    ASSERT_EQ(document.pointClouds().size(), 1);
    const std::size_t merged = document.pointClouds().front()->getPointCloud()->size();
    EXPECT_GT(merged, openPoints);
    // Twice the open cloud stands in for the sum of both clouds; the loaded cloud's own size is
    // not read.
    EXPECT_LT(merged, 2 * openPoints);
    ASSERT_EQ(document.undoStack()->count(), 1);
    bool told = false;
    for (const std::string& line : prompts.take())
        told = told || line.find("Merge Successful!") != std::string::npos;
    EXPECT_TRUE(told);
    // The single undo has to take back the fused cloud together with the added cameras.
    document.undoStack()->undo();
    EXPECT_EQ(document.getCameras(true).size(), 15);
    EXPECT_EQ(document.pointClouds().front()->getPointCloud()->size(), openPoints);
}

TEST_F(ImportWorkspaceWindow_, TheMenuRefusesWhileTheOpenProjectsPhotosAreMissing)
{
    showWindow();
    ring.build(document, Ring::firstHalf(), Frame(), path("open").toStdString(), false);
    document.setPhotosAvailable(false);
    chooseFromMenu("ImportMenu", "ImportMenu/Workspace");
    // Gives a dialog that was only posted the chance to open before the recorded prompts are
    // searched for one.
    QApplication::processEvents();
    for (const std::string& line : prompts.take())
        EXPECT_EQ(line.find("dialog"), std::string::npos) << line;
    EXPECT_EQ(document.getCameras(true).size(), 15);
}

} // namespace
