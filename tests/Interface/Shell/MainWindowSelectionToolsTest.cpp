// The Edit menu's selection tools as a person uses them (under Xvfb): a
// polygon drawn on the 3-D view over a dense cloud on a known grid and a
// mesh selects exactly the items whose image falls inside, the highlight
// shows on the view and goes, and Delete, Undo and Redo from the menu put
// the items back exactly.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/EditMenu.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Sections/SectionsDialog.h"
#include "Interface/Tools/LevelCurvesDialog.h"
#include "Interface/Options/FilterPointCloudDecimatorDialog.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Interface/Tools/PolySelectionTool.h"
#include "Interface/Tools/SelectByColorDialog.h"
#include "Interface/Tools/SelectByPlaneDialog.h"
#include "Interface/Common/CoordinatesWidget.h"
#include <QTimer>
#include "Interface/Tools/SelectByTriangleDialog.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/Viewport/Viewport.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

using Mask = std::vector<std::uint8_t>;

class AppViewSelection : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1000, 700), QPoint(-1, -1), [this] {
            app->settings()->setValue("Rendering", "StereoPointCloudPointSize", 9.0);
        }));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
        edit = static_cast<EditMenu*>(window->menu(MainWindow::EditMenuId));

        // White points on the plane z = 0, and a row behind the eye.
        std::vector<Eigen::Vector3d> items;
        for (int i = -4; i <= 4; ++i)
            for (int j = -3; j <= 3; ++j)
                items.emplace_back(i, j, 0.0);
        for (int i = -4; i <= 4; ++i)
            items.emplace_back(i, 0.0, 20.0);
        Eigen::MatrixXd positions(3, static_cast<Eigen::Index>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            positions.col(static_cast<Eigen::Index>(i)) = items[i];
        const VeskBramor::StereoPointCloud::ByteMatrix white =
            VeskBramor::StereoPointCloud::ByteMatrix::Constant(3, positions.cols(), 255);
        const Eigen::MatrixXf normals = Eigen::MatrixXf::Zero(3, positions.cols()).colwise() + Eigen::Vector3f(0, 0, 1);
        dense = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(VeskCore::Pointer0<VeskBramor::StereoPointCloud>(
            new VeskBramor::StereoPointCloud(positions, white, normals, 100000, {}))));
        dense->setName("Grid");
        addStereoPointCloud(*document, dense);

        // A 5 x 5 vertex mesh below the points, partly hidden by them.
        Eigen::MatrixXd v(3, 25);
        VeskBramor::StereoMesh::IndexVector t(96);
        for (int i = 0; i < 25; ++i)
            v.col(i) << -3.25 + 1.5 * (i % 5), -2.25 + (i / 5), -1.0;
        for (int q = 0, k = 0; q < 16; ++q) {
            const std::uint32_t a = static_cast<std::uint32_t>(q % 4 + q / 4 * 5);
            for (std::uint32_t c : {a, a + 1, a + 6, a, a + 6, a + 5})
                t(k++) = c;
        }
        mesh = WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
            new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
        mesh->setName("Sheet");
        addStereoMesh(*document, mesh);
        for (const WorkspaceObject element : {WorkspaceObject(dense), WorkspaceObject(mesh)})
            render->setRenderObjectVisible(render->scene().renderObject(element), true);
        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, 0, 12), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());
        ASSERT_TRUE(frames->waitForFrame());
    }

    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    OgreCameraController& controller() { return *render->viewport().cameraController(); }
    SelectionManager& selections() { return window->selectionManager(); }

    // The widget pixel of a world point; behind the eye: false.
    bool project(const Eigen::Vector3d& world, QPointF& pixel)
    {
        const Eigen::Vector3d c =
            controller().cameraOrientation().conjugate() * (world - controller().cameraPosition());
        double x, y;
        if (controller().isOrthographic()) {
            x = c.x() / (controller().orthoWindowWidth() / 2.0);
            y = c.y() / (controller().orthoWindowHeight() / 2.0);
        } else {
            if (c.z() >= 0)
                return false;
            const double f = std::tan(controller().fieldOfView() / 2.0);
            const double aspect = double(widget->width()) / double(widget->height());
            x = (c.x() / -c.z()) / (f * aspect);
            y = (c.y() / -c.z()) / f;
        }
        pixel = QPointF((x + 1.0) / 2.0 * widget->width(), (1.0 - y) / 2.0 * widget->height());
        return true;
    }

    // The items whose image lies inside the polygon (winding rule); items
    // within 3 pixels of its outline go to `unsure`.
    Mask analytic(const Eigen::MatrixXd& positions, const QPolygonF& polygon, std::vector<std::size_t>& unsure)
    {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        QPainterPathStroker stroker;
        stroker.setWidth(6);
        const QPainterPath edge = stroker.createStroke(path);
        Mask mask(static_cast<std::size_t>(positions.cols()), 0);
        for (Eigen::Index i = 0; i < positions.cols(); ++i) {
            QPointF pixel;
            if (!project(positions.col(i), pixel))
                continue;
            if (edge.contains(pixel))
                unsure.push_back(static_cast<std::size_t>(i));
            mask[static_cast<std::size_t>(i)] = path.contains(pixel) ? 1 : 0;
        }
        return mask;
    }

    // The menu bar's Edit (another menu of the bar when given), the Edit
    // menu's Select sub-menu unless the entry is Undo or Redo (of the other
    // menu, the sub-menu that holds the entry), then the entry.
    void choose(QAction* entry, QMenu* top = nullptr)
    {
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << entry->objectName().toStdString();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QMenu* menu = top ? top : edit;
        ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), menu));
        QMenu* sub = edit->selectMenu();
        if (top) {
            sub = nullptr;
            for (QAction* item : top->actions())
                if (item->menu() && item->menu()->actions().contains(entry))
                    sub = item->menu();
        }
        QMenu* holder = menu;
        if (top ? sub != nullptr : entry != edit->undoAction() && entry != edit->redoAction()) {
            ASSERT_TRUE(VeskTest::openSubMenu(menu, sub));
            holder = sub;
        }
        ASSERT_TRUE(VeskTest::clickEntry(holder, entry));
    }

    // Clicks the vertices, moves back onto the first and closes there with
    // the modifiers held.
    void drawPolygon(const QPolygonF& polygon, Qt::KeyboardModifiers modifiers)
    {
        for (const QPointF& p : polygon)
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, p.toPoint());
        const QPoint first = polygon.first().toPoint() + QPoint(4, 4);
        QMouseEvent move(QEvent::MouseMove, first, widget->mapToGlobal(first), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        auto* tool = qobject_cast<PolySelectionTool*>(app->toolManager()->activeTool());
        ASSERT_TRUE(tool && tool->isClosing());
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, first);
        ASSERT_FALSE(tool->isDrawing());
    }

    // The current selection's mask on the element (empty: no part).
    Mask maskOf(const WorkspaceObject& element)
    {
        const auto* multiple = dynamic_cast<const MultipleSelection*>(selections().selection().get());
        if (!multiple)
            return {};
        for (const auto& part : multiple->members())
            if (part->target() == element)
                return part->mask();
        return {};
    }

    void expectSelected(const WorkspaceObject& element, const Eigen::MatrixXd& positions, const Mask& expected,
                        const std::vector<std::size_t>& unsure)
    {
        Mask got = maskOf(element);
        ASSERT_EQ(got.size(), expected.size());
        Mask want = expected;
        for (std::size_t i : unsure)
            got[i] = want[i] = 0;
        EXPECT_EQ(got, want);
        (void)positions;
    }

    std::unique_ptr<VeskTest::ViewFrames> frames;
    EditMenu* edit = nullptr;
    WorkspaceStereoPointCloudPtr dense;
    WorkspaceStereoMeshPtr mesh;
};

