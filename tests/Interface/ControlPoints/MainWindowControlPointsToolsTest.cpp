// The control-point tools from their entries in the main window on a real
// screen: a control distance from the measurements dock, a point picked
// from the camera navigator, and the registration of one object on
// another from the Tools menu, each one undo step; pairs on one line are
// refused until a pair made by hand fixes the move.
#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/ControlPointsPairingDialog.h"
#include "Interface/Common/DistancesTableWidget.h"
#include "Interface/ControlPoints/ControlPointSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointsDistanceDialog.h"
#include "Interface/ControlPoints/ControlPointsRegistrationObjectsPage.h"
#include "Interface/ControlPoints/ControlPointsRegistrationPairsPage.h"
#include "Interface/ControlPoints/ControlPointsRegistrationRunPage.h"
#include "Interface/ControlPoints/ControlPointsRegistrationWizard.h"
#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/CameraNavigatorDock.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Tools/MeasurementsDock.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Drives the control-point tools through the main window, with the dialogs answered by code. A
// test fills the inherited document, reads the undo count, installs dialogs.onExec and then clicks
// the button or menu entry that opens the dialog. The callback runs during that click, shows the
// dialog, works it and returns whether it was accepted. The checks then compare the document and
// its undo stack with the count read before. Set-up must therefore be complete before the count is
// read, and the callback must be in place before the click.
class ControlPointsTools_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    // The window is up before the test body starts, so whatever a test adds goes into a document
    // that already has its window open.
    ControlPointsTools_() { showWindow(); }
    // This body runs before the destructors of the base classes, so the inherited document and
    // window still exist while the cleanup works on them.
    ~ControlPointsTools_() override { document.cleanup(); }

    // The ring's first views as oriented cameras with their true poses.
    void loadRing(int count)
    {
        // Loads count photos of the ring; the temp folder under the test's own path is handed over
        // for the files this needs.
        const PhotoViewsTest::ScenePhotos photos =
            PhotoViewsTest::loadScenePhotos("object_ring", count, path("temp/").toStdString());
        // Kept for the whole test because the picking test projects through these cameras, using
        // the dialog's photo index as the index here.
        scene = photos.scene;
        // One shared point is enough to tie the cameras together. Its pixel (1, 1) is not a real
        // projection, so nothing may be measured from it.
        VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
        auto* point = new DozuViD::Point;
        sparse->addPoint(point);
        // The link is entered on both sides, camera to point and point to camera, before the
        // camera goes into the document. The cloud follows once its point knows all the cameras.
        for (const WorkspaceCameraPtr& camera : photos.cameras) {
            camera->getCamera()->addPoint(point, Eigen::Vector2d(1.0, 1.0));
            point->addCamera(camera->getCamera().get());
            addCamera(document, camera);
        }
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse, {})));
    }
    // Sets name, position and related object before the document receives the point, so anything
    // that reacts to the adding sees a finished point. The returned pointer lets a test compare
    // identities later.
    WorkspaceControlPointPtr addPoint(const std::string& name, const Eigen::Vector3d& position,
                                      const WorkspaceObject& on)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(position);
        point->setRelatedObject(on);
        addControlPoint(document, point);
        return point;
    }
    // Tools, Registration, Control points registration, with the mouse.
    void chooseRegistration()
    {
        // The menus and the entry are looked up by object name. A renamed one comes back null and
        // stops the helper at the first ASSERT, before the entry is used.
        auto* tools = window->findChild<QMenu*>("ToolsMenu");
        auto* registration = window->findChild<QMenu*>("ToolsMenu/RegistrationMenu");
        QAction* entry = findAction(window.get(), "ToolsMenu/ControlPointsRegistration");
        ASSERT_TRUE(tools && registration && entry);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
        ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools, registration}, entry));
    }
    static void clickButton(QWizard& wizard, QWizard::WizardButton which)
    {
        // A mouse click on a disabled or hidden button would have no effect, so its state is
        // asserted first; the message prints the number of the button that was not ready.
        QAbstractButton* button = wizard.button(which);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << which;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    VeskTest::RenderedScene scene;
};

// The known similarity of the moved copy: scale 2.5, 30 degrees, a large
// offset.
struct Similarity {
    // Maps p to s R p + t: the origin lands exactly on t, and an edge of length 2 becomes 5 long.
    double s = 2.5;
    // The axis is normalized because AngleAxis expects a unit vector; with any other length the
    // matrix would not be a pure rotation.
    Eigen::Matrix3d R = Eigen::AngleAxisd(M_PI / 6, Eigen::Vector3d(0.2, -0.3, 0.9).normalized()).toRotationMatrix();
    Eigen::Vector3d t{452310.25, 5101820.5, 312.75};
    Eigen::Vector3d operator()(const Eigen::Vector3d& p) const { return s * R * p + t; }
};

} // namespace

