// The 3-D view in the main window as a person sees it (under Xvfb): the
// project's points on the screen where the camera projects them, typed
// camera numbers, the speed keys, and the flat notice without OGRE.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <OgreVector.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Commands/Selection.h"
#include "Commands/SelectionManager.h"
#include "Interface/Shell/CameraWorkflowHooks.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ScreenGrabs.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PickerTool.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/Viewport/ReferenceSystemOverlay.h"
#include "Rendering/Viewport/Viewport.h"
#include "Interface/Common/CameraWorkflow.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::WindowFixture;

std::string testProgramFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

using VeskTest::brightest;
using VeskTest::Picture;

// The main window over the fixture's document with a render document of
// its own, shown with its 3-D view ready.
class View3D : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "The 3-D view needs an X display: run under xvfb-run (the CTest entry labelled gl)";
        settings.setValue("Rendering", "PointCloudPointSize", 5.0);
        render = std::make_unique<RenderDocument>(document);
        context.setViewport(render.get());
        ASSERT_TRUE(render->initializeOgre(OgreScene::defaultPluginFolder()));
        MainWindow& main = makeWindow();
        main.getCentralWidget()->setRenderDocument(render.get());
        render->initializeScene(testProgramFolder());
        main.resize(1280, 800);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        widget = main.getCentralWidget()->ogreRenderWidget();
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(VeskTest::processEventsUntil([this] { return widget->renderWindow() != nullptr; }));
        ASSERT_NE(render->viewport().activeViewport(), nullptr);
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }

    void TearDown() override
    {
        frames.reset();
        workflow.reset();
        window.reset();
        context.setViewport(&viewport);
        render.reset();
    }

    OgreCameraController& controller() { return *render->viewport().cameraController(); }

    // The pixel of a world point in the widget through the view's camera.
    QPointF project(const Eigen::Vector3d& world)
    {
        const Eigen::Vector3d c = controller().cameraOrientation().conjugate() * (world - controller().cameraPosition());
        const double t = std::tan(controller().fieldOfView() / 2.0);
        const double aspect = double(widget->width()) / double(widget->height());
        const double x = (c.x() / -c.z()) / (t * aspect), y = (c.y() / -c.z()) / t;
        return QPointF((x + 1.0) / 2.0 * widget->width(), (1.0 - y) / 2.0 * widget->height());
    }

    Picture grabView(const QString& name) { return frames->grab(name); }
    // Runs the event loop until the view has drawn a frame since the call
    // (one that shows the camera moved before it, for picking).
    void drawFrame() { ASSERT_TRUE(frames->waitForFrame()) << "the view drew no frame"; }

    // A 3 x 3 grid of white points in the z = 0 plane around the offset,
    // added to the project.
    std::vector<Eigen::Vector3d> addPointGrid(const Eigen::Vector3d& offset = Eigen::Vector3d::Zero())
    {
        std::vector<Eigen::Vector3d> points;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                points.push_back(offset + Eigen::Vector3d(-2.0 + 2.0 * i, -1.5 + 1.5 * j, 0.0));
        addWhitePoints(points, "Tie points");
        return points;
    }

    // White points added to the project as one sparse cloud.
    void addWhitePoints(const std::vector<Eigen::Vector3d>& points, const std::string& name)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (const Eigen::Vector3d& p : points) {
            auto* point = new DozuViD::Point;
            point->setPosition(p.x(), p.y(), p.z());
            point->setColor(255, 255, 255);
            cloud->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName(name);
        addPointCloud(document, element);
    }

    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    QPoint pixelOf(const Eigen::Vector3d& world) { return project(world).toPoint(); }

    // The camera workflow installed on this view, with a recording
    // navigator.
    CameraWorkflow& installWorkflow()
    {
        workflow = std::make_unique<CameraWorkflow>(nullptr);
        CameraWorkflowHooks::install(*workflow, *render, widget, &window->selectionManager());
        workflow->setNavigator(
            [this](WorkspaceCamera* camera) { navigatorSelected.push_back(camera); },
            [this](const QVector<WorkspaceCamera*>& cameras) { navigatorFiltered.push_back(cameras); });
        return *workflow;
    }

    std::unique_ptr<RenderDocument> render;
    OgreRenderWidget* widget = nullptr;
    std::unique_ptr<VeskTest::ViewFrames> frames;
    std::unique_ptr<CameraWorkflow> workflow;
    std::vector<WorkspaceCamera*> navigatorSelected;
    std::vector<QVector<WorkspaceCamera*>> navigatorFiltered;
};

