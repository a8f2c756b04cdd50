#pragma once
// Renames an element; consecutive renames of one element merge, and undo
// goes back to the name before the first of them.
#include <QString>
#include <QUndoCommand>

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceCamera.h"

class WorkspaceDocument;

class RenameCameraCommand : public QUndoCommand {
public:
    RenameCameraCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceCamera>& element, const QString& newName);
    ~RenameCameraCommand() override;

    void redo() override;
    void undo() override;
    int id() const override { return 1234; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void rename(const QString& name);

    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceCamera> mElement;
    QString mNewName;
    QString mOldName;
};
