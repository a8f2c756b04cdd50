/*
 * Hands the texts and flags for meshes to the shared dialog and keeps short names for its list and
 * row.
 */
#include "Interface/Options/FilterMeshBaseDialog.h"

// The last two flags leave the 3-D view drawing during a run and choose the first mesh in view on
// show.
FilterMeshBaseDialog::FilterMeshBaseDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : FilterElementDialog(services,
                          {QStringLiteral("Interface/FilterMeshBaseDialog"), tr("Mesh Filtering"), tr("Mesh:"),
                           QStringLiteral("Filtering Mesh"), "mesh filtered", true, false, false},
                          true, meshIndex, parent),
      mMeshList(elementList()), mMeshRow(mElementRow)
{
}

FilterMeshBaseDialog::~FilterMeshBaseDialog() = default;
