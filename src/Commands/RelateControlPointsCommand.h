#pragma once
// Control points placed on some elements re-pointed to another object (the
// points on structured elements to "All structured objects"); undo puts
// each point's object back.
#include <vector>

#include <QVector>

#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceObject.h"

class RelateControlPointsCommand : public DocumentCommand {
public:
    // The points related to one of from, as they are now, go to to.
    RelateControlPointsCommand(const QString& text, const QVector<WorkspaceControlPointPtr>& points,
                               const std::vector<WorkspaceObject>& from, const WorkspaceObject& to);

    // False when no point is related to one of from.
    bool changesAny() const { return !mPoints.empty(); }

    void redo() override;
    void undo() override;

private:
    struct Relation {
        WorkspaceControlPointPtr point;
        WorkspaceObject before;
    };
    std::vector<Relation> mPoints;
    WorkspaceObject mTo;
};
