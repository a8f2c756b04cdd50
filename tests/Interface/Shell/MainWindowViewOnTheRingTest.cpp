// The program's 3-D view on the rendered object ring (under Xvfb): the
// project holds four of the scene's cameras with their true poses and a
// cloud of the scene's surfaces coloured from their photographs.
// - Flying to a camera from the camera navigator shows the scene as its
//   photograph shows it, upright, in every camera style: checked by the
//   grey-level correlation of the view with the photo over the object's
//   pixels, against the photo turned by 180 degrees, and by the view's up
//   direction.
// - An idle view draws no frame; a document change, a camera move and a
//   resize each draw one.
// The small pixel checks here (uniform picture, correlation) are local to
// this file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <OgreFrameListener.h>
#include <OgreRoot.h>

#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/CameraNavigatorDock.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/RenderedScene.h"
#include "support/SceneRender.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace {

using InterfaceTest::ApplicationFixture;

// The views of the ring the project holds: both heights, four sides.
const int kViews[] = {0, 7, 13, 20};

// The scene's surfaces as seen by the project's cameras: every second
// pixel of each photo that shows a surface, placed at its true depth and
// coloured by the photo. Each point of the centre row is observed by its
// camera, which makes the cameras oriented.
VeskCore::Pointer0<DozuViD::PointCloud> colouredSurfaces(const VeskTest::RenderedScene& scene,
                                                         const std::vector<WorkspaceCameraPtr>& cameras)
{
    VeskIO::MeshReader mesh;
    if (!mesh.readPly(scene.meshPath))
        return {};
    const Eigen::MatrixXd& vertices = mesh.getVertices();
    const auto& faces = mesh.getFaces();
    const std::vector<std::uint32_t> corners(faces.data(), faces.data() + faces.size());
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const VeskTest::SceneCamera& camera = scene.cameras[std::size_t(kViews[i])];
        DozuViD::Camera* engine = cameras[i]->getCamera().get();
        const QImage photo(QString::fromStdString(camera.imagePath));
        const VeskTest::SceneRender render(camera, photo.width(), photo.height(), vertices, corners);
        const Eigen::Matrix3d Kinv = camera.K.inverse();
        for (int v = 0; v < photo.height(); v += 2)
            for (int u = 0; u < photo.width(); u += 2) {
                const double z = render.depth[std::size_t(v) * std::size_t(photo.width()) + std::size_t(u)];
                if (!std::isfinite(z))
                    continue;
                const Eigen::Vector3d X = camera.R.transpose() * (z * (Kinv * Eigen::Vector3d(u, v, 1.0)) - camera.t);
                auto* point = new DozuViD::Point;
                point->setPosition(X.x(), X.y(), X.z());
                const QRgb c = photo.pixel(u, v);
                point->setColor(qRed(c), qGreen(c), qBlue(c));
                cloud->addPoint(point);
                if (v == photo.height() / 2) {
                    const Eigen::Vector2d uv(u, v);
                    engine->addPoint(point, uv);
                    point->addObservation(engine, Eigen::MatrixXd(uv));
                    point->addCamera(engine);
                }
            }
    }
    return cloud;
}

// The mean grey level of the 3 x 3 pixels around (x, y), inside the image.
double greyAround(const QImage& image, int x, int y)
{
    double sum = 0;
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= image.width() || v >= image.height())
                continue;
            sum += qGray(image.pixel(u, v));
            ++n;
        }
    return sum / std::max(n, 1);
}

// Every frame OGRE draws, the render loop's and any other.
struct OgreFrames : Ogre::FrameListener {
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        ++count;
        return true;
    }
    int count = 0;
};

struct Correlation {
    double r = 0.0;
    int samples = 0;  // object pixels that land in the view
    int objectPixels = 0;
};

