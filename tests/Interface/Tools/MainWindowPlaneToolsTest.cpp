// The plane tools and the measurements dock's display boxes in the program's
// window with its 3-D view (under Xvfb): the volume-after-projection window
// from the dock shows its plane ghost, gizmo and preview, and takes the
// gizmo's moves into its fields; the dock's two boxes hide the distances
// and their labels; the transform window hides the control points and
// distances while it shows. Checked by the view's pixels and its state.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QTest>

#include <Eigen/Geometry>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Tools/LevelCurvesDialog.h"
#include "Interface/Tools/MeasurementsDock.h"
#include "Interface/Tools/PlaneGhostGizmo.h"
#include "Interface/Tools/TransformObjectsDialog.h"
#include "Interface/Tools/VolumePlaneProjectionDialog.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/ProjectionVolumeRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/SectionsRenderObject.h"
#include "Rendering/TransformsRenderTool.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/Math/AABB.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

using VeskTest::Picture;

// The 2 x 3 x 4 box, and a control distance in front of it, seen from
// above.
class AppViewPlaneTools : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1000, 700)));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
        dock = qobject_cast<MeasurementsDock*>(window->dockWidget(MainWindow::MeasurementsDockId));
        ASSERT_TRUE(dock);
        // The volume tools wait for an oriented project: tie points at the
        // box's corners, which give the project its box.
        VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
        for (int corner = 0; corner < 8; ++corner) {
            auto* point = new DozuViD::Point;
            point->setPosition(corner & 1 ? 2 : 0, corner & 2 ? 3 : 0, corner & 4 ? 4 : 0);
            sparse->addPoint(point);
        }
        addPointCloud(*document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse)));
        render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(document->pointClouds().front())), false);
        box = MeasurementFixtures::measuredBox();
        addStereoMesh(*document, box);
        WorkspaceControlPointPtr ends[2];
        for (int i = 0; i < 2; ++i) {
            ends[i] = WorkspaceControlPointPtr(new WorkspaceControlPoint);
            ends[i]->setName(i == 0 ? "A" : "B");
            ends[i]->setPosition(Eigen::Vector3d(i == 0 ? -3 : 5, -3, 4));
            addControlPoint(*document, ends[i]);
        }
        WorkspaceDistancePtr distance(new WorkspaceDistance);
        distance->setFirstControlPoint(ends[0]);
        distance->setSecondControlPoint(ends[1]);
        addDistance(*document, distance);
        render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(box)), true);
        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(1, 0, 18), Eigen::Vector3d(1, 0, 2), Eigen::Vector3d::UnitY());
        ASSERT_TRUE(frames->waitForFrame());
    }

    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    // The widget pixel of a world point through the view's perspective camera.
    QPointF pixelOf(const Eigen::Vector3d& world)
    {
        OgreCameraController& c = *render->viewport().cameraController();
        const Eigen::Vector3d p = c.cameraOrientation().conjugate() * (world - c.cameraPosition());
        const double t = std::tan(c.fieldOfView() / 2.0);
        const double aspect = double(widget->width()) / double(widget->height());
        const double x = (p.x() / -p.z()) / (t * aspect), y = (p.y() / -p.z()) / t;
        return QPointF((x + 1.0) / 2.0 * widget->width(), (1.0 - y) / 2.0 * widget->height());
    }

    // Pixels within `radius` of the point whose grey differs between the two
    // pictures by more than 30.
    static int changedNear(const Picture& a, const Picture& b, QPointF at, int radius)
    {
        int changed = 0;
        const QImage& x = a.image();
        const QImage& y = b.image();
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const QPoint p = at.toPoint() + QPoint(dx, dy);
                if (x.rect().contains(p) && y.rect().contains(p))
                    changed += std::abs(qGray(x.pixel(p)) - qGray(y.pixel(p))) > 30;
            }
        return changed;
    }

    void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        dock->show();
        dock->raise();
        ASSERT_TRUE(VeskTest::processEventsUntil([button] { return button->isVisible(); })) << "not on screen";
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    std::unique_ptr<VeskTest::ViewFrames> frames;
    MeasurementsDock* dock = nullptr;
    WorkspaceStereoMeshPtr box;
};

} // namespace

