/*
 * Supplies the mesh wording and the object name to PhaseResultPage, which does all the work of
 * showing the outcome of a successful run.
 */
#include "Interface/Wizards/MeshWizardResultPage.h"

#include "Interface/Common/InterfaceServices.h"

MeshWizardResultPage::MeshWizardResultPage(QWizard* wizard, const InterfaceServices& services)
    : PhaseResultPage(wizard, services.context(), "MeshWizardResultPage",
                      {tr("Mesh Creation successful"), tr("Mesh creation process has been completed with success"),
                       tr("A new triangular mesh has been added to the workspace.")})
{
}