// The grey-level correlation of the view with the photo over the object's
// pixels (the mask), where a camera at the photo's centre and pose with the
// view's field of view would see each photo pixel; the view's own pose is
// not used, so a view turned away from the photo's correlates poorly. Both
// pictures are compared at 3 x 3 means, which the points' spacing in the
// view asks for.
// turned: the photo and its mask turned by 180 degrees.
Correlation correlate(const QImage& view, double fieldOfViewY, const VeskTest::SceneCamera& camera,
                      const QImage& photo, const QImage& mask, bool turned)
{
    const double f = 0.5 * view.height() / std::tan(0.5 * fieldOfViewY);
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    Correlation c;
    for (int v = 0; v < photo.height(); ++v)
        for (int u = 0; u < photo.width(); ++u) {
            const int pu = turned ? photo.width() - 1 - u : u, pv = turned ? photo.height() - 1 - v : v;
            if (qGray(mask.pixel(pu, pv)) < 128)
                continue;
            ++c.objectPixels;
            const double xn = (u - camera.K(0, 2)) / camera.K(0, 0), yn = (v - camera.K(1, 2)) / camera.K(1, 1);
            const long x = std::lround(0.5 * view.width() + f * xn - 0.5);
            const long y = std::lround(0.5 * view.height() + f * yn - 0.5);
            if (x < 0 || y < 0 || x >= view.width() || y >= view.height())
                continue;
            const double a = greyAround(photo, pu, pv), b = greyAround(view, int(x), int(y));
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            ++c.samples;
        }
    if (c.samples < 2)
        return c;
    const double n = c.samples;
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    c.r = va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0.0;
    return c;
}

// The application with its main window at 1280 x 800, the view ready and
// the ring's four cameras and coloured surfaces in the project.
class AppViewRing : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        scene = VeskTest::loadScene("object_ring");
        ASSERT_TRUE(startShown(QSize(1280, 800), QPoint(-1, -1), [this] {
            app->settings()->setValue("Rendering", "PointCloudPointSize", 3.0);
        }));

        const std::string temp = fixture->tempHome().toStdString() + "/";
        std::vector<WorkspaceCameraPtr> cameras;
        for (int view : kViews)
            cameras.push_back(PhotoViewsTest::makeSceneCamera(scene.cameras[std::size_t(view)], temp));
        const VeskCore::Pointer0<DozuViD::PointCloud> cloud = colouredSurfaces(scene, cameras);
        ASSERT_TRUE(cloud && cloud->getPoints().size() > 100000u) << "the scene's mesh did not read";
        for (const WorkspaceCameraPtr& camera : cameras)
            addCamera(*document, camera);
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName("Ring surfaces");
        addPointCloud(*document, element);
        // The scene itself: the photo of the camera looked through (drawn in
        // its image plane) fully transparent, the other cameras hidden.
        app->settings()->setValue("Rendering", "CameraPyramidApha", 0.0);
        render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::cameras, false));
        ASSERT_TRUE(waitForNextFrame());
    }

    void TearDown() override { fixture.reset(); }

    OgreCameraController& controller() { return *render->viewport().cameraController(); }

    // Asks for a frame and waits until the render tick has drawn it.
    bool waitForNextFrame()
    {
        const std::uint64_t before = render->viewport().framesRendered();
        render->viewport().requestFrame();
        return VeskTest::processEventsUntil([&] { return render->viewport().framesRendered() > before; });
    }
    // The view as the screen shows it, fresh when a frame was drawn since
    // the frame count `atAction`; saved as NAME.png.
    VeskTest::Picture shownFrame(std::uint64_t atAction, const QString& name)
    {
        VeskTest::Picture picture = VeskTest::Picture::drawnSince(
            widget->screen()->grabWindow(widget->winId()).toImage(), long(atAction), long(render->viewport().framesRendered()));
        picture.save(name);
        return picture;
    }

    VeskTest::RenderedScene scene;
};

} // namespace

