#pragma once
// The base of the tests that run the application as the program builds
// it, with its main window shown and the 3-D view ready, on a real X
// server (they skip elsewhere). SetUp of a test calls startShown; what a
// test does to the window or its settings before showing it goes in
// `beforeShow`.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QPoint>
#include <QSize>
#include <QStringList>

#include "Interface/Shell/ApplicationFixture.h"

class Application;
class MainWindow;
class OgreRenderWidget;
class QMenu;
class RenderDocument;
class WorkspaceDocument;

namespace InterfaceTest {

class AppViewTest : public ::testing::Test {
protected:
    // True when the tests can show the view: the xcb platform on a display.
    static bool hasDisplay();
    static constexpr const char* kNoDisplay =
        "The 3-D view needs an X display: run under xvfb-run (the CTest entry labelled gl)";

    // Starts the application (seeded with `seed`), shows its window at the
    // size (at the position, when one is given) and waits for the view's
    // render window; then hides the grid and the reference-system overlay.
    ::testing::AssertionResult startShown(QSize size, QPoint position = QPoint(-1, -1),
                                          const std::function<void()>& beforeShow = {});
    void TearDown() override;
    // Makes the window active again (after a progress window, say) and
    // opens the menu by a click on the menu bar; true once it is on the
    // screen (support/MenuClicks.h).
    ::testing::AssertionResult openFromMenuBar(QMenu* top);

    QStringList seed;
    std::unique_ptr<ApplicationFixture> fixture;
    Application* app = nullptr;
    MainWindow* window = nullptr;
    RenderDocument* render = nullptr;
    WorkspaceDocument* document = nullptr;
    OgreRenderWidget* widget = nullptr;
};

} // namespace InterfaceTest
