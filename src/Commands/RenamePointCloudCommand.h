#pragma once
// Renames an element; consecutive renames of one element merge, and undo
// goes back to the name before the first of them.
#include <QString>
#include <QUndoCommand>

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class RenamePointCloudCommand : public QUndoCommand {
public:
    RenamePointCloudCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspacePointCloud>& element, const QString& newName);
    ~RenamePointCloudCommand() override;

    void redo() override;
    void undo() override;
    int id() const override { return 5123857; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void rename(const QString& name);

    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspacePointCloud> mElement;
    QString mNewName;
    QString mOldName;
};
