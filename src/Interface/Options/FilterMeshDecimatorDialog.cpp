#include "Interface/Options/FilterMeshDecimatorDialog.h"

FilterMeshDecimatorDialog::FilterMeshDecimatorDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshVertexTargetDialog(
          services, meshIndex, {tr("Mesh Decimation"), tr("Target Vertices: "), 100, 1000000, Direction::Lower}, parent)
{
}
