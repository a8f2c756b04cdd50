/*
 * Configures the inherited vertex target dialog for raising the count, with a range of 100 to
 * 50,000,000; controls and filtering come from the base classes.
 */
#include "Interface/Options/FilterMeshDensifierDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

FilterMeshDensifierDialog::FilterMeshDensifierDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterMeshVertexTargetDialog(
          services, meshIndex, {tr("Mesh Densification"), tr("Target Vertices: "), 100, 50000000, Direction::Raise}, parent)
{
}

void FilterMeshDensifierDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshDensifierDialog>(services, true, closeOnWorkspaceChange);
}
