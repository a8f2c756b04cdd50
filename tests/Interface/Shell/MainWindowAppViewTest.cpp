// The program's application object with its main window and 3-D view as a
// person uses them (under Xvfb): the Tools menu's axis tools picking on the
// view, the workspace box from the Scene menu and its tool bar, and the
// camera style the settings keep. Checked by the view's pixels, the state
// of the view and the undo stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <OgreLogManager.h>
#include <QFile>
#include <QTextEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QStatusBar>
#include <QToolBar>

#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/LogDock.h"
#include "Interface/Shell/LogListenerQt.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Rendering/AlignWithAxisTool.h"
#include "Rendering/BoundingBoxDrag.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/Viewport/Viewport.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ScreenGrabs.h"

namespace {

using InterfaceTest::ApplicationFixture;

using VeskTest::Picture;

// The last mouse move the widget received, at its point.
struct MovesSeen : QObject {
    explicit MovesSeen(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
    ~MovesSeen() override { widget->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->pos();
        return false;
    }
    QWidget* widget;
    QPoint last{-1, -1};
};

// The application as the program builds it, its main window shown at
// 1280 x 800 with the view ready.
class AppView3D : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1280, 800), QPoint(-1, -1), [this] {
            app->settings()->setValue("Rendering", "PointCloudPointSize", 7.0);
        }));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }

    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    OgreCameraController& controller() { return *render->viewport().cameraController(); }

    // The widget pixel of a world point through the view's camera.
    QPointF project(const Eigen::Vector3d& world)
    {
        const Eigen::Vector3d c =
            controller().cameraOrientation().conjugate() * (world - controller().cameraPosition());
        const double t = std::tan(controller().fieldOfView() / 2.0);
        const double aspect = double(widget->width()) / double(widget->height());
        const double x = (c.x() / -c.z()) / (t * aspect), y = (c.y() / -c.z()) / t;
        return QPointF((x + 1.0) / 2.0 * widget->width(), (1.0 - y) / 2.0 * widget->height());
    }
    QPoint pixelOf(const Eigen::Vector3d& world) { return project(world).toPoint(); }

    Picture grabView(const QString& name) { return frames->grab(name); }
    // Runs the event loop until the view has drawn a frame since the call
    // (one that shows the camera moved before it, for picking).
    void drawFrame() { ASSERT_TRUE(frames->waitForFrame()) << "the view drew no frame"; }

    WorkspacePointCloudPtr addSparse(const std::vector<Eigen::Vector3d>& points)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : points) {
            auto* point = new DozuViD::Point;
            point->setPosition(p.x(), p.y(), p.z());
            point->setColor(255, 255, 255);
            cloud->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName("Tie points");
        addPointCloud(*document, element);
        return element;
    }

    // The menu from the menu bar, then its sub-menu, then the entry, with
    // the mouse.
    void choose(QMenu* top, QMenu* sub, QAction* entry)
    {
        ASSERT_TRUE(openFromMenuBar(top));
        ASSERT_TRUE(VeskTest::openSubMenu(top, sub));
        ASSERT_TRUE(VeskTest::clickEntry(sub, entry));
    }

    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    // A left-button drag through the pixels.
    void drag(const std::vector<QPoint>& path)
    {
        sendMouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (std::size_t i = 1; i < path.size(); ++i)
            sendMouse(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }

    std::unique_ptr<VeskTest::ViewFrames> frames;
};

std::vector<Eigen::Vector3d> sparsePositions(const WorkspacePointCloudPtr& cloud)
{
    std::vector<Eigen::Vector3d> out;
    for (const DozuViD::Point* p : cloud->getPointCloud()->getPoints())
        out.emplace_back(p->getPosition()(0), p->getPosition()(1), p->getPosition()(2));
    return out;
}


} // namespace

