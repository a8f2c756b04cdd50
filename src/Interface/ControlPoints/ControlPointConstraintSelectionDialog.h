#pragma once
// Chooses a control point of the project and its known world position.
#include "Interface/ControlPoints/ConstraintSelectionDialog.h"
#include "Workspace/WorkspaceControlPoint.h"

class WorkspaceDocument;

class ControlPointConstraintSelectionDialog : public ConstraintSelectionDialog {
    Q_OBJECT
public:
    ControlPointConstraintSelectionDialog(const WorkspaceDocument& document, const ApplicationContext& context,
                                          QWidget* parent = nullptr);
    // Null without a choice.
    WorkspaceControlPointPtr controlPoint() const;

private:
    const WorkspaceDocument& mDocument;
};
