/*
 * Builds the opening page in two steps: the constructor sets the titles and an empty layout, and
 * the first entry fills that layout with the introductory text. The page holds no settings and
 * passes nothing on to later pages.
 */
#include "Interface/Wizards/StereoWizardWelcomePage.h"

#include <QLabel>
#include <QVBoxLayout>

StereoWizardWelcomePage::StereoWizardWelcomePage(QWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("StereoWizardWelcomePage");
    setStyledTitle(tr("Dense point cloud generation wizard"));
    setStyledSubTitle(tr("Multiple View Stereo Processing"));
    // Becomes the page's layout through its parent argument, so layout() is non-null when
    // initializePage adds the label.
    new QVBoxLayout(this);
}

void StereoWizardWelcomePage::initializePage()
{
    // QWizard calls this again after a restart; the label is made once, so a second entry does not
    // stack another copy.
    if (mLabel)
        return;
    mLabel = new QLabel(tr("This wizard will guide you through the process of creating a Dense Point Cloud.") +
                            tr("<ul><li>You can Restrict/Expand the dense reconstruction area by adjusting the "
                               "Bounding Box.</li>") +
                            tr("<li>Remember that a surface should be viewed by at least 3 images to be correctly "
                               "reconstructed.</li>") +
                            tr("<li>You can create a triangulated mesh starting from the dense "
                               "reconstruction.</li></ul>") +
                            tr("\n\nClick the \"Next\" button to start."),
                        this);
    mLabel->setAlignment(Qt::AlignTop);
    layout()->addWidget(mLabel);
}
