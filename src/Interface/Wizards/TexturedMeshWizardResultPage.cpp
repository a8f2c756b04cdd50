/*
 * Turns the outcome of the last run into a title and a message each time the page is entered. The
 * wizard's succeeded flag is consulted first, and the run page's summary then separates an abort
 * from a failure. The Back button depends on that same decision.
 */
#include "Interface/Wizards/TexturedMeshWizardResultPage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/RunOutcomeText.h"
#include "Interface/Wizards/TexturedMeshWizard.h"
#include "InterfaceCore/InterfaceHelpers.h"

TexturedMeshWizardResultPage::TexturedMeshWizardResultPage(TexturedMeshWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services)
{
    setObjectName("TexturedMeshWizardResultPage");
    setStyledTitle(tr("Textured Mesh generation wizard"));
    setStyledSubTitle(tr("Results"));
    setFinalPage(true);
    mLabel = new QLabel(this);
    mLabel->setObjectName("Outcome");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mLabel);
}

// The titles are set again on each entry because an abort lets the user go back, run once more and
// return here with another outcome.
void TexturedMeshWizardResultPage::initializePage()
{
    const auto* owner = qobject_cast<const TexturedMeshWizard*>(wizard());
    const PhaseRunPage* run = PhaseRunPage::of(wizard());
    // Without a run page a default summary stands in, so the code below needs no null checks.
    const VeskCore::RunSummary summary = run ? run->lastSummary() : VeskCore::RunSummary();
    // After an abort Back leads to the run page.
    const bool aborted = !(owner && owner->succeeded()) && RunOutcomeText::isAbort(summary);
    // The wizard's constructor hides Back on the last page; here it is shown after an abort and
    // hidden again for the other outcomes.
    if (QWizard* host = wizard())
        host->setOption(QWizard::NoBackButtonOnLastPage, !aborted);
    setStyledTitle(tr("Textured Mesh generation wizard"));
    if (owner && owner->succeeded()) {
        setStyledSubTitle(tr("Results"));
        mLabel->setText(RunOutcomeText::succeeded(
            tr("Textured mesh computation successful!\nA new textured mesh object has been added to the workspace."),
            summary));
    } else if (aborted) {
        setStyledTitle(RunOutcomeText::abortedTitle());
        setStyledSubTitle(RunOutcomeText::abortedSubtitle());
        mLabel->setText(RunOutcomeText::aborted(tr("The textured mesh"),
                                                tr("The project keeps its mesh; no textured mesh was added.")));
    } else {
        setStyledSubTitle(tr("Results"));
        mLabel->setText(RunOutcomeText::failed(tr("Something went wrong."),
                                               summary));
    }
    // Reached from all three branches, so the chime marks the end of processing and not its
    // success.
    playFinishChime(mServices.context());
}
