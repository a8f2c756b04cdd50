/*
 * An undoable step that keeps its control point after an undo, so that the next redo adds the same
 * object instead of a new one.
 */
#pragma once
// Adds a control point to the application's document.
#include "Workspace/DocumentCommand.h"

#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceControlPoint.h"

class WorkspaceDocument;

class AddControlPointCommand : public DocumentCommand {
public:
    explicit AddControlPointCommand(const VeskCore::Pointer0<WorkspaceControlPoint>& point);
    ~AddControlPointCommand() override;

    void redo() override;
    void undo() override;

private:
    VeskCore::Pointer0<WorkspaceControlPoint> mPoint;
};
