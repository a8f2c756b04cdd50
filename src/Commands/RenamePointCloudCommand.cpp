#include "Commands/RenamePointCloudCommand.h"

#include <QCoreApplication>

#include "Commands/CommandServices.h"
#include "Workspace/WorkspaceDocument.h"

RenamePointCloudCommand::RenamePointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspacePointCloud>& element,
                                                 const QString& newName)
    : mDocument(document), mElement(element), mNewName(newName), mOldName(QString::fromStdString(element->getName()))
{
    setText(QCoreApplication::translate("Application", "Rename Point Cloud"));
}

RenamePointCloudCommand::~RenamePointCloudCommand() = default;

void RenamePointCloudCommand::rename(const QString& name)
{
    if (WorkspaceDocument* d = mDocument)
        d->renamePointCloud(mElement, name);
}

void RenamePointCloudCommand::redo() { rename(mNewName); }

void RenamePointCloudCommand::undo() { rename(mOldName); }

bool RenamePointCloudCommand::mergeWith(const QUndoCommand* other)
{
    const auto* newer = dynamic_cast<const RenamePointCloudCommand*>(other);
    if (!newer || other->id() != id() || newer->mElement.get() != mElement.get())
        return false;
    mNewName = newer->mNewName;
    return true;
}
