/*
 * Configures the inherited vertex target dialog for lowering the count, with a range of 100 to
 * 1,000,000; controls and filtering come from the base classes.
 */
#include "Interface/Options/FilterMeshDecimatorDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

FilterMeshDecimatorDialog::FilterMeshDecimatorDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshVertexTargetDialog(
          services, meshIndex, {tr("Mesh Decimation"), tr("Target Vertices: "), 100, 1000000, Direction::Lower}, parent)
{
}

void FilterMeshDecimatorDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshDecimatorDialog>(services, true, closeOnWorkspaceChange);
}
