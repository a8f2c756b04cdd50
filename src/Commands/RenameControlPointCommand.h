#pragma once
// Renames an element; consecutive renames of one element merge, and undo
// goes back to the name before the first of them.
#include <QString>
#include <QUndoCommand>

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceControlPoint.h"

class WorkspaceDocument;

class RenameControlPointCommand : public QUndoCommand {
public:
    RenameControlPointCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceControlPoint>& element, const QString& newName);
    ~RenameControlPointCommand() override;

    void redo() override;
    void undo() override;
    int id() const override { return 1234; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void rename(const QString& name);

    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceControlPoint> mElement;
    QString mNewName;
    QString mOldName;
};
