/*
 * Applies a whole orientation result to one document as a single undoable step. Redo adds the
 * elements and notes the settings it replaces; undo puts those settings back before it removes the
 * elements in reverse. Both hold back the document's change signal meanwhile and mark the document
 * changed at the end.
 */
#include "Commands/AddOrientationCommand.h"

#include <QCoreApplication>

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddOrientationCommand::AddOrientationCommand(WorkspaceDocument* document, const QVector<WorkspaceCameraPtr>& cameras,
                                             const WorkspacePointCloudPtr& cloud,
                                             const QVector<WorkspaceControlPointPtr>& controlPoints,
                                             const QString& projectionMethod, const QString& unitOfMeasurement)
    : mDocument(document), mCameras(cameras), mCloud(cloud), mControlPoints(controlPoints),
      mProjectionMethod(projectionMethod), mUnitOfMeasurement(unitOfMeasurement)
{
    setText(QCoreApplication::translate("Application", "Add Cameras and Points"));
}

AddOrientationCommand::~AddOrientationCommand() = default;

void AddOrientationCommand::redo()
{
    WorkspaceDocument* d = mDocument;
    if (!d)
        return;
    // One change notice for the whole result.
    const bool blocked = d->isChangedSignalBlocked();
    // The earlier state is kept and put back later rather than simply cleared, so a block that the
    // caller had set survives this step.
    d->setChangedSignalBlocked(true);
    for (const WorkspaceCameraPtr& camera : mCameras)
        addCamera(*d, camera);
    if (mCloud)
        addPointCloud(*d, mCloud);
    for (const WorkspaceControlPointPtr& point : mControlPoints)
        addControlPoint(*d, point);
    // Read just before the overwrite and again at each redo, so undo returns to what this redo
    // found.
    mPreviousProjectionMethod = d->projectionMethod();
    d->setProjectionMethod(mProjectionMethod);
    // Saved even when no unit is given: with "m" in the project and an empty new unit, redo leaves
    // "m" and undo writes "m" back, so undo needs no test.
    mPreviousUnitOfMeasurement = d->unitOfMeasurement();
    if (!mUnitOfMeasurement.isEmpty())
        d->setUnitOfMeasurement(mUnitOfMeasurement);
    d->setChangedSignalBlocked(blocked);
    // Comes after the block is put back, or the one notice would be held back too.
    d->setChanged(true);
}

void AddOrientationCommand::undo()
{
    WorkspaceDocument* d = mDocument;
    if (!d)
        return;
    const bool blocked = d->isChangedSignalBlocked();
    d->setChangedSignalBlocked(true);
    d->setProjectionMethod(mPreviousProjectionMethod);
    d->setUnitOfMeasurement(mPreviousUnitOfMeasurement);
    for (int i = mControlPoints.size() - 1; i >= 0; --i)
        removeControlPoint(*d, mControlPoints[i]);
    if (mCloud)
        removePointCloud(*d, mCloud);
    for (int i = mCameras.size() - 1; i >= 0; --i)
        removeCamera(*d, mCameras[i]);
    d->setChangedSignalBlocked(blocked);
    d->setChanged(true);
}
