#pragma once
// Takes a control point out of the project together with the distances
// that end on it.
#include "Workspace/UndoCommand.h"
#include <QVector>

#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"

class WorkspaceDocument;

class RemoveControlPointCommand : public UndoCommand {
public:
    RemoveControlPointCommand(WorkspaceDocument* document, const WorkspaceControlPointPtr& point);
    ~RemoveControlPointCommand() override;

    void redo() override;
    void undo() override;

private:
    WorkspaceDocument* mDocument;
    WorkspaceControlPointPtr mPoint;
    QVector<WorkspaceDistancePtr> mRemovedDistances;
};
