/*
 * An undoable step bound to one document and one distance for its whole life.
 */
#pragma once
// Adds a control distance.
#include "Workspace/UndoCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceDistance.h"

class WorkspaceDocument;

class AddDistanceCommand : public UndoCommand {
public:
    AddDistanceCommand(WorkspaceDocument* document, const VeskCore::Pointer0<WorkspaceDistance>& distance);
    ~AddDistanceCommand() override;

    void redo() override;
    void undo() override;

private:
    // Not owned: unless null, the document must outlive the command.
    WorkspaceDocument* mDocument;
    VeskCore::Pointer0<WorkspaceDistance> mDistance;
};