// A selection whose items the given engine cameras see.
class CamerasSeenSelection : public Selection {
public:
    explicit CamerasSeenSelection(std::vector<DozuViD::Camera*> cameras) : mCameras(std::move(cameras)) {}
    Kind kind() const override { return Multiple; }
    std::vector<DozuViD::Camera*> visibleCameras() const override { return mCameras; }

private:
    std::vector<DozuViD::Camera*> mCameras;
};


} // namespace

// A sparse cloud of known white points: each is drawn at its projected
// pixel, and the view between them is the dark background.
TEST_F(View3D, ShowsTheProjectsPointsWhereTheyProject)
{
    const std::vector<Eigen::Vector3d> points = addPointGrid();
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0.3, 0.2, 10.0), Eigen::Vector3d::Zero(),
                                     Eigen::Vector3d::UnitY());
    const Picture image = grabView("view3d-points");
    ASSERT_EQ(image.image().size(), widget->size() * widget->devicePixelRatioF());
    for (const Eigen::Vector3d& p : points) {
        const QPointF pixel = project(p);
        EXPECT_GT(brightest(image, pixel, 2), 200) << "point " << p.transpose() << " at " << pixel.x() << ", "
                                                       << pixel.y();
    }
    // Between the points: the background.
    const QPointF between = (project(points[0]) + project(points[4])) / 2.0;
    EXPECT_LT(brightest(image, between, 3), 60);
}

// A left-button drag in the orbit style turns the view around its target at
// the same distance, and the points are drawn where the turned camera
// projects them.
TEST_F(View3D, OrbitDragTurnsTheViewAroundItsTarget)
{
    const std::vector<Eigen::Vector3d> points = addPointGrid();
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0.0, 0.0, 10.0), Eigen::Vector3d::Zero(),
                                     Eigen::Vector3d::UnitY());
    controller().setTarget(Eigen::Vector3d::Zero());
    controller().setCameraStyle(1);
    drawFrame();
    const Eigen::Vector3d before = controller().cameraPosition();
    sendMouse(QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 6; ++step) {
        sendMouse(QEvent::MouseMove, QPoint(300 + 10 * step, 200 + 4 * step), Qt::NoButton, Qt::LeftButton);
        drawFrame();
    }
    sendMouse(QEvent::MouseButtonRelease, QPoint(360, 224), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !controller().isMoving(); }));
    const Eigen::Vector3d after = controller().cameraPosition();
    EXPECT_GT((after - before).norm(), 0.5) << "the drag turned the camera";
    EXPECT_NEAR(after.norm(), before.norm(), 1e-6) << "around the target at the same distance";
    EXPECT_FALSE(controller().isMoving());
    const Picture image = grabView("view3d-orbited");
    for (const Eigen::Vector3d& p : points)
        EXPECT_GT(brightest(image, project(p), 2), 200) << "point " << p.transpose();
}

// The keypad's 8 is the up view in any style; during a flight no key acts.
TEST_F(View3D, KeypadViewsAndNoKeysDuringAFlight)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::keyClick(widget, Qt::Key_8, Qt::KeypadModifier);
    const Eigen::Vector3d up = RenderFrame::direction(render->ogreScene()->upVector());
    EXPECT_LT((controller().cameraPosition() - 25.0 * up).norm(), 1e-6) << controller().cameraPosition().transpose();

    controller().animateTo(Eigen::Vector3d(100, 100, 100), Eigen::Quaterniond::Identity(), 30.0f);
    ASSERT_TRUE(controller().isAnimating());
    QTest::keyClick(widget, Qt::Key_PageUp);
    QTest::keyClick(widget, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(settings.getDouble("Rendering", "CameraTopSpeed"), 40.0);
    EXPECT_TRUE(render->viewport().activeViewport()->message().empty());
    EXPECT_TRUE(controller().isAnimating());
    controller().stopMotion();
}

