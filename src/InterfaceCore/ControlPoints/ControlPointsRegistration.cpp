/*
 * Registers one object on another from pairs of control points by reusing the alignment solver,
 * with the fixed point as target and the moving point as current position. objectsOf and pointsOn
 * list what can be chosen, pairsByName proposes pairs, fit solves them, and makeCommand wraps the
 * result. The structured objects count as one and move through a world transformation, while an
 * unstructured object gets a transformation of its own.
 */
#include "InterfaceCore/ControlPoints/ControlPointsRegistration.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

QString registrationTr(const char* text) { return QCoreApplication::translate("ControlPointsRegistration", text); }

bool isFinitePosition(const WorkspaceControlPointPtr& point)
{
    return point && point->position().size() == 3 && point->position().allFinite();
}

} // namespace

QVector<WorkspaceObject> ControlPointsRegistration::objectsOf(const WorkspaceDocument& document)
{
    QVector<WorkspaceObject> objects{WorkspaceObject::meta()};
    objects += getUnstructuredWorkspaceObjects(document);
    return objects;
}

QVector<WorkspaceControlPointPtr> ControlPointsRegistration::pointsOn(const WorkspaceDocument& document,
                                                                      const WorkspaceObject& object)
{
    QVector<WorkspaceControlPointPtr> points;
    if (object.isNull())
        return points;
    // Structured objects move together, so a point on any of them qualifies; for an unstructured
    // object the point has to sit on that very element.
    const bool structured = object.isStructured();
    for (const WorkspaceControlPointPtr& point : document.controlPoints()) {
        const WorkspaceObject on = point->relatedObject();
        if (structured ? on.isStructured() : on.isSameElement(object))
            points.push_back(point);
    }
    return points;
}

QString ControlPointsRegistration::baseName(const std::string& name)
{
    // The suffix must be a space and digits in parentheses at the very end: "P1 (2)" becomes "P1",
    // while "P1(2)" and "P1 (a)" stay as they are.
    static const QRegularExpression suffix(QStringLiteral(" \\(\\d+\\)$"));
    return QString::fromStdString(name).remove(suffix);
}

QVector<ControlPointsRegistration::Pair>
ControlPointsRegistration::pairsByName(const QVector<WorkspaceControlPointPtr>& fixed,
                                       const QVector<WorkspaceControlPointPtr>& moving)
{
    QVector<Pair> pairs;
    // A working copy that loses each point once it is paired, so no moving point is used twice.
    // With "P1 (2)" and "P1 (3)" both free, a fixed "P1" takes whichever is listed first.
    QVector<WorkspaceControlPointPtr> free = moving;
    for (const WorkspaceControlPointPtr& f : fixed) {
        const QString name = baseName(f->getName());
        if (name.isEmpty())
            continue;
        // The two lists may share points; the inequality keeps a point from being paired with
        // itself.
        for (int i = 0; i < free.size(); ++i)
            if (free[i] != f && baseName(free[i]->getName()) == name) {
                pairs.push_back({f, free[i]});
                free.remove(i);
                break;
            }
    }
    return pairs;
}

ControlPointsAlignmentResult ControlPointsRegistration::fit(const QVector<Pair>& pairs)
{
    QVector<ControlPointConstraint> constraints;
    // Each pair yields a constraint, even an unusable one, so that residual i belongs to pair i.
    for (const Pair& pair : pairs) {
        ControlPointConstraint c;
        c.name = QString::fromStdString(pair.fixed ? pair.fixed->getName() : std::string());
        if (isFinitePosition(pair.fixed) && isFinitePosition(pair.moving))
            for (int k = 0; k < 3; ++k) {
                c.position[k] = pair.moving->position()(k);
                c.target[k] = pair.fixed->position()(k);
            }
        else
            c.useToAlign = false;
        constraints.push_back(c);
    }
    // Counted here, ahead of the solver's own check, so that the refusal speaks of pairs.
    int usable = 0;
    for (const ControlPointConstraint& c : constraints)
        usable += c.useToAlign ? 1 : 0;
    if (usable < 3) {
        ControlPointsAlignmentResult refused;
        refused.message = registrationTr("At least 3 pairs of control points with computed positions are needed; "
                                         "%1 given.")
                              .arg(usable);
        return refused;
    }
    ControlPointsAlignmentResult result = ControlPointsAlignment::fit(constraints);
    if (!result.ok)
        result.message = registrationTr("The paired control points lie on one line: they do not fix the "
                                        "orientation of the moving object.");
    return result;
}

UndoCommand* ControlPointsRegistration::makeCommand(const WorkspaceObject& moving,
                                                    const ControlPointsAlignmentResult& result)
{
    if (moving.isNull() || !result.ok)
        return nullptr;
    const QString text = registrationTr("Object registration");
    // The matrix already contains the scale; the world command is additionally given its inverse.
    // The division relies on the ok test above, since fit accepts only positive scales.
    if (moving.isStructured())
        return new WorldTransformationCommand(text, result.matrix, 1.0 / result.scale,
                                              WorldTransformationCommand::Keep, true);
    auto* command = new TransformWorkspaceObjectCommand(moving, result.matrix);
    command->setText(text);
    return command;
}
