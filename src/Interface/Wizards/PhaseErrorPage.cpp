/*
 * Shows the outcome of an unsuccessful run with texts supplied by the wizard that uses it. The
 * constructor starts with the failure wording; each initializePage() reads the run page's last
 * summary and sets titles, explanation and Back button for an abort or a failure.
 */
#include "Interface/Wizards/PhaseErrorPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWizard>

#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/RunOutcomeText.h"

PhaseErrorPage::PhaseErrorPage(QWizard* wizard, const QString& objectName, Texts texts)
    : StyledWizardPage(wizard), mTexts(std::move(texts))
{
    // From here on the texts are read from mTexts, since the parameter has been moved from.
    setObjectName(objectName);
    setStyledTitle(mTexts.failedTitle);
    setStyledSubTitle(mTexts.failedSubtitle);
    setFinalPage(true);
    setCommitPage(true);
    mExplanation = new QLabel(mTexts.failure, this);
    mExplanation->setObjectName("Explanation");
    mExplanation->setAlignment(Qt::AlignTop);
    mExplanation->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mExplanation);
}

void PhaseErrorPage::initializePage()
{
    const PhaseRunPage* run = PhaseRunPage::of(wizard());
    // A wizard without a run page gets a default summary.
    const VeskCore::RunSummary summary = run ? run->lastSummary() : VeskCore::RunSummary();
    const bool aborted = RunOutcomeText::isAbort(summary);
    // After an abort Back leads to the run page.
    if (QWizard* host = wizard())
        host->setOption(QWizard::NoBackButtonOnLastPage, !aborted);
    if (aborted) {
        setStyledTitle(RunOutcomeText::abortedTitle());
        setStyledSubTitle(RunOutcomeText::abortedSubtitle());
        mExplanation->setText(RunOutcomeText::aborted(mTexts.abortedWhat, mTexts.abortedKept));
    } else {
        setStyledTitle(mTexts.failedTitle);
        setStyledSubTitle(mTexts.failedSubtitle);
        mExplanation->setText(RunOutcomeText::failed(mTexts.failure, summary));
    }
}
