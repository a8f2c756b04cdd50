#include "Interface/Wizards/StereoWizardResultPage.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/InterfaceHelpers.h"

StereoWizardResultPage::StereoWizardResultPage(QWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services)
{
    setObjectName("StereoWizardResultPage");
    setStyledTitle(tr("Dense point cloud generation successful"));
    setStyledSubTitle(tr("A new Dense Point Cloud has been added to the workspace."));
    setFinalPage(true);
    setCommitPage(true);
    new QHBoxLayout(this);
}

void StereoWizardResultPage::initializePage()
{
    if (!mLabel) {
        mLabel = new QLabel(tr("Stereo Processing has been completed with success."), this);
        mLabel->setObjectName("Outcome");
        mLabel->setAlignment(Qt::AlignTop);
        layout()->addWidget(mLabel);
    }
    playFinishChime(mServices.context());
}
