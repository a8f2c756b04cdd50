// The tool manager's event routing and the tools' life cycle on a plain
// widget as the view.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/TaskManager.h"
#include "Interface/Shell/ToolManager.h"
#include "Rendering/PickerTool.h"

namespace {

// Records the events that reach it.
class ToolsTestView : public QWidget {
public:
    // Types in order of arrival. An event consumed by the tool or the manager is missing here,
    // which is how the tests tell routing apart.
    std::vector<QEvent::Type> received;

protected:
    bool event(QEvent* e) override
    {
        // Other types, such as Enter and Leave, are not recorded, so the tests can compare the
        // whole list exactly.
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            received.push_back(e->type());
            break;
        default:
            break;
        }
        return QWidget::event(e);
    }
};

// Consumes the left button and keys other than Space; logs its hooks.
class ToolsTestTool : public Tool {
public:
    explicit ToolsTestTool(std::vector<std::string>& log) : Tool(Qt::CrossCursor), mLog(log) {}
    // Logged on real destruction, which the tests tell apart from the tool's end, logged by
    // onDisabled.
    ~ToolsTestTool() override { mLog.push_back("deleted"); }

protected:
    void onEnabled() override { mLog.push_back("onEnabled"); }
    void onDisabled() override { mLog.push_back("onDisabled"); }
    bool mousePressEvent(QWidget*, QMouseEvent* e) override
    {
        mLog.push_back("press");
        // The result says whether the event is consumed: true keeps it from the view, false lets
        // it through. The press is logged either way.
        return e->button() == Qt::LeftButton;
    }
    bool mouseReleaseEvent(QWidget*, QMouseEvent* e) override
    {
        mLog.push_back("release");
        return e->button() == Qt::LeftButton;
    }
    bool keyPressEvent(QWidget*, QKeyEvent* e) override
    {
        mLog.push_back("key");
        return e->key() != Qt::Key_Space;
    }
    bool keyReleaseEvent(QWidget*, QKeyEvent*) override
    {
        mLog.push_back("key release");
        return true;
    }

private:
    // Belongs to the test and is written even from the destructor, so it must outlive the tool.
    std::vector<std::string>& mLog;
};

// A view on which every pick succeeds: pickingRay(3, 4) starts at (3, 4, 1), and pickPoint hands
// that origin back as the point. The ray's direction is not set because pickPoint does not read
// it.
class ToolsTestPicking : public PickingView {
public:
    PickingRay pickingRay(double x, double y) const override
    {
        PickingRay ray;
        ray.origin = Eigen::Vector3d(x, y, 1);
        return ray;
    }
    bool pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const override
    {
        point = ray.origin;
        return true;
    }
};

void toolsSendMouse(QWidget& view, QEvent::Type type, Qt::MouseButton button)
{
    // The buttons held after the event: none once the single button is released, else the given
    // one. A move with LeftButton is thus a drag, and one with NoButton a hover.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(3, 4), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so the result can be checked on the next line and the
    // event can live on the stack.
    QCoreApplication::sendEvent(&view, &e);
}

void toolsSendKey(QWidget& view, QEvent::Type type, int key)
{
    QKeyEvent e(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &e);
}

void toolsSendPlain(QWidget& view, QEvent::Type type)
{
    QEvent e(type);
    QCoreApplication::sendEvent(&view, &e);
}

// Objects given to deleteLater() normally go when control returns to the event loop. No loop runs
// in these tests, so the pending deletions of all receivers are carried out here.
void toolsFlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The application exists before the fixture's widgets.
struct ToolsTestApplication {
    ToolsTestApplication() { InterfaceTest::ensureApplication(); }
};

class ToolManager_ : public ::testing::Test {
protected:
    ToolManager_()
    {
        // As the 3-D view: hover moves are delivered.
        view.setMouseTracking(true);
        manager.setView(&view);
        // The pointer is only compared, so the end of an unexpected tool shows up as a log entry
        // of its own.
        QObject::connect(&manager, &ToolManager::toolDisabled, [this](Tool* tool) {
            log.push_back(tool == expectedTool ? "toolDisabled" : "toolDisabled of another");
        });
    }
    ~ToolManager_() override
    {
        manager.setView(nullptr);
        // Members are destroyed in reverse order, log before manager. Tools waiting for deletion
        // must go now, while they can still write "deleted" to the log.
        toolsFlushDeletes();
    }
    // Makes a logging tool active. Everything is connected before setTool(), so that the first
    // "enabledChanged on" is caught. Called while another tool is active, it would log that one's
    // end as "toolDisabled of another", since expectedTool already names the new tool.
    ToolsTestTool* start()
    {
        auto* tool = new ToolsTestTool(log);
        QObject::connect(tool, &Tool::enabledChanged,
                         [this](bool on) { log.push_back(on ? "enabledChanged on" : "enabledChanged off"); });
        expectedTool = tool;
        manager.setTool(tool);
        return tool;
    }
    // Must stay the first member: members are built in this order, and a QWidget needs the
    // application to exist.
    ToolsTestApplication application;
    ToolsTestView view;
    ToolManager manager;
    std::vector<std::string> log;
    Tool* expectedTool = nullptr;
};

} // namespace

