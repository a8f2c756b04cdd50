#include "Interface/Options/FilterMeshDensifierDialog.h"

FilterMeshDensifierDialog::FilterMeshDensifierDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshVertexTargetDialog(
          services, meshIndex, {tr("Mesh Densification"), tr("Target Vertices: "), 100, 50000000, Direction::Raise}, parent)
{
}
