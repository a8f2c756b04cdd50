/*
 * Shows the closing page of a run that ended without an orientation, worded either as a failure or
 * as an abort by the user. The constructor fills in the failure texts; initializePage then chooses
 * the wording from the last run summary each time the page is entered, and sets the Back button to
 * match.
 */
#include "Interface/Wizards/ProjectWizardErrorPage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>

#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/RunOutcomeText.h"

namespace {

// A free function has no tr of its own, so these strings are translated in the QObject context.
QString failureText()
{
    return QObject::tr("Something went wrong. ") +
           QObject::tr("\nPlease run the processing again.\nTry to take more photos or to change the "
                       "reconstruction parameters. ");
}

} // namespace

ProjectWizardErrorPage::ProjectWizardErrorPage(ProjectWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("ProjectWizardErrorPage");
    setStyledTitle(tr("Reconstruction Failed!"));
    setStyledSubTitle(tr("Well, this is embarassing."));
    setFinalPage(true);

    mExplanation = new QLabel(failureText(), this);
    mExplanation->setObjectName("Explanation");
    mExplanation->setAlignment(Qt::AlignTop);
    mExplanation->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mExplanation, 32);
}

void ProjectWizardErrorPage::initializePage()
{
    auto* owner = qobject_cast<ProjectWizard*>(wizard());
    if (!owner)
        return;
    if (QAbstractButton* cancel = owner->button(QWizard::CancelButton))
        cancel->hide();
    const VeskCore::RunSummary& run = owner->lastRunSummary();
    // After an abort Back leads to the run page (nothing of the run was
    // added, so a second run starts from the same project).
    owner->setOption(QWizard::NoBackButtonOnLastPage, !RunOutcomeText::isAbort(run));
    if (RunOutcomeText::isAbort(run)) {
        // Both branches set all three texts because the page object is reused: after an abort the
        // user can go back, run again and arrive here with a failure.
        setStyledTitle(RunOutcomeText::abortedTitle());
        setStyledSubTitle(RunOutcomeText::abortedSubtitle());
        mExplanation->setText(RunOutcomeText::aborted(
            tr("The orientation"), tr("The project keeps its %1 photographs; nothing of the run was added.")
                                       .arg(owner->cameras().size())));
    } else {
        setStyledTitle(tr("Reconstruction Failed!"));
        setStyledSubTitle(tr("Well, this is embarassing."));
        mExplanation->setText(RunOutcomeText::failed(failureText(), run));
    }
}
