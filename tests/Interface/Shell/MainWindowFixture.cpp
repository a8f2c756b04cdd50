/*
 * Drives a real main window with synthetic mouse clicks and key presses over a document of
 * generated data, and takes pictures of the result. The window is made on demand, so makeWindow()
 * or showWindow() has to run before the menu, tab and key helpers, which use the window pointer.
 * Those helpers report trouble as test failures, and a failed ASSERT leaves only the helper, so
 * the calling test goes on. The whole-screen picture first waits until the exposed windows have
 * painted.
 */
#include "Interface/Shell/MainWindowFixture.h"

#include <QAction>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/ScreenGrabs.h"
#include "support/TestPaths.h"
#include "support/SyntheticDataset.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace InterfaceTest {

WindowFixture::WindowFixture() : folder("mainwindow")
{
    ensureApplication();
    // Closing the window must not post a quit: it would end the next modal
    // loop of the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The help menu tests compare the name and the version literally, in the manual's window title
    // and on the about box, so a change here needs one there.
    QCoreApplication::setApplicationName("Ovt Corvane");
    QCoreApplication::setApplicationVersion("3.100");
    QDir().mkpath(path("temp"));
    settings.setValue("Workspace", "TempPath", (path("temp") + "/").toStdString());
}

WindowFixture::~WindowFixture()
{
    // The window works on the document, and cleanup() runs before any member is destroyed, so the
    // window has to go first by hand.
    window.reset();
    document.cleanup();
}

MainWindow& WindowFixture::makeWindow()
{
    // make_unique alone would build the new window before the old one is deleted, with both on the
    // same document for a while.
    window.reset();
    VeskTest::parkPointer();
    window = std::make_unique<MainWindow>(nullptr, document);
    return *window;
}

void WindowFixture::showWindow()
{
    makeWindow();
    window->resize(1024, 700);
    window->show();
    // Exposure and activation arrive as events from the window system, so each is waited for
    // before a test sends input. A timeout is recorded and the setup goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

QString WindowFixture::path(const QString& name) const
{
    return QString::fromStdString(folder.path(name.toStdString()));
}

void WindowFixture::addSampleElements()
{
    // Four oriented cameras on a ring, each with a small photograph on disk,
    // a sparse cloud whose points each one camera sees, and a dense cloud.
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // Focal length 80 pixels and principal point (32, 24), the middle of the 64 x 48 photographs,
    // so the origin the cameras look at lands in the image centre.
    K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
    calibration->setK(K);
    const int cameras = 4;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> engine;
    QDir().mkpath(path("photos"));
    for (int i = 0; i < cameras; ++i) {
        const QString photo = path(QString("photos/photo_%1.png").arg(i));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40 * i, 90, 160));
        image.save(photo);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName("photo_" + std::to_string(i));
        camera->loadImage(photo.toStdString());
        camera->setCalibration(calibration);
        const double a = 2 * M_PI * i / cameras;
        const Eigen::Vector3d centre(5 * std::cos(a), 0.5 * i, 5 * std::sin(a));
        // Looking at the origin, image y along -y of the world.
        const Eigen::MatrixXd R = VeskTest::lookAtRotation(centre, Eigen::Vector3d::Zero(), Eigen::Vector3d(0, -1, 0));
        camera->setRotation(R);
        // With t = -R * centre, R * X + t is zero for X at the camera centre. The projection is
        // refreshed once calibration, rotation and translation are set, before projectPoint() is
        // used below.
        camera->setTranslation(-R * centre);
        camera->refreshProjection();
        engine.push_back(camera);
    }
    VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    for (int j = 0; j < 12; ++j) {
        auto* point = new DozuViD::Point;
        // Integer division makes rows of five near the origin: point 7 gets (0.2, 0.1, 0.35), and
        // points 10 and 11 start a third row.
        point->setPosition(0.1 * (j % 5), 0.1 * (j / 5), 0.05 * j);
        sparse->addPoint(point);
        auto& camera = engine[static_cast<std::size_t>(j % cameras)];
        Eigen::Vector2d uv;
        camera->projectPoint(Eigen::Vector3d(point->getPosition()(0), point->getPosition()(1),
                                             point->getPosition()(2)),
                             uv, false);
        // The sighting is entered on both sides with the same pixel, so that camera and point
        // agree on who sees what.
        camera->addPoint(point, uv);
        point->addObservation(camera.get(), Eigen::MatrixXd(uv));
        point->addCamera(camera.get());
    }
    for (const auto& camera : engine)
        addCamera(document, 
            WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, context.tempPath())));
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse, {})));
    addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(
        VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud), {})));
}

