// The interface's log listeners: lines from worker threads reach a GUI-thread
// receiver in order, forwarding can be switched off, and the 3-D engine's
// messages become program log lines with the "unstable" word cut once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <thread>

#include "Interface/Shell/LogListenerOgre.h"
#include "Interface/Shell/LogListenerQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

// Text sent from another thread waits in the receiver's event queue until the loop turns. Several
// passes also handle events that were posted while an earlier pass ran.
void drainLogEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Joins the fragments received on the GUI thread into lines.
struct GuiLines : QObject {
    std::vector<std::string> lines;
    std::string current;
    // Once a fragment arrives on another thread this stays false, so one check at the end covers
    // them all.
    bool allOnGui = true;
    // A line is complete when a fragment ends in a line feed, which stays in the stored text. This
    // works only if the fragments of one line arrive together: those of two threads mixed up would
    // be joined into a wrong line.
    void take(const QString& text)
    {
        allOnGui = allOnGui && QThread::currentThread() == QCoreApplication::instance()->thread();
        current += text.toStdString();
        if (!current.empty() && current.back() == '\n') {
            lines.push_back(current);
            current.clear();
        }
    }
};

// Stands in for the 3-D view's bridge: hands messages to the listener.
class FakeOgreLog : public OgreLogBridge {
public:
    // Only the address is kept, so the listener has to outlive the bridge's use of it or be
    // detached first; after detach() messages are dropped.
    void attach(LogListenerOgre& listener) override { mListener = &listener; }
    void detach() override { mListener = nullptr; }
    void log(const std::string& message)
    {
        if (mListener)
            mListener->messageLogged(message);
    }

private:
    LogListenerOgre* mListener = nullptr;
};

// Cuts up to and including the first "] ", the end of the logger's prefix; a line without it is
// returned unchanged.
std::string withoutTime(const std::string& line)
{
    std::size_t at = line.find("] ");
    return at == std::string::npos ? line : line.substr(at + 2);
}

TEST(LogListeners, LinesFromThreeThreadsReachTheGuiThreadInOrder)
{
    InterfaceTest::ensureApplication();
    LogListenerQt listener;
    GuiLines receiver;
    // With a receiver object given, Qt queues a signal emitted on a worker thread to the
    // receiver's own thread instead of calling take() there.
    QObject::connect(&listener, &LogListenerQt::messageLogged, &receiver, &GuiLines::take);
    VeskCore::Logger::instance().addListener(&listener, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < 50; ++k)
                VeskCore::logLine("thread ", t, " line ", k);
        });
    // All workers are joined before draining, so every line has been logged by then and none can
    // arrive after the count is taken.
    for (auto& th : threads)
        th.join();
    drainLogEvents();
    VeskCore::Logger::instance().removeListener(&listener);
    ASSERT_EQ(receiver.lines.size(), 150u);
    EXPECT_TRUE(receiver.allOnGui);
    // The number expected next from each thread, starting at 0 by the map's default. Lines of
    // different threads may alternate freely; only the order within one thread is checked.
    std::map<int, int> next;
    for (const std::string& line : receiver.lines) {
        std::string text = withoutTime(line);
        int t = text[7] - '0';
        int k = std::stoi(text.substr(14));
        EXPECT_EQ(k, next[t]) << line;
        next[t] = k + 1;
    }
}

TEST(LogListeners, ForwardingOffSendsNothingButTheFileStillGetsTheLines)
{
    InterfaceTest::ensureApplication();
    LogListenerQt listener;
    int fragments = 0;
    // Without a receiver object the lambda runs directly in the emitting thread, so the count can
    // be read right after logLine() with no event loop in between.
    QObject::connect(&listener, &LogListenerQt::messageLogged, [&](const QString&) { ++fragments; });
    InterfaceTest::LogRecorder file;
    VeskCore::Logger::instance().addListener(&listener, 1);
    VeskCore::logLine("before");
    EXPECT_GE(fragments, 2); // the prefix, the text and the line end are fragments of their own
    listener.setEnabled(false);
    int before = fragments;
    VeskCore::logLine("after");
    VeskCore::Logger::instance().removeListener(&listener);
    EXPECT_EQ(fragments, before);
    EXPECT_TRUE(file.contains("after"));
    int cleared = 0;
    QObject::connect(&listener, &LogListenerQt::cleared, [&] { ++cleared; });
    // Forwarding is still off here: switching it off holds back log text, not the cleared signal.
    listener.clear();
    EXPECT_EQ(cleared, 1);
}

TEST(LogListeners, EngineMessagesLoseTheUnstableWordOnceAndStayOutOfTheLogDock)
{
    InterfaceTest::ensureApplication();
    // The dock's listener, and one that takes developer lines as the log
    // file does.
    LogListenerQt dock;
    GuiLines shown;
    QObject::connect(&dock, &LogListenerQt::messageLogged, &shown, &GuiLines::take);
    LogListenerQt file;
    file.setDeveloperLines(true);
    GuiLines kept;
    QObject::connect(&file, &LogListenerQt::messageLogged, &kept, &GuiLines::take);
    VeskCore::Logger::instance().addListener(&dock, 1);
    VeskCore::Logger::instance().addListener(&file, 1);
    LogListenerOgre listener;
    FakeOgreLog engine;
    engine.attach(listener);
    engine.log("Render system started");
    // The first message with the word loses it, giving "GL3Plus 1.12 driver"; the later "still
    // unstable here" keeps it, so the cut happens once per listener and not once per message.
    engine.log("GL3Plus 1.12unstable driver");
    // A program line between two engine lines shows that the second listener gets both kinds in
    // the order they were logged.
    VeskCore::logLine("Loaded 4 cameras");
    engine.log("still unstable here");
    engine.detach();
    engine.log("not delivered");
    drainLogEvents();
    VeskCore::Logger::instance().removeListener(&dock);
    VeskCore::Logger::instance().removeListener(&file);
    std::string dockText, fileText;
    for (const std::string& line : shown.lines)
        dockText += withoutTime(line);
    for (const std::string& line : kept.lines)
        fileText += withoutTime(line);
    // The message logged after detach() must be missing from both texts, which is why they are
    // compared whole.
    EXPECT_EQ(dockText, "Loaded 4 cameras\n") << "the program's own line alone";
    EXPECT_EQ(fileText, "Render system started\nGL3Plus 1.12 driver\nLoaded 4 cameras\nstill unstable here\n");
}

} // namespace
