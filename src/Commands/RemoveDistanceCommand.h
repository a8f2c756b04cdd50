/*
 * Keeps the pointer to the distance through redo and undo, so the same object returns, while the
 * document is a plain pointer that must outlive the command.
 */
#pragma once
// Takes a control distance out of the project.
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceDistance.h"

class WorkspaceDocument;

class RemoveDistanceCommand : public UndoCommand {
public:
    RemoveDistanceCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceDistance>& distance);
    ~RemoveDistanceCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceDistance> mDistance;
};
