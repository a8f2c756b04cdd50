/*
 * Shows a fixed, translated introduction in a single word-wrapped label; the page reads and writes
 * nothing in the wizard's record.
 */
#include "Interface/Registration/ReraRoraICPWizardIntroPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Interface/Registration/ReraRoraICPWizard.h"

ReraRoraICPWizardIntroPage::ReraRoraICPWizardIntroPage(ReraRoraICPWizard* wizard) : StyledWizardPage(wizard)
{
    setStyledTitle(tr("Point cloud registration (ICP)"));
    setStyledSubTitle(tr("Introduction"));
    auto* label = new QLabel(this);
    label->setObjectName("IntroLabel");
    label->setWordWrap(true);
    // The markup stays outside the translated sentences: %1 is the opening paragraph, %2 to %4 are
    // the list entries. QLabel recognises the leading tag and renders the text as rich text.
    const QString page = "\n<html>\n<p>%1</p>\n<ul>\n<li><p>%2</p></li>\n<li><p>%3</p></li>\n"
                         "<li><p>%4</p></li>\n</ul>\n</html>\n";
    label->setText(
        page.arg(tr("This wizard will guide you through the process registering two point sets into the same "
                    "reference system."),
                 tr("The objects must be close to each other."),
                 tr("You can use this tool to register an unstructured object with the structured ones or an "
                    "unstructured object with another unstructured one."),
                 tr("It is advisable to enable scaling when registering a photogrammetric point cloud with an "
                    "external one.")));
    // Constructing the layout with the page as parent installs it on the page.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
