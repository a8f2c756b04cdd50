/*
 * Holds the workspace box from before and after an edit and writes one of them to the attached
 * document. resetToCloud is the ready-made use: it fits a box to the cloud, fills in both states
 * and pushes the command.
 */
#include "Commands/BoundingBoxTransformCommand.h"

#include <QCoreApplication>

#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceBoxFit.h"
#include "Workspace/WorkspaceDocument.h"

BoundingBoxTransformCommand::BoundingBoxTransformCommand(const QString& text) { setText(text); }

void BoundingBoxTransformCommand::setNewTransform(const WorkspaceBox& box)
{
    mNew = box;
    mNewStateSet = true;
}

void BoundingBoxTransformCommand::setOldTransform(const WorkspaceBox& box) { mOld = box; }

void BoundingBoxTransformCommand::redo()
{
    // A box moved exactly to the origin is a real state; only an unset one
    // is skipped.
    if (!mNewStateSet)
        return;
    if (WorkspaceDocument* d = document())
        d->setWorkspaceBox(mNew);
}

void BoundingBoxTransformCommand::undo()
{
    // The default box has zero half extents, so an undo without a recorded old box changes
    // nothing. The limit is a half-extent length of 1e-6, squared.
    if (mOld.halfExtents.squaredNorm() < 1e-12)
        return;
    if (WorkspaceDocument* d = document())
        d->setWorkspaceBox(mOld);
}

bool BoundingBoxTransformCommand::resetToCloud(WorkspaceDocument& document, const WorkspacePointCloudPtr& cloud,
                                               const Eigen::Quaterniond& frame)
{
    const VeskCore::Pointer0<DozuViD::PointCloud> points = cloud ? cloud->getPointCloud() : nullptr;
    WorkspaceBox fitted;
    if (!points || !WorkspaceBoxFit::fitToCloud(*points, frame, fitted))
        return false;
    auto* command = new BoundingBoxTransformCommand(QCoreApplication::translate("RenderDocument", "Reset BB"));
    // The old box is recorded before the push, because redo overwrites the document's box.
    command->setOldTransform(document.workspaceBox());
    command->setNewTransform(fitted);
    document.pushCommand(command);
    document.setChanged(true);
    return true;
}
