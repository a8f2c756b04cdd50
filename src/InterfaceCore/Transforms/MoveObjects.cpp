/*
 * Turns a destination and a list of moving objects into one batch of undo commands. command
 * measures each object with extentOf, gets its 4x4 matrix from matrix and wraps that in a world or
 * an element command. structuredPoints pools the points when the structured objects move as one.
 * The functions share no state, and objects without points drop out.
 */
#include "InterfaceCore/Transforms/MoveObjects.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QString>

#include "Commands/BatchCommand.h"
#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

MoveObjects::Extent MoveObjects::extentOf(const Eigen::MatrixXd& points)
{
    Extent extent;
    const Eigen::Index n = points.cols();
    // The extent returned here has its centre at the origin, so callers must test empty before
    // they use it.
    if (points.rows() != 3 || n == 0)
        return extent;
    // 30 percent of the 3n coordinates is 0.9 n points: 1000 points keep 900. A single point gives
    // 0.9, cut to 0, and then all points are used as they are.
    const auto kept = static_cast<std::uint32_t>(static_cast<float>(3 * n) / 100.0f * 30.0f);
    Eigen::MatrixXd reduced = points;
    if (kept > 0 && kept < static_cast<std::uint64_t>(n)) {
        VeskCore::EigenKdTree tree(points);
        tree.uniformSubsample(kept);
        if (tree.getPoints().cols() > 0)
            reduced = tree.getPoints();
    }
    // The box starts inside out, so the first point sets both corners.
    extent.min = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    extent.max = Eigen::Vector3d::Constant(-std::numeric_limits<double>::max());
    for (Eigen::Index j = 0; j < reduced.cols(); ++j) {
        const Eigen::Vector3d p = reduced.col(j);
        // A running mean, which avoids a large sum: the values 2, 4, 9 give 2, then 3, then (2 * 3
        // + 9) / 3 = 5.
        extent.centre = (static_cast<double>(j) * extent.centre + p) / static_cast<double>(j + 1);
        extent.min = extent.min.cwiseMin(p);
        extent.max = extent.max.cwiseMax(p);
    }
    extent.empty = false;
    return extent;
}

Eigen::Matrix4d MoveObjects::matrix(const Extent& destination, const Extent& moving, bool scale)
{
    double s = 1;
    if (scale) {
        const double movingDiagonal = (moving.max - moving.min).norm();
        const double destinationDiagonal = (destination.max - destination.min).norm();
        // A box without size, or a ratio that overflows, leaves the scale at 1 and the object is
        // only moved.
        if (movingDiagonal > 0 && destinationDiagonal > 0 && std::isfinite(destinationDiagonal / movingDiagonal))
            s = destinationDiagonal / movingDiagonal;
    }
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() *= s;
    // With moving centre 4, destination centre 10 and s = 2 the translation is 2, so 4 goes to 10
    // and 5 goes to 12.
    m.topRightCorner<3, 1>() = destination.centre - s * moving.centre;
    return m;
}

Eigen::MatrixXd MoveObjects::structuredPoints(const WorkspaceDocument& document)
{
    std::vector<Eigen::MatrixXd> parts;
    Eigen::Index total = 0;
    for (const auto& cloud : getStereoPointClouds(document, false))
        parts.push_back(WorkspaceObject(cloud).getPoints()), total += parts.back().cols();
    for (const auto& mesh : getStereoMeshes(document, false))
        parts.push_back(WorkspaceObject(mesh).getPoints()), total += parts.back().cols();
    // Sized for all parts at once. A part that does not have three rows counts in the total but is
    // not copied, so the unused columns are cut off at the end. Without any points the result is 3
    // x 0, which extentOf reports as empty.
    Eigen::MatrixXd points(3, total);
    Eigen::Index at = 0;
    for (const Eigen::MatrixXd& part : parts)
        if (part.rows() == 3) {
            points.middleCols(at, part.cols()) = part;
            at += part.cols();
        }
    points.conservativeResize(3, at);
    return points;
}

UndoCommand* MoveObjects::command(const WorkspaceDocument& document, const WorkspaceObject& destination,
                                  const std::vector<Moving>& moving, bool scale)
{
    // A destination without points has no centre to move to, so this is settled before the batch
    // is allocated.
    const Extent target = extentOf(destination.getPoints());
    if (target.empty)
        return nullptr;
    auto* batch = new BatchCommand(QCoreApplication::translate("MoveObjectsDialog", "Move Objects"), false);
    for (const Moving& object : moving) {
        const Extent extent =
            extentOf(object.allStructured ? structuredPoints(document) : object.element.getPoints());
        if (extent.empty)
            continue;
        const Eigen::Matrix4d m = matrix(target, extent, scale);
        if (object.allStructured) {
            // The upper-left block is s times the identity, so any diagonal entry is the scale;
            // the world command takes its inverse, 0.5 for a scale of 2.
            const double s = m(0, 0);
            batch->addCommand(new WorldTransformationCommand(
                QCoreApplication::translate("MoveObjectsDialog", "Transform structured objects"), m, 1.0 / s,
                WorldTransformationCommand::Keep, true));
        } else {
            batch->addCommand(new TransformWorkspaceObjectCommand(object.element, m));
        }
    }
    // An empty batch is deleted here, so the caller never gets a command that does nothing. A
    // batch that is returned belongs to the caller.
    if (batch->childCount() == 0) {
        delete batch;
        return nullptr;
    }
    return batch;
}
