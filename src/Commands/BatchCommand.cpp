/*
 * Runs a list of commands as one undo step, with an optional progress display around the loop. The
 * document reaches the children on two paths: addCommand hands it over when the batch already has
 * one, and attach passes it to the children collected before. Redo and undo both begin by taking
 * over the label of a lone child.
 */
#include "Commands/BatchCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>

#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"

namespace {

QByteArray workingText() { return QCoreApplication::translate("Application", "Working...").toLocal8Bit(); }

} // namespace

BatchCommand::BatchCommand(const QString& text, bool showProgress) : mShowProgress(showProgress) { setText(text); }

BatchCommand::~BatchCommand()
{
    // mChildren holds raw pointers, so the batch must free here what it took over in addCommand.
    for (QUndoCommand* child : mChildren)
        delete child;
}

void BatchCommand::addCommand(QUndoCommand* command)
{
    VESK_CHECK(command, , "BatchCommand: no command to add.");
    mChildren.push_back(command);
    // A command that is no DocumentCommand is kept and run like the others, but gets no document
    // from the batch.
    if (document())
        if (auto* bound = dynamic_cast<DocumentCommand*>(command))
            bound->attach(*document());
}

void BatchCommand::attach(WorkspaceDocument& document)
{
    DocumentCommand::attach(document);
    for (QUndoCommand* child : mChildren)
        if (auto* bound = dynamic_cast<DocumentCommand*>(child))
            bound->attach(document);
}

void BatchCommand::takeSingleChildText()
{
    // With no child or with several, the text given at construction stays.
    if (mChildren.size() == 1)
        setText(mChildren.front()->text());
}

void BatchCommand::redo()
{
    takeSingleChildText();
    const QByteArray working = workingText();
    // Before a document is attached this is the quiet context's bar, so the pointer is never null.
    VeskCore::ProgressBar* progress = &CommandSupport::contextOf(*this).progress();
    if (mShowProgress) {
        progress->start(working.constData(), true, false);
        progress->resetGlobalTicks(static_cast<unsigned>(mChildren.size()), working.constData());
    }
    for (QUndoCommand* child : mChildren) {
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
    VeskCore::ProgressBar* progress = &CommandSupport::contextOf(*this).progress();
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
