/*
 * Takes one camera's measurement off a control point and keeps the value for undo, which puts the
 * measurement back before the point itself returns to the project.
 */
#include "Commands/RemoveControlPointCameraCommand.h"

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

RemoveControlPointCameraCommand::RemoveControlPointCameraCommand(const WorkspaceControlPointPtr& point,
                                                                 const WorkspaceCameraPtr& camera)
    : mPoint(point), mCamera(camera)
{
}

RemoveControlPointCameraCommand::~RemoveControlPointCameraCommand() = default;

void RemoveControlPointCameraCommand::redo()
{
    mPointRemoved = false;
    mMeasurement = mPoint->measurement(*mCamera);
    mPoint->removeMeasurement(*mCamera);
    // With 3 measurements, 2 remain and the point stays; with 2, only 1 remains and the point
    // goes.
    if (mPoint->measurementCameras().size() < 2) {
        if (WorkspaceDocument* document = this->document())
            removeControlPoint(*document, mPoint);
        mPointRemoved = true;
    }
}

void RemoveControlPointCameraCommand::undo()
{
    // An empty vector means there was no measurement to put back.
    if (mMeasurement.size() > 0)
        mPoint->addMeasurement(*mCamera, mMeasurement);
    if (mPointRemoved)
        if (WorkspaceDocument* document = this->document())
            addControlPoint(*document, mPoint);
}