// The end points are (0, 0, 0) and (3, 4, 0), so the distance must be the square root of 9 + 16,
// which is 5.
TEST_F(ControlPointsTools_, AddControlDistanceFromTheDockAddsOneUndoableDistance)
{
    loadRing(2);
    const WorkspaceControlPointPtr a = addPoint("Pillar A", {0, 0, 0}, WorkspaceObject::meta());
    const WorkspaceControlPointPtr b = addPoint("Pillar B", {3, 4, 0}, WorkspaceObject::meta());
    auto* dock = qobject_cast<MeasurementsDock*>(window->dockWidget(MainWindow::MeasurementsDockId));
    ASSERT_TRUE(dock);
    // The dock's tab is brought to the front first, since the add button is required to be visible
    // before it is clicked.
    clickTab("Measurements");
    auto* add = dock->button(MeasurementsDock::kAddControlDistance);
    ASSERT_TRUE(add && add->isVisible() && add->isEnabled());
    // Read after the set-up, so the later comparison counts only what the dialog pushes, whatever
    // the set-up left on the stack.
    const int steps = document.undoStack()->count();

    // Any other dialog is answered with false. A cast that fails here leaves the document without
    // a distance, which the size check after the click reports.
    dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<ControlPointsDistanceDialog*>(&d);
        if (!dialog)
            return false;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Two points, then the two oriented cameras.
        EXPECT_EQ(dialog->firstList()->count(), 4);
        // The first list is left as it opened. Index 0 in the second list then names the same
        // point on both sides, so Ok has to be off; index 1 makes the pair Pillar A and Pillar B.
        dialog->secondList()->setCurrentIndex(0);
        EXPECT_FALSE(dialog->buttons()->button(QDialogButtonBox::Ok)->isEnabled()) << "one end twice";
        dialog->secondList()->setCurrentIndex(1);
        EXPECT_FALSE(InterfaceTest::screenshot(*dialog, "control-distance-dialog").isNull());
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Passes on the dialog's own result, so an Ok click that did not close it counts as a
        // rejection.
        return dialog->result() == QDialog::Accepted;
    };
    QTest::mouseClick(add, Qt::LeftButton);
    // An ASSERT, because front() on an empty list further down would be undefined.
    ASSERT_EQ(document.distances().size(), 1);
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    const WorkspaceDistancePtr distance = document.distances().front();
    EXPECT_EQ(distance->firstControlPoint(), a);
    EXPECT_EQ(distance->secondControlPoint(), b);
    EXPECT_NEAR(distance->length(), 5.0, 1e-12);
    // The dock's table shows it.
    EXPECT_EQ(dock->table()->rowCount(), 1);
    // One undo has to take the distance out of the document and its row out of the dock's table,
    // which shows that the table follows the undo stack too.
    document.undoStack()->undo();
    EXPECT_TRUE(document.distances().isEmpty());
    EXPECT_EQ(dock->table()->rowCount(), 0);
}

