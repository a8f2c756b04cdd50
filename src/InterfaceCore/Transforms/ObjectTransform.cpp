/*
 * Converts between translation, angles and scale and a 4x4 matrix, and turns previewed matrices
 * into undo commands. compose builds the matrix itself, while decompose leaves the split to
 * WorldTransformationCommand. Nothing is stored between calls.
 */
#include "InterfaceCore/Transforms/ObjectTransform.h"

#include <cmath>
#include <vector>

#include <Eigen/Geometry>
#include <QString>

#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Commands/WorldTransformationCommand.h"

namespace {

constexpr double kDegree = M_PI / 180.0;

} // namespace

Eigen::Matrix4d ObjectTransform::compose(const Values& values)
{
    // Read from the right, a point is turned about Z, then Y, then X; the translation set below is
    // applied last and is not scaled.
    const Eigen::Matrix3d rotation = (Eigen::AngleAxisd(values.angles.x() * kDegree, Eigen::Vector3d::UnitX()) *
                                      Eigen::AngleAxisd(values.angles.y() * kDegree, Eigen::Vector3d::UnitY()) *
                                      Eigen::AngleAxisd(values.angles.z() * kDegree, Eigen::Vector3d::UnitZ()))
                                         .toRotationMatrix();
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    matrix.topLeftCorner<3, 3>() = rotation * values.scale;
    matrix.topRightCorner<3, 1>() = values.translation;
    return matrix;
}

ObjectTransform::Values ObjectTransform::decompose(const Eigen::Matrix4d& matrix)
{
    Values values;
    // The columns of a rotation have length 1, so the first column's length is the uniform scale.
    // The command wants the inverse: 0.5 for a scale of 2, and 1 for a zero column to avoid
    // dividing by zero.
    const double scale = matrix.topLeftCorner<3, 3>().col(0).norm();
    Eigen::Matrix3d rotation;
    std::vector<double> translation, angles;
    WorldTransformationCommand::decompose(matrix, scale > 0 ? 1.0 / scale : 1.0, rotation, translation, angles,
                                          values.scale);
    values.translation = Eigen::Vector3d(translation[0], translation[1], translation[2]);
    values.angles = Eigen::Vector3d(angles[0], angles[1], angles[2]);
    return values;
}

std::vector<UndoCommand*> ObjectTransform::commands(const std::vector<Target>& targets, const QString& worldText)
{
    std::vector<UndoCommand*> commands;
    UndoCommand* world = nullptr;
    for (const Target& target : targets) {
        // The comparison is exact, so a matrix that differs only by rounding still gives a
        // command.
        if (target.matrix == Eigen::Matrix4d::Identity())
            continue;
        Eigen::Matrix4d matrix = target.matrix;
        // The bottom row is forced to that of an affine transform, whatever the preview left
        // there.
        matrix.row(3) << 0, 0, 0, 1;
        if (target.world) {
            // The matrix as previewed: p -> s R p + t (the angle form would
            // scale the translation too).
            const double scale = matrix.topLeftCorner<3, 3>().col(0).norm();
            // Only one world command is kept: a later world target replaces an earlier one, which
            // is freed here.
            delete world;
            world = new WorldTransformationCommand(worldText, matrix, scale > 0 ? 1.0 / scale : 1.0,
                                                   WorldTransformationCommand::Keep, true);
        } else if (!target.element.isNull()) {
            commands.push_back(new TransformWorkspaceObjectCommand(target.element, matrix));
        }
    }
    // Appended after the loop so that the world command comes last, wherever its target stood in
    // the list.
    if (world)
        commands.push_back(world);
    return commands;
}