// The window from the dock: the square ghost at the box's centre with the
// gizmo on it and the preview of the box's upper half; a gizmo move and
// turn go into the fields (the gizmo starts unturned again); closing takes
// the three objects out of the view.
TEST_F(AppViewPlaneTools, VolumeAfterProjectionPlacesItsPlaneByTheGizmo)
{
    const Picture before = frames->grab("plane-tools-before");
    ASSERT_TRUE(before.usable());
    click(dock->button(MeasurementsDock::kVolumeAfterProjection));
    QPointer<VolumePlaneProjectionDialog> dialog = qobject_cast<VolumePlaneProjectionDialog*>(window->currentToolWindow());
    ASSERT_TRUE(dialog) << "no volume window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    PlaneGhostGizmo* plane = dialog->planeView();
    ASSERT_TRUE(plane->ghost() && plane->gizmo());
    EXPECT_TRUE(render->scene().ghosts().contains(plane->ghost()));
    EXPECT_EQ(render->transformsTools().tool(), plane->gizmo());
    ASSERT_TRUE(dialog->previewGhost());
    EXPECT_TRUE(render->scene().ghosts().contains(dialog->previewGhost()));
    // The project's box (about the tie points): its centre, its largest side.
    const VeskCore::AABB extent = boundingBox(*document);
    EXPECT_LT((dialog->position() - Eigen::Vector3d(1, 1.5, 2)).norm(), 1e-6);
    EXPECT_NEAR(dialog->planeWidth(), (extent.max - extent.min).maxCoeff(), 1e-5);
    EXPECT_GT(dialog->planeWidth(), 4.0 - 1e-6);

    const Picture shown = frames->grab("plane-tools-shown");
    ASSERT_TRUE(shown.usable());
    EXPECT_GT(changedNear(shown, before, pixelOf(Eigen::Vector3d(2.5, 1.5, 2)), 4), 20) << "no ghost drawn";

    const Eigen::Vector3d angles = dialog->orientationWidget()->value();
    plane->gizmo()->setTargetPosition(plane->gizmo()->targetPosition() + Eigen::Vector3d(1, 0, 0));
    EXPECT_LT((dialog->position() - Eigen::Vector3d(2, 1.5, 2)).norm(), 1e-6);
    EXPECT_LT((dialog->orientationWidget()->value() - angles).norm(), 1e-9);

    plane->gizmo()->setTargetOrientation(Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitX()).toRotationMatrix());
    EXPECT_LT((dialog->normal() - Eigen::Vector3d(0, -1, 0)).norm(), 1e-9);
    EXPECT_LT((dialog->position() - Eigen::Vector3d(2, 1.5, 2)).norm(), 1e-6);
    EXPECT_TRUE(plane->gizmo()->targetOrientation().isApprox(Eigen::Matrix3d::Identity(), 1e-12));
    // The turn is the plane's own now, also in the ghost's square.
    ASSERT_TRUE(frames->waitForFrame());
    const Picture turned = frames->grab("plane-tools-turned");
    ASSERT_TRUE(turned.usable());
    EXPECT_GT(changedNear(turned, shown, pixelOf(Eigen::Vector3d(3.5, 1.5, 2)), 6), 20) << "the square did not turn";

    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_TRUE(render->scene().ghosts().isEmpty());
    EXPECT_EQ(render->transformsTools().tool(), nullptr);
    const Picture closed = frames->grab("plane-tools-closed");
    ASSERT_TRUE(closed.usable());
    EXPECT_LT(changedNear(closed, before, pixelOf(Eigen::Vector3d(2.5, 1.5, 2)), 4), 3) << "a ghost stayed";
}

