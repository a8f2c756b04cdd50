// The one way the tools run a long job: the wait's result carries what the
// work returned or why it failed; the display starts and finishes once in
// every case; Abort reaches the work's cancel flag; the later forms hand
// the result back on the GUI thread and push an edit as one command, or
// show why it failed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Counts the display's starts and finishes.
class JobRunnerDisplay : public VeskCore::ProgressBar {
public:
    void start(const char* title, bool, bool showButtons) override
    {
        ++starts;
        lastTitle = title;
        buttons = showButtons;
    }
    void finish() override { ++finishes; }
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}

    std::atomic<int> starts{0}, finishes{0};
    std::string lastTitle;
    bool buttons = false;
};

class JobRunnerEdit : public UndoCommand {
public:
    explicit JobRunnerEdit(int* value, int to) : UndoCommand("Edit"), mValue(value), mTo(to) {}
    void redo() override { std::swap(*mValue, mTo); }
    void undo() override { std::swap(*mValue, mTo); }

private:
    int* mValue;
    int mTo;
};

class JobRunnerFixture : public ::testing::Test {
protected:
    JobRunnerFixture()
    {
        InterfaceTest::ensureApplication();
        progress.setDisplay(&display);
    }

    JobRunnerDisplay display;
    ProgressBarQt progress;
    RecordingPrompts prompts;
    ApplicationContext context{nullptr, &progress, &prompts, nullptr};
    std::unique_ptr<WorkspaceDocument> document = std::make_unique<WorkspaceDocument>(context);
    InterfaceServices services{*document};
};

TEST_F(JobRunnerFixture, WaitGivesTheValueOrTheReasonAndClosesTheDisplayOnce)
{
    struct Case {
        const char* name;
        std::function<int()> work;
        VeskCore::RunSummary::Termination termination;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"returns", [] { return 42; }, VeskCore::RunSummary::Termination::Success, ""},
        {"throws", []() -> int { throw std::runtime_error("the disk is full"); }, VeskCore::RunSummary::Termination::Failed,
         "the disk is full"},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, VeskCore::RunSummary::Termination::Failed,
         "There is not enough memory."},
        {"unknown", []() -> int { throw 7; }, VeskCore::RunSummary::Termination::Failed, "Unknown error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int startsBefore = display.starts, finishesBefore = display.finishes;
        const auto result = JobRunner(services, "Counting").wait(c.work);
        EXPECT_EQ(result.summary.termination, c.termination);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.summary.task, "Counting");
        EXPECT_EQ(result.value.has_value(), c.error.empty());
        if (result.value)
            EXPECT_EQ(*result.value, 42);
        EXPECT_EQ(display.starts, startsBefore + 1);
        EXPECT_EQ(display.finishes, finishesBefore + 1);
        EXPECT_EQ(display.lastTitle, "Counting");
    }
}

TEST_F(JobRunnerFixture, AbortReachesTheWorkAndEndsTheRunAsCancelled)
{
    // The work presses Abort itself, as the display's button would from
    // the GUI thread, and stops when its flag is set.
    const auto result = JobRunner(services, "Searching").abortable().wait([this](VeskCore::JobControl& control) {
        progress.pressAbort();
        while (!control.cancelled())
            QThread::yieldCurrentThread();
        return 1;
    });
    EXPECT_TRUE(display.buttons);
    EXPECT_TRUE(result.cancelled());
    EXPECT_EQ(result.error(), "Cancelled.");
    // Once the run is over, Abort no longer reaches it; a cancelled run
    // shows no error box.
    EXPECT_TRUE(JobRunner(services, "Searching").reportFailure(result, "The search failed"));
    EXPECT_TRUE(prompts.take().empty());
    const auto next = JobRunner(services, "Searching").wait([](VeskCore::JobControl& control) { return control.cancelled(); });
    ASSERT_TRUE(next.value);
    EXPECT_FALSE(*next.value);
}

TEST_F(JobRunnerFixture, StartHandsTheResultBackOnTheGuiThreadWhileTheReceiverLives)
{
    bool delivered = false;
    QThread* deliveredOn = nullptr;
    auto receiver = std::make_unique<QObject>();
    JobRunner(services, "Later").start(receiver.get(), [] { return std::string("done"); },
                                       [&](VeskCore::JobResult<std::string> result) {
                                           delivered = true;
                                           deliveredOn = QThread::currentThread();
                                           EXPECT_EQ(result.value.value_or(""), "done");
                                       });
    QTRY_VERIFY_WITH_TIMEOUT(delivered, 30000);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    QTRY_COMPARE_WITH_TIMEOUT(display.finishes.load(), display.starts.load(), 30000);

    // A receiver gone before the end: nothing is delivered, the display
    // still closes.
    bool late = false;
    std::atomic<bool> release{false};
    JobRunner(services, "Later").start(receiver.get(), [&release] {
        while (!release)
            QThread::yieldCurrentThread();
    }, [&late](VeskCore::JobResult<void>) { late = true; });
    receiver.reset();
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(display.finishes.load(), display.starts.load(), 30000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

TEST_F(JobRunnerFixture, AnEditIsOneCommandOrAnErrorWithItsReason)
{
    int value = 1;
    int finished = 0;
    JobRunner(services, "Editing")
        .startEdit([&value] { return new JobRunnerEdit(&value, 5); }, "The edit failed",
                   [&finished](const VeskCore::JobResultBase& result) { finished += result.succeeded() ? 1 : 100; });
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 30000);
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(value, 5);
    document->undoStack()->undo();
    EXPECT_EQ(value, 1);

    JobRunner(services, "Editing")
        .startEdit([]() -> UndoCommand* { throw std::runtime_error("no points inside the plane"); }, "The edit failed",
                   [&finished](const VeskCore::JobResultBase&) { ++finished; });
    QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 30000);
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error The edit failed: no points inside the plane"});

    // The document closed before the command is ready: nothing is pushed.
    std::atomic<bool> release{false};
    JobRunner(services, "Editing").startEdit([&release, &value] {
        while (!release)
            QThread::yieldCurrentThread();
        return std::make_unique<JobRunnerEdit>(&value, 9);
    }, "The edit failed");
    document.reset();
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(display.finishes.load(), display.starts.load(), 30000);
    QCoreApplication::processEvents();
    EXPECT_EQ(value, 1);
}

} // namespace

// A box asked for on a worker of services without a window is posted to the
// thread the services were made on and shown there, not on the worker.
TEST_F(JobRunnerFixture, AWorkersBoxIsShownLaterOnTheGuiThread)
{
    std::unique_ptr<QThread> worker(QThread::create([this] { services.showWarningMessageBox("from the worker"); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(prompts.lines.empty()) << "shown on the worker";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !prompts.lines.empty(); }, 10000));
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"warning from the worker"});
}