Mask orMask(const Mask& a, const Mask& b)
{
    Mask out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = (a[i] || b[i]) ? 1 : 0;
    return out;
}

Mask andNot(const Mask& a, const Mask& b)
{
    Mask out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = (a[i] && !b[i]) ? 1 : 0;
    return out;
}

} // namespace

// Convex, figure-eight and partly off-screen polygons in the perspective
// and the orthographic view select exactly the items projecting inside;
// Control adds, Shift removes; behind the eye counts only orthographic.
TEST_F(AppViewSelection, PolygonsSelectTheItemsProjectingInside)
{
    choose(edit->polySelectionAction());
    ASSERT_TRUE(edit->polySelectionAction()->isChecked());
    ASSERT_TRUE(qobject_cast<PolySelectionTool*>(app->toolManager()->activeTool()));

    const Eigen::MatrixXd points = dense->getStereoPointCloud()->getAllPositions();
    const Eigen::MatrixXd vertices = mesh->getStereoMesh()->vertices();
    const double w = widget->width(), h = widget->height();
    const QPolygonF convex({{0.3 * w, 0.3 * h}, {0.62 * w, 0.27 * h}, {0.66 * w, 0.61 * h}, {0.35 * w, 0.68 * h}});
    const QPolygonF eight({{0.21 * w, 0.23 * h}, {0.79 * w, 0.77 * h}, {0.79 * w, 0.23 * h}, {0.21 * w, 0.77 * h}});
    const QPolygonF offScreen({{-0.3 * w, 0.38 * h}, {0.43 * w, 0.38 * h}, {0.43 * w, 0.62 * h}, {-0.3 * w, 0.62 * h}});

    struct Case {
        const char* name;
        bool orthographic;
        QPolygonF polygon;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Case> cases = {
        {"convex", false, convex, Qt::NoModifier},
        {"figure-eight", false, eight, Qt::NoModifier},
        {"off screen, added with Control", false, offScreen, Qt::ControlModifier},
        {"convex, removed with Shift", false, convex, Qt::ShiftModifier},
        {"both keys add", false, convex, Qt::ControlModifier | Qt::ShiftModifier},
        {"orthographic convex", true, convex, Qt::NoModifier},
        {"orthographic figure-eight", true, eight, Qt::NoModifier},
    };
    Mask denseNow, meshNow;
    std::vector<std::size_t> unsureDense, unsureMesh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.orthographic != controller().isOrthographic()) {
            if (c.orthographic)
                render->viewport().activeViewport()->setOrthographicProjection();
            else
                render->viewport().activeViewport()->setPerspectiveProjection();
            ASSERT_TRUE(frames->waitForFrame());
        }
        const Mask denseInside = analytic(points, c.polygon, unsureDense);
        const Mask meshInside = analytic(vertices, c.polygon, unsureMesh);
        if (c.modifiers & Qt::ControlModifier) {
            denseNow = orMask(denseNow, denseInside);
            meshNow = orMask(meshNow, meshInside);
        } else if (c.modifiers & Qt::ShiftModifier) {
            denseNow = andNot(denseNow, denseInside);
            meshNow = andNot(meshNow, meshInside);
        } else {
            denseNow = denseInside;
            meshNow = meshInside;
            unsureDense.clear();
            unsureMesh.clear();
            analytic(points, c.polygon, unsureDense);
            analytic(vertices, c.polygon, unsureMesh);
        }
        drawPolygon(c.polygon, c.modifiers);
        expectSelected(WorkspaceObject(dense), points, denseNow, unsureDense);
        expectSelected(WorkspaceObject(mesh), vertices, meshNow, unsureMesh);
        EXPECT_GT(selections().selection()->count(), 0u);
        // The row behind the camera counts only in the orthographic view.
        const Mask now = maskOf(WorkspaceObject(dense));
        ASSERT_GE(now.size(), 9u);
        const Mask behind(now.end() - 9, now.end());
        if (!c.orthographic)
            EXPECT_EQ(behind, Mask(9, 0));
    }
    // The orthographic figure-eight reaches the row behind the eye.
    const Mask last = maskOf(WorkspaceObject(dense));
    EXPECT_GT(std::count(last.end() - 9, last.end(), 1), 0);
}