// Searches the QObject children at any depth, so an action that is shown in a menu but owned by
// another object is not found there. The first match wins.
QAction* WindowFixture::findAction(QWidget* root, const QString& objectName)
{
    for (QAction* action : root->findChildren<QAction*>())
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

void WindowFixture::chooseFromMenu(const QString& menuObjectName, const QString& actionObjectName)
{
    auto* menu = window->findChild<QMenu*>(menuObjectName);
    ASSERT_TRUE(menu) << menuObjectName.toStdString();
    QAction* action = findAction(menu, actionObjectName);
    ASSERT_TRUE(action) << actionObjectName.toStdString();
    chooseFromMenu(menu, action);
}

void WindowFixture::chooseFromMenu(QMenu* menu, QAction* action)
{
    ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {menu}, action));
}

void WindowFixture::chooseFromSubMenu(const QString& menuObjectName, const QString& subMenuObjectName,
                                      const QString& actionObjectName)
{
    auto* top = window->findChild<QMenu*>(menuObjectName);
    auto* sub = window->findChild<QMenu*>(subMenuObjectName);
    ASSERT_TRUE(top && sub) << subMenuObjectName.toStdString();
    QAction* entry = findAction(window.get(), actionObjectName);
    ASSERT_TRUE(entry) << actionObjectName.toStdString();
    ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {top, sub}, entry));
}

void WindowFixture::clickTab(const QString& text)
{
    // A window can have several tab bars, hidden ones too; only a visible one is clicked, and the
    // first match ends the search.
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == text && bar->isVisible()) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                QApplication::processEvents();
                return;
            }
    ADD_FAILURE() << "no tab " << text.toStdString();
}

void WindowFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // A menu or dialog may have taken the activation since showWindow(), and Qt matches a window's
    // shortcuts only while that window is active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), key, modifiers);
}

namespace {

void saveShot(const QImage& image, const QString& name)
{
    image.save(QString::fromStdString(VeskTest::screenshotPath(name.toStdString() + ".png")));
}

} // namespace

QString shownTitle(QWidget& window)
{
    // winId() makes the native window if there is none yet; without it windowHandle() can be null.
    window.winId();
    return window.windowHandle()->title();
}

QImage screenGrab(const QString& name)
{
    // The offscreen platform has no screen to grab.
    if (QGuiApplication::platformName() != "xcb")
        return QImage();
    SCOPED_TRACE("screen grab " + name.toStdString());
    // Every exposed window (the menus and boxes the action opened among
    // them) has painted since the call.
    std::vector<std::unique_ptr<VeskTest::WindowPaints>> paints;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()) {
            // The counter is attached before update() asks for the paint, so that paint cannot be
            // missed.
            paints.push_back(std::make_unique<VeskTest::WindowPaints>(window));
            window->update();
        }
    long fewest = 0;
    EXPECT_TRUE(VeskTest::processEventsUntil([&] {
        // The slowest window decides: counts of 3, 1 and 2 give 1, and one window still at 0 keeps
        // the wait going. With no window to wait for, 1 ends it at once.
        fewest = paints.empty() ? 1 : paints.front()->count;
        for (const auto& p : paints)
            fewest = std::min(fewest, p->count);
        return fewest > 0;
    })) << "a window did not paint";
    const VeskTest::Picture picture =
        VeskTest::Picture::drawnSince(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), 0, fewest);
    saveShot(picture.image(), name);
    return picture.image();
}

QImage screenshot(QWidget& widget, const QString& name)
{
    SCOPED_TRACE("screenshot " + name.toStdString());
    const VeskTest::Picture picture = VeskTest::grabWindow(widget);
    saveShot(picture.image(), name);
    return picture.image();
}

} // namespace InterfaceTest