TEST_F(ToolManager_, RoutesEventsToTheToolAndDeclinedOnesToTheView)
{
    // Without a tool Escape is still swallowed, other events reach the view.
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_Escape);
    toolsSendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(view.received, std::vector<QEvent::Type>{QEvent::MouseButtonPress});
    manager.setTool(nullptr);
    view.received.clear();

    ToolsTestTool* tool = start();
    EXPECT_EQ(manager.activeTool(), tool);
    toolsSendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(tool->isPressed());
    // The test tool has no move handler, so the outcome depends on the pressed state: a move after
    // a consumed press is swallowed, while a hover, or a move after the declined middle press,
    // reaches the view.
    toolsSendMouse(view, QEvent::MouseMove, Qt::LeftButton);       // a drag: consumed
    toolsSendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(tool->isPressed());
    toolsSendMouse(view, QEvent::MouseMove, Qt::NoButton);         // a hover: declined
    toolsSendMouse(view, QEvent::MouseButtonPress, Qt::MiddleButton); // declined
    EXPECT_FALSE(tool->isPressed());
    toolsSendMouse(view, QEvent::MouseMove, Qt::MiddleButton);     // declined, not pressed
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_A);
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_Space);           // declined
    QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    // These five are the hover, the middle press, the move after it, Space and the wheel. The left
    // press, drag and release and the A key were consumed.
    EXPECT_EQ(view.received, (std::vector<QEvent::Type>{QEvent::MouseMove, QEvent::MouseButtonPress,
                                                        QEvent::MouseMove, QEvent::KeyPress, QEvent::Wheel}));
    // The second "press" is the middle button and the second "key" is Space: a declined event has
    // still been offered to the tool.
    EXPECT_EQ(log, (std::vector<std::string>{"onEnabled", "enabledChanged on", "press", "release", "press",
                                             "key", "key"}));
}

TEST_F(ToolManager_, EscapeEndsTheToolOnTheNextRoutedEventUnlessTheMouseReenters)
{
    ToolsTestTool* tool = start();
    // Becomes null when the tool is destroyed, so deletion can be checked without touching the
    // freed object.
    QPointer<Tool> alive(tool);
    // The cursor changes only when the mouse enters.
    EXPECT_FALSE(view.cursor().shape() == Qt::CrossCursor);
    toolsSendPlain(view, QEvent::Enter);
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    toolsSendPlain(view, QEvent::Leave);
    EXPECT_FALSE(view.cursor().shape() == Qt::CrossCursor);

    // Escape, then leave and enter: the request is dropped.
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_Escape);
    // Escape only leaves a request; the tool stays active until a later event carries it out.
    EXPECT_TRUE(manager.finishRequested());
    toolsSendPlain(view, QEvent::Leave);
    toolsSendPlain(view, QEvent::Enter);
    EXPECT_FALSE(manager.finishRequested());
    // With the request dropped, this release ends nothing; the same release below, with the
    // request still standing, does.
    toolsSendKey(view, QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(manager.activeTool(), tool);

    // Escape, then its release: the tool sees the release, then ends.
    log.clear();
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_Escape);
    toolsSendKey(view, QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(manager.activeTool(), nullptr);
    EXPECT_FALSE(view.cursor().shape() == Qt::CrossCursor);
    // There is no "key" entry: the Escape press is kept from the tool, while its release reaches
    // the tool before onDisabled.
    EXPECT_EQ(log, (std::vector<std::string>{"key release", "onDisabled", "enabledChanged off", "toolDisabled"}));
    toolsFlushDeletes();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(log.back(), "deleted");
    // No Escape press or release came through to the view, with the request dropped or carried
    // out.
    EXPECT_TRUE(view.received.empty());
}

TEST_F(ToolManager_, ARequestedFinishOrANewToolEndsTheActiveOne)
{
    start();
    manager.requestToolFinish();
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_A); // a key press does not end it
    EXPECT_NE(manager.activeTool(), nullptr);
    // The tool handles the press first and is ended afterwards, hence "press" before "onDisabled"
    // in the log.
    toolsSendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(manager.activeTool(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"onEnabled", "enabledChanged on", "key", "press", "onDisabled",
                                             "enabledChanged off", "toolDisabled"}));

    // Flushed before the log is cleared, or the first tool's "deleted" would turn up in the second
    // half's log.
    toolsFlushDeletes();
    log.clear();
    start();
    Tool* first = expectedTool;
    // Made without start(), so expectedTool still names the first tool when that one ends, and the
    // new tool's enabledChanged is not logged.
    auto* second = new ToolsTestTool(log);
    manager.setTool(second);
    EXPECT_EQ(manager.activeTool(), second);
    EXPECT_NE(first, second);
    toolsFlushDeletes();
    // The old tool is disabled before the new one is enabled, but deleted only at the flush. The
    // second is still active, so there is a single "deleted".
    EXPECT_EQ(log, (std::vector<std::string>{"onEnabled", "enabledChanged on", "onDisabled", "enabledChanged off",
                                             "toolDisabled", "onEnabled", "deleted"}));
}

