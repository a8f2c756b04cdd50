#pragma once
// Raises the chosen mesh's vertex count to a target (the vertex target dialog
// with its own title and range); a tool window of its own.
#include "Interface/Options/FilterMeshVertexTargetDialog.h"

class FilterMeshDensifierDialog : public FilterMeshVertexTargetDialog {
    Q_OBJECT
public:
    FilterMeshDensifierDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
};
