/*
 * Runs the mesh creation from inside the wizard. Entering the page takes a settings snapshot for
 * the summary text; pressing Run takes a fresh one, builds a driver on it and starts that driver
 * with a completion callback. The callback stores the outcome in the wizard's succeeded flag, from
 * which nextId() chooses the result or the error page.
 */
#include "Interface/Wizards/MeshWizardRunPage.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTextStream>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/MeshWizard.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

MeshWizardRunPage::MeshWizardRunPage(MeshWizard* wizard, const InterfaceServices& services) : PhaseRunPage(wizard, services)
{
    setObjectName("MeshWizardRunPage");
    setStyledTitle(tr("Start Mesh creation"));
    setStyledSubTitle(tr("Press the \"Run\" Button to start the processing"));
    connect(runButton(), &QPushButton::clicked, this, &MeshWizardRunPage::onRunButtonClicked);
}

// wizard() is null until the page has been added to a wizard, and the cast gives null for another
// wizard type, so callers test the result even after the assertion.
MeshWizard* MeshWizardRunPage::meshWizard() const
{
    auto* owner = dynamic_cast<MeshWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

// The unchecked cast holds because onRunButtonClicked() installs a PoissonDriverQt; before the
// first run a null driver stays null.
PoissonDriverQt* MeshWizardRunPage::meshDriver() const { return static_cast<PoissonDriverQt*>(driver()); }

void MeshWizardRunPage::initializePage()
{
    MeshWizard* owner = meshWizard();
    if (!owner)
        return;
    mSettings = owner->settings();
    QString cloudName;
    // The wizard keeps the engine cloud, not the project element, so the name is found by
    // comparing engine pointers. Without a match the summary shows an empty name.
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(services().workspaceDocument(), false))
        if (cloud->getStereoPointCloud().get() == owner->stereoPointCloud().get())
            cloudName = QString::fromStdString(cloud->getName());

    QString text;
    QTextStream out(&text);
    out.setFieldWidth(0);
    out.setPadChar(' ');
    out << tr("Mesh reconstruction\n\n") << tr("\tSelected dense point cloud: %1\n").arg(cloudName)
        << tr("\tPreset type: %1\n").arg(QString::fromStdString(mSettings.getString("Surface", "PresetCategory")))
        << tr("\tPreset name: %1\n").arg(QString::fromStdString(mSettings.getString("Surface", "Preset")))
        << "\n\n";
    out.flush();
    setSummaryText(text);
}

// Reads the flag at the time of the call: until a run has succeeded the answer is the error page.
int MeshWizardRunPage::nextId() const
{
    const MeshWizard* owner = meshWizard();
    if (!owner)
        return -1;
    return owner->succeeded() ? owner->pageIds().result : owner->pageIds().error;
}

void MeshWizardRunPage::onRunButtonClicked()
{
    // This test must stay ahead of the assignment to mSettings, since a running driver was given a
    // pointer to that member.
    if (isRunning())
        return;
    MeshWizard* owner = meshWizard();
    WorkspaceDocument& document = services().workspaceDocument();
    if (!owner || document.getNumberOfPointClouds() <= 0) {
        services().showErrorMessageBox(tr("No Dense Points Cloud detected"), services().window());
        return;
    }
    const WorkspaceStereoPointCloudPtr input = findWorkspaceStereoPointCloud(&document, owner->stereoPointCloud());
    if (!input) {
        // The menu offers the wizard only with an input; never start without.
        VeskCore::logLine("Mesh wizard: no dense point cloud of the project is chosen as the input.");
        services().showErrorMessageBox(tr("No Dense Points Cloud detected"), services().window());
        return;
    }
    mSettings = owner->settings();
    // The driver receives the address of the member, not of a local copy, so the snapshot outlives
    // this function. front() needs a non-empty list, hence the count check above.
    setDriver(std::make_unique<PoissonDriverQt>(&document, document.pointClouds().front(), input, &mSettings));
    startDriver([this] { onMeshCreationFinished(); });
}

void MeshWizardRunPage::onMeshCreationFinished()
{
    MeshWizard* owner = meshWizard();
    if (PoissonDriverQt* done = meshDriver()) {
        if (done->succeeded()) {
            // Set before endRun(), so that a nextId() call made from there on sees this run's
            // outcome.
            if (owner)
                owner->setSucceeded(true);
            // Lets queued events be handled before the project's meshes are listed; the last one
            // listed is then shown alone.
            QCoreApplication::processEvents();
            const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(services().workspaceDocument(), true);
            if (!meshes.isEmpty())
                showOnly(WorkspaceObject(meshes.last()));
        } else if (owner) {
            owner->setSucceeded(false);
        }
    }
    endRun();
}
