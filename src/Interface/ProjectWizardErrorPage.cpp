/*
 * Shows a fixed explanation with advice on what to try next, and takes away the Cancel button when
 * the page is entered.
 */
#include "Interface/ProjectWizardErrorPage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>

#include "Interface/ProjectWizard.h"

ProjectWizardErrorPage::ProjectWizardErrorPage(ProjectWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("ProjectWizardErrorPage");
    setStyledTitle(tr("Reconstruction Failed!"));
    setStyledSubTitle(tr("Well, this is embarassing."));
    setFinalPage(true);

    auto* label = new QLabel(tr("Something went wrong. ") +
                                 tr("\nPlease run the processing again.\nTry to take more photos or to change the "
                                    "reconstruction parameters. "),
                             this);
    label->setObjectName("Explanation");
    label->setAlignment(Qt::AlignTop);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label, 32);
}

void ProjectWizardErrorPage::initializePage()
{
    // The button is hidden here and not in the constructor because wizard() returns null until the
    // page has been added to a wizard.
    if (QWizard* owner = wizard())
        if (QAbstractButton* cancel = owner->button(QWizard::CancelButton))
            cancel->hide();
}