// The highlight shows at the selected points and goes when the mode is
// turned off; Delete, Undo and Redo from the menu remove and restore the
// points exactly.
TEST_F(AppViewSelection, HighlightDeleteUndoAndRedoFromTheMenu)
{
    const Eigen::MatrixXd before = dense->getStereoPointCloud()->getAllPositions();
    const auto colours = dense->getStereoPointCloud()->getAllColors();
    const double w = widget->width(), h = widget->height();
    const QPolygonF left({{0.05 * w, 0.05 * h}, {0.45 * w, 0.05 * h}, {0.45 * w, 0.95 * h}, {0.05 * w, 0.95 * h}});
    choose(edit->polySelectionAction());
    drawPolygon(left, Qt::NoModifier);
    std::vector<std::size_t> unsure;
    const Mask inside = analytic(before, left, unsure);
    ASSERT_TRUE(unsure.empty());
    EXPECT_EQ(maskOf(WorkspaceObject(dense)), inside);
    EXPECT_TRUE(edit->deleteAction()->isEnabled());
    // The status bar counts the selected items.
    auto* count = window->findChild<QLabel*>("SelectionCount");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text().toStdString(),
              "Selected: " + std::to_string(selections().selection()->count()));
    EXPECT_GE(selections().selection()->count(), std::size_t(std::count(inside.begin(), inside.end(), 1)));

    // A selected point is drawn red, an unselected one white.
    QPointF selectedPixel, otherPixel;
    ASSERT_TRUE(project(Eigen::Vector3d(-2, 1, 0), selectedPixel));
    ASSERT_TRUE(project(Eigen::Vector3d(2, 1, 0), otherPixel));
    const VeskTest::Picture shown = frames->grab("selection-highlight");
    ASSERT_TRUE(shown.usable());
    EXPECT_TRUE(VeskTest::isNear(VeskTest::colourAt(shown, selectedPixel), QColor(255, 180, 180), 60))
        << std::hex << VeskTest::colourAt(shown, selectedPixel);
    EXPECT_TRUE(VeskTest::isNear(VeskTest::colourAt(shown, otherPixel), QColor(255, 255, 255), 40));

    // Delete from the menu: the points inside go.
    const std::size_t total = static_cast<std::size_t>(before.cols());
    const std::size_t selected = static_cast<std::size_t>(std::count(inside.begin(), inside.end(), 1));
    choose(edit->deleteAction());
    ASSERT_EQ(dense->getStereoPointCloud()->getNumPoints() + dense->getStereoPointCloud()->getNumDensificationPoints(),
              total - selected);
    EXPECT_EQ(selections().selection()->count(), 0u);
    EXPECT_FALSE(edit->deleteAction()->isEnabled());
    EXPECT_FALSE(count->isVisible());
    // The view follows: a deleted point's pixel is empty, and Undo draws it
    // again (white, no longer selected).
    const auto drawnAtDeleted = [&](const char* name) {
        const VeskTest::Picture picture = frames->grab(name);
        EXPECT_TRUE(picture.usable());
        return VeskTest::isNear(VeskTest::colourAt(picture, selectedPixel), QColor(255, 255, 255), 40);
    };
    EXPECT_FALSE(drawnAtDeleted("selection-deleted"));

    const auto sorted = [](const Eigen::MatrixXd& p, const VeskBramor::StereoPointCloud::Matrix3Xb& c) {
        std::vector<std::vector<double>> rows;
        for (Eigen::Index i = 0; i < p.cols(); ++i)
            rows.push_back({p(0, i), p(1, i), p(2, i), double(c(0, i)), double(c(1, i)), double(c(2, i))});
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto all = sorted(before, colours);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        choose(edit->undoAction());
        const auto cloud = dense->getStereoPointCloud();
        EXPECT_EQ(sorted(cloud->getAllPositions(), cloud->getAllColors()), all);
        EXPECT_TRUE(drawnAtDeleted("selection-undone"));
        choose(edit->redoAction());
        EXPECT_EQ(cloud->getNumPoints() + cloud->getNumDensificationPoints(), total - selected);
        EXPECT_FALSE(drawnAtDeleted("selection-redone"));
    }
    choose(edit->undoAction());

    // Turning the mode off clears the selection and its highlight.
    if (!edit->polySelectionAction()->isChecked())
        choose(edit->polySelectionAction());
    drawPolygon(left, Qt::NoModifier);
    ASSERT_GT(selections().selection()->count(), 0u);
    ASSERT_TRUE(frames->waitForFrame());
    choose(edit->polySelectionAction());
    EXPECT_FALSE(edit->polySelectionAction()->isChecked());
    EXPECT_EQ(selections().selection()->count(), 0u);
    const VeskTest::Picture cleared = frames->grab("selection-cleared");
    ASSERT_TRUE(cleared.usable());
    EXPECT_TRUE(VeskTest::isNear(VeskTest::colourAt(cleared, selectedPixel), QColor(255, 255, 255), 40))
        << std::hex << VeskTest::colourAt(cleared, selectedPixel);
}

