#pragma once
// Lowers the chosen mesh's vertex count to a target (the vertex target dialog
// with its own title and range); a tool window of its own.
#include "Interface/Options/FilterMeshVertexTargetDialog.h"

class FilterMeshDecimatorDialog : public FilterMeshVertexTargetDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a modal tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshDecimatorDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
};
