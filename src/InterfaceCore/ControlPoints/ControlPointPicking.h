#pragma once
// A control point marked by hand in several photos: its position
// triangulated from the raw pixel positions (triangulateControlPoint), its
// measurements and name, added as one undo step. Widget-free.
#include <QString>

#include "Workspace/PointTriangulation.h"

class UndoCommand;

class ControlPointPicking {
public:
    // Why the picks cannot make a point (no name, fewer than two photos,
    // rays that do not meet); empty when they can.
    static QString refusal(const QString& name, const WorkspaceCameraObservations& picks);
    // "Add Control Point" for the new point on the structured objects; null
    // when refused.
    static UndoCommand* makeCommand(const QString& name, const WorkspaceCameraObservations& picks);
};