// The keypad's views of a Z-up model in each camera style: 1 the front, 3
// the right side seen from the front (+x), 7 the top, and 2, 4, 6, 8 the
// views from below, from +x, from -x and from above. Each looks along its axis with the model upright on the
// screen (the top views with the back up), as drawn.
TEST_F(View3D, KeypadViewsShowAZUpModelUpright)
{
    ASSERT_NE(QString::fromStdString(settings.getString("Application", "UpAxis")).toUpper(), "Y");
    // A post along +Z and one point towards the back (+Y), on the ground.
    const Eigen::Vector3d foot(0, 0, 0), head(0, 0, 3), back(0, 2, 0);
    addWhitePoints({foot, Eigen::Vector3d(0, 0, 1.5), head, back}, "Post");

    const Eigen::Vector3d x = Eigen::Vector3d::UnitX(), y = Eigen::Vector3d::UnitY(), z = Eigen::Vector3d::UnitZ();
    const struct {
        Qt::Key key;
        const char* view;
        Eigen::Vector3d looking, up;
        // Two points of the model, the second above the first on the screen.
        Eigen::Vector3d lower, upper;
    } cases[] = {
        {Qt::Key_1, "front", y, z, foot, head},   {Qt::Key_3, "side", -x, z, foot, head},
        {Qt::Key_7, "top", -z, y, foot, back},    {Qt::Key_2, "below", z, -y, back, foot},
        {Qt::Key_4, "left", -x, z, foot, head},   {Qt::Key_6, "right", x, z, foot, head},
        {Qt::Key_8, "above", -z, y, foot, back},
    };
    for (int style : {1, 2, 0}) {
        controller().setCameraStyle(style);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.view) + " view, style " + std::to_string(style));
            // A turned, tilted start, so that no view is where the last left it.
            render->viewport().activeViewport()->lookAt(Eigen::Vector3d(7, -9, 4), Eigen::Vector3d::Zero(),
                                                        Eigen::Vector3d(0.3, 0, 1));
            drawFrame();
            const long before = frames->count();
            QTest::keyClick(widget, c.key, Qt::KeypadModifier);
            const Eigen::Quaterniond q = controller().cameraOrientation();
            EXPECT_LT((q * -Eigen::Vector3d::UnitZ() - c.looking).norm(), 1e-6)
                << (q * -Eigen::Vector3d::UnitZ()).transpose();
            EXPECT_LT((q * Eigen::Vector3d::UnitY() - c.up).norm(), 1e-6) << (q * Eigen::Vector3d::UnitY()).transpose();
            drawFrame();
            ASSERT_GT(frames->count(), before);
            const Picture image =
                grabView(QString("view3d-keypad-%1-style%2").arg(c.view).arg(style));
            for (const Eigen::Vector3d& p : {c.lower, c.upper})
                EXPECT_GT(brightest(image, project(p), 2), 200) << "point " << p.transpose();
            const QPointF lower = project(c.lower), upper = project(c.upper);
            EXPECT_LT(upper.y(), lower.y() - 20.0) << "upright on the screen";
            EXPECT_NEAR(upper.x(), lower.x(), 1.0) << "not leaning";
        }
    }
}

// Typed digits within 200 ms form one camera number and the view flies to
// that camera; a number beyond the cameras does nothing.
TEST_F(View3D, TypedCameraNumberFliesToThatCamera)
{
    addSampleElements();
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    ASSERT_EQ(cameras.size(), 4);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    VeskTest::processPendingEvents();
    const Eigen::Vector3d before = controller().cameraPosition();
    QTest::keyClick(widget, Qt::Key_7);
    // The number is complete 200 ms after its last digit.
    auto* typed = widget->findChild<QTimer*>("TypedNumberTimer");
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->isActive());
    EXPECT_EQ(typed->interval(), 200);
    VeskTest::runOut(*typed);
    VeskTest::processPendingEvents();
    EXPECT_LT((controller().cameraPosition() - before).norm(), 1e-9) << "no camera 7";
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), nullptr);

    QTest::keyClick(widget, Qt::Key_2);
    EXPECT_TRUE(VeskTest::processEventsUntil(
        [&] { return render->viewport().activeViewport()->currentCamera() == cameras[2].get(); }));
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !controller().isAnimating(); }));
    const Eigen::Vector3d centre = cameras[2]->getCamera()->getCenter().head<3>();
    EXPECT_LT((controller().cameraPosition() - centre).norm(), 1e-6) << controller().cameraPosition().transpose();
    grabView("view3d-camera-2");

    // A key press looks through no camera again.
    QTest::keyClick(widget, Qt::Key_Left);
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), nullptr);
}

