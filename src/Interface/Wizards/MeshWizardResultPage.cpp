#include "Interface/Wizards/MeshWizardResultPage.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Interface/Shell/MainWindow.h"
#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/RunOutcomeText.h"
#include "InterfaceCore/InterfaceHelpers.h"

MeshWizardResultPage::MeshWizardResultPage(QWizard* wizard, MainWindow& window)
    : StyledWizardPage(wizard), mWindow(window)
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
        mLabel = new QLabel(this);
        mLabel->setObjectName("Outcome");
        mLabel->setAlignment(Qt::AlignTop);
        layout()->addWidget(mLabel);
    }
    const PhaseRunPage* run = PhaseRunPage::of(wizard());
    mLabel->setText(RunOutcomeText::succeeded(tr("A new triangular mesh has been added to the workspace."), run ? run->lastSummary() : VeskCore::RunSummary()));
    playFinishChime(mWindow.context());
}
