/*
 * Writes one of two stored states into the engine objects and then announces the touched elements
 * to the document. Redo and undo differ only in the state they hand to apply, which sets
 * calibrations, cameras, points and control points in that order.
 */
#include "Commands/BundleAdjustmentCommand.h"

#include <utility>

#include "Workspace/WorkspaceDocument.h"

BundleAdjustmentCommand::BundleAdjustmentCommand(const QString& text, std::vector<WorkspacePointCloudPtr> clouds,
                                                 State before, State after)
    : mClouds(std::move(clouds)), mBefore(std::move(before)), mAfter(std::move(after))
{
    setText(text);
}

BundleAdjustmentCommand::~BundleAdjustmentCommand() = default;

void BundleAdjustmentCommand::redo() { apply(mAfter); }

void BundleAdjustmentCommand::undo() { apply(mBefore); }

void BundleAdjustmentCommand::apply(const State& state)
{
    // The calibrations first: a camera's projection is made from its
    // calibration when its pose is set.
    for (const CalibrationState& k : state.calibrations) {
        k.calibration->setK(k.K);
        // The vector must hold at least five coefficients; they are passed on by position.
        const Eigen::VectorXd& d = k.distortion;
        k.calibration->setDistortion(d(0), d(1), d(2), d(3), d(4));
    }
    for (const CameraState& c : state.cameras) {
        DozuViD::Camera& camera = *c.camera->getCamera();
        camera.setRotation(c.rotation);
        camera.setTranslation(c.translation);
        camera.getPoints() = c.observations;
    }
    for (const PointState& p : state.points) {
        // The point is a raw pointer into a cloud; mClouds keeps it valid.
        p.point->getPosition() = p.position;
        p.point->getObservations() = p.observations;
    }
    for (const ControlState& c : state.controls)
        c.point->setPosition(c.position);
    // The values above are written even without a document; only the announcements are left out.
    WorkspaceDocument* target = document();
    if (!target)
        return;
    // Announced after all values are in place, so that a listener does not read a half-applied
    // adjustment.
    for (const CameraState& c : state.cameras)
        target->changeElement(WorkspaceObject(c.camera));
    for (const WorkspacePointCloudPtr& cloud : mClouds)
        target->changeElement(WorkspaceObject(cloud));
    for (const ControlState& c : state.controls)
        target->changeElement(WorkspaceObject(c.point));
}
