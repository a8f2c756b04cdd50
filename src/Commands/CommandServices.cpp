/*
 * Keeps the application's hooks for the commands in globals under one mutex: the drawing refresh,
 * the question box and the view. Setters replace a hook, and the calling functions use whichever
 * is installed at that moment. deferPush needs a running event loop, since it hands a command to
 * the document only from there.
 */
#include "Commands/CommandServices.h"

#include <mutex>

#include <QCoreApplication>
#include <QObject>
#include "Workspace/UndoCommand.h"

#include "Commands/CommandView.h"
#include "Workspace/ApplicationServices.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

std::mutex gMutex;
CommandServices::DrawingRefresh gRefresh;
CommandServices::Question gQuestion;
CommandView gQuietView;
CommandView* gView = &gQuietView;

} // namespace

WorkspaceDocument* CommandServices::workspaceDocument()
{
    // Null also when the application's document is of another type.
    return dynamic_cast<WorkspaceDocument*>(ApplicationServices::workspaceDocument());
}

void CommandServices::setDrawingRefresh(DrawingRefresh refresh)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gRefresh = std::move(refresh);
}

void CommandServices::refreshDrawing(const WorkspaceDrawingElementPtr& drawing)
{
    // The hook is copied under the lock and called after it is released, so that it may itself
    // call these functions without a deadlock on gMutex.
    DrawingRefresh refresh;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        refresh = gRefresh;
    }
    if (refresh)
        refresh(drawing);
}

CommandView::~CommandView() = default;

void CommandServices::setView(CommandView* view)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gView = view ? view : &gQuietView;
}

CommandView& CommandServices::view()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return *gView;
}

void CommandServices::setQuestion(Question question)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gQuestion = std::move(question);
}

bool CommandServices::askYesNo(const QString& text, const QString& informativeText)
{
    Question question;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        question = gQuestion;
    }
    return question ? question(text, informativeText) : false;
}

void CommandServices::deferPush(UndoCommand* command)
{
    // deleteLater destroys the trigger from the event loop, and the queued connection then runs
    // the lambda in the application object's thread.
    auto* trigger = new QObject;
    QObject::connect(
        trigger, &QObject::destroyed, QCoreApplication::instance(),
        [command] {
            // The document is looked up when the lambda runs, not when the push was deferred;
            // without one nobody takes the command over, so it is deleted.
            if (WorkspaceDocument* document = workspaceDocument())
                document->pushCommand(command);
            else
                delete command;
        },
        Qt::QueuedConnection);
    trigger->deleteLater();
}
