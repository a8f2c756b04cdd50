/*
 * Shows the closing page of a mesh run that did not succeed and rewrites it on entry. The
 * constructor puts in the failure wording; initializePage() then reads the run page's last
 * summary, chooses between the abort and the failure texts and sets the wizard's Back button to
 * match.
 */
#include "Interface/Wizards/MeshWizardErrorPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWizard>

#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/RunOutcomeText.h"

namespace {

// A function rather than a constant, so tr() runs at each call, when the application's translators
// can already be installed.
QString failureText()
{
    return QObject::tr("Something went wrong.\nPlease check your dataset.\nTry to use a wider bounding box "
                       "or use a more dense point cloud.");
}

} // namespace

MeshWizardErrorPage::MeshWizardErrorPage(QWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("MeshWizardErrorPage");
    setStyledTitle(tr("Mesh creation failed"));
    setStyledSubTitle(tr("Well, this is embarrassing."));
    setFinalPage(true);
    setCommitPage(true);
    mExplanation = new QLabel(failureText(), this);
    mExplanation->setObjectName("Explanation");
    mExplanation->setAlignment(Qt::AlignTop);
    mExplanation->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mExplanation);
}

void MeshWizardErrorPage::initializePage()
{
    const PhaseRunPage* run = PhaseRunPage::of(wizard());
    // Without a run page a default summary stands in, so the choice below still has a value to
    // test.
    const VeskCore::RunSummary summary = run ? run->lastSummary() : VeskCore::RunSummary();
    // After an abort Back leads to the run page.
    if (QWizard* host = wizard())
        host->setOption(QWizard::NoBackButtonOnLastPage, !RunOutcomeText::isAbort(summary));
    if (RunOutcomeText::isAbort(summary)) {
        // Both branches set the titles, because an earlier entry may have left those of the other
        // outcome.
        setStyledTitle(RunOutcomeText::abortedTitle());
        setStyledSubTitle(RunOutcomeText::abortedSubtitle());
        mExplanation->setText(
            RunOutcomeText::aborted(tr("The mesh"), tr("The project keeps its point clouds; no mesh was added.")));
    } else {
        setStyledTitle(tr("Mesh creation failed"));
        setStyledSubTitle(tr("Well, this is embarrassing."));
        mExplanation->setText(RunOutcomeText::failed(failureText(), summary));
    }
}
