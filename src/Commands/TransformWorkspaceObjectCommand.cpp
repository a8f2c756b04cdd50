/*
 * Swaps an element's engine object for a transformed copy and moves the control points that belong
 * to the element. Both engine objects stay held by the command, so redo and undo exchange pointers
 * instead of transforming the cloud or mesh again. The control points have no such copy: redo
 * saves their coordinates and then transforms them, and undo writes the saved values back.
 */
#include "Commands/TransformWorkspaceObjectCommand.h"

#include "Commands/CommandSupport.h"

#include <memory>

#include <QCoreApplication>

#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace {

// Fills at most one of the two pointers; an object of another kind leaves both null.
TransformWorkspaceObjectCommand::Result engineOf(const WorkspaceObject& object)
{
    TransformWorkspaceObjectCommand::Result engine;
    if (object.isStereoPointCloud() && object.toStereoPointCloud())
        engine.cloud = object.toStereoPointCloud()->getStereoPointCloud();
    else if (object.isStereoMesh() && object.toStereoMesh())
        engine.mesh = object.toStereoMesh()->getStereoMesh();
    return engine;
}

} // namespace

TransformWorkspaceObjectCommand::Result TransformWorkspaceObjectCommand::compute(const WorkspaceObject& object,
                                                                                 const Eigen::Matrix4d& M)
{
    // The copy is transformed, not the element's own object, which must stay intact for undo.
    const Result engine = engineOf(object);
    Result moved;
    if (engine.cloud) {
        moved.cloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud(*engine.cloud));
        moved.cloud->transform(M);
    } else if (engine.mesh) {
        moved.mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*engine.mesh));
        moved.mesh->transform(M);
    }
    return moved;
}

// The original engine object is taken here, so the command must be constructed while the element
// still holds it.
TransformWorkspaceObjectCommand::TransformWorkspaceObjectCommand(const WorkspaceObject& object,
                                                                 const Eigen::Matrix4d& matrix, const Result& result)
    : mObject(object), mMatrix(matrix), mMoved(result), mOriginal(engineOf(object))
{
    setText(QCoreApplication::translate("QCoreApplication", "Transform %1").arg(mObject.displayName()));
}

TransformWorkspaceObjectCommand::TransformWorkspaceObjectCommand(const WorkspaceObject& object,
                                                                 const Eigen::Matrix4d& matrix)
    : TransformWorkspaceObjectCommand(object, matrix, compute(object, matrix))
{
}

TransformWorkspaceObjectCommand::~TransformWorkspaceObjectCommand() = default;

void TransformWorkspaceObjectCommand::redo()
{
    bool exchanged = false;
    // Exchanges only if result and original are of the same kind. Otherwise the element keeps its
    // object, but its control points below still move.
    if (mMoved.cloud && mOriginal.cloud) {
        mObject.toStereoPointCloud()->setStereoPointCloud(mMoved.cloud);
        exchanged = true;
    } else if (mMoved.mesh && mOriginal.mesh) {
        mObject.toStereoMesh()->setStereoMesh(mMoved.mesh);
        exchanged = true;
    }
    // The control points related to exactly this element move with it.
    mPoints.clear();
    // The lists are refilled on each redo; without clearing, a second redo would enter the points
    // twice.
    mPositions.clear();
    mKnown.clear();
    if (WorkspaceDocument* document = this->document())
        for (const WorkspaceControlPointPtr& point : document->controlPoints())
            if (point->toWorkspaceObject().isSameElement(mObject)) {
                mPoints.append(point);
                // Saved before the transform below, which changes the point in place.
                mPositions.append(point->position());
                mKnown.append(point->knownCoordinates());
                point->transform(mMatrix);
            }
    announce(exchanged);
}

void TransformWorkspaceObjectCommand::undo()
{
    bool exchanged = false;
    if (mMoved.cloud && mOriginal.cloud) {
        mObject.toStereoPointCloud()->setStereoPointCloud(mOriginal.cloud);
        exchanged = true;
    } else if (mMoved.mesh && mOriginal.mesh) {
        mObject.toStereoMesh()->setStereoMesh(mOriginal.mesh);
        exchanged = true;
    }
    // The three lists run in parallel: entry i of each belongs to the same point. Writing saved
    // values avoids the rounding an inverse matrix would bring.
    for (int i = 0; i < mPoints.size(); ++i) {
        mPoints[i]->setPosition(mPositions[i]);
        mPoints[i]->setKnownCoordinates(mKnown[i]);
    }
    announce(exchanged);
}

void TransformWorkspaceObjectCommand::announce(bool exchanged)
{
    // The view redraws the element and the points from the document's
    // signals.
    WorkspaceDocument* document = this->document();
    if (!document)
        return;
    // Reported only when the engine object was really exchanged; moved points are reported one by
    // one below.
    if (exchanged)
        document->changeElement(mObject, WorkspaceDocument::ElementChange::Replaced);
    for (const WorkspaceControlPointPtr& point : mPoints)
        document->changeElement(WorkspaceObject(point));
    // With neither an exchange nor a moved point there is no element to report, so the document is
    // marked as changed directly.
    if (!exchanged && mPoints.isEmpty())
        document->setChanged(true);
}
