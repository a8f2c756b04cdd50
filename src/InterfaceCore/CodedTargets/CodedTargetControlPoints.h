#pragma once
// The control points of a search's finds: one per marker seen in at least
// two photos, named as printed ("Marker 7"), its observations the markers'
// centres, triangulated. A marker already in the project as a control point
// of that name, or seen in one photo only, adds nothing and is counted.
#include <vector>

#include <QString>
#include <QStringList>

#include "InterfaceCore/CodedTargets/CodedTargetFinds.h"
#include "Workspace/WorkspaceControlPoint.h"

class UndoCommand;
class WorkspaceDocument;

class CodedTargetControlPoints {
public:
    // The printed name of the marker at a dictionary index.
    static QString markerName(int index);

    // Computes the points; the document is only read.
    CodedTargetControlPoints(const std::vector<CodedTargetFinds>& finds, const WorkspaceDocument& document);

    const std::vector<WorkspaceControlPointPtr>& points() const { return mPoints; }
    const QStringList& alreadyInProject() const { return mExisting; }
    const QStringList& seenOnce() const { return mSeenOnce; }

    // One history entry adding every point; null when there is none.
    UndoCommand* makeCommand() const;

private:
    std::vector<WorkspaceControlPointPtr> mPoints;
    QStringList mExisting;
    QStringList mSeenOnce;
};