// Each axis-definition entry of Tools > Workspace starts its tool on the
// view: clicks on the project's points pick them (a preview follows the
// mouse after the first), the entry is off while the tool runs, and the
// result is one "Align UCS" step that turns the picked direction onto the
// up axis (Z) or the picked plane level, its first axis near x.
TEST_F(AppView3D, AxisToolsFromTheToolsMenuPickOnTheViewAndAlignInOneStep)
{
    const std::vector<Eigen::Vector3d> points = {{0, 0, 0},    {3, 0, 1},     {0, 2, 0.5}, {-2, -1, 0.2},
                                                 {1, -2, -0.3}, {-1, 2, 0.8}, {2, 2, 0.0}};
    const WorkspacePointCloudPtr cloud = addSparse(points);
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0.4, 0.3, 12.0), Eigen::Vector3d(0.4, 0.3, 0.0),
                                     Eigen::Vector3d::UnitY());
    drawFrame();
    auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
    auto* workspace = window->findChild<QMenu*>("ToolsMenu/WorkspaceMenu");
    UndoStack& stack = *document->undoStack();
    const int steps = stack.count();

    const auto level = [](const std::vector<Eigen::Vector3d>& q, std::vector<int> picked) {
        return std::abs(q[picked[1]].z() - q[picked[0]].z()) + std::abs(q[picked[2]].z() - q[picked[0]].z());
    };
    struct Case {
        const char* key;
        std::vector<int> picks;
        // Near zero when the alignment did what the tool asked.
        std::function<double(const std::vector<Eigen::Vector3d>&)> misfit;
    };
    const std::vector<Case> cases = {
        {"UpVectorFrom2Points", {1, 0},
         [](const auto& q) { return 1.0 - std::abs((q[1] - q[0]).normalized().z()); }},
        {"UpVectorFromTriangle", {0, 1, 2}, [&](const auto& q) { return level(q, {0, 1, 2}); }},
        // The plane's x axis ends near x: levelling the plane tilts it
        // a little after it was turned onto x.
        {"PlaneFrom3Points", {0, 1, 2},
         [&](const auto& q) {
             return level(q, {0, 1, 2}) + std::max(0.0, 0.99 - std::abs((q[1] - q[0]).normalized().x()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QAction* entry = tools->action(c.key);
        choose(tools, workspace, entry);
        ToolManager* manager = app->toolManager();
        ASSERT_TRUE(manager->activeTool()) << "the entry started its tool on the view";
        EXPECT_FALSE(entry->isEnabled()) << "off while its tool runs";
        EXPECT_TRUE(window->statusBar()->currentMessage().contains("click")) << "no hint for the first pick";
        const Picture before = grabView(QString("appview-%1-before").arg(c.key));
        for (std::size_t i = 0; i < c.picks.size(); ++i) {
            const QPoint at = pixelOf(points[std::size_t(c.picks[i])]);
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
            QCoreApplication::processEvents();
            if (i == 0) {
                // A marker at the first pick, before the mouse moves.
                EXPECT_GT(VeskTest::changedPixels(grabView(QString("appview-%1-first-pick").arg(c.key)), before.image()),
                          20)
                    << "no marker at the first pick";
                // The preview from the first pick to the mouse.
                const QPoint next = pixelOf(points[std::size_t(c.picks[1])]);
                MovesSeen moves(widget);
                QTest::mouseMove(widget, next);
                // The pointer moves through the X server: its event comes back later.
                EXPECT_TRUE(VeskTest::processEventsUntil([&] { return moves.last == next; }))
                    << "the move did not reach the view";
                EXPECT_GT(VeskTest::changedPixels(grabView(QString("appview-%1-preview").arg(c.key)), before.image()), 20);
            }
        }
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return stack.count() > steps; }));
        EXPECT_EQ(manager->activeTool(), nullptr) << "the tool ended with its last pick";
        ASSERT_EQ(stack.count(), steps + 1);
        EXPECT_EQ(stack.undoText(), "Align UCS");
        EXPECT_TRUE(entry->isEnabled());
        EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
        EXPECT_LT(c.misfit(sparsePositions(cloud)), 1e-6);
        stack.undo();
        const std::vector<Eigen::Vector3d> restored = sparsePositions(cloud);
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_LT((restored[i] - points[i]).norm(), 1e-9) << i;
        stack.clear();
        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0.4, 0.3, 12.0), Eigen::Vector3d(0.4, 0.3, 0.0),
                                         Eigen::Vector3d::UnitY());
        drawFrame();
    }
}

