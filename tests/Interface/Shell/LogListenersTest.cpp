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

void drainLogEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Joins the fragments received on the GUI thread into lines.
struct GuiLines : QObject {
    std::vector<std::string> lines;
    std::string current;
    bool allOnGui = true;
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
    QObject::connect(&listener, &LogListenerQt::messageLogged, &receiver, &GuiLines::take);
    VeskCore::Logger::instance().addListener(&listener, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < 50; ++k)
                VeskCore::logLine("thread ", t, " line ", k);
        });
    for (auto& th : threads)
        th.join();
    drainLogEvents();
    VeskCore::Logger::instance().removeListener(&listener);
    ASSERT_EQ(receiver.lines.size(), 150u);
    EXPECT_TRUE(receiver.allOnGui);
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
    listener.clear();
    EXPECT_EQ(cleared, 1);
}

TEST(LogListeners, EngineMessagesLoseTheUnstableWordOnceAndReachTheGuiListener)
{
    InterfaceTest::ensureApplication();
    LogListenerQt gui;
    GuiLines receiver;
    QObject::connect(&gui, &LogListenerQt::messageLogged, &receiver, &GuiLines::take);
    VeskCore::Logger::instance().addListener(&gui, 1);
    LogListenerOgre listener;
    FakeOgreLog engine;
    engine.attach(listener);
    engine.log("Render system started");
    engine.log("GL3Plus 1.12unstable driver");
    engine.log("still unstable here");
    engine.detach();
    engine.log("not delivered");
    drainLogEvents();
    VeskCore::Logger::instance().removeListener(&gui);
    ASSERT_EQ(receiver.lines.size(), 3u);
    EXPECT_EQ(withoutTime(receiver.lines[0]), "Render system started\n");
    EXPECT_EQ(withoutTime(receiver.lines[1]), "GL3Plus 1.12 driver\n");
    EXPECT_EQ(withoutTime(receiver.lines[2]), "still unstable here\n");
}

} // namespace
