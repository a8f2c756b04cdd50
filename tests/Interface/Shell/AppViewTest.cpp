/*
 * Runs the real main window for tests that need the 3-D view. startShown goes from the options and
 * settings to the application, its window and the render window, and returns a failure naming the
 * first step that did not happen. The pointers it fills are for use until TearDown ends the
 * application, and openFromMenuBar needs the window they name.
 */
#include "Interface/Shell/AppViewTest.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"

namespace InterfaceTest {

bool AppViewTest::hasDisplay()
{
    return qgetenv("QT_QPA_PLATFORM") == "xcb" && !qEnvironmentVariableIsEmpty("DISPLAY");
}

::testing::AssertionResult AppViewTest::startShown(QSize size, QPoint position,
                                                   const std::function<void()>& beforeShow)
{
    fixture = std::make_unique<ApplicationFixture>();
    // Set before start(), because the application takes its options when it is built.
    fixture->options.createMainWindow = [](Application& a) { return new MainWindow(&a); };
    if (!seed.isEmpty())
        fixture->seedSettings(seed);
    app = &fixture->start();
    window = app->mainWindow();
    if (!window)
        return ::testing::AssertionFailure() << "the application made no main window";
    render = app->renderDocument();
    document = app->workspaceDocument();
    // The default of (-1, -1) leaves the window where it is. Only x is tested, so (0, 0) does move
    // it.
    if (position.x() >= 0)
        window->move(position);
    window->resize(size);
    if (beforeShow)
        beforeShow();
    VeskTest::parkPointer();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return ::testing::AssertionFailure() << "the main window was not exposed";
    window->activateWindow();
    QApplication::setActiveWindow(window);
    widget = window->getCentralWidget()->ogreRenderWidget();
    if (!widget)
        return ::testing::AssertionFailure() << "the window has no 3-D view";
    // The render window appears while events run, so the viewport is asked for only after this
    // wait.
    if (!VeskTest::processEventsUntil([this] { return widget->renderWindow() != nullptr; }))
        return ::testing::AssertionFailure() << "the 3-D view made no render window";
    if (!render->viewport().activeViewport())
        return ::testing::AssertionFailure() << "the render document has no viewport";
    render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
    render->setDisplayOptions(DisplayOptions::with(&DisplayOptions::referenceSystemOverlay, false));
    return ::testing::AssertionSuccess();
}

void AppViewTest::TearDown() { fixture.reset(); }

::testing::AssertionResult AppViewTest::openFromMenuBar(QMenu* top)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return ::testing::AssertionFailure() << "the window did not become active";
    return VeskTest::openMenu(window->menuBar(), top);
}

} // namespace InterfaceTest