// The box from the Scene menu and its tool bar: Show draws it; the
// translate, rotate and scale tools drag it on the view, each drag one undo
// step; Reset fits it to the sparse cloud again as one step; Hide takes it
// and its tools away.
TEST_F(AppView3D, WorkspaceBoxFromTheSceneMenuAndItsToolBar)
{
    const Eigen::Vector3d c(3.0, 1.0, 0.0);
    std::vector<Eigen::Vector3d> lattice;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            for (int k = -2; k <= 2; ++k)
                lattice.push_back(c + Eigen::Vector3d(i, j, k) * 0.5);
    addSparse(lattice);
    auto& scene = *static_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId));
    QMenu* boxMenu = scene.boundingBoxMenu();
    QToolBar* bar = window->toolBar(MainWindow::SceneToolBarId);
    auto button = [&](const char* key) { return bar->widgetForAction(scene.action(key)); };
    BoundingBoxRenderObject* box = render->boxEditor().object();
    ASSERT_NE(box, nullptr);
    // The first sparse cloud fitted the box around it, hidden.
    const Eigen::Vector3d fitted = box->position(), half = box->size();
    EXPECT_LT((fitted - c).norm(), 0.2) << fitted.transpose();
    EXPECT_FALSE(*render->displayOptions().boundingBox);
    EXPECT_FALSE(scene.action("BBoxTranslate")->isEnabled()) << "the tools wait for the box to show";
    UndoStack& stack = *document->undoStack();
    const int steps = stack.count();

    // The bars overflow one row at this width: the Edit bar, unused here,
    // is put away so that the scene bar's buttons show.
    window->toolBar(MainWindow::EditToolBarId)->hide();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return button("BBoxTranslate")->isVisible(); }));
    const Eigen::Vector3d eye = c + Eigen::Vector3d(6, 4, 8);
    render->viewport().activeViewport()->lookAt(eye, c, Eigen::Vector3d::UnitZ());
    const Picture hidden = grabView("appview-box-hidden");
    choose(&scene, boxMenu, scene.action("BBoxShow"));
    EXPECT_TRUE(*render->displayOptions().boundingBox);
    EXPECT_TRUE(scene.action("BBoxShow")->isChecked());
    const Picture shown = grabView("appview-box-shown");
    EXPECT_GT(VeskTest::changedPixels(shown, hidden.image()), 500) << "the box is drawn";
    // Drawn where it is: what changed spans the fitted box's corners on the screen.
    QRect drawn, corners;
    for (int y = 0; y < shown.image().height(); ++y)
        for (int x = 0; x < shown.image().width(); ++x)
            if (std::abs(qGray(shown.image().pixel(x, y)) - qGray(hidden.image().pixel(x, y))) > 8)
                drawn |= QRect(x, y, 1, 1);
    for (int k = 0; k < 8; ++k) {
        const Eigen::Vector3d corner = fitted + half.cwiseProduct(Eigen::Vector3d(k & 1 ? 1 : -1, k & 2 ? 1 : -1,
                                                                                  k & 4 ? 1 : -1));
        corners |= QRect(pixelOf(corner), QSize(1, 1));
    }
    for (const QPoint& d : {drawn.topLeft() - corners.topLeft(), drawn.bottomRight() - corners.bottomRight()})
        EXPECT_LE(d.manhattanLength(), 8) << "box drawn at " << drawn.x() << "," << drawn.y() << " " << drawn.width()
                                          << "x" << drawn.height() << ", its corners span " << corners.x() << ","
                                          << corners.y() << " " << corners.width() << "x" << corners.height();

    // Translate from the tool bar: the +x face dragged one unit along x.
    ASSERT_TRUE(button("BBoxTranslate") && button("BBoxTranslate")->isVisible());
    QTest::mouseClick(button("BBoxTranslate"), Qt::LeftButton);
    EXPECT_EQ(box->editMode(), BoundingBoxDrag::Translation);
    render->viewport().activeViewport()->lookAt(eye, c, Eigen::Vector3d::UnitZ());
    drawFrame();
    const Eigen::Vector3d face = fitted + Eigen::Vector3d(half.x(), 0, 0);
    std::vector<QPoint> path;
    for (int step = 0; step <= 4; ++step)
        path.push_back(pixelOf(face + Eigen::Vector3d(0.25 * step, 0, 0)));
    drag(path);
    EXPECT_NEAR(box->position().x(), fitted.x() + 1.0, 0.1) << box->position().transpose();
    EXPECT_NEAR(box->position().y(), fitted.y(), 1e-9);
    ASSERT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.undoText(), "Bounding Box Translation");
    grabView("appview-box-translated");
    stack.undo();
    EXPECT_LT((box->position() - fitted).norm(), 1e-12);

    // Rotate from the menu, seen from above (Camera > Move Up): the z ring
    // dragged from 45 to 75 degrees turns the box 30 degrees about z.
    choose(&scene, boxMenu, scene.action("BBoxRotate"));
    EXPECT_EQ(box->editMode(), BoundingBoxDrag::Rotation);
    choose(&scene, scene.cameraMenu(), scene.action("UpView"));
    drawFrame();
    const double r = 1.1 * half.norm();
    path.clear();
    for (int degrees = 45; degrees <= 75; degrees += 5) {
        const double a = degrees * M_PI / 180.0;
        path.push_back(pixelOf(fitted + r * Eigen::Vector3d(std::cos(a), std::sin(a), 0.0)));
    }
    drag(path);
    const double turned = box->orientation().angularDistance(Eigen::Quaterniond::Identity());
    EXPECT_NEAR(turned, M_PI / 6, 0.05);
    EXPECT_GT((box->orientation() * Eigen::Vector3d::UnitX()).y(), 0.4) << "anticlockwise about z";
    ASSERT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.undoText(), "Bounding Box Rotation");
    grabView("appview-box-rotated");
    stack.undo();

    // Scale from the tool bar: the +x face dragged out by one unit, the
    // opposite face staying.
    QTest::mouseClick(button("BBoxScale"), Qt::LeftButton);
    EXPECT_EQ(box->editMode(), BoundingBoxDrag::Scale);
    render->viewport().activeViewport()->lookAt(eye, c, Eigen::Vector3d::UnitZ());
    drawFrame();
    path.clear();
    path.push_back(pixelOf(face + Eigen::Vector3d(0, 0, 0.2 * half.z())));
    for (int step = 1; step <= 4; ++step)
        path.push_back(pixelOf(face + Eigen::Vector3d(0.25 * step, 0, 0)));
    drag(path);
    EXPECT_NEAR(box->size().x(), half.x() + 0.5, 0.1) << box->size().transpose();
    EXPECT_NEAR(box->position().x() - box->size().x(), fitted.x() - half.x(), 1e-6) << "the opposite face stays";
    ASSERT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.undoText(), "Bounding Box Scale");
    const Eigen::Vector3d scaled = box->size();

    // Reset from the menu: fitted to the cloud again, as one step.
    choose(&scene, boxMenu, scene.action("BBoxReset"));
    ASSERT_EQ(stack.count(), steps + 2);
    EXPECT_EQ(stack.undoText(), "Reset BB");
    EXPECT_LT((box->position() - fitted).norm(), 1e-9);
    EXPECT_LT((box->size() - half).norm(), 1e-9);
    stack.undo();
    EXPECT_LT((box->size() - scaled).norm(), 1e-9);

    // Hide from the tool bar: the box and its tools go.
    QTest::mouseClick(button("BBoxShow"), Qt::LeftButton);
    EXPECT_FALSE(*render->displayOptions().boundingBox);
    EXPECT_FALSE(scene.action("BBoxScale")->isChecked());
    EXPECT_FALSE(scene.action("BBoxScale")->isEnabled());
    EXPECT_EQ(box->editMode(), BoundingBoxDrag::None);
    stack.clear();
}

