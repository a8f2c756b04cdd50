// The progress window: calls from worker threads reach the GUI thread in
// order, the texts and the time left follow their rules, and the buttons
// reach the engine's signals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <map>

#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Common/ProgressDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "support/TestPaths.h"
#include "Interface/Common/TimedConfirmDialog.h"
#include "VeskCore/Logger.h"

namespace {

// Handling one event can post another, so the queue is run through five times. The tests call this
// between a call on the forwarder and a check on the dialog, since nothing else here runs the
// event loop.
void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct ProgressFixture : ::testing::Test {
    void SetUp() override { InterfaceTest::ensureApplication(); }
    // The forwarder belongs to the fixture, so it outlives the dialog that each test builds on a
    // reference to it. It is constructed before SetUp runs, so its constructor cannot count on
    // SetUp having made the application.
    ProgressBarQt forwarder;
};

TEST_F(ProgressFixture, StepsFromThreePoolThreadsArriveOnTheGuiThreadInTheirOrder)
{
    ProgressDialog dialog(forwarder);
    std::vector<std::string> shown;
    bool allOnGui = true;
    // Connected without a receiver object, the lambda runs directly in the thread that emits
    // stepShown. That is why currentThread tells where the dialog showed the step, and why shown
    // needs no lock as long as that is the GUI thread.
    QObject::connect(&dialog, &ProgressDialog::stepShown, [&](const QString& text) {
        allOnGui = allOnGui && QThread::currentThread() == QCoreApplication::instance()->thread();
        shown.push_back(text.toStdString());
    });
    forwarder.start("job", false, true);
    forwarder.resetTicks(300, "steps");
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    QList<QFuture<void>> jobs;
    for (int t = 0; t < 3; ++t)
        jobs.append(QtConcurrent::run(&pool, [this, t] {
            for (int k = 0; k < 100; ++k)
                forwarder.update(("t" + std::to_string(t) + "-" + std::to_string(k)).c_str());
        }));
    // The GUI thread blocks here and handles no events, so update has to return without waiting
    // for it; otherwise workers and test would wait for each other.
    for (auto& job : jobs)
        job.waitForFinished();
    drainEvents();
    // Three threads with 100 steps each: no step may be merged with another or lost.
    ASSERT_EQ(shown.size(), 300u);
    EXPECT_TRUE(allOnGui);
    std::map<int, int> next;
    // Threads may interleave freely; only the order within each one is checked. For "t1-42", s[1]
    // gives thread 1 and substr(3) gives step 42, which works while thread numbers have one digit.
    // A new entry in next starts at 0, the first step expected.
    for (const std::string& s : shown) {
        int t = s[1] - '0';
        int k = std::stoi(s.substr(3));
        EXPECT_EQ(k, next[t]) << s;
        next[t] = k + 1;
    }
    forwarder.finish();
    drainEvents();
}

TEST_F(ProgressFixture, TitleStepAndOverallTextsFollowTheirRules)
{
    ProgressDialog dialog(forwarder);
    // The second argument asks for the global bar and the third for the cancel button, so here the
    // bar shows and the button is hidden.
    forwarder.start("Loading", true, false);
    forwarder.resetGlobalTicks(2, "Stage one");
    forwarder.resetTicks(4, "Reading");
    drainEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QCoreApplication::applicationName() + " Task: Loading");
    EXPECT_EQ(dialog.globalText(), "Stage one");
    EXPECT_EQ(dialog.taskText(), "Reading");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("cancelButton")->isHidden());
    EXPECT_FALSE(dialog.findChild<QWidget*>("globalBar")->isHidden());
    EXPECT_EQ(dialog.height(), 220);
    forwarder.updateGlobal("Stage two");
    forwarder.update("Reading 1");
    forwarder.update("Reading 2");
    drainEvents();
    EXPECT_EQ(dialog.globalText(), "Stage two");
    // Two of four steps: the task bar's left half is filled, its right half not.
    QWidget* taskBar = dialog.findChild<QWidget*>("taskBar");
    QImage bar = taskBar->grab().toImage();
    dialog.grab().save(QString::fromStdString(VeskTest::screenshotPath("progress-dialog.png")));
    // At a width of 200 the samples lie at x = 50 and x = 150, on either side of the fill's edge
    // at 100. Only a difference is required, so the test does not depend on the style's colours.
    const int y = bar.height() / 2;
    EXPECT_NE(bar.pixel(bar.width() / 4, y), bar.pixel(bar.width() * 3 / 4, y));

    // Without the global bar, global calls change nothing and log the error.
    InterfaceTest::LogRecorder log;
    // This second start comes without a finish in between. It lowers the window from 220 to 150 by
    // hiding the global bar, but leaves the old global text in place.
    forwarder.start("Other", false, true);
    forwarder.resetGlobalTicks(3, "ignored");
    drainEvents();
    EXPECT_EQ(dialog.height(), 150);
    EXPECT_TRUE(dialog.findChild<QWidget*>("globalBar")->isHidden());
    EXPECT_EQ(dialog.globalText(), "Stage two");
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || line.find("Progress error.") != std::string::npos;
    EXPECT_TRUE(logged);
    forwarder.finish();
    drainEvents();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isProcessing());
}

