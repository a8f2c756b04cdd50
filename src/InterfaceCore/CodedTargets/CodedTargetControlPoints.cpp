/*
 * Detections are first pooled by marker index over all finds; each pool then becomes a
 * triangulated point or a name in one of two skip lists. The constructor does all of this, and
 * makeCommand only wraps the stored points for the undo history.
 */
#include "InterfaceCore/CodedTargets/CodedTargetControlPoints.h"

#include <map>

#include <QCoreApplication>

#include "Commands/AddControlPointCommand.h"
#include "Commands/BatchCommand.h"
#include "Workspace/WorkspaceDocument.h"

// Indices count from 0 and printed names from 1, so index 6 gives "Marker 7".
QString CodedTargetControlPoints::markerName(int index) { return QStringLiteral("Marker %1").arg(index + 1); }

CodedTargetControlPoints::CodedTargetControlPoints(const std::vector<CodedTargetFinds>& finds,
                                                   const WorkspaceDocument& document)
{
    struct Observations {
        WorkspaceControlPoint::CameraList cameras;
        WorkspaceControlPoint::PointList points;
    };
    std::map<int, Observations> byMarker; // by dictionary index: printed order
    for (const CodedTargetFinds& found : finds) {
        if (!found.camera || !found.camera->getCamera())
            continue;
        for (const DetectedMarker& marker : found.markers) {
            // The first sighting creates the entry. Both lists grow together below, so the camera
            // and the centre at the same position belong to one observation.
            Observations& o = byMarker[marker.index];
            Eigen::VectorXd p(2);
            p << marker.centre[0], marker.centre[1];
            o.cameras.push_back(found.camera->getCamera());
            o.points.push_back(p);
        }
    }
    QStringList taken;
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        taken << QString::fromStdString(point->getName());
    for (const auto& entry : byMarker) {
        const QString name = markerName(entry.first);
        // Tested before the count, so a marker that is both in the project and seen once is listed
        // as existing only.
        if (taken.contains(name)) {
            mExisting << name;
            continue;
        }
        // One viewing ray leaves the depth open; triangulation needs two.
        if (entry.second.cameras.size() < 2) {
            mSeenOnce << name;
            continue;
        }
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name.toStdString());
        point->setMeasurements(entry.second.cameras, entry.second.points);
        point->triangulate();
        mPoints.push_back(point);
    }
}

UndoCommand* CodedTargetControlPoints::makeCommand() const
{
    if (mPoints.empty())
        return nullptr;
    auto* batch = new BatchCommand(QCoreApplication::translate("Application", "Detect Markers"), false);
    for (const WorkspaceControlPointPtr& point : mPoints)
        batch->addCommand(new AddControlPointCommand(point));
    return batch;
}
