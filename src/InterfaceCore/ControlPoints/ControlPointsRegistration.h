#pragma once
// Registration of a moving object on a fixed one by pairs of control
// points: the points placed on each object, the pairs of like-named points,
// the similarity (VeskCore::Absolute) carrying the moving points onto the
// fixed ones with each pair's residual, and its undo step. The structured
// objects (cameras, sparse and photo-made dense data) count as one object,
// WorkspaceObject::meta(); every unstructured cloud or mesh is one more.
// Widget-free.
#include <QMetaType>
#include <QString>
#include <QVector>

#include "InterfaceCore/ControlPoints/ControlPointsAlignment.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceObject.h"

class UndoCommand;
class WorkspaceDocument;

class ControlPointsRegistration {
public:
    struct Pair {
        WorkspaceControlPointPtr fixed;
        WorkspaceControlPointPtr moving;
    };

    // All structured objects, then each unstructured cloud and mesh.
    static QVector<WorkspaceObject> objectsOf(const WorkspaceDocument& document);
    // The control points on the object, in the project's order: for the
    // structured objects those whose element is structured.
    static QVector<WorkspaceControlPointPtr> pointsOn(const WorkspaceDocument& document, const WorkspaceObject& object);
    // The name without the " (2)" the project adds to make names unique.
    static QString baseName(const std::string& name);
    // Pairs of equal, non-empty base names ("P1" with "P1 (2)"), in the
    // fixed list's order, each point in one pair at most.
    static QVector<Pair> pairsByName(const QVector<WorkspaceControlPointPtr>& fixed,
                                     const QVector<WorkspaceControlPointPtr>& moving);

    // Moving -> fixed. Refuses fewer than 3 pairs with finite positions and
    // pairs on one line. Residuals are per pair, in the pairs' order.
    static ControlPointsAlignmentResult fit(const QVector<Pair>& pairs);

    // One undo step "Object registration" moving the object by the result:
    // the structured objects through the world (the view's reference kept),
    // an unstructured one with the control points on it. Null for a null
    // object or a refused result.
    static UndoCommand* makeCommand(const WorkspaceObject& moving, const ControlPointsAlignmentResult& result);
};

Q_DECLARE_METATYPE(QVector<ControlPointsRegistration::Pair>)
