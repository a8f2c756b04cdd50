#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Ogre.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include "Rendering/OffscreenCapture.h"
#include "Rendering/SceneTestSupport.h"

namespace {

QGuiApplication& xcbGuiApplication()
{
    static int argc = 1;
    static char name[] = "test_Rendering";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static std::unique_ptr<QGuiApplication> app(
        QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv));
    return *static_cast<QGuiApplication*>(QGuiApplication::instance());
}

} // namespace

// The view's window: a child of the native window of a Qt window, named
// after its handle, drawing with depth although the window is asked for
// none (the child gets a visual of its own).
TEST(OgreScene, DrawsIntoANativeWindowWithDepth)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    xcbGuiApplication();
    QWindow host;
    host.resize(320, 240);
    host.show();
    QElapsedTimer waited;
    waited.start();
    while (!host.isExposed() && waited.elapsed() < 5000)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(host.isExposed());

    RenderingTest::StartedScene started;
    ASSERT_TRUE(started.initialised);
    OgreScene& scene = started.scene;
    const auto handle = std::uint64_t(host.winId());
    Ogre::RenderWindow* window = scene.createRenderWindow(handle, 320, 240);
    ASSERT_NE(window, nullptr);
    const std::string id = std::to_string(handle);
    EXPECT_EQ(window->getName(), "RenderWindow_" + id);
    ASSERT_TRUE(scene.sceneManager()->hasCamera("Camera_" + id));
    Ogre::Camera* camera = scene.sceneManager()->getCamera("Camera_" + id);
    EXPECT_EQ(window->getNumViewports(), 1u);
    EXPECT_EQ(window->getViewport(0)->getBackgroundColour(), Ogre::ColourValue(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), 320.0f / 240.0f);

    RenderingTest::TestShapes shapes(scene, "cubes");
    shapes.items.push_back({Eigen::Vector3d(0, 0, 0), 0.5, Eigen::Vector3f(1, 0, 0)});
    shapes.items.push_back({Eigen::Vector3d(0, 0, -6), 2.0, Eigen::Vector3f(0, 1, 0)});
    scene.addRenderObject(&shapes);
    camera->setNearClipDistance(0.1f);
    camera->setFOVy(Ogre::Degree(60));
    scene.placeCamera(camera, Eigen::Vector3d(0, 0, 4), Eigen::Quaterniond::Identity());
    scene.fireFrameStarted();
    window->update(true);
    scene.fireFrameEnded();
    const QImage image = OffscreenCapture::readTarget(*window, false);
    ASSERT_EQ(image.size(), QSize(320, 240));
    EXPECT_EQ(image.pixel(160, 120), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(160 + 45, 120), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 2), qRgb(51, 51, 51));
    scene.removeRenderObject(&shapes);
}

// Shutting OGRE down deletes the scene manager with its nodes: the scene
// hands out none of them afterwards, and its destructor, which follows,
// touches none of them (it once took its listeners off the deleted
// manager, writing into freed memory).
TEST(OgreScene, ShutdownLeavesNoPointerIntoTheDeletedSceneManager)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::StartedScene started;
    ASSERT_TRUE(started.initialised);
    OgreScene& scene = started.scene;
    ASSERT_NE(scene.sceneManager(), nullptr);
    ASSERT_NE(scene.workspaceNode(), nullptr);
    started.window->update(true);
    scene.shutdown();
    EXPECT_EQ(scene.sceneManager(), nullptr);
    EXPECT_EQ(scene.workspaceNode(), nullptr);
    EXPECT_EQ(scene.objectsNode(), nullptr);
    scene.shutdown();
}