// Page Up in free look steps the movement speed by 10 and shows it in the
// view's reference-system corner for 1.5 s; at the top of its range it
// stops at 500.
TEST_F(View3D, SpeedKeysStepAndShowTheSpeed)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The view starts in the stored style; the speed keys are free look's.
    controller().setCameraStyle(0);
    ASSERT_EQ(controller().cameraStyle(), 0);
    // The message's light blue, beside the bottom-left corner of the view.
    auto messagePixels = [this](const Picture& picture) {
        const QImage& image = picture.image();
        int count = 0;
        for (int y = image.height() - 100; y < image.height(); ++y)
            for (int x = 0; x < 520; ++x) {
                const QRgb c = image.pixel(x, y);
                count += qBlue(c) > 120 && qBlue(c) > qRed(c) + 40 && qGreen(c) > qRed(c) + 15 ? 1 : 0;
            }
        return count;
    };
    EXPECT_EQ(messagePixels(grabView("view3d-no-message")), 0);
    QTest::keyClick(widget, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(settings.getDouble("Rendering", "CameraTopSpeed"), 50.0);
    EXPECT_EQ(render->viewport().activeViewport()->message(), "Movement speed: 50");
    EXPECT_GT(messagePixels(grabView("view3d-speed-message")), 20) << "the speed text in the view";
    QTimer& shown = render->viewport().activeViewport()->referenceSystemOverlay()->messageTimer();
    EXPECT_TRUE(shown.isActive());
    EXPECT_EQ(shown.interval(), 1500);
    VeskTest::runOut(shown);
    EXPECT_EQ(messagePixels(grabView("view3d-speed-message-gone")), 0) << "hidden after 1.5 s";
    settings.setValue("Rendering", "CameraTopSpeed", 495.0);
    QTest::keyClick(widget, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(settings.getDouble("Rendering", "CameraTopSpeed"), 500.0);
    EXPECT_EQ(render->viewport().activeViewport()->message(), "Movement speed: 500");
}

// A left-button drag that starts on the shown box moves it and is one undo
// step titled after the edit mode; a right-button press on the box neither
// drags it nor reaches the camera.
TEST_F(View3D, BoxDragThroughTheViewIsOneUndoStep)
{
    render->boxEditor().setEditMode(BoundingBoxDrag::Translation);
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(6, 4, 8), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());
    drawFrame();
    const QPoint face = pixelOf(Eigen::Vector3d(1.0, 0.0, 0.0));
    // A hidden box cannot be grabbed: the drag goes to the camera.
    controller().setTarget(Eigen::Vector3d::Zero());
    controller().setCameraStyle(1);
    drawFrame();
    const Eigen::Vector3d start = controller().cameraPosition();
    sendMouse(QEvent::MouseButtonPress, face, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
        sendMouse(QEvent::MouseMove, face + QPoint(10 * step, 0), Qt::NoButton, Qt::LeftButton);
        drawFrame();
    }
    sendMouse(QEvent::MouseButtonRelease, face + QPoint(40, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_LT(render->boxEditor().object()->position().norm(), 1e-12);
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !controller().isMoving(); }));
    EXPECT_GT((controller().cameraPosition() - start).norm(), 1e-3) << "the camera orbited";

    render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::boundingBox, true));
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(6, 4, 8), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());
    drawFrame();
    const Eigen::Vector3d eye = controller().cameraPosition();

    sendMouse(QEvent::MouseButtonPress, face, Qt::RightButton, Qt::RightButton);
    sendMouse(QEvent::MouseMove, face + QPoint(40, 0), Qt::NoButton, Qt::RightButton);
    sendMouse(QEvent::MouseButtonRelease, face + QPoint(40, 0), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_LT(render->boxEditor().object()->position().norm(), 1e-12);
    EXPECT_LT((controller().cameraPosition() - eye).norm(), 1e-12) << "the press did not reach the camera";

    sendMouse(QEvent::MouseButtonPress, face, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
        const Eigen::Vector3d along(1.0 + 0.25 * step, 0.0, 0.0);
        sendMouse(QEvent::MouseMove, pixelOf(along), Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(QEvent::MouseButtonRelease, pixelOf(Eigen::Vector3d(2, 0, 0)), Qt::LeftButton, Qt::NoButton);
    const Eigen::Vector3d moved = render->boxEditor().object()->position();
    EXPECT_NEAR(moved.x(), 1.0, 0.1) << moved.transpose();
    EXPECT_NEAR(moved.y(), 0.0, 1e-9);
    EXPECT_NEAR(moved.z(), 0.0, 1e-9);
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(document.undoStack()->undoText(), "Bounding Box Translation");
    EXPECT_TRUE(document.isChanged());
    EXPECT_LT((controller().cameraPosition() - eye).norm(), 1e-12);
    grabView("view3d-box-dragged");
    document.undoStack()->undo();
    EXPECT_LT(render->boxEditor().object()->position().norm(), 1e-12);
    document.undoStack()->redo();
    EXPECT_LT((render->boxEditor().object()->position() - moved).norm(), 1e-12);
    document.undoStack()->clear();
}

// The mouse over a camera marks it; a double click then looks through it
// and tells the navigator; a click elsewhere looks through none again.
TEST_F(View3D, HoveredCameraAndDoubleClickLookThroughIt)
{
    addSampleElements();
    installWorkflow();
    const WorkspaceCameraPtr camera = document.getCameras(false).front();
    CameraRenderObject* object = render->scene().cameraRenderObject(camera.get());
    ASSERT_NE(object, nullptr);
    const Eigen::Vector3d centre = object->derivedPosition();
    render->viewport().activeViewport()->lookAt(centre + Eigen::Vector3d(0, 0, 3), centre, Eigen::Vector3d::UnitY());
    drawFrame();
    // A point inside the camera's pyramid, a little along its axis: the
    // centre itself is the pyramid's apex, on the edge of its bounds, where
    // the pixel's rounding decides.
    const QPoint over = pixelOf(centre + 0.05 * (object->derivedOrientation() * Eigen::Vector3d::UnitZ()));
    sendMouse(QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(render->picker().selected(), object);
    sendMouse(QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(render->picker().selected(), nullptr);
    sendMouse(QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    sendMouse(QEvent::MouseButtonDblClick, over, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), camera.get());
    EXPECT_EQ(navigatorSelected, std::vector<WorkspaceCamera*>{camera.get()});
    EXPECT_FALSE(object->isFrustumVisible()) << "looking through it, its frustum is off";
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !controller().isAnimating(); }));
    EXPECT_LT((controller().cameraPosition() - centre).norm(), 1e-6);
    grabView("view3d-through-camera");
    sendMouse(QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), nullptr);
    EXPECT_TRUE(object->isFrustumVisible());
}

