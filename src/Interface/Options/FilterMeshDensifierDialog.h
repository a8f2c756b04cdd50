#pragma once
// Raises the chosen mesh's vertex count to a target (the vertex target dialog
// with its own title and range); a tool window of its own.
#include "Interface/Options/FilterMeshVertexTargetDialog.h"

class FilterMeshDensifierDialog : public FilterMeshVertexTargetDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshDensifierDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
};