// A click on each photo of the camera navigator flies the view to that
// camera: once the flight has landed the view shows the object as the
// photo does, and not as the photo turned upside down; its up direction is
// the photo's. In each of the three camera styles.
TEST_F(AppViewRing, FlyingToACameraShowsTheSceneAsItsPhotograph)
{
    auto* dock = static_cast<CameraNavigatorDock*>(window->dockWidget(MainWindow::CameraNavigatorDockId));
    ASSERT_NE(dock, nullptr);
    dock->show();
    dock->raise();
    CameraNavigator* navigator = dock->cameraNavigator();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return navigator->isVisible() && navigator->labels().size() == 4; }))
        << navigator->isVisible() << " " << navigator->labels().size() << " " << dock->isVisible();

    const Eigen::Quaterniond world = render->ogreScene()->worldOrientation();
    // Where the flights land is under test, not how long they take: a
    // quarter of the default second each.
    controller().setAnimationDuration(0.25f);
    struct Style {
        int number;
        const char* name;
    };
    for (const Style style : {Style{1, "orbit"}, Style{0, "free look"}, Style{2, "pivot"}}) {
        SCOPED_TRACE(style.name);
        controller().setCameraStyle(style.number);
        QImage previous;
        for (QLabel* label : navigator->labels()) {
            WorkspaceCamera* camera = navigator->cameraOf(label);
            ASSERT_NE(camera, nullptr);
            const std::string name = camera->getCamera()->getName();
            SCOPED_TRACE(name);
            const VeskTest::SceneCamera* truth = nullptr;
            for (const VeskTest::SceneCamera& c : scene.cameras)
                if (c.name == name)
                    truth = &c;
            ASSERT_NE(truth, nullptr);

            ASSERT_TRUE(label->isVisible());
            QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
            ASSERT_TRUE(controller().isAnimating()) << "the click did not start a flight";
            ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !controller().isAnimating(); }))
                << "the flight did not land";
            const std::uint64_t landed = render->viewport().framesRendered();
            ASSERT_TRUE(waitForNextFrame());
            const VeskTest::Picture shown =
                shownFrame(landed, QString("ring-view-%1-%2").arg(style.number).arg(QString::fromStdString(name)));

            // Not black, empty or the last camera's frame.
            ASSERT_TRUE(shown.usable());
            ASSERT_GT(VeskTest::greySpread(shown), 12.0) << "a uniform picture";
            const QImage& view = shown.image();
            const QImage photo(QString::fromStdString(truth->imagePath));
            const QImage mask(QString::fromStdString(truth->maskPath));
            ASSERT_FALSE(photo.isNull() || mask.isNull());
            const Correlation upright = correlate(view, controller().fieldOfView(), *truth, photo, mask, false);
            const Correlation turned = correlate(view, controller().fieldOfView(), *truth, photo, mask, true);
            EXPECT_GT(upright.samples, upright.objectPixels / 2) << "the object is not in the view";
            EXPECT_GE(upright.r, 0.8) << "the view does not show the photo";
            EXPECT_LT(turned.r, 0.5) << "the view looks like the photo turned upside down";
            if (!previous.isNull()) {
                const Correlation stale = correlate(previous, controller().fieldOfView(), *truth, photo, mask, false);
                EXPECT_LT(stale.r, upright.r - 0.2) << "the last camera's frame would pass as well";
            }
            previous = view;

            // The view's up is the photo's (minus its image rows), within 5
            // degrees; the ring's cameras hold no roll.
            const Eigen::Vector3d up =
                world.conjugate() * (controller().cameraOrientation() * Eigen::Vector3d::UnitY());
            const Eigen::Vector3d photoUp = -truth->R.row(1).transpose();
            EXPECT_GT(up.normalized().dot(photoUp.normalized()), std::cos(5.0 * M_PI / 180.0));
            std::printf("[%s %s] correlation %.3f (turned %.3f) over %d of %d object pixels\n", style.name,
                        name.c_str(), upright.r, turned.r, upright.samples, upright.objectPixels);
        }
    }
}