// The navigator's choice flies the view to the camera and focuses it; a
// turn of that camera flies there again, of another changes nothing; the
// camera looked through leaving moves the view to the first other oriented
// one; the selection narrows the navigator to the cameras that see it.
TEST_F(View3D, CameraWorkflowFollowsTheNavigatorTheCamerasAndTheSelection)
{
    addSampleElements();
    CameraWorkflow& flow = installWorkflow();
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    ASSERT_EQ(cameras.size(), 4);
    widget->clearFocus();
    flow.moveActiveViewportToCamera(cameras[1].get());
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), cameras[1].get());
    EXPECT_TRUE(controller().isAnimating());
    EXPECT_EQ(navigatorSelected, std::vector<WorkspaceCamera*>{cameras[1].get()});
    EXPECT_EQ(widget->window()->focusWidget(), widget) << "the view takes the keyboard focus";
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !controller().isAnimating(); }));

    emit document.elementChanged(WorkspaceObject(cameras[2]), WorkspaceDocument::ElementChange::Rotated);
    EXPECT_FALSE(controller().isAnimating()) << "another camera turned";
    emit document.elementChanged(WorkspaceObject(cameras[1]), WorkspaceDocument::ElementChange::Rotated);
    EXPECT_TRUE(controller().isAnimating()) << "the camera looked through turned";
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), cameras[1].get());
    controller().stopMotion();

    removeCamera(document, cameras[1]);
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), cameras[0].get()) << "the first other oriented camera";
    EXPECT_TRUE(controller().isAnimating());
    controller().stopMotion();
    removeCamera(document, cameras[3]);
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), nullptr) << "another camera left: the view forgets its own";
    EXPECT_FALSE(controller().isAnimating()) << "and does not move";

    // Cameras seen by the selection, looked up by name; an engine camera of
    // no element is skipped.
    VeskCore::Pointer0<DozuViD::Camera> stranger(new DozuViD::Camera);
    stranger->setName("nobody");
    window->selectionManager().setSelection(VeskCore::Pointer0<Selection>(new CamerasSeenSelection(
        {cameras[2]->getCamera().get(), stranger.get(), cameras[0]->getCamera().get()})));
    ASSERT_FALSE(navigatorFiltered.empty());
    EXPECT_EQ(navigatorFiltered.back(), (QVector<WorkspaceCamera*>{cameras[2].get(), cameras[0].get()}));
    window->selectionManager().clearSelection();
    EXPECT_TRUE(navigatorFiltered.back().isEmpty());

    // The last camera looked through leaving: the view looks through none.
    flow.moveActiveViewportToCamera(cameras[2].get());
    removeCamera(document, cameras[0]);
    removeCamera(document, cameras[2]);
    EXPECT_EQ(render->viewport().activeViewport()->currentCamera(), nullptr);
    controller().stopMotion();
}