// "Show Control Distances" hides the distance's line, "Show Distances" only
// its label; checked again, both come back.
TEST_F(AppViewPlaneTools, DockBoxesHideTheDistancesAndTheirLabels)
{
    QAbstractButton* lines = dock->button(MeasurementsDock::kShowControlDistances);
    QAbstractButton* labels = dock->button(MeasurementsDock::kShowDistancesText);
    ASSERT_TRUE(lines && labels);
    ASSERT_TRUE(lines->isChecked() && labels->isChecked());
    const QPointF onLine = pixelOf(Eigen::Vector3d(-1, -3, 4));
    const Picture all = frames->grab("distances-shown");
    ASSERT_TRUE(all.usable());

    click(labels);
    EXPECT_FALSE(*render->displayOptions().distanceTexts);
    EXPECT_TRUE(*render->displayOptions().controlDistances);
    const Picture noLabel = frames->grab("distances-without-label");
    ASSERT_TRUE(noLabel.usable());
    EXPECT_GT(VeskTest::changedPixels(noLabel, all.image()), 10) << "the label stayed";
    EXPECT_EQ(changedNear(noLabel, all, onLine, 2), 0) << "the line changed";

    click(lines);
    EXPECT_FALSE(*render->displayOptions().controlDistances);
    const Picture none = frames->grab("distances-hidden");
    ASSERT_TRUE(none.usable());
    EXPECT_GT(changedNear(none, all, onLine, 2), 0) << "the line stayed";

    click(lines);
    click(labels);
    EXPECT_TRUE(*render->displayOptions().controlDistances && *render->displayOptions().distanceTexts);
    const Picture again = frames->grab("distances-shown-again");
    ASSERT_TRUE(again.usable());
    EXPECT_EQ(changedNear(again, all, onLine, 2), 0);
}

// While the transform window shows, its gizmo moves the objects, the view
// hides the control points and distances and their docks are off; Cancel
// puts everything back.
TEST_F(AppViewPlaneTools, TransformWindowHidesThePointAidsWhileShown)
{
    const QPointF onLine = pixelOf(Eigen::Vector3d(-1, -3, 4));
    const Picture before = frames->grab("transform-before");
    ASSERT_TRUE(before.usable());
    auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    ASSERT_TRUE(tools && tools->action("WorldTransform"));
    tools->action("WorldTransform")->trigger();
    QPointer<TransformObjectsDialog> dialog = qobject_cast<TransformObjectsDialog*>(window->currentToolWindow());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_FALSE(*render->displayOptions().controlPoints);
    EXPECT_FALSE(*render->displayOptions().controlDistances);
    EXPECT_FALSE(window->dockWidget(MainWindow::ControlPointsDockId)->isEnabled());
    EXPECT_FALSE(dock->isEnabled());
    const Picture during = frames->grab("transform-shown");
    ASSERT_TRUE(during.usable());
    EXPECT_GT(changedNear(during, before, onLine, 2), 0) << "the distance stayed";

    // The gizmo on "All structured objects": its move is the translation,
    // the fields' turn is its orientation; the box moves in the view.
    ASSERT_TRUE(dialog->gizmo());
    EXPECT_EQ(render->transformsTools().tool(), dialog->gizmo());
    dialog->gizmo()->setTargetPosition(dialog->gizmo()->targetPosition() + Eigen::Vector3d(1, 0, 0));
    EXPECT_LT((dialog->translationWidget()->value() - Eigen::Vector3d(1, 0, 0)).norm(), 1e-6);
    const Picture moved = frames->grab("transform-moved");
    ASSERT_TRUE(moved.usable());
    EXPECT_GT(VeskTest::changedPixels(moved, during.image()), 100) << "the box did not move";
    dialog->rotationWidget()->setValue(90, 0, 0);
    EXPECT_TRUE(dialog->gizmo()->targetOrientation().isApprox(
        Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitX()).toRotationMatrix(), 1e-6));
    EXPECT_LT((dialog->translationWidget()->value() - Eigen::Vector3d(1, 0, 0)).norm(), 1e-6);

    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_TRUE(*render->displayOptions().controlPoints);
    EXPECT_TRUE(*render->displayOptions().controlDistances);
    EXPECT_TRUE(window->dockWidget(MainWindow::ControlPointsDockId)->isEnabled());
    EXPECT_TRUE(dock->isEnabled());
    EXPECT_EQ(render->transformsTools().tool(), nullptr);
    // Cancel leaves the box where it was.
    const Picture after = frames->grab("transform-closed");
    ASSERT_TRUE(after.usable());
    EXPECT_EQ(changedNear(after, before, onLine, 2), 0);
    EXPECT_LT(VeskTest::changedPixels(after, before.image()), 10);
}

