#include "Interface/Wizards/StereoWizardResultPage.h"

#include "Interface/Common/InterfaceServices.h"

StereoWizardResultPage::StereoWizardResultPage(QWizard* wizard, const InterfaceServices& services)
    : PhaseResultPage(wizard, services.context(), "StereoWizardResultPage",
                      {tr("Dense point cloud generation successful"),
                       tr("A new Dense Point Cloud has been added to the workspace."),
                       tr("Stereo Processing has been completed with success.")})
{
}