// The same known point is clicked in two photos, and the position computed from the two marks is
// compared with it.
TEST_F(ControlPointsTools_, PickControlPointFromTheNavigatorMarksItInTwoPhotos)
{
    loadRing(2);
    // Given in the scene's frame. The cameras were loaded with their true poses, so the picked
    // point can be compared with it without any transformation.
    const Eigen::Vector3d truth(0.05, -0.1, 0.15);
    auto* navigator =
        static_cast<CameraNavigatorDock*>(window->dockWidget(MainWindow::CameraNavigatorDockId))->cameraNavigator();
    ASSERT_EQ(navigator->labels().size(), 2);
    // The last of two labels is the camera with index 1. The menu stays in this pointer until the
    // end of the test because its entry is triggered further down.
    const std::unique_ptr<QMenu> menu = navigator->createContextMenu(navigator->labels().last());
    QAction* entry = findAction(menu.get(), "CameraNavigator/PickControlPoint");
    ASSERT_TRUE(entry && entry->isVisible() && entry->isEnabled());
    const int steps = document.undoStack()->count();

    // Holds the mark the dialog stored for each photo index, in photo pixels, to find it again in
    // the screenshot.
    std::map<int, QPointF> clicked;
    dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<ControlPointSelectionDialog*>(&d);
        if (!dialog)
            return false;
        // It starts on the camera whose menu was opened.
        EXPECT_EQ(dialog->cameraList()->currentIndex(), 1);
        dialog->resize(800, 640);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        CamerasGraphicsView* view = dialog->view();
        // Photo 1 comes first because the dialog opened on it. Ending with photo 0 matters: the
        // view still shows that photo when the screenshot is taken, and the red mark is looked for
        // at clicked[0].
        for (int index : {1, 0}) {
            dialog->changeImage(index);
            // The fit changes the view's scale, and pending events are handled before a photo
            // position is turned into a screen position; otherwise the click could be aimed with
            // an outdated layout.
            view->fitInView();
            QApplication::processEvents();
            const Eigen::Vector2d uv = scene.cameras[static_cast<std::size_t>(index)].project(truth);
            // Rounded to whole screen pixels, so the click can miss the exact projection slightly.
            // The limit below allows 1.5 screen pixels: at a scale of 0.5 that is 3 photo pixels.
            const QPoint at = view->mapFromScene(QPointF(uv.x(), uv.y()));
            EXPECT_TRUE(view->viewport()->rect().contains(at));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            const auto picks = dialog->pickedPositions();
            // The picks are keyed by camera, so the lookup also proves that the mark went to the
            // photo on display and not to the other one.
            const auto found = picks.find(dialog->currentCamera());
            EXPECT_TRUE(found != picks.end()) << "no mark placed in photo " << index;
            if (found != picks.end()) {
                clicked[index] = QPointF(found->second.x(), found->second.y());
                // Within a screen pixel of where the click aimed.
                EXPECT_LT((found->second - uv).norm(), 1.5 / view->currentScale());
            }
        }
        // Fails only if Ok is enabled while the name is empty. A dialog that proposes a name by
        // itself passes with Ok enabled.
        EXPECT_FALSE(dialog->buttons()->button(QDialogButtonBox::Ok)->isEnabled() && dialog->pointName().isEmpty());
        dialog->nameField()->setText("Door corner");
        // The photo with its red mark, not a blank view.
        const QImage shot = InterfaceTest::screenshot(*dialog, "pick-control-point");
        const QPoint mark = view->mapTo(dialog, view->mapFromScene(clicked[0]));
        // A square of 25 pixels with the mark in its middle: for a mark at (100, 100) it spans 88
        // to 112 both ways. More than four reddish pixels in it count as a drawn mark.
        const QRect aroundMark(mark - QPoint(12, 12), QSize(25, 25));
        EXPECT_GT(VeskTest::countNear(VeskTest::Picture::madeByTheAction(shot), aroundMark, QColor(Qt::red), 80), 4)
            << "no mark drawn where the photo was clicked";
        QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return dialog->result() == QDialog::Accepted;
    };
    entry->trigger();
    // Checked with ASSERT since the point is taken with front() just below.
    ASSERT_EQ(document.controlPoints().size(), 1);
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    const WorkspaceControlPointPtr point = document.controlPoints().front();
    EXPECT_EQ(point->getName(), "Door corner");
    EXPECT_EQ(point->measurementCameras().size(), 2u);
    // Clicks of a screen pixel on a 640 x 480 photo shown smaller: some mm.
    EXPECT_LT((Eigen::Vector3d(point->position()) - truth).norm(), 0.02) << point->position().transpose();
    document.undoStack()->undo();
    EXPECT_TRUE(document.controlPoints().isEmpty());
}