// The view starts in the camera style the settings keep, and the Scene
// menu checks it.
class AppView3DPivot : public AppView3D {
protected:
    void SetUp() override
    {
        seed = QStringList{"[Application]", "LastVersion=3.100", "IgnoreCudaWarnings=1", "[Rendering]",
                           "CameraStyle=2"};
        AppView3D::SetUp();
    }
};

TEST_F(AppView3DPivot, TheViewStartsInTheStoredCameraStyle)
{
    EXPECT_EQ(controller().cameraStyle(), 2);
    auto& scene = *static_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId));
    EXPECT_TRUE(scene.action("PivotStyle")->isChecked());
    EXPECT_FALSE(scene.action("FreeLookStyle")->isChecked());
}

// Uncovered, the view draws itself again with no input to it: a window
// laid over the view and taken away (no compositor keeps what was under
// it) leaves the view's picture, not the cover's nor black.
TEST_F(AppView3D, AnUncoveredViewDrawsItselfAgain)
{
    drawFrame();
    // The screen's pixels where the view is, whatever window shows them.
    const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    const auto centre = [&] {
        const QImage shot = widget->screen()->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(),
                                                         onScreen.height()).toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2);
    };
    const QImage before = widget->screen()->grabWindow(widget->winId()).toImage();
    const QRgb background = before.pixel(before.width() / 2, before.height() / 2);
    ASSERT_NE(background, qRgb(0, 0, 0)) << "the view shows nothing to compare";
    ASSERT_LT(qRed(background), 150);

    QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    // The program's style sheet paints widgets: the cover's own wins.
    cover.setAttribute(Qt::WA_StyledBackground);
    cover.setStyleSheet("background: rgb(200, 0, 0);");
    cover.setGeometry(onScreen);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return qRed(centre()) > 150; })) << "the cover is not over the view";

    const long drawn = frames->count();
    cover.hide();
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return frames->count() > drawn; })) << "no frame after the expose";
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return centre() == background; }))
        << "the uncovered view does not show its picture";
}

