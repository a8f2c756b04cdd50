/*
 * Shows how the texturing ended, as reported by the owning wizard, and plays the finish chime.
 */
#include "Interface/TexturedMeshWizardResultPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Interface/MainWindow.h"
#include "Interface/TexturedMeshWizard.h"
#include "InterfaceCore/InterfaceHelpers.h"

TexturedMeshWizardResultPage::TexturedMeshWizardResultPage(TexturedMeshWizard* wizard, MainWindow& window)
    : StyledWizardPage(wizard), mWindow(window)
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

void TexturedMeshWizardResultPage::initializePage()
{
    // Decided here and not in the constructor, because the page is built before the run and the
    // outcome is known when the page is entered. A wizard of another class gets the failure text.
    const auto* owner = qobject_cast<const TexturedMeshWizard*>(wizard());
    if (owner && owner->succeeded())
        mLabel->setText(
            tr("Textured mesh computation successful!\nA new textured mesh object has been added to the workspace."));
    else
        mLabel->setText(tr("Something went wrong or the process has been aborted by the user.\n"));
    // Reached for success and failure alike.
    playFinishChime(mWindow.context());
}