// One box is registered on a copy moved by the known similarity, and the applied transform is
// recovered from the vertices instead of being read from the wizard.
TEST_F(ControlPointsTools_, RegistrationFromTheToolsMenuMovesTheStructuredObjectsOntoTheCopy)
{
    const Similarity known;
    WorkspaceStereoMeshPtr structured = MeasurementFixtures::measuredBox();
    structured->setName("Photos");
    // Made by the same call as the first box, so column j of both vertex matrices is the same
    // corner until the copy is moved.
    WorkspaceStereoMeshPtr copy = MeasurementFixtures::measuredBox();
    copy->setName("Scan");
    // Only the copy loses its visibility. The wizard's summary later names the other side as all
    // structured objects and this one as Scan.
    copy->getStereoMesh()->clearVisibility();
    {
        // The vertices are changed in a new mesh, which then replaces the copy's old one as a
        // whole before the copy enters the document.
        VeskCore::Pointer0<VeskBramor::StereoMesh> moved(new VeskBramor::StereoMesh(*copy->getStereoMesh()));
        Eigen::MatrixXd v = moved->vertices();
        for (Eigen::Index j = 0; j < v.cols(); ++j)
            v.col(j) = known(Eigen::Vector3d(v.col(j)));
        moved->vertices() = v;
        copy->setStereoMesh(moved);
    }
    addStereoMesh(document, structured);
    addStereoMesh(document, copy);
    // Marks on both: four box corners and two face points, the copy's
    // marked 0.2 mm off.
    const Eigen::Vector3d marks[] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {2, 3, 4}, {1, 1.5, 4}};
    // These small errors keep the fit from being exact. The longest is 0.2 mm, which is why the
    // moved vertices are allowed to be up to 1 mm off.
    const Eigen::Vector3d offMark[] = {{2e-4, 0, 0},     {0, -2e-4, 0},     {0, 0, 2e-4},
                                       {-1e-4, 1e-4, 0}, {0, 1e-4, -1e-4}, {1e-4, 0, 1e-4}};
    // Both marks of a pair get the same name, which is what the wizard pairs by. P1 is (0, 0, 0)
    // on the box and the known offset plus 0.2 mm in x on the copy.
    for (int i = 0; i < 6; ++i) {
        addPoint("P" + std::to_string(i + 1), marks[i], WorkspaceObject(structured));
        addPoint("P" + std::to_string(i + 1), known(marks[i]) + offMark[i], WorkspaceObject(copy));
    }
    // A copy of the numbers, so it keeps the old positions when the registration moves the mesh.
    const Eigen::MatrixXd before = structured->getStereoMesh()->vertices();
    const int steps = document.undoStack()->count();

    dialogs.onExec = [&](QDialog& d) {
        auto* wizard = qobject_cast<ControlPointsRegistrationWizard*>(&d);
        if (!wizard)
            return false;
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        // The scan stays, the photos' objects move onto it.
        ControlPointsRegistrationObjectsPage* objects = wizard->objectsPage();
        EXPECT_EQ(objects->fixedList()->count(), 2);
        // Next goes off with Scan chosen as the fixed object, as the moving list still names Scan
        // too. Setting that list to index 0 makes the two differ.
        objects->fixedList()->setCurrentIndex(1);
        EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled()) << "one object twice";
        objects->movingList()->setCurrentIndex(0);
        clickButton(*wizard, QWizard::NextButton);
        ControlPointsRegistrationPairsPage* pairs = wizard->pairsPage();
        EXPECT_EQ(wizard->currentPage(), pairs);
        EXPECT_EQ(pairs->table()->rowCount(), 6) << "like-named marks paired";
        EXPECT_EQ(pairs->table()->item(0, 2)->text().size() > 0, true);
        EXPECT_FALSE(InterfaceTest::screenshot(*wizard, "registration-pairs").isNull());
        clickButton(*wizard, QWizard::NextButton);
        const QString summary = wizard->runPage()->summary()->text();
        EXPECT_TRUE(summary.contains("Moving object: All structured objects\nFixed object: Scan"))
            << summary.toStdString();
        // Accepts a printed scale that begins with 2.49999 or 2.50000, such as 2.499996 or
        // 2.500003, since the shifted marks move the fitted scale a little off 2.5.
        EXPECT_TRUE(summary.contains(QRegularExpression("Scale: 2\\.(49999|50000)"))) << summary.toStdString();
        EXPECT_FALSE(InterfaceTest::screenshot(*wizard, "registration-run").isNull());
        clickButton(*wizard, QWizard::FinishButton);
        return wizard->result() == QDialog::Accepted;
    };
    chooseRegistration();
    // The whole registration has to be one step, so that the single undo at the end can take back
    // all of it.
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    EXPECT_EQ(document.undoStack()->command(document.undoStack()->count() - 1)->text(), "Object registration");

    // The applied similarity, measured on the moved vertices.
    const Eigen::MatrixXd after = structured->getStereoMesh()->vertices();
    // A least-squares fit between old and new vertices, column by column, with scale. Its upper 3
    // x 3 block is s R, whose determinant is s cubed: 15.625 for a scale of 2.5, hence the cube
    // root.
    const Eigen::Matrix4d applied = Eigen::umeyama(before, after, true);
    const double s = std::cbrt(applied.topLeftCorner<3, 3>().determinant());
    const Eigen::Matrix3d R = applied.topLeftCorner<3, 3>() / s;
    EXPECT_LT(std::abs(s / known.s - 1.0), 1e-4);
    // The product is the identity when both rotations agree, so its angle is the remaining
    // rotation error.
    EXPECT_LT(Eigen::AngleAxisd(R * known.R.transpose()).angle() * 180.0 / M_PI, 0.01);
    double worst = 0;
    // Takes the worst vertex and not the mean, so one misplaced corner is enough to fail.
    for (Eigen::Index j = 0; j < before.cols(); ++j)
        worst = std::max(worst, (Eigen::Vector3d(after.col(j)) - known(Eigen::Vector3d(before.col(j)))).norm());
    EXPECT_LT(worst, 1e-3);
    // The copy stayed; undo puts the photos' objects back exactly.
    EXPECT_NEAR(copy->getStereoMesh()->vertices()(0, 0), known(Eigen::Vector3d(before.col(0)))(0), 1e-9);
    document.undoStack()->undo();
    EXPECT_LT((structured->getStereoMesh()->vertices() - before).cwiseAbs().maxCoeff(), 1e-9);
}

