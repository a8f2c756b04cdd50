/*
 * Fills the wizard's first page with a fixed, translated introduction; it reads and writes no
 * wizard data.
 */
#include "Interface/Registration/ICPWizardIntroPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Interface/Registration/ICPWizard.h"

ICPWizardIntroPage::ICPWizardIntroPage(ICPWizard* wizard) : StyledWizardPage(wizard)
{
    setStyledTitle(tr("Multi point cloud bundle adjustment (Multi-ICP)"));
    setStyledSubTitle(tr("Introduction"));
    auto* label = new QLabel(this);
    label->setObjectName("IntroLabel");
    label->setWordWrap(true);
    // Only the sentences go through tr(), so translators never see the markup. The single arg()
    // call with five texts replaces all the markers in one pass, so a percent marker inside a
    // translated text is not expanded again. QLabel detects the HTML by itself.
    const QString page = "\n<html>\n<p>%1</p>\n<ul>\n<li><p>%2</p></li>\n<li><p>%3</p></li>\n"
                         "<li><p>%4</p></li>\n<li><p>%5</p></li>\n</ul>\n</html> \n";
    label->setText(page.arg(
        tr("This wizard will guide you through the process registering multiple point sets into the same "
           "reference system. "),
        tr("The objects must be close to each other."),
        tr("You can use this tool to register multiple unstructured objects and structured ones."),
        tr("The adjustment and the minimization will be performed in a global way."),
        tr("If you need to register point sets with different scales, it is advisable to use the two-view ICP "
           "dialog and enable scaling.")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}
