/*
 * Replaces the chosen mesh with a rebuilt closed surface and reports how closed the result is. The
 * constructor arranges the controls supplied by the base dialog and ties the window's life to the
 * document's change signal. Before a run, takeParameters copies one flag from the workspace
 * element. applyFilter then uses that flag on the bare mesh, and its return value tells the base
 * class whether the mesh was changed.
 */
#include "Interface/Options/FilterMeshFillHolesWaterTightDialog.h"

#include "Interface/Options/FilterWindowOpen.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "VeskBramor/ClosedSurfaceCheck.h"
#include "VeskBramor/StereoMesh.h"
#include "Workspace/WorkspaceDocument.h"

FilterMeshFillHolesWaterTightDialog::FilterMeshFillHolesWaterTightDialog(const InterfaceServices& services,
                                                                         int meshIndex, QWidget* parent)
    : FilterMeshBaseDialog(services, meshIndex, parent)
{
    setWindowTitle(tr("Fill Holes - WaterTight"));
    // The Laplacian dialog sets this same object name, so anything looked up by it applies to both
    // windows.
    setObjectName("Interface/FilterMeshBaseDialog");
    applyButton()->setText(tr("Fill All"));
    auto* description = new QLabel(tr("This algorithm will close all the holes in the selected mesh, rendering it "
                                      "watertight. If you need a faster way to close single holes, use the 'Fill "
                                      "Holes - Selective' tool."),
                                   this);
    description->setWordWrap(true);
    mContentLayout->addWidget(description);
    mContentLayout->addLayout(mMeshRow);
    mContentLayout->addWidget(mButtonBox);
    mContentFrame->setLayout(mContentLayout);
    // layout() is the dialog's own layout, not mContentLayout, so the base constructor must have
    // installed it already. The constraint holds the window at its size hint, and the user cannot
    // resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(&document(), &WorkspaceDocument::changed, this, &FilterMeshFillHolesWaterTightDialog::close);
}

void FilterMeshFillHolesWaterTightDialog::takeParameters(const WorkspaceStereoMeshPtr& element)
{
    // applyFilter receives the mesh but not its element, so the flag has to be copied here first;
    // until then it stays true.
    mUsedShapeFromSilhouette = element->usedShapeFromSilhouette();
}

bool FilterMeshFillHolesWaterTightDialog::applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh,
                                                      VeskCore::ProgressBar*)
{
    // Tested before anything touches the mesh, so a refusal leaves it unaltered.
    if (!mesh->hasVisibility()) {
        services().showWarningMessageBox(
            tr("The mesh has been probably loaded form an external file and the visibility information is missing. "
               "Cannot compute a watertight filling on this mesh. "));
        return false;
    }
    if (!mesh->fillHolesWatertight(true, true, mUsedShapeFromSilhouette)) {
        services().showWarningMessageBox(tr("No closed surface could be built from the mesh; it is left as it was."));
        return false;
    }
    // The rebuilt surface replaces the mesh; the user hears what it does
    // not close.
    const VeskBramor::ClosedSurfaceCheck check = VeskBramor::ClosedSurfaceCheck::of(mesh->vertices(), mesh->triangles());
    // The check runs on the vertices and triangles after the fill, and a failed check only warns:
    // the function still returns true and the new surface is kept.
    if (!check.isSolid())
        services().showWarningMessageBox(
            tr("The holes were filled, but not into one solid. %1").arg(QString::fromStdString(check.defects())));
    return true;
}

void FilterMeshFillHolesWaterTightDialog::open(const InterfaceServices& services, bool closeOnWorkspaceChange)
{
    openFilterWindow<FilterMeshFillHolesWaterTightDialog>(services, false, closeOnWorkspaceChange);
}
