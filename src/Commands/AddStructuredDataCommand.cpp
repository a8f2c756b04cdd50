/*
 * Brings a scan's cameras and points into the document, and on undo reverses whichever way redo
 * took: the cloud added as an element, or its points moved into the project's first cloud.
 * mCloudAdded and mTarget carry that choice from redo to undo.
 */
#include "Commands/AddStructuredDataCommand.h"

#include "Commands/CommandSupport.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddStructuredDataCommand::AddStructuredDataCommand(const QVector<WorkspaceCameraPtr>& cameras,
                                                   const WorkspacePointCloudPtr& cloud)
    : mCameras(cameras), mCloud(cloud)
{
    setText(QCoreApplication::translate("QCoreApplication", "Add structured data"));
}

AddStructuredDataCommand::~AddStructuredDataCommand() = default;

void AddStructuredDataCommand::redo()
{
    WorkspaceDocument* document = this->document();
    if (!document)
        return;
    for (const WorkspaceCameraPtr& camera : mCameras)
        addCamera(*document, camera);
    // With neither flag nor target set, undo then removes just the cameras.
    if (!mCloud || !mCloud->getPointCloud())
        return;
    if (document->getNumberOfPointClouds() == 0) {
        addPointCloud(*document, mCloud);
        mCloudAdded = true;
        return;
    }
    mCloudAdded = false;
    mTarget = document->pointClouds().front();
    DozuViD::PointCloud& source = *mCloud->getPointCloud();
    // Undo needs this list to tell the scan's points from those the target had before.
    mMovedPoints = source.getPoints();
    for (DozuViD::Point* point : mMovedPoints)
        mTarget->getPointCloud()->addPoint(point);
    // Ends the source's hold on the points now that the target lists them.
    source.clearPoints();
    document->changeElement(WorkspaceObject(mTarget));
}

void AddStructuredDataCommand::undo()
{
    WorkspaceDocument* document = this->document();
    if (!document)
        return;
    if (mCloudAdded) {
        removePointCloud(*document, mCloud);
    } else if (mTarget) {
        for (DozuViD::Point* point : mMovedPoints) {
            // Taken out of the target before the source gets it back, so the two never list the
            // point together.
            mTarget->getPointCloud()->removePoint(point);
            mCloud->getPointCloud()->addPoint(point);
        }
        mMovedPoints.clear();
        document->changeElement(WorkspaceObject(mTarget));
        // Cleared so that a further undo without a redo moves nothing.
        mTarget = nullptr;
    }
    for (const WorkspaceCameraPtr& camera : mCameras)
        removeCamera(*document, camera);
}