// A lasso closes with a double click or with Return and selects what lies
// inside; a right click while it is drawn leaves it as it is and opens no
// menu.
TEST_F(AppViewSelection, ALassoClosesByDoubleClickOrReturnAndARightClickKeepsIt)
{
    const Eigen::MatrixXd positions = dense->getStereoPointCloud()->getAllPositions();
    const double w = widget->width(), h = widget->height();
    const QPolygonF left({{0.05 * w, 0.05 * h}, {0.45 * w, 0.05 * h}, {0.45 * w, 0.95 * h}, {0.05 * w, 0.95 * h}});
    std::vector<std::size_t> unsure;
    const Mask inside = analytic(positions, left, unsure);
    ASSERT_TRUE(unsure.empty());
    ASSERT_GT(std::count(inside.begin(), inside.end(), 1), 0);
    choose(edit->polySelectionAction());
    auto* tool = qobject_cast<PolySelectionTool*>(app->toolManager()->activeTool());
    ASSERT_NE(tool, nullptr);
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "Return" : "double click");
        selections().clearSelection();
        for (int i = 0; i + 1 < left.size(); ++i)
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, left[i].toPoint());
        // A right click in the middle, with the menu event the window system sends.
        const QPoint middle(int(0.25 * w), int(0.5 * h));
        bool menuOpened = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuOpened = true;
                popup->close();
            }
        });
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, middle);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, middle, widget->mapToGlobal(middle));
        QCoreApplication::sendEvent(widget, &menu);
        QCoreApplication::processEvents();
        EXPECT_FALSE(menuOpened);
        ASSERT_EQ(app->toolManager()->activeTool(), tool);
        ASSERT_TRUE(tool->isDrawing());
        EXPECT_EQ(tool->polygon().size(), left.size() - 1);
        const QPoint last = left.last().toPoint();
        if (byReturn) {
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, last);
            QTest::keyClick(widget, Qt::Key_Return);
        } else {
            // Through the window, as the window system delivers it: press,
            // release, press with the double click, release.
            QWindow* handle = widget->windowHandle() ? widget->windowHandle() : widget->window()->windowHandle();
            const QPoint at = widget->windowHandle() ? last : widget->mapTo(widget->window(), last);
            QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, at);
        }
        EXPECT_FALSE(tool->isDrawing());
        EXPECT_EQ(maskOf(WorkspaceObject(dense)), inside);
    }
}

