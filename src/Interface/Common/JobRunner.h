#pragma once
// How a tool runs a long job: the work (a callable taking a
// VeskCore::JobControl& or nothing) runs on a worker thread while the
// context's progress display shows the title; what it threw or why it
// stopped comes back in the result's summary, never as an exception.
// - wait: the GUI thread waits in a local event loop (timers, repaints and
//   queued calls go on; user input waits unless takingInput) and the result
//   is returned;
// - start: returns at once; done gets the result on the GUI thread, unless
//   the receiver is gone by then;
// - startEdit: the work computes the command (an UndoCommand* or a
//   std::unique_ptr<UndoCommand>, null for nothing to do), pushed on the
//   GUI thread while the document lives; a failure is shown with its
//   reason.
// abortable shows the display's buttons: Abort sets the job's cancel flag,
// Pause and Resume its pause flag (JobControl::paused).
// GUI thread.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QString>

#include "Interface/Common/InterfaceServices.h"
#include "VeskCore/Threads/JobResult.h"
#include "Workspace/UndoCommand.h"

class QObject;
class QWidget;

class JobRunner {
public:
    using EditResult = VeskCore::JobResult<std::unique_ptr<UndoCommand>>;

    JobRunner(const InterfaceServices& services, const QString& title);

    JobRunner& abortable(bool on = true)
    {
        mAbortable = on;
        return *this;
    }
    // The display's second bar, for the stages of the run.
    JobRunner& withStages(bool on = true)
    {
        mWithStages = on;
        return *this;
    }
    // The run reports to a progress display the caller has started and
    // finishes (one step of its own run): none is started for it.
    JobRunner& inCallersProgress(bool on = true)
    {
        mInCallersProgress = on;
        return *this;
    }
    // User input is delivered during a wait, for an Abort button that must
    // stay usable; the caller keeps its window from starting other work.
    JobRunner& takingInput(bool on = true)
    {
        mTakingInput = on;
        return *this;
    }

    template <class Work>
    VeskCore::JobResult<VeskCore::JobValue<Work>> wait(Work&& work) const
    {
        VeskCore::JobResult<VeskCore::JobValue<Work>> result;
        const std::string task = mTitle.toStdString();
        runWaiting([&](VeskCore::JobControl& control) { result = VeskCore::runJob(task, control, work); });
        return result;
    }

    template <class Work, class Done>
    void start(QObject* receiver, Work work, Done done) const
    {
        using Result = VeskCore::JobResult<VeskCore::JobValue<Work>>;
        auto result = std::make_shared<Result>();
        runAsync(
            receiver,
            [result, work = std::move(work), task = mTitle.toStdString()](VeskCore::JobControl& control) mutable {
                *result = VeskCore::runJob(task, control, work);
            },
            [result, done = std::move(done)]() mutable { done(std::move(*result)); });
    }

    template <class Work>
    void startEdit(Work work, const QString& failureText,
                   std::function<void(const VeskCore::JobResultBase&)> done = {}) const
    {
        const JobRunner self = *this;
        start(
            &mServices.workspaceDocument(),
            [work = std::move(work)](VeskCore::JobControl& control) mutable {
                return owned(VeskCore::JobDetail::invoke(work, control));
            },
            [self, failureText, done = std::move(done)](EditResult result) {
                self.pushEdit(result, failureText);
                if (done)
                    done(result);
            });
    }

    // Shows "<failureText>: <reason>" in an error box when the job failed
    // (not when it was cancelled); true when it did not succeed.
    bool reportFailure(const VeskCore::JobResultBase& result, const QString& failureText,
                       QWidget* parent = nullptr) const;

private:
    static std::unique_ptr<UndoCommand> owned(UndoCommand* command) { return std::unique_ptr<UndoCommand>(command); }
    static std::unique_ptr<UndoCommand> owned(std::unique_ptr<UndoCommand> command) { return command; }
    template <class Command>
    static std::unique_ptr<UndoCommand> owned(std::unique_ptr<Command> command)
    {
        return std::unique_ptr<UndoCommand>(std::move(command));
    }

    void runWaiting(const std::function<void(VeskCore::JobControl&)>& body) const;
    void runAsync(QObject* receiver, std::function<void(VeskCore::JobControl&)> body,
                  std::function<void()> delivered) const;
    void pushEdit(EditResult& result, const QString& failureText) const;

    InterfaceServices mServices;
    QString mTitle;
    bool mAbortable = false;
    bool mTakingInput = false;
    bool mWithStages = false;
    bool mInCallersProgress = false;
};