// With the 3-D view started, the log dock shows the program's own lines; the
// engine's lines, through its own log, reach only the listeners of
// developer lines (the log file's kind).
TEST_F(AppView3D, TheLogDockShowsTheProgramsLinesAndTheLogFileKeepsTheEngines)
{
    auto* log = qobject_cast<LogDock*>(window->dockWidget(MainWindow::LogDockId));
    ASSERT_TRUE(log);
    LogListenerQt file;
    file.setDeveloperLines(true);
    QStringList kept;
    QObject::connect(&file, &LogListenerQt::messageLogged, [&kept](const QString& piece) { kept << piece; });
    VeskCore::Logger::instance().addListener(&file, 1);
    Ogre::LogManager::getSingleton().logMessage("Parsing scripts for resource group Probe");
    VeskCore::logLine("A line of the program's own");
    const bool both = VeskTest::processEventsUntil([&] {
        return kept.join("").contains("A line of the program's own") &&
               log->textEdit()->toPlainText().contains("A line of the program's own");
    });
    VeskCore::Logger::instance().removeListener(&file);
    ASSERT_TRUE(both);
    EXPECT_TRUE(kept.join("").contains("Parsing scripts for resource group Probe")) << "the engine's line is kept";
    const QString shown = log->textEdit()->toPlainText();
    EXPECT_FALSE(shown.contains("Parsing scripts for resource group")) << shown.left(2000).toStdString();
    EXPECT_FALSE(shown.contains("Loading 1 faces")) << "no texture loading lines";
}
