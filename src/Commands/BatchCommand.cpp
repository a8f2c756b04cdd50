#include "Commands/BatchCommand.h"

#include <QCoreApplication>

#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationServices.h"

namespace {

QByteArray workingText() { return QCoreApplication::translate("Application", "Working...").toLocal8Bit(); }

} // namespace

BatchCommand::BatchCommand(const QString& text, bool showProgress) : mShowProgress(showProgress) { setText(text); }

BatchCommand::~BatchCommand()
{
    for (UndoCommand* child : mChildren)
        delete child;
}

void BatchCommand::addCommand(UndoCommand* command) { mChildren.push_back(command); }

void BatchCommand::takeSingleChildText()
{
    if (mChildren.size() == 1)
        setText(mChildren.front()->text());
}

void BatchCommand::redo()
{
    takeSingleChildText();
    const QByteArray working = workingText();
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    if (mShowProgress) {
        progress->start(working.constData(), true, false);
        progress->resetGlobalTicks(static_cast<unsigned>(mChildren.size()), working.constData());
    }
    for (UndoCommand* child : mChildren) {
        if (mShowProgress)
            progress->updateGlobal(working.constData());
        child->redo();
    }
    if (mShowProgress)
        progress->finish();
}

void BatchCommand::undo()
{
    takeSingleChildText();
    const QByteArray working = workingText();
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    if (mShowProgress) {
        progress->start(working.constData(), true, false);
        progress->resetGlobalTicks(0, working.constData());
    }
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
        if (mShowProgress)
            progress->updateGlobal(working.constData());
        (*it)->undo();
    }
    if (mShowProgress)
        progress->finish();
}
