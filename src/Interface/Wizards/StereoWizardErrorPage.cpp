#include "Interface/Wizards/StereoWizardErrorPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWizard>

#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/RunOutcomeText.h"

namespace {

QString failureText()
{
    return QObject::tr("Something went wrong.\nPlease check the log for more details.\nTry to change the "
                       "parameters or take other photos and create a new project.");
}

} // namespace

StereoWizardErrorPage::StereoWizardErrorPage(QWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("StereoWizardErrorPage");
    setStyledTitle(tr("Densification process Failed"));
    setStyledSubTitle(tr("Well, this is embarrassing"));
    setFinalPage(true);
    setCommitPage(true);
    mExplanation = new QLabel(failureText(), this);
    mExplanation->setObjectName("Explanation");
    mExplanation->setAlignment(Qt::AlignTop);
    mExplanation->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mExplanation);
}

void StereoWizardErrorPage::initializePage()
{
    const PhaseRunPage* run = PhaseRunPage::of(wizard());
    const VeskCore::RunSummary summary = run ? run->lastSummary() : VeskCore::RunSummary();
    // After an abort Back leads to the run page.
    if (QWizard* host = wizard())
        host->setOption(QWizard::NoBackButtonOnLastPage, !RunOutcomeText::isAbort(summary));
    if (RunOutcomeText::isAbort(summary)) {
        setStyledTitle(RunOutcomeText::abortedTitle());
        setStyledSubTitle(RunOutcomeText::abortedSubtitle());
        mExplanation->setText(RunOutcomeText::aborted(
            tr("The dense point cloud"),
            tr("The project keeps its cameras and sparse point cloud; no dense point cloud was added.")));
    } else {
        setStyledTitle(tr("Densification process Failed"));
        setStyledSubTitle(tr("Well, this is embarrassing"));
        mExplanation->setText(RunOutcomeText::failed(failureText(), summary));
    }
}
