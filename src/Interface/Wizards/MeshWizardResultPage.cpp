#include "Interface/Wizards/MeshWizardResultPage.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/InterfaceHelpers.h"

MeshWizardResultPage::MeshWizardResultPage(QWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services)
{
    setObjectName("MeshWizardResultPage");
    setStyledTitle(tr("Mesh Creation successful"));
    setStyledSubTitle(tr("Mesh creation process has been completed with success"));
    setFinalPage(true);
    setCommitPage(true);
    new QHBoxLayout(this);
}

void MeshWizardResultPage::initializePage()
{
    if (!mLabel) {
        mLabel = new QLabel(tr("A new triangular mesh has been added to the workspace."), this);
        mLabel->setObjectName("Outcome");
        mLabel->setAlignment(Qt::AlignTop);
        layout()->addWidget(mLabel);
    }
    playFinishChime(mServices.context());
}
