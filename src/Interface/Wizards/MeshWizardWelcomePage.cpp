/*
 * Lets the user choose the dense cloud the wizard will mesh. initializePage() fills the box from
 * the project and hands the last cloud to the wizard; a later change of the box replaces it
 * through the slot. The box holds names only, so its rows and the list read by the slot must keep
 * the same order.
 */
#include "Interface/Wizards/MeshWizardWelcomePage.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/MeshWizard.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

MeshWizardWelcomePage::MeshWizardWelcomePage(MeshWizard* wizard, const InterfaceServices& services)
    : StyledWizardPage(wizard), mServices(services)
{
    setObjectName("MeshWizardWelcomePage");
    setStyledTitle(tr("Mesh generation wizard"));
    setStyledSubTitle(tr("Surface Extraction Processing"));
    auto* label = new QLabel(tr("This wizard will guide you through the process of creating a mesh, starting from a "
                                "dense point cloud.\nPlease select a dense point cloud: "),
                             this);
    label->setAlignment(Qt::AlignTop);
    label->setWordWrap(true);
    mClouds = new QComboBox(this);
    mClouds->setObjectName("DensePointClouds");
    mClouds->setContentsMargins(0, 0, 0, 0);
    mClouds->setMinimumWidth(200);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addSpacing(20);
    layout->addWidget(mClouds, 0, Qt::AlignHCenter);
    connect(mClouds, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MeshWizardWelcomePage::onCurrentStereoPointChanged);
}

// Gives null when the page is in no wizard or in one of another type; the callers then leave the
// choice unset.
MeshWizard* MeshWizardWelcomePage::meshWizard() const
{
    auto* owner = dynamic_cast<MeshWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

void MeshWizardWelcomePage::initializePage()
{
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(mServices.workspaceDocument(), false);
    {
        // Clearing the box and adding its first entry both change the current index. Unblocked,
        // the slot would run with -1 or on a partly filled box.
        const QSignalBlocker blocker(mClouds);
        mClouds->clear();
        for (const WorkspaceStereoPointCloudPtr& cloud : clouds)
            mClouds->addItem(QString::fromStdString(cloud->getName()));
        // With three clouds this selects index 2; with none it is -1, which means no selection.
        mClouds->setCurrentIndex(clouds.size() - 1);
    }
    // The signals were blocked, so the preselected cloud has to be passed on by hand. An empty
    // project leaves the wizard's cloud as it was.
    if (!clouds.isEmpty())
        if (MeshWizard* owner = meshWizard())
            owner->setStereoPointCloud(clouds.last()->getStereoPointCloud());
}

void MeshWizardWelcomePage::onCurrentStereoPointChanged(int index)
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    VESK_ASSERT(index >= 0 && index < getNumberOfStereoPointClouds(document, true), "Wrong dense point cloud id");
    // Fetched with the same arguments as in initializePage(), so that a row of the box is also an
    // index into this list. The bounds test below guards the access if the project has changed
    // since the box was filled.
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(document, false);
    if (index < 0 || index >= clouds.size())
        return;
    if (MeshWizard* owner = meshWizard())
        owner->setStereoPointCloud(clouds[index]->getStereoPointCloud());
}
