#include "Interface/Wizards/StereoWizardResultPage.h"

#include "Interface/Shell/MainWindow.h"

StereoWizardResultPage::StereoWizardResultPage(QWizard* wizard, MainWindow& window)
    : PhaseResultPage(wizard, window.context(), "StereoWizardResultPage",
                      {tr("Dense point cloud generation successful"),
                      tr("A new Dense Point Cloud has been added to the workspace."),
                      tr("Stereo Processing has been completed with success.")})
{
}
