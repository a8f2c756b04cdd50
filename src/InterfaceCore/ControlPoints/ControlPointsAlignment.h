#pragma once
// The georeferencing of a project by its constraints: the similarity
// (VeskCore::Absolute) that carries the current positions of the
// constraints used to align onto their target coordinates, and each
// constraint's residual under it. Widget-free, for the dialog and the
// batch host.
#include <vector>

#include <Eigen/Core>
#include <QString>
#include <QVector>

#include "InterfaceCore/ControlPoints/ControlPointConstraint.h"

class UndoCommand;
class WorkspaceDocument;

struct ControlPointsAlignmentResult {
    bool ok = false;
    // Why the fit was refused; empty when ok.
    QString message;
    // Current position -> world: p -> scale R p + translation.
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();
    double scale = 1.0;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    // The similarity moves no constraint used to align further than the
    // rounding of its coordinates (a second run with the same constraints):
    // the command leaves the world where it is.
    bool unchanged = false;
    int alignCount = 0;
    int controlCount = 0;
    // Per constraint (the input's order): the distance between its mapped
    // position and its target; NaN when it is neither used nor has a full
    // target.
    std::vector<double> residuals;
    double alignRms = 0.0;
    double controlRms = 0.0;
    // Rich text kept in the project under "AlignmentInfo".
    QString report;
};

class ControlPointsAlignment {
public:
    // The document's control points (known coordinates as targets; the
    // flags the last alignment kept, else both set), then its oriented
    // cameras (centres, no target).
    static QVector<ControlPointConstraint> constraintsOf(const WorkspaceDocument& document);

    // Known coordinates from a "name X Y Z" file: every line is checked and
    // every name must be a constraint's before any is set; those found are
    // used to align and as controls. Empty on success, else why (line and
    // field), the constraints unchanged.
    static QString importTargets(const QString& path, QVector<ControlPointConstraint>& constraints);

    // Refuses fewer than 3 constraints used to align with all three target
    // coordinates, and sets whose points (current or target) are collinear.
    // The report gives lengths in the unit (the project's; none when empty).
    static ControlPointsAlignmentResult fit(const QVector<ControlPointConstraint>& constraints,
                                            const QString& unit = QString());
    // "RMS of the constraints (n): v unit", and the controls' likewise or
    // "RMS of the controls: no controls" without any; one line each.
    static QStringList rmsLines(const ControlPointsAlignmentResult& result, const QString& unit);

    // One undo step: the world moved by the result (the rendering reference
    // refitted to the up axis), then the targets of the control-point
    // constraints stored as their known coordinates, and the report and the
    // control points' flags kept.
    static UndoCommand* makeCommand(const ControlPointsAlignmentResult& result,
                                    const QVector<ControlPointConstraint>& constraints);
};
