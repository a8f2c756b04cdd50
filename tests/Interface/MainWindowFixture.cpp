/*
 * Gives interface tests a main window over the fixture's document, with a temporary folder for its
 * files, and drives that window as a user would. A test calls makeWindow() first, because the menu
 * and key helpers work on the current window and assume that it exists. Menu choices are mouse
 * clicks at the places where the menu bar and the menu lay out their entries; key presses go to
 * the window once it is active. The free functions read the native title and save screen pictures
 * as PNG files.
 */
#include "MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceTestSupport.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace InterfaceTest {

WindowFixture::WindowFixture() : folder("mainwindow")
{
    ensureApplication();
    // Closing the window must not post a quit: it would end the next modal
    // loop of the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName("Ovt Corvane");
    QCoreApplication::setApplicationVersion("3.100");
    QDir().mkpath(path("temp"));
    settings.setValue("Workspace", "TempPath", (path("temp") + "/").toStdString());
}

WindowFixture::~WindowFixture()
{
    // The window was built on the document, so it goes before the document is cleaned up.
    window.reset();
    document.cleanup();
}

MainWindow& WindowFixture::makeWindow()
{
    // Without this the old window would live until the new one is complete, and both would use the
    // document at once.
    window.reset();
    window = std::make_unique<MainWindow>(nullptr, document);
    return *window;
}

QString WindowFixture::path(const QString& name) const
{
    return QString::fromStdString(folder.path(name.toStdString()));
}

void WindowFixture::addSampleElements()
{
    VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    for (int i = 0; i < 10; ++i) {
        auto* point = new DozuViD::Point;
        point->setPosition(i, 0.5 * i, 1.0);
        sparse->addPoint(point);
    }
    document.addPointCloud(WorkspacePointCloudPtr(new WorkspacePointCloud(sparse, {})));
    document.addStereoPointCloud(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(
        VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud), {})));
}

// Searches all levels below root. With equal names the first one found is returned, and null when
// there is none.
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
    // A failed ASSERT ends only this function; the calling test runs on.
    ASSERT_TRUE(menu) << menuObjectName.toStdString();
    QAction* action = findAction(menu, actionObjectName);
    ASSERT_TRUE(action) << actionObjectName.toStdString();
    chooseFromMenu(menu, action);
}

void WindowFixture::chooseFromMenu(QMenu* menu, QAction* action)
{
    ASSERT_TRUE(action->isVisible() && action->isEnabled()) << action->text().toStdString();
    QMenuBar* bar = window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // The second click goes to the menu's own window, so it has to wait until that is shown.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << "menu did not open";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QApplication::processEvents();
}

void WindowFixture::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), key, modifiers);
}

namespace {

void saveShot(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("VESK_SCREENSHOTS");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    image.save(QDir(dir).filePath(name + ".png"));
}

} // namespace

QString shownTitle(QWidget& window)
{
    // winId() creates the native window; before that windowHandle() can be null.
    window.winId();
    return window.windowHandle()->title();
}

QImage screenGrab(const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    saveShot(image, name);
    return image;
}

QImage screenshot(QWidget& widget, const QString& name)
{
    QImage image;
    // Under X11 the picture is taken from the screen; elsewhere the widget draws itself into it.
    if (QGuiApplication::platformName() == "xcb")
        image = widget.screen()->grabWindow(widget.winId()).toImage();
    else
        image = widget.grab().toImage();
    saveShot(image, name);
    return image;
}

} // namespace InterfaceTest