// New Object Via Cut from the menu: the view shows the new element alone;
// Undo from the menu shows the source alone with its points back, Redo the
// new element again.
TEST_F(AppViewSelection, NewObjectViaCutShowsTheNewElementAndUndoItsSource)
{
    const double w = widget->width(), h = widget->height();
    const QPolygonF left({{0.05 * w, 0.05 * h}, {0.45 * w, 0.05 * h}, {0.45 * w, 0.95 * h}, {0.05 * w, 0.95 * h}});
    choose(edit->polySelectionAction());
    drawPolygon(left, Qt::NoModifier);
    ASSERT_FALSE(maskOf(WorkspaceObject(dense)).empty());
    // The polygon holds points of the cloud and vertices of the mesh.
    fixture->prompts.items = {"Grid"};
    choose(edit->newViaCutAction());
    ASSERT_EQ(getNumberOfStereoPointClouds(*document, true), 2);
    const WorkspaceObject piece(getStereoPointClouds(*document, true).back());
    EXPECT_EQ(piece.displayName(), "Grid Selection");

    QPointF inPiece, onlyInSource;
    ASSERT_TRUE(project(Eigen::Vector3d(-2, 1, 0), inPiece));
    ASSERT_TRUE(project(Eigen::Vector3d(2, 1, 0), onlyInSource));
    // A white point, or one the selection highlights.
    const auto point = [](const VeskTest::Picture& picture, const QPointF& at) {
        const auto colour = VeskTest::colourAt(picture, at);
        return VeskTest::isNear(colour, QColor(255, 255, 255), 40) || VeskTest::isNear(colour, QColor(255, 180, 180), 60);
    };
    const auto expectShown = [&](const WorkspaceObject& alone, const char* name) {
        for (const WorkspaceObject& element : {WorkspaceObject(dense), WorkspaceObject(mesh), piece})
            if (AbstractRenderObject* object = render->scene().renderObject(element))
                EXPECT_EQ(object->isVisible(), element.isSameElement(alone)) << element.displayName().toStdString();
        const VeskTest::Picture shown = frames->grab(name);
        ASSERT_TRUE(shown.usable());
        EXPECT_TRUE(point(shown, inPiece)) << std::hex << VeskTest::colourAt(shown, inPiece);
        EXPECT_EQ(point(shown, onlyInSource), alone.isSameElement(WorkspaceObject(dense)))
            << std::hex << VeskTest::colourAt(shown, onlyInSource);
    };
    expectShown(piece, "new-object-cut");

    choose(edit->undoAction());
    EXPECT_EQ(getNumberOfStereoPointClouds(*document, true), 1);
    EXPECT_EQ(render->scene().renderObject(piece), nullptr);
    expectShown(WorkspaceObject(dense), "new-object-undone");

    choose(edit->redoAction());
    expectShown(piece, "new-object-redone");
}

// A rectangle dragged in either direction selects the same items: those
// projecting inside it.
TEST_F(AppViewSelection, ARubberBandSelectsTheRectangleInEitherDirection)
{
    choose(edit->pointSelectionAction());
    ASSERT_TRUE(edit->pointSelectionAction()->isChecked());
    const Eigen::MatrixXd points = dense->getStereoPointCloud()->getAllPositions();
    const double w = widget->width(), h = widget->height();
    const QPointF a(0.27 * w, 0.33 * h), b(0.61 * w, 0.71 * h);
    std::vector<std::size_t> unsure;
    const Mask inside = analytic(points, QPolygonF({a, QPointF(b.x(), a.y()), b, QPointF(a.x(), b.y())}), unsure);
    ASSERT_GT(std::count(inside.begin(), inside.end(), 1), 3);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "bottom-right to top-left" : "top-left to bottom-right");
        const QPoint from = (reversed ? b : a).toPoint(), to = (reversed ? a : b).toPoint();
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
        expectSelected(WorkspaceObject(dense), points, inside, unsure);
    }
    // A click without a drag selects nothing.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, a.toPoint());
    EXPECT_EQ(selections().selection()->count(), 0u);
}

