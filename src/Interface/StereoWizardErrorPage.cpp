/*
 * Builds a fixed failure page that takes nothing from the run itself and refers the user to the
 * log. Being a final page it offers Finish, and its nextId() of -1 ends the wizard there.
 */
#include "Interface/StereoWizardErrorPage.h"

#include <QHBoxLayout>
#include <QLabel>

StereoWizardErrorPage::StereoWizardErrorPage(QWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("StereoWizardErrorPage");
    setStyledTitle(tr("Densification process Failed"));
    setStyledSubTitle(tr("Well, this is embarrassing"));
    setFinalPage(true);
    setCommitPage(true);
    auto* label = new QLabel(tr("Something went wrong.\nPlease check the log for more details.\nTry to change the "
                                "parameters or take other photos and create a new project."),
                             this);
    label->setAlignment(Qt::AlignTop);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
}
