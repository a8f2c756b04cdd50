#include "Interface/Wizards/StereoWizardErrorPage.h"

StereoWizardErrorPage::StereoWizardErrorPage(QWizard* wizard)
    : PhaseErrorPage(wizard, "StereoWizardErrorPage",
                     {tr("Densification process Failed"), tr("Well, this is embarrassing"),
                      tr("Something went wrong.\nTry to change the "
                         "parameters or take other photos and create a new project."),
                      tr("The dense point cloud"),
                      tr("The project keeps its cameras and sparse point cloud; no dense point cloud was added.")})
{
}