// Choosing an entry shows its object; the next choice hides again only what
// the previous one showed, once: an object the user showed meanwhile stays,
// and what the last entry showed stays after the window closes.
TEST_F(AppViewPlaneTools, TransformWindowHidesAgainOnlyWhatItShowed)
{
    WorkspaceStereoMeshPtr loose[2];
    for (int i = 0; i < 2; ++i) {
        loose[i] = MeasurementFixtures::measuredBox();
        loose[i]->setName(i == 0 ? "Loose A" : "Loose B");
        loose[i]->getStereoMesh()->clearVisibility();
        addStereoMesh(*document, loose[i]);
    }
    AbstractRenderObject* a = render->scene().renderObject(WorkspaceObject(loose[0]));
    AbstractRenderObject* b = render->scene().renderObject(WorkspaceObject(loose[1]));
    ASSERT_TRUE(a && b);
    render->setRenderObjectVisible(a, false);
    render->setRenderObjectVisible(b, false);
    auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    tools->action("WorldTransform")->trigger();
    QPointer<TransformObjectsDialog> dialog = qobject_cast<TransformObjectsDialog*>(window->currentToolWindow());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QComboBox* objects = dialog->objectBox();
    const int all = objects->findText("All structured objects"), first = objects->findText("Loose A"),
              second = objects->findText("Loose B");
    ASSERT_TRUE(all >= 0 && first >= 0 && second >= 0);

    objects->setCurrentIndex(first);
    EXPECT_TRUE(render->scene().isRenderObjectVisible(a));
    objects->setCurrentIndex(all);
    EXPECT_FALSE(render->scene().isRenderObjectVisible(a)) << "shown for its entry only";
    render->setRenderObjectVisible(a, true); // the user shows it
    objects->setCurrentIndex(second);
    EXPECT_TRUE(render->scene().isRenderObjectVisible(a)) << "hidden a second time";
    EXPECT_TRUE(render->scene().isRenderObjectVisible(b));

    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_TRUE(render->scene().isRenderObjectVisible(b)) << "the last choice stays shown";
}

// The contour-lines window's box gizmo: installed on the limits' box, a
// move along the first horizontal axis shifts U0 and U1 alike and keeps
// the rest and the count of planes; closing releases it.
TEST_F(AppViewPlaneTools, ContourLinesGizmoMovesTheLimits)
{
    const Picture before = frames->grab("contour-gizmo-before");
    ASSERT_TRUE(before.usable());
    auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    tools->showLevelCurvesDialog();
    QPointer<LevelCurvesDialog> dialog = window->findChild<LevelCurvesDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // Beside the window (the screen is 1920 wide), off the view.
    dialog->move(window->frameGeometry().right() + 20, window->frameGeometry().top());
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return !dialog->frameGeometry().intersects(QRect(widget->mapToGlobal(QPoint()), widget->size())); }));
    ASSERT_TRUE(dialog->gizmo());
    EXPECT_EQ(render->transformsTools().tool(), dialog->gizmo());
    using Field = LevelCurvesDialog::Field;
    const auto value = [&](Field name) { return dialog->field(name)->value(); };
    const double u0 = value(Field::U0), u1 = value(Field::U1), v0 = value(Field::V0), v1 = value(Field::V1),
                 low = value(Field::Min), high = value(Field::Max);
    const int sections = dialog->sectionsBox()->value();
    EXPECT_NEAR(dialog->gizmo()->size().x(), u1 - u0, 1e-9);
    EXPECT_NEAR(dialog->gizmo()->size().z(), high - low, 1e-9);
    const Picture shown = frames->grab("contour-gizmo-shown");
    ASSERT_TRUE(shown.usable());
    EXPECT_GT(changedNear(shown, before, pixelOf(Eigen::Vector3d(1, 1.5, 2)), 6), 20) << "no ghost or gizmo drawn";

    dialog->gizmo()->setTargetPosition(dialog->gizmo()->targetPosition() + Eigen::Vector3d(0.5, 0, 0));
    EXPECT_NEAR(value(Field::U0), u0 + 0.5, 1e-6);
    EXPECT_NEAR(value(Field::U1), u1 + 0.5, 1e-6);
    for (const auto& [now, was] : {std::pair<double, double>{value(Field::V0), v0}, {value(Field::V1), v1},
                                   {value(Field::Min), low}, {value(Field::Max), high}})
        EXPECT_NEAR(now, was, 1e-6);
    EXPECT_EQ(dialog->sectionsBox()->value(), sections);
    ASSERT_FALSE(dialog->track().empty());
    EXPECT_NEAR(dialog->track().front().centre.x(), (u0 + u1) / 2 + 0.5, 1e-6);

    dialog->reject();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    EXPECT_EQ(render->transformsTools().tool(), nullptr);
}