// The entries' enabling by the project's contents, the selection and the
// mesh-volume display, and the two modes excluding each other.
TEST_F(AppViewSelection, EntriesFollowTheContentsTheSelectionAndTheModes)
{
    document->removeElement(WorkspaceObject(dense));
    document->removeElement(WorkspaceObject(mesh));
    // modes, Select All, Invert, By colour, By triangle.
    const auto state = [this] {
        std::string s;
        for (QAction* a : {edit->polySelectionAction(), edit->pointSelectionAction(), edit->selectAllAction(),
                           edit->invertAction(), edit->byColorAction(), edit->byTriangleAction(),
                           edit->deleteAction()})
            s += a->isEnabled() ? "+" : "-";
        return s;
    };
    VeskCore::Pointer0<DozuViD::PointCloud> tie(new DozuViD::PointCloud);
    const WorkspacePointCloudPtr sparse(new WorkspacePointCloud(tie));
    struct Case {
        const char* name;
        std::vector<WorkspaceObject> elements;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty project", {}, "-------"},
        {"meshes only", {WorkspaceObject(mesh)}, "++++-+-"},
        {"a sparse cloud only", {WorkspaceObject(sparse)}, "++++---"},
        // By triangle measures a mesh's triangles: a cloud alone leaves it off.
        {"a dense cloud", {WorkspaceObject(dense)}, "+++++--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const WorkspaceObject& e : c.elements)
            document->addElement(e);
        EXPECT_EQ(state(), c.expected);
        for (const WorkspaceObject& e : c.elements)
            document->removeElement(e);
    }

    addStereoPointCloud(*document, dense);
    addStereoMesh(*document, mesh);
    for (const WorkspaceObject element : {WorkspaceObject(dense), WorkspaceObject(mesh)})
        render->setRenderObjectVisible(render->scene().renderObject(element), true);
    // The modes exclude each other; Escape in the view ends one.
    choose(edit->pointSelectionAction());
    choose(edit->polySelectionAction());
    EXPECT_TRUE(edit->polySelectionAction()->isChecked());
    EXPECT_FALSE(edit->pointSelectionAction()->isChecked());
    QTest::keyClick(widget, Qt::Key_Escape);
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return !edit->polySelectionAction()->isChecked(); }));
    EXPECT_EQ(app->toolManager()->activeTool(), nullptr);

    // Select All selects every item of the visible elements; Invert flips it.
    choose(edit->selectAllAction());
    const std::size_t items = dense->getStereoPointCloud()->getAllPositions().cols() + 25u;
    EXPECT_EQ(selections().selection()->count(), items);
    EXPECT_TRUE(edit->deleteAction()->isEnabled());
    choose(edit->invertAction());
    EXPECT_EQ(selections().selection()->count(), 0u);
    EXPECT_FALSE(edit->deleteAction()->isEnabled());
    // Deleting everything is refused.
    choose(edit->invertAction());
    fixture->prompts.lines.clear();
    choose(edit->deleteAction());
    EXPECT_EQ(fixture->prompts.lines, std::vector<std::string>{"question Error"});
    EXPECT_EQ(selections().selection()->count(), items);

    // The mesh volume shown: Delete stays off whatever is selected;
    // switching it off turns the selection entries on again, and Delete
    // and the new objects follow the selection (none: off, with why).
    render->setShowMeshVolume(true);
    EXPECT_FALSE(edit->deleteAction()->isEnabled());
    EXPECT_FALSE(edit->selectAllAction()->isEnabled());
    EXPECT_TRUE(edit->byTriangleAction()->isEnabled());
    selections().clearSelection();
    render->setShowMeshVolume(false);
    EXPECT_TRUE(edit->selectAllAction()->isEnabled());
    EXPECT_FALSE(edit->deleteAction()->isEnabled());
    EXPECT_EQ(edit->newViaCutAction()->toolTip(), "Nothing is selected.");
    choose(edit->selectAllAction());
    EXPECT_TRUE(edit->deleteAction()->isEnabled());
    EXPECT_TRUE(edit->newViaCutAction()->isEnabled());

    // Select All with everything hidden selects nothing: Delete goes off.
    for (const WorkspaceObject element : {WorkspaceObject(dense), WorkspaceObject(mesh)})
        render->setRenderObjectVisible(render->scene().renderObject(element), false);
    choose(edit->selectAllAction());
    EXPECT_EQ(selections().selection()->kind(), Selection::Multiple);
    EXPECT_FALSE(edit->deleteAction()->isEnabled());
}

// Select by colour from the menu: the tolerance and the reference colour
// decide, hiding the cloud drops its part, one editing tool at a time, and
// cancelling the dialog gives back the selection from before it (none).
TEST_F(AppViewSelection, SelectByColourAndByTriangleFromTheMenu)
{
    const std::size_t points = static_cast<std::size_t>(dense->getStereoPointCloud()->getAllPositions().cols());
    choose(edit->byColorAction());
    auto* colour = window->findChild<SelectByColorDialog*>();
    ASSERT_TRUE(colour && colour->isVisible());
    EXPECT_EQ(colour->windowTitle(), "Selection By Color");
    EXPECT_EQ(colour->thresholdLabel()->text(), "Threshold: 0.500000");
    // Black against white points: none within 0.5; white: all, also at 0.01.
    EXPECT_EQ(colour->countLabel()->text(), "Selected points: 0");
    colour->colorDialog()->setCurrentColor(Qt::white);
    EXPECT_EQ(colour->colorButton()->styleSheet(), "background: #ffffff;");
    EXPECT_EQ(colour->countLabel()->text(), QString("Selected points: %1").arg(points));
    colour->thresholdSlider()->setValue(1);
    EXPECT_EQ(selections().selection()->count(), points);
    render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(dense)), false);
    EXPECT_EQ(colour->countLabel()->text(), "Selected points: 0");
    render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(dense)), true);
    EXPECT_EQ(selections().selection()->count(), points);

    // Picking: a ray through a point takes its colour; one through empty
    // space (0.5 from every point) changes nothing.
    colour->colorDialog()->setCurrentColor(Qt::black);
    PickingRay miss;
    miss.origin = Eigen::Vector3d(0.5, 0.5, 12);
    miss.direction = Eigen::Vector3d(0, 0, -1);
    EXPECT_FALSE(colour->pickColor(miss));
    EXPECT_EQ(colour->colorDialog()->currentColor(), QColor(Qt::black));
    PickingRay hit = miss;
    hit.origin = Eigen::Vector3d(1.05, 2, 12);
    EXPECT_TRUE(colour->pickColor(hit));
    EXPECT_EQ(colour->colorDialog()->currentColor(), QColor(Qt::white));

    // Another editing tool is refused while this one is open.
    fixture->prompts.lines.clear();
    choose(edit->byTriangleAction());
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return !fixture->prompts.lines.empty(); }));
    EXPECT_EQ(fixture->prompts.lines.front(), "info You can't use two editing tools at the same time.");
    EXPECT_EQ(window->findChild<SelectByTriangleDialog*>(), nullptr);
    colour->reject();
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return !window->findChild<SelectByColorDialog*>(); }));
    EXPECT_EQ(selections().selection()->count(), 0u);

    // Select by triangle: identical cells of area 0.75 start at
    // 10 * 0.75 / 3 = 2.5 and select nothing; below 0.75 every vertex.
    choose(edit->byTriangleAction());
    auto* triangle = window->findChild<SelectByTriangleDialog*>();
    ASSERT_TRUE(triangle && triangle->isVisible());
    EXPECT_EQ(triangle->objectCombo()->currentText(), "Sheet");
    EXPECT_FALSE(render->scene().renderObject(WorkspaceObject(dense))->isVisible()) << "only the mesh is shown";
    triangle->methodCombo()->setCurrentIndex(1);
    EXPECT_NEAR(triangle->thresholdSpinBox()->value(), 2.5, 1e-9);
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [this] { return selections().selection()->kind() == Selection::Mesh; }));
    EXPECT_EQ(selections().selection()->count(), 0u);
    triangle->thresholdSpinBox()->setValue(0.7);
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return selections().selection()->count() == 25u; }));
    // The longest edge, squared: 1.5^2 + 1 = 3.25 per triangle, a mean of
    // 1.0833 per index: one zero after the point, so 2 decimals, step 0.1.
    triangle->methodCombo()->setCurrentIndex(0);
    EXPECT_NEAR(triangle->thresholdSpinBox()->value(), 10.83, 1e-9);
    EXPECT_EQ(triangle->thresholdSpinBox()->decimals(), 2);
    EXPECT_NEAR(triangle->thresholdSpinBox()->singleStep(), 0.1, 1e-12);
    triangle->reject();
}