TEST(ProgressEta, TextOfTheEstimate)
{
    struct Row {
        qint64 ms;
        const char* text;
    };
    // Up to and including 1000 ms there is no text at all; 1001 ms is the first value to give one,
    // cut to whole seconds. The fifth row is 7384000 ms, or 2 h 3 min 4 s. At a full 24 hours the
    // prefix stays but no time follows it.
    for (const Row& row : {Row{0, ""}, Row{1000, ""}, Row{1001, " ETA: 00:00:01"}, Row{61000, " ETA: 00:01:01"},
                           Row{3600000 * 2 + 60000 * 3 + 4000, " ETA: 02:03:04"}, Row{24LL * 3600000, " ETA: "}})
        EXPECT_EQ(ProgressDialog::etaText(row.ms).toStdString(), row.text) << row.ms;
}

TEST_F(ProgressFixture, TimeLeftOnAFakeClockIsTheMeanStepTimesTheStepsLeft)
{
    ProgressDialog dialog(forwarder);
    qint64 now = 0;
    // The clock reads now through a reference, so assigning to now moves the dialog's time. Events
    // are drained before now changes again, so that each of the first two steps is handled at the
    // time set for it.
    dialog.setClock([&] { return now; });
    forwarder.start("job", false, true);
    forwarder.resetTicks(10, "steps");
    drainEvents();
    // Steps of 2 s and 3 s: mean 2500 ms (integer division first), 8 left.
    now = 2000;
    forwarder.update("a");
    drainEvents();
    now = 5000;
    forwarder.update("b");
    drainEvents();
    // 5000 ms over 2 steps gives 2500 ms, and 8 steps left make 20000 ms, shown as 20 seconds
    // behind the step's own text.
    EXPECT_EQ(dialog.taskText(), "b ETA: 00:00:20");
    // More steps than announced: no estimate.
    for (int i = 0; i < 9; ++i) {
        now += 1000;
        forwarder.update("c");
    }
    drainEvents();
    EXPECT_EQ(dialog.taskText(), "c");
    forwarder.finish();
    drainEvents();
}

TEST_F(ProgressFixture, PauseResumeAndAbortReachTheWorkerInOrderAndCancelAsksFirst)
{
    ProgressDialog dialog(forwarder);
    std::vector<std::string> received;
    QObject::connect(&forwarder, &ProgressBarQt::paused, [&] { received.push_back("paused"); });
    QObject::connect(&forwarder, &ProgressBarQt::resumed, [&] { received.push_back("resumed"); });
    QObject::connect(&forwarder, &ProgressBarQt::aborted, [&] { received.push_back("aborted"); });
    forwarder.start("job", false, true);
    forwarder.resetTicks(5, "steps");
    drainEvents();
    auto* pause = dialog.findChild<QPushButton*>("pauseButton");
    auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    // Emitting pressed stands in for the mouse. The handlers run before emit returns, so the
    // button's text can be checked without draining events.
    emit pause->pressed();
    EXPECT_EQ(pause->text(), "Resume");
    emit pause->pressed();
    EXPECT_EQ(pause->text(), "Pause");

    // Cancel asks; running out of time answers No, the job goes on and the
    // log says so.
    TimedConfirmDialog* confirmation = dialog.abortConfirmation();
    // Pieces are appended as they arrive, so a message written in several calls can still be found
    // as one text.
    struct Lines : VeskCore::LogListener {
        std::string text;
        void write(const char* t) override { text += t; }
    } log;
    VeskCore::Logger::instance().addListener(&log, 0);
    emit cancel->pressed();
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(confirmation->windowTitle(), "Abort job");
    // The countdown is driven by calling its slot by name, so the test does not wait for real
    // time. Six calls are enough to run it out.
    for (int i = 0; i < 6; ++i)
        QMetaObject::invokeMethod(confirmation, "timerTimedOut");
    // The logger was given a pointer to a local object, so the listener is taken out before that
    // object goes away.
    VeskCore::Logger::instance().removeListener(&log);
    EXPECT_FALSE(confirmation->isVisible());
    EXPECT_FALSE(dialog.isAborted());
    EXPECT_NE(log.text.find("The abort was not confirmed: the process goes on."), std::string::npos) << log.text;
    // The same confirmation object serves the second request, so running out of time must leave it
    // ready to be shown again.
    emit cancel->pressed();
    emit confirmation->yesButton()->pressed();
    EXPECT_TRUE(dialog.isAborted());
    EXPECT_EQ(dialog.taskText(), "Aborting...");
    // The pause button accounts for the first two entries. The second "resumed" comes from the
    // cancel path and precedes "aborted", so a worker held in a pause is released before it is
    // told to abort. There is no second "paused": asking for confirmation does not pause the job.
    EXPECT_EQ(received, (std::vector<std::string>{"paused", "resumed", "resumed", "aborted"}));

    // Calls after the abort are dropped until finish.
    forwarder.update("late");
    drainEvents();
    EXPECT_EQ(dialog.taskText(), "Aborting...");
    EXPECT_EQ(dialog.windowTitle(), QCoreApplication::applicationName() + " Task: Aborting...");

    // The window refuses to close while it works.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    // Unlike update, finish still gets through after an abort; it clears the aborted state and
    // lets the window disappear.
    forwarder.finish();
    drainEvents();
    EXPECT_FALSE(dialog.isAborted());
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
