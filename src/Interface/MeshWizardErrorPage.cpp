/*
 * Builds the mesh wizard's failure page, one top-aligned label with advice about the dataset, the
 * bounding box and the point cloud.
 */
#include "Interface/MeshWizardErrorPage.h"

#include <QHBoxLayout>
#include <QLabel>

MeshWizardErrorPage::MeshWizardErrorPage(QWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("MeshWizardErrorPage");
    setStyledTitle(tr("Mesh creation failed"));
    setStyledSubTitle(tr("Well, this is embarrassing."));
    // Gives the page a Finish button; the header's nextId() of -1 means no page follows.
    setFinalPage(true);
    setCommitPage(true);
    auto* label = new QLabel(tr("Something went wrong.\nPlease check your dataset.\nTry to use a wider bounding box "
                                "or use a more dense point cloud."),
                             this);
    label->setAlignment(Qt::AlignTop);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
}
