#include "Commands/RenameControlPointCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"
#include "Workspace/WorkspaceDocument.h"

RenameControlPointCommand::RenameControlPointCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceControlPoint>& element,
                                                     const QString& newName)
    : mDocument(document), mElement(element), mNewName(newName), mOldName(QString::fromStdString(element->getName()))
{
    setText(QCoreApplication::translate("Application", "Rename ControlPoint"));
}

RenameControlPointCommand::~RenameControlPointCommand() = default;

void RenameControlPointCommand::rename(const QString& name)
{
    if (WorkspaceDocument* d = mDocument)
        d->renameControlPoint(mElement, name);
}

void RenameControlPointCommand::redo() { rename(mNewName); }

void RenameControlPointCommand::undo() { rename(mOldName); }

bool RenameControlPointCommand::mergeWith(const QUndoCommand* other)
{
    const auto* newer = dynamic_cast<const RenameControlPointCommand*>(other);
    if (!newer || other->id() != id() || newer->mElement.get() != mElement.get())
        return false;
    mNewName = newer->mNewName;
    return true;
}
