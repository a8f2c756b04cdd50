#include "Interface/Wizards/MeshWizardResultPage.h"

#include "Interface/Shell/MainWindow.h"

MeshWizardResultPage::MeshWizardResultPage(QWizard* wizard, MainWindow& window)
    : PhaseResultPage(wizard, window.context(), "MeshWizardResultPage",
                      {tr("Mesh Creation successful"), tr("Mesh creation process has been completed with success"),
                      tr("A new triangular mesh has been added to the workspace.")})
{
}
