// The menu tests' mouse (support/MenuClicks.h) as a loaded machine drives
// it: the window system's pointer events reach the windows late, after the
// clicks QTest sends at once. A click that overtook them lost the sub-menu
// it was opening.
#include <deque>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/MenuClicks.h"

namespace {

// Hands the window system's pointer events (motions, enters and leaves) to
// their windows a few turns of the event loop late, in their order.
class LatePointer : public QObject {
public:
    explicit LatePointer(int turns) : mTurns(turns) { qApp->installEventFilter(this); }
    ~LatePointer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (mHanding || !object->isWindowType() ||
            (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave))
            return false;
        std::unique_ptr<QEvent> copy;
        if (type == QEvent::MouseMove)
            copy = std::make_unique<QMouseEvent>(*static_cast<QMouseEvent*>(event));
        else if (type == QEvent::Enter)
            copy = std::make_unique<QEnterEvent>(*static_cast<QEnterEvent*>(event));
        else
            copy = std::make_unique<QEvent>(*event);
        mHeld.push_back({object, std::move(copy)});
        handOnAfter(mTurns);
        return true;
    }
private:
    struct Held {
        QPointer<QObject> window;
        std::unique_ptr<QEvent> event;
    };
    void handOnAfter(int turns)
    {
        QMetaObject::invokeMethod(
            this,
            [this, turns] {
                if (turns > 1)
                    return handOnAfter(turns - 1);
                Held oldest = std::move(mHeld.front());
                mHeld.pop_front();
                if (!oldest.window)
                    return;
                mHanding = true;
                QCoreApplication::sendEvent(oldest.window, oldest.event.get());
                mHanding = false;
            },
            Qt::QueuedConnection);
    }
    int mTurns;
    bool mHanding = false;
    std::deque<Held> mHeld;
};

class MainWindowMenuClicks_ : public ::testing::Test, public InterfaceTest::WindowFixture {};

TEST_F(MainWindowMenuClicks_, ChoosesSubMenuEntriesWhileThePointersEventsComeLate)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs under Xvfb (Interface.MainWindowUnderXvfb)";
    showWindow();
    QMenuBar* bar = window->menuBar();
    QMenu* scene = window->menu(MainWindow::SceneMenuId);
    auto* camera = window->findChild<QMenu*>("SceneMenu/CameraMenu");
    QAction* up = findAction(window.get(), "SceneMenu/UpView");
    QAction* down = findAction(window.get(), "SceneMenu/DownView");
    ASSERT_TRUE(scene && camera && up && down);
    int ups = 0, downs = 0;
    QObject::connect(up, &QAction::triggered, [&ups] { ++ups; });
    QObject::connect(down, &QAction::triggered, [&downs] { ++downs; });

    const LatePointer late(3);
    // Choices back to back, each from where the one before left the pointer.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(VeskTest::chooseFromMenus(bar, {scene, camera}, down));
        ASSERT_TRUE(VeskTest::chooseFromMenus(bar, {scene, camera}, up));
    }
    EXPECT_EQ(downs, 3);
    EXPECT_EQ(ups, 3);
}

} // namespace