// A selection dialog previews its selection, a sections or filter dialog shows only its target; Escape gives back the selection and the visibility from before
// it, OK keeps what it selected.
TEST_F(AppViewSelection, CancelGivesBackTheSelectionAndVisibilityFromBeforeTheDialog)
{
    // Before: the whole mesh selected, the cloud and the mesh shown.
    choose(edit->byTriangleAction());
    auto* first = window->findChild<SelectByTriangleDialog*>();
    ASSERT_TRUE(first);
    first->methodCombo()->setCurrentIndex(1);
    first->thresholdSpinBox()->setValue(0.7);
    QTest::mouseClick(first->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return !window->findChild<SelectByTriangleDialog*>(); }));
    ASSERT_EQ(selections().selection()->count(), 25u) << "OK keeps the selection";
    for (const WorkspaceObject element : {WorkspaceObject(dense), WorkspaceObject(mesh)})
        render->setRenderObjectVisible(render->scene().renderObject(element), true);
    const VeskCore::Pointer0<Selection> before = selections().selection();

    auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    const auto onlyTargetShown = [this] {
        const auto shown = [this](const WorkspaceObject& element) {
            return render->scene().renderObject(element)->isVisible();
        };
        EXPECT_NE(shown(WorkspaceObject(dense)), shown(WorkspaceObject(mesh))) << "only the target shown";
    };
    struct Case {
        const char* name;
        QAction* entry;
        std::function<void()> act;
        QMenu* menu = nullptr;
        bool selects = true;
    } cases[] = {
        {"colour", edit->byColorAction(),
         [this] {
             auto* colour = window->findChild<SelectByColorDialog*>();
             ASSERT_TRUE(colour);
             colour->colorDialog()->setCurrentColor(Qt::white);
             render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(mesh)), false);
         }},
        {"triangle", edit->byTriangleAction(),
         [this] {
             auto* triangle = window->findChild<SelectByTriangleDialog*>();
             ASSERT_TRUE(triangle);
             triangle->methodCombo()->setCurrentIndex(1);
             triangle->thresholdSpinBox()->setValue(100.0);
             ASSERT_TRUE(VeskTest::processEventsUntil([this] { return selections().selection()->count() == 0u; }));
         }},
        {"plane", edit->byPlaneAction(),
         [this] {
             ASSERT_TRUE(VeskTest::processEventsUntil(
                 [this] { return selections().selection()->kind() == Selection::Multiple; }));
         }},
        {"sections", tools->action("SingleSection"),
         onlyTargetShown,
         tools, false},
        {"contour lines", tools->action("LevelCurves"),
         onlyTargetShown,
         tools, false},
    };
    const auto open = [this]() -> QDialog* {
        for (QDialog* d : {static_cast<QDialog*>(window->findChild<SelectByColorDialog*>()),
                           static_cast<QDialog*>(window->findChild<SelectByTriangleDialog*>()),
                           static_cast<QDialog*>(window->findChild<SelectByPlaneDialog*>()),
                           static_cast<QDialog*>(window->findChild<SectionsDialog*>()),
                           static_cast<QDialog*>(window->findChild<LevelCurvesDialog*>()),
})
            if (d && d->isVisible())
                return d;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.entry, c.menu);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return open() != nullptr; }));
        QDialog* dialog = open();
        ASSERT_TRUE(dialog);
        c.act();
        if (c.selects)
            EXPECT_NE(selections().selection().get(), before.get()) << "no preview";
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return open() == nullptr; }));
        EXPECT_EQ(selections().selection().get(), before.get());
        EXPECT_EQ(selections().selection()->count(), 25u);
        for (const WorkspaceObject element : {WorkspaceObject(dense), WorkspaceObject(mesh)})
            EXPECT_TRUE(render->scene().renderObject(element)->isVisible());
    }

    // A filter window (modal, run by the fixture's dialog hook) shows its
    // cloud alone; Escape gives the mesh back.
    bool escaped = false;
    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* filter = qobject_cast<FilterPointCloudDecimatorDialog*>(&d);
        EXPECT_TRUE(filter);
        if (!filter)
            return false;
        filter->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(filter));
        filter->elementList()->setCurrentIndex(-1);
        filter->elementList()->setCurrentIndex(0);
        EXPECT_FALSE(render->scene().renderObject(WorkspaceObject(mesh))->isVisible()) << "the cloud alone";
        QTest::keyClick(filter, Qt::Key_Escape);
        escaped = !filter->isVisible();
        return false;
    };
    choose(tools->action("CloudDecimation"), tools);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return escaped && !window->hasToolWindow(); }));
    fixture->dialogs.onExec = nullptr;
    EXPECT_EQ(selections().selection().get(), before.get());
    for (const WorkspaceObject element : {WorkspaceObject(dense), WorkspaceObject(mesh)})
        EXPECT_TRUE(render->scene().renderObject(element)->isVisible());
}