// Points on a single line leave the turn about that line open, so no number of such pairs fixes
// the move.
TEST_F(ControlPointsTools_, RegistrationRefusesPairsOnOneLine)
{
    WorkspaceStereoMeshPtr structured = MeasurementFixtures::measuredBox();
    WorkspaceStereoMeshPtr copy = MeasurementFixtures::measuredBox();
    copy->setName("Scan");
    copy->getStereoMesh()->clearVisibility();
    addStereoMesh(document, structured);
    addStereoMesh(document, copy);
    // The pairs L0 to L3 lie on the x axis on the box and one unit along y on the copy, like (2,
    // 0, 0) and (2, 1, 0).
    for (int i = 0; i < 4; ++i) {
        addPoint("L" + std::to_string(i), {double(i), 0, 0}, WorkspaceObject(structured));
        addPoint("L" + std::to_string(i), {double(i), 1, 0}, WorkspaceObject(copy));
    }
    // Marked off the line under other names: paired by hand.
    addPoint("Corner", {0, 2, 1}, WorkspaceObject(structured));
    // Shifted by the same (0, 1, 0) as the line's points but lying off the line, so it agrees with
    // them and settles the open rotation. The different name keeps it out of the automatic
    // pairing.
    addPoint("Scan corner", {0, 3, 1}, WorkspaceObject(copy));
    const int steps = document.undoStack()->count();
    bool refused = false;
    dialogs.onExec = [&](QDialog& d) {
        // The pairing dialog opens while the wizard's branch below is still running, so this
        // callback is entered a second time from within itself.
        if (auto* pairing = qobject_cast<ControlPointsPairingDialog*>(&d)) {
            // The two points freed by removing pairs plus the corner make three on each side.
            EXPECT_EQ(pairing->leftList()->count(), 3);
            EXPECT_EQ(pairing->rightList()->count(), 3);
            pairing->leftList()->setCurrentText("Corner");
            pairing->rightList()->setCurrentText("Scan corner");
            return true;
        }
        auto* wizard = qobject_cast<ControlPointsRegistrationWizard*>(&d);
        if (!wizard)
            return false;
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        clickButton(*wizard, QWizard::NextButton);
        ControlPointsRegistrationPairsPage* pairs = wizard->pairsPage();
        EXPECT_EQ(pairs->table()->rowCount(), 4);
        // Taken while all four pairs are still in the table, since the status text changes once
        // pairs are removed.
        refused = !wizard->button(QWizard::NextButton)->isEnabled() &&
                  pairs->status()->text().contains("one line");
        EXPECT_TRUE(refused) << pairs->status()->text().toStdString();
        // Down to two pairs the count is the reason.
        pairs->table()->setCurrentCell(0, 0);
        // Row 0 is selected again before the second click because the first removal took the
        // selected row away. Two pairs are left.
        QTest::mouseClick(pairs->removeButton(), Qt::LeftButton);
        pairs->table()->setCurrentCell(0, 0);
        QTest::mouseClick(pairs->removeButton(), Qt::LeftButton);
        EXPECT_TRUE(pairs->status()->text().contains("At least 3 pairs")) << pairs->status()->text().toStdString();
        EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled());
        // The pairing dialog offers the unpaired points; with the corner the
        // pairs fix the move.
        QTest::mouseClick(pairs->addButton(), Qt::LeftButton);
        // The two remaining pairs and the corner give exactly the minimum of three, now no longer
        // on one line.
        EXPECT_EQ(pairs->table()->rowCount(), 3);
        EXPECT_TRUE(wizard->button(QWizard::NextButton)->isEnabled()) << pairs->status()->text().toStdString();
        // The wizard is left without finishing, so the undo count must not have moved at the end.
        wizard->reject();
        return false;
    };
    chooseRegistration();
    // The flag starts as false, so this also fails when the wizard never appeared and its checks
    // never ran.
    EXPECT_TRUE(refused);
    EXPECT_EQ(document.undoStack()->count(), steps);
}
