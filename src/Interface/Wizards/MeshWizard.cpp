#include "Interface/Wizards/MeshWizard.h"

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/MeshWizardErrorPage.h"
#include "Interface/Wizards/MeshWizardResultPage.h"
#include "Interface/Wizards/MeshWizardRunPage.h"
#include "Interface/Wizards/MeshWizardSettingsPage.h"
#include "Interface/Wizards/MeshWizardWelcomePage.h"
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"
#include "Interface/Wizards/ProjectWizardRoute.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

WorkspaceStereoPointCloudPtr findWorkspaceStereoPointCloud(WorkspaceDocument* document,
                                                           const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
{
    if (!document || !cloud)
        return {};
    for (const WorkspaceStereoPointCloudPtr& element : getStereoPointClouds(*document, true))
        if (element->getStereoPointCloud().get() == cloud.get())
            return element;
    return {};
}

MeshWizard::MeshWizard(const InterfaceServices& services) : QWizard(services.window()), mServices(services)
{
    setObjectName("MeshWizard");
    setWindowTitle(tr("Mesh Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    createPages();
    setMinimumSize(800, 700);
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(mServices.workspaceDocument(), false);
    if (!clouds.isEmpty())
        mStereoPointCloud = clouds.front()->getStereoPointCloud();
}

void MeshWizard::createPages()
{
    mIds.welcome = addPage(new MeshWizardWelcomePage(this, mServices));
    mIds.presets = addPage(new ProjectWizardPresetsPage(tr("Surface reconstruction"), "Surface", this, mServices));
    mIds.advanced = addPage(new MeshWizardSettingsPage(this, mServices));
    auto* custom = new ProjectWizardCustomSettingsPage("Surface", false);
    custom->setSettings(mServices.settingsStore());
    mIds.custom = addPage(custom);
    mIds.run = addPage(new MeshWizardRunPage(this, mServices));
    mIds.result = addPage(new MeshWizardResultPage(this, mServices));
    mIds.error = addPage(new MeshWizardErrorPage(this));
}

int MeshWizard::pageForSettingsMode(int presetsId, int advancedId, int customId) const
{
    return ProjectWizardRoute::pageForSettingsMode(PhaseWizardRules::settingsMode(mServices.settings()),
                                                   presetsId, advancedId, customId);
}

int MeshWizard::nextId() const
{
    return PhaseWizardRules::next(mIds, currentId(), PhaseWizardRules::settingsMode(mServices.settings()),
                                  QWizard::nextId());
}

SettingsQt MeshWizard::settings() const { return PhaseWizardRules::snapshot(mServices.settingsStore()); }

void MeshWizard::done(int result)
{
    if (result == QDialog::Accepted)
        mSettingsCopy.commit();
    QWizard::done(result);
}
