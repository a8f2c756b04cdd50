#include "Commands/RenameCameraCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"
#include "Workspace/WorkspaceDocument.h"

RenameCameraCommand::RenameCameraCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceCamera>& element,
                                         const QString& newName)
    : mDocument(document), mElement(element), mNewName(newName), mOldName(QString::fromStdString(element->getName()))
{
    setText(QCoreApplication::translate("Application", "Rename Camera"));
}

RenameCameraCommand::~RenameCameraCommand() = default;

void RenameCameraCommand::rename(const QString& name)
{
    if (WorkspaceDocument* d = mDocument)
        d->renameCamera(mElement, name);
}

void RenameCameraCommand::redo() { rename(mNewName); }

void RenameCameraCommand::undo() { rename(mOldName); }

bool RenameCameraCommand::mergeWith(const QUndoCommand* other)
{
    const auto* newer = dynamic_cast<const RenameCameraCommand*>(other);
    if (!newer || other->id() != id() || newer->mElement.get() != mElement.get())
        return false;
    mNewName = newer->mNewName;
    return true;
}
