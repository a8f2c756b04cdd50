/*
 * Switches the related object of a fixed set of control points and reports each one to the
 * document as changed. The constructor picks the points and records their present object; redo and
 * undo then only replay that list and never search again.
 */
#include "Commands/RelateControlPointsCommand.h"

#include <algorithm>

#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

RelateControlPointsCommand::RelateControlPointsCommand(const QString& text,
                                                       const QVector<WorkspaceControlPointPtr>& points,
                                                       const std::vector<WorkspaceObject>& from,
                                                       const WorkspaceObject& to)
    : DocumentCommand(nullptr), mTo(to)
{
    setText(text);
    for (const WorkspaceControlPointPtr& point : points) {
        if (!point)
            continue;
        const WorkspaceObject related = point->toWorkspaceObject();
        // With from holding A and B, points on A, B and C give two records; the point on C is left
        // alone by redo and undo alike.
        if (std::find(from.begin(), from.end(), related) != from.end())
            mPoints.push_back({point, related});
    }
}

void RelateControlPointsCommand::redo()
{
    for (const Relation& relation : mPoints) {
        relation.point->setWorkspaceObject(mTo);
        if (WorkspaceDocument* d = document())
            d->changeElement(WorkspaceObject(relation.point));
    }
}

void RelateControlPointsCommand::undo()
{
    for (const Relation& relation : mPoints) {
        relation.point->setWorkspaceObject(relation.before);
        if (WorkspaceDocument* d = document())
            d->changeElement(WorkspaceObject(relation.point));
    }
}
