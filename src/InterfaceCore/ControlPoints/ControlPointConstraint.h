#pragma once
// One georeferencing constraint: a control point, or a camera whose centre
// is constrained, with the world coordinates it should take (NaN = not
// given) and whether it is used to compute the alignment or to check it.
#include <limits>

#include <QString>

#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"

struct ControlPointConstraint {
    double position[3] = {0.0, 0.0, 0.0};
    double target[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::quiet_NaN()};
    QString name = QStringLiteral("N/A");
    WorkspaceControlPointPtr controlPoint;
    WorkspaceCameraPtr camera;
    bool useToAlign = true;
    bool useAsControl = true;
    QString reprojectionError = QStringLiteral("N/A");

    bool isCameraConstraint() const { return bool(camera); }
    // All three target coordinates are finite.
    bool hasFullTarget() const;
};
