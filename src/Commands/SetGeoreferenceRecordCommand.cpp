/*
 * Records georeferencing results as one undoable step: known coordinates of control points and
 * named text properties on the document's first point cloud. The setters only queue changes; apply
 * writes them on redo, noting the values it overwrites, and undo writes those back. The setters
 * therefore belong before the first redo.
 */
#include "Commands/SetGeoreferenceRecordCommand.h"

#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

SetGeoreferenceRecordCommand::SetGeoreferenceRecordCommand(const QString& text) { setText(text); }

SetGeoreferenceRecordCommand::~SetGeoreferenceRecordCommand() = default;

void SetGeoreferenceRecordCommand::setKnownCoordinates(const WorkspaceControlPointPtr& point,
                                                       const Eigen::Vector3d& known)
{
    // Null points are dropped here, so apply can use each point unchecked. The empty vector is
    // filled with the previous coordinates on redo.
    if (point)
        mPoints.push_back({point, Eigen::VectorXd(), Eigen::VectorXd(known)});
}

void SetGeoreferenceRecordCommand::setAlignmentInfo(const std::string& report)
{
    setProperty(kAlignmentInfoKey, report);
}

void SetGeoreferenceRecordCommand::setConstraintFlags(const std::string& flags)
{
    setProperty(kConstraintFlagsKey, flags);
}

void SetGeoreferenceRecordCommand::setProperty(const char* key, const std::string& value)
{
    // Keeps one entry per key, the last value winning. With two, the second would note the first
    // one's value as previous and, undone last, leave it in place.
    for (PropertyChange& change : mProperties)
        if (std::string(change.key) == key) {
            change.value = value;
            return;
        }
    mProperties.push_back({key, value});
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
    // Properties need a cloud to live on; without one only the point changes are applied.
    if (mProperties.empty() || clouds.isEmpty())
        return;
    ElementProperties& properties = clouds.first()->getProperties();
    for (PropertyChange& change : mProperties) {
        if (forward) {
            // Records whether the key existed, so undo can remove a property that redo added
            // instead of setting it.
            change.hadPrevious = ElementPropertyList::has(properties, change.key);
            change.previous = ElementPropertyList::get(properties, change.key);
            ElementPropertyList::set(properties, change.key, change.value);
        } else if (change.hadPrevious) {
            ElementPropertyList::set(properties, change.key, change.previous);
        } else {
            ElementPropertyList::removeAll(properties, change.key);
        }
    }
    d->setChanged(true);
}

void SetGeoreferenceRecordCommand::redo() { apply(true); }

void SetGeoreferenceRecordCommand::undo() { apply(false); }
