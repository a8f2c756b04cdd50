/*
 * Shows the outcome of a successful run and plays the finishing chime. The constructor sets the
 * titles and an empty layout; initializePage() adds the label on first entry and refreshes its
 * text each time.
 */
#include "Interface/Wizards/PhaseResultPage.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Wizards/RunOutcomeText.h"
#include "InterfaceCore/InterfaceHelpers.h"

PhaseResultPage::PhaseResultPage(QWizard* wizard, const ApplicationContext& context, const QString& objectName,
                                 Texts texts)
    : StyledWizardPage(wizard), mContext(context), mTexts(std::move(texts))
{
    setObjectName(objectName);
    setStyledTitle(mTexts.title);
    setStyledSubTitle(mTexts.subtitle);
    setFinalPage(true);
    setCommitPage(true);
    // The layout installs itself on the page, which owns it; initializePage() gets it back through
    // layout().
    new QHBoxLayout(this);
}

void PhaseResultPage::initializePage()
{
    // Later entries reuse the label, so the layout does not collect a second one.
    if (!mLabel) {
        mLabel = new QLabel(this);
        mLabel->setObjectName("Outcome");
        mLabel->setAlignment(Qt::AlignTop);
        // A headline or a stage line longer than the page wraps.
        mLabel->setWordWrap(true);
        layout()->addWidget(mLabel);
    }
    const PhaseRunPage* run = PhaseRunPage::of(wizard());
    mLabel->setText(RunOutcomeText::succeeded(mTexts.message, run ? run->lastSummary() : VeskCore::RunSummary()));
    playFinishChime(mContext);
}
