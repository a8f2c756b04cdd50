/*
 * Renames a drawing element undoably: the constructor notes the current name, and redo and undo
 * pass the new or old name to the shared rename helper.
 */
#include "Commands/RenameDrawingElementCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

// The element must not be null: its name is read here, before any redo.
RenameDrawingElementCommand::RenameDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& element, const QString& newName)
    : mDocument(nullptr), mElement(element), mNewName(newName), mOldName(QString::fromStdString(element->getName()))
{
    setText(QCoreApplication::translate("Application", "Rename Drawing Element"));
}

RenameDrawingElementCommand::~RenameDrawingElementCommand() = default;

void RenameDrawingElementCommand::rename(const QString& name)
{
    // Without a document the rename does nothing.
    if (WorkspaceDocument* d = document())
        renameDrawingElement(*d, mElement, name);
}

void RenameDrawingElementCommand::redo() { rename(mNewName); }

void RenameDrawingElementCommand::undo() { rename(mOldName); }

bool RenameDrawingElementCommand::mergeWith(const UndoCommand* other)
{
    const auto* newer = dynamic_cast<const RenameDrawingElementCommand*>(other);
    if (!newer || other->id() != id() || newer->mElement.get() != mElement.get())
        return false;
    // Only the new name is taken over. After A to B merges with B to C, redo gives C and undo
    // gives A.
    mNewName = newer->mNewName;
    return true;
}
