#pragma once
// Chooses an oriented camera of the project and the known world position
// of its centre.
#include "Interface/ControlPoints/ConstraintSelectionDialog.h"
#include "Workspace/WorkspaceCamera.h"

class WorkspaceDocument;

class ControlPointCameraConstraintSelectionDialog : public ConstraintSelectionDialog {
    Q_OBJECT
public:
    ControlPointCameraConstraintSelectionDialog(const WorkspaceDocument& document, const ApplicationContext& context,
                                                QWidget* parent = nullptr);
    // Null without a choice.
    WorkspaceCameraPtr camera() const;

private:
    const WorkspaceDocument& mDocument;
};