// With nothing happening (the pointer entering or leaving the view aside)
// the view draws no frame while its camera timer ticks five times (fifty
// render ticks); a document change, a camera move
// and a resize each draw a new frame, after which the view rests again.
TEST_F(AppViewRing, AnIdleViewDrawsNothingAndEachChangeDrawsAFrame)
{
    const auto idleFrames = [&] {
        const std::uint64_t frames = render->viewport().framesRendered(), ticks = render->viewport().cameraTicks();
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return render->viewport().cameraTicks() >= ticks + 5; }));
        return render->viewport().framesRendered() - frames;
    };
    EXPECT_EQ(idleFrames(), 0u) << "frames drawn while idle";
    // Through the first camera, near the scene.
    render->viewport().activeViewport()->setCurrentCamera(document->getCameras(false).front().get());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !controller().isAnimating(); }));
    ASSERT_TRUE(waitForNextFrame());
    EXPECT_EQ(idleFrames(), 0u) << "frames drawn while idle after the flight";
    // The pointer crossing the view's border changes nothing drawn.
    for (QEvent::Type crossing : {QEvent::Enter, QEvent::Leave}) {
        QEvent event(crossing);
        QCoreApplication::sendEvent(widget, &event);
    }
    EXPECT_EQ(idleFrames(), 0u) << "frames drawn for the pointer entering or leaving";
    {
        // While frames are held (a project being opened) a resize of the
        // window draws nothing either; the release draws it.
        OgreFrames drawn;
        render->ogreScene()->root()->addFrameListener(&drawn);
        render->holdFrames(true);
        window->resize(window->width() + 40, window->height() + 20);
        idleFrames();
        EXPECT_EQ(drawn.count, 0) << "frames drawn while held";
        render->holdFrames(false);
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return drawn.count > 0; })) << "no frame after the release";
        render->ogreScene()->root()->removeFrameListener(&drawn);
        window->resize(window->width() - 40, window->height() - 20);
        ASSERT_TRUE(waitForNextFrame());
    }

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a document change",
         [&] {
             // A red square of points on the plinth.
             VeskCore::Pointer0<DozuViD::PointCloud> square(new DozuViD::PointCloud);
             for (int i = 0; i < 40; ++i)
                 for (int j = 0; j < 40; ++j) {
                     auto* point = new DozuViD::Point;
                     point->setPosition(-0.2 + 0.01 * i, -0.2 + 0.01 * j, 0.6);
                     point->setColor(255, 0, 0);
                     square->addPoint(point);
                 }
             WorkspacePointCloudPtr element(new WorkspacePointCloud(square));
             element->setName("Red square");
             addPointCloud(*document, element);
         }},
        {"a camera move",
         [&] {
             controller().setCameraPose(controller().cameraPosition() * 1.2, controller().cameraOrientation());
         }},
        {"a resize", [&] { window->resize(1100, 720); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::uint64_t rested = render->viewport().framesRendered();
        ASSERT_TRUE(waitForNextFrame());
        const VeskTest::Picture before =
            shownFrame(rested, QString("ring-rest-before-") + QString(change.what).replace(' ', '-'));
        ASSERT_TRUE(before.usable());
        ASSERT_GT(VeskTest::greySpread(before), 12.0) << "a uniform picture";
        const std::uint64_t frames = render->viewport().framesRendered();
        change.make();
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return render->viewport().framesRendered() > frames; })) << "no new frame";
        // The frame after the change (its own request waits for the one
        // the change drew).
        ASSERT_TRUE(waitForNextFrame());
        const VeskTest::Picture after = shownFrame(frames, QString("ring-rest-") + QString(change.what).replace(' ', '-'));
        ASSERT_TRUE(after.usable());
        EXPECT_GT(VeskTest::greySpread(after), 12.0);
        if (before.image().size() == after.image().size())
            EXPECT_GT(VeskTest::changedPixels(after, before.image()), 500);
        else
            EXPECT_EQ(after.image().size(), widget->size() * widget->devicePixelRatioF());
        EXPECT_EQ(idleFrames(), 0u) << "frames drawn while idle after the change";
    }
}