// A picker tool run by the tool manager on the view picks the model point
// under a click, exactly, at georeferenced coordinates.
TEST_F(View3D, ToolManagerRunsThePickerOnTheView)
{
    const Eigen::Vector3d offset(5e6, 5e6, 300);
    render->ogreScene()->setRenderOrigin(offset);
    const std::vector<Eigen::Vector3d> points = addPointGrid(offset);
    render->viewport().activeViewport()->lookAt(offset + Eigen::Vector3d(0.3, 0.2, 10.0), offset, Eigen::Vector3d::UnitY());
    drawFrame();
    ToolManager tools;
    tools.setView(widget);
    auto* picker = new PickerTool(widget, true, false, true);
    std::vector<Eigen::Vector3d> picked;
    QObject::connect(picker, &PickerTool::pointPicked, [&picked](const Eigen::Vector3d& p) { picked.push_back(p); });
    tools.setTool(picker);
    const Eigen::Vector3d eye = controller().cameraPosition();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pixelOf(points[5]));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_LT((picked.front() - points[5]).norm(), 1e-6) << picked.front().transpose() - points[5].transpose();
    EXPECT_LT((controller().cameraPosition() - eye).norm(), 1e-9) << "the tool took the click";
    tools.setView(nullptr);
}

// OGRE that cannot start leaves a flat notice where the view would be.
TEST(View3DUnavailable, FailedOgreStartShowsAFlatNotice)
{
    WindowFixture f;
    RenderDocument render(f.document);
    EXPECT_FALSE(render.initializeOgre("/nonexistent/ogre/plug-ins"));
    MainWindow& main = f.makeWindow();
    main.getCentralWidget()->setRenderDocument(&render);
    EXPECT_EQ(main.getCentralWidget()->ogreRenderWidget(), nullptr);
    auto* notice = main.getCentralWidget()->findChild<QLabel*>("RenderWidgetUnavailable");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "3-D view unavailable");
    EXPECT_EQ(main.getCentralWidget()->renderWidget(), notice);
    EXPECT_EQ(f.prompts.lines.size(), 1u) << "one notice";
}
