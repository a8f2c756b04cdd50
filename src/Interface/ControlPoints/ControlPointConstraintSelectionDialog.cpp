/*
 * Fills the base dialog's list with the names of the document's control points and maps the chosen
 * row back to a point. The document is kept by reference and must outlive the dialog.
 */
#include "Interface/ControlPoints/ControlPointConstraintSelectionDialog.h"

#include <QComboBox>

#include "Workspace/WorkspaceDocument.h"

ControlPointConstraintSelectionDialog::ControlPointConstraintSelectionDialog(const WorkspaceDocument& document,
                                                                             const ApplicationContext& context, QWidget* parent)
    : ConstraintSelectionDialog(context, tr("Control Point"), parent), mDocument(document)
{
    setObjectName(QStringLiteral("ControlPointConstraintSelectionDialog"));
    setWindowTitle(tr("Control Point Constraint"));
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        list()->addItem(QString::fromStdString(point->getName()));
}

WorkspaceControlPointPtr ControlPointConstraintSelectionDialog::controlPoint() const
{
    // The list is fetched afresh and matched by row, not by name, so duplicate names stay
    // distinct: row 1 is the second point. The range check gives null when nothing is selected or
    // the row no longer exists.
    const QVector<WorkspaceControlPointPtr> points = mDocument.controlPoints();
    const int index = list()->currentIndex();
    return index >= 0 && index < points.size() ? points[index] : WorkspaceControlPointPtr();
}
