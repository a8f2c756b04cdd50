/*
 * Checks a point marked in several photos and turns it into a command that adds it. makeCommand()
 * asks refusal() first, so it returns null exactly when refusal() has a message to show.
 */
#include "InterfaceCore/ControlPoints/ControlPointPicking.h"

#include <QCoreApplication>

#include "Commands/AddControlPointCommand.h"
#include "Workspace/WorkspaceControlPoint.h"

namespace {

QString pickingTr(const char* text) { return QCoreApplication::translate("ControlPointPicking", text); }

} // namespace

QString ControlPointPicking::refusal(const QString& name, const WorkspaceCameraObservations& picks)
{
    // A name of spaces alone counts as empty; makeCommand() stores the name trimmed in the same
    // way.
    if (name.trimmed().isEmpty())
        return pickingTr("The control point needs a name.");
    if (picks.size() < 2)
        return pickingTr("Mark the point in at least two photos.");
    // One coordinate that is not finite is enough to refuse the marks.
    if (!triangulateControlPoint(picks, true).allFinite())
        return pickingTr("The marks do not meet in one point: check them in each photo.");
    return {};
}

UndoCommand* ControlPointPicking::makeCommand(const QString& name, const WorkspaceCameraObservations& picks)
{
    if (!refusal(name, picks).isEmpty())
        return nullptr;
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName(name.trimmed().toStdString());
    WorkspaceControlPoint::CameraList cameras;
    WorkspaceControlPoint::PointList points;
    // Both lists grow together, so entry i of points is the mark in camera i.
    for (const auto& [camera, position] : picks) {
        cameras.push_back(camera->getCamera());
        points.push_back(position);
    }
    point->setMeasurements(cameras, points);
    // Uses the same picks and flag that refusal() tested.
    point->setPosition(triangulateControlPoint(picks, true));
    point->setRelatedObject(WorkspaceObject::meta());
    return new AddControlPointCommand(point);
}
