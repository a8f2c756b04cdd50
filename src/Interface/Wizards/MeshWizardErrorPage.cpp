#include "Interface/Wizards/MeshWizardErrorPage.h"

MeshWizardErrorPage::MeshWizardErrorPage(QWizard* wizard)
    : PhaseErrorPage(wizard, "MeshWizardErrorPage",
                     {tr("Mesh creation failed"), tr("Well, this is embarrassing."),
                      tr("Something went wrong.\nPlease check your dataset.\nTry to use a wider bounding box "
                         "or use a more dense point cloud."),
                      tr("The mesh"), tr("The project keeps its point clouds; no mesh was added.")})
{
}
