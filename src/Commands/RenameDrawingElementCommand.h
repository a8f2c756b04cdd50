#pragma once
// Renames an element; consecutive renames of one element merge, and undo
// goes back to the name before the first of them.
#include <QString>
#include "Workspace/DocumentCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceDrawingElement.h"

class WorkspaceDocument;

class RenameDrawingElementCommand : public DocumentCommand {
public:
    RenameDrawingElementCommand(const VeskCore::Pointer0<WorkspaceDrawingElement>& element, const QString& newName);
    ~RenameDrawingElementCommand() override;

    void redo() override;
    void undo() override;
    int id() const override { return 1337; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void rename(const QString& name);

    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceDrawingElement> mElement;
    QString mNewName;
    QString mOldName;
};