TEST_F(ToolManager_, APickerEndedFromItsOwnHandlerFinishesTheEventFirst)
{
    ToolsTestPicking picking;
    auto* picker = new PickerTool(&picking, true, false, true);
    QPointer<Tool> alive(picker);
    expectedTool = picker;
    // Ends the picker from inside its own signal. Control returns into the picker afterwards, so
    // its deletion has to wait until the event is done.
    QObject::connect(picker, &PickerTool::pointPicked, [&](const Eigen::Vector3d&) {
        log.push_back("point");
        manager.setTool(nullptr);
    });
    QObject::connect(picker, &PickerTool::pickingFinished, [&] { log.push_back("finished"); });
    manager.setTool(picker);
    toolsSendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton);
    toolsSendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton);
    // The handler ended the tool; the rest of the release still ran on it.
    EXPECT_EQ(log, (std::vector<std::string>{"point", "toolDisabled", "finished"}));
    EXPECT_EQ(manager.activeTool(), nullptr);
    // Ended but not yet destroyed: the deletion is still pending until the flush.
    EXPECT_FALSE(alive.isNull());
    toolsFlushDeletes();
    EXPECT_TRUE(alive.isNull());

    // A right press ends a picker through the manager; the view gets it.
    auto* other = new PickerTool(&picking, false, false, false);
    expectedTool = other;
    manager.setTool(other);
    toolsSendMouse(view, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(manager.activeTool(), nullptr);
    EXPECT_EQ(log.back(), "toolDisabled");
    // The list was not cleared in between, so this also shows that the first picker consumed its
    // left press and release.
    EXPECT_EQ(view.received, std::vector<QEvent::Type>{QEvent::MouseButtonPress});
}

TEST(ToolManagerLifetime_, DestroyingTheManagerDeletesTheToolWithoutDisablingIt)
{
    InterfaceTest::ensureApplication();
    std::vector<std::string> log;
    ToolsTestView view;
    {
        ToolManager manager;
        manager.setView(&view);
        manager.setTool(nullptr); // nothing active: nothing happens
        manager.setTool(new ToolsTestTool(log));
    }
    // No "onDisabled", and no flush was needed: the manager's destructor deletes the tool
    // directly.
    EXPECT_EQ(log, (std::vector<std::string>{"onEnabled", "deleted"}));
    // The filter is gone with the manager.
    toolsSendKey(view, QEvent::KeyPress, Qt::Key_Escape);
    // A manager without a tool still swallows Escape, so its arrival here shows that nothing
    // filters the view any more.
    EXPECT_EQ(view.received, std::vector<QEvent::Type>{QEvent::KeyPress});
}

// The application's manager outlives the main window and its view: it
// forgets the view when the view goes (it crashed at exit before).
TEST(ToolManagerLifetime_, AViewDeletedFirstIsForgotten)
{
    InterfaceTest::ensureApplication();
    // Declared before the manager, so it is still there when the tool logs its deletion.
    std::vector<std::string> log;
    ToolManager manager;
    {
        ToolsTestView view;
        manager.setView(&view);
        manager.setTool(new ToolsTestTool(log));
    }
    EXPECT_EQ(manager.view(), nullptr);
    // Ending the tool and clearing the view must both work with the view already destroyed.
    manager.setTool(nullptr);
    manager.setView(nullptr);
}

TEST(TaskManager_, RunsTheFrontTaskInPlaceAndFinishesAfterReleasingTheQueue)
{
    InterfaceTest::ensureApplication();
    std::vector<std::string> log;
    // Logs when its last shared_ptr goes, which shows when the queue lets go of a task.
    struct Token {
        std::vector<std::string>* log;
        std::string name;
        ~Token() { log->push_back("release " + name); }
    };
    {
        TaskManager tasks;
        // Nothing queued: the slot does nothing.
        EXPECT_TRUE(QMetaObject::invokeMethod(&tasks, "startNextForegroundTask"));
        for (const char* name : {"a", "b"}) {
            std::shared_ptr<Token> token(new Token{&log, name});
            // The local pointer ends with each pass, so the queued task then holds the only
            // reference to its token.
            tasks.enqueue([token, &log] { log.push_back("run " + token->name); });
        }
        // An empty callable is not queued: the size stays 2.
        tasks.enqueue(nullptr);
        EXPECT_EQ(tasks.size(), 2u);
        tasks.setFinishingCallable([&log] { log.push_back("finishing"); });
        QMetaObject::invokeMethod(&tasks, "startNextForegroundTask");
        QMetaObject::invokeMethod(&tasks, "startNextForegroundTask");
        // Starting a task does not remove it from the queue, so both calls ran "a".
        EXPECT_EQ(tasks.size(), 2u);
    }
    // The rest happens as the manager is destroyed: the tasks are released, "b" before "a", and
    // only then does the finishing callable run.
    EXPECT_EQ(log, (std::vector<std::string>{"run a", "run a", "release b", "release a", "finishing"}));
}