// Select by plane from the menu: placed at the box centre with no turn, the
// items above it are selected 200 ms later; a half turn about y selects the
// others; hiding the cloud drops its part at once; the shell is off while
// the dialog shows, and the selection stays when it closes.
TEST_F(AppViewSelection, SelectByPlaneFromTheMenu)
{
    choose(edit->byPlaneAction());
    auto* dialog = window->findChild<SelectByPlaneDialog*>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_FALSE(window->menuBar()->isEnabled());
    ASSERT_NE(dialog->ghost(), nullptr);
    const Eigen::MatrixXd points = dense->getStereoPointCloud()->getAllPositions();
    const auto above = [&](double sign) {
        Mask mask(static_cast<std::size_t>(points.cols()));
        for (Eigen::Index i = 0; i < points.cols(); ++i)
            mask[static_cast<std::size_t>(i)] = sign * (points(2, i) - dialog->origin().z()) > 0 ? 1 : 0;
        return mask;
    };
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return selections().selection()->kind() == Selection::Multiple; }));
    EXPECT_EQ(maskOf(WorkspaceObject(dense)), above(1));
    EXPECT_EQ(maskOf(WorkspaceObject(mesh)).size(), 25u);

    // Several changes within 200 ms: one update after the last.
    int updates = 0;
    const int observer = selections().addObserver([&] { ++updates; });
    dialog->positionWidget()->setValue(0, 0, 0.5);
    dialog->orientationWidget()->setValue(0, 180, 0);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return updates > 0 && !dialog->selectionTimer()->isActive(); }));
    selections().removeObserver(observer);
    EXPECT_EQ(maskOf(WorkspaceObject(dense)), above(-1));
    EXPECT_EQ(maskOf(WorkspaceObject(mesh)), Mask(25, 1)) << "the mesh lies below z = 0.5";

    render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(dense)), false);
    EXPECT_TRUE(maskOf(WorkspaceObject(dense)).empty());
    render->setRenderObjectVisible(render->scene().renderObject(WorkspaceObject(dense)), true);
    EXPECT_EQ(maskOf(WorkspaceObject(dense)), above(-1));

    dialog->accept();
    ASSERT_TRUE(VeskTest::processEventsUntil([this] { return !window->findChild<SelectByPlaneDialog*>(); }));
    EXPECT_TRUE(window->menuBar()->isEnabled());
    EXPECT_GT(selections().selection()->count(), 0u);
}

// A closed selection window, not yet deleted, follows no change of the
// view: hiding a cloud right after Escape runs no update in it (the plane
// update's wait once turned the event loop, which deleted the window under
// its feet), and the selection the window gave back stays.
TEST_F(AppViewSelection, AClosedWindowLeavesTheSelectionAlone)
{
    const VeskCore::Pointer0<Selection> before = selections().selection();
    AbstractRenderObject* cloud = render->scene().renderObject(WorkspaceObject(dense));
    ASSERT_TRUE(cloud->isVisible());
    struct Case {
        const char* name;
        QAction* entry;
        std::function<QDialog*()> find;
    } cases[] = {
        {"plane", edit->byPlaneAction(), [this] { return window->findChild<SelectByPlaneDialog*>(); }},
        {"colour", edit->byColorAction(), [this] { return window->findChild<SelectByColorDialog*>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.entry);
        const QPointer<QDialog> closed(c.find());
        ASSERT_TRUE(closed && closed->isVisible());
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return selections().selection().get() != before.get(); }))
            << "no preview";
        QTest::keyClick(closed, Qt::Key_Escape);
        ASSERT_TRUE(closed && !closed->isVisible());
        ASSERT_EQ(selections().selection().get(), before.get());

        render->setRenderObjectVisible(cloud, false);
        EXPECT_TRUE(closed) << "the closed window ran an update and was deleted within it";
        render->setRenderObjectVisible(cloud, true);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !closed; }));
        EXPECT_EQ(selections().selection().get(), before.get());
    }
}
