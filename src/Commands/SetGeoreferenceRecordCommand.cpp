#include "Commands/SetGeoreferenceRecordCommand.h"

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

SetGeoreferenceRecordCommand::SetGeoreferenceRecordCommand(const QString& text) { setText(text); }

SetGeoreferenceRecordCommand::~SetGeoreferenceRecordCommand() = default;

void SetGeoreferenceRecordCommand::setKnownCoordinates(const WorkspaceControlPointPtr& point,
                                                       const Eigen::Vector3d& known)
{
    if (point)
        mPoints.push_back({point, Eigen::VectorXd(), Eigen::VectorXd(known)});
}

void SetGeoreferenceRecordCommand::setAlignmentInfo(const std::string& report)
{
    mHasReport = true;
    mReport = report;
}

void SetGeoreferenceRecordCommand::apply(bool forward)
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    // The previous values are taken when applied: a move of the world pushed
    // in the same step before this one carries known coordinates along.
    for (PointChange& change : mPoints) {
        if (forward)
            change.before = change.point->knownCoordinates();
        change.point->setKnownCoordinates(forward ? change.after : change.before);
        d->changeElement(WorkspaceObject(change.point));
    }
    const QVector<WorkspacePointCloudPtr> clouds = d->pointClouds();
    if (!mHasReport || clouds.isEmpty())
        return;
    ElementProperties& properties = clouds.first()->getProperties();
    if (forward) {
        mHadPrevious = ElementPropertyList::has(properties, kAlignmentInfoKey);
        mPrevious = ElementPropertyList::get(properties, kAlignmentInfoKey);
        ElementPropertyList::set(properties, kAlignmentInfoKey, mReport);
    } else if (mHadPrevious) {
        ElementPropertyList::set(properties, kAlignmentInfoKey, mPrevious);
    } else {
        ElementPropertyList::removeAll(properties, kAlignmentInfoKey);
    }
    d->setChanged(true);
}

void SetGeoreferenceRecordCommand::redo() { apply(true); }

void SetGeoreferenceRecordCommand::undo() { apply(false); }
