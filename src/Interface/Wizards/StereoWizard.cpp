#include "Interface/Wizards/StereoWizard.h"

#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"
#include "Interface/ProjectSetup/ProjectWizardPresetsPage.h"
#include "Interface/Wizards/ProjectWizardRoute.h"
#include "Interface/Wizards/StereoWizardErrorPage.h"
#include "Interface/Wizards/StereoWizardResultPage.h"
#include "Interface/Wizards/StereoWizardRunPage.h"
#include "Interface/Wizards/StereoWizardSettingsPage.h"
#include "Interface/Wizards/StereoWizardWelcomePage.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"

StereoWizard::StereoWizard(const InterfaceServices& services) : QWizard(services.window()), mServices(services)
{
    setObjectName("StereoWizard");
    setWindowTitle(tr("Stereo Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    createPages();
    setMinimumSize(800, 700);
}

void StereoWizard::createPages()
{
    mIds.welcome = addPage(new StereoWizardWelcomePage(this));
    mIds.presets = addPage(new ProjectWizardPresetsPage(tr("Dense Point Cloud creation"), "Stereo", this, mServices));
    mIds.advanced = addPage(new StereoWizardSettingsPage(this, mServices));
    auto* custom = new ProjectWizardCustomSettingsPage("Stereo", false);
    custom->setSettings(mServices.settingsStore());
    mIds.custom = addPage(custom);
    mIds.run = addPage(new StereoWizardRunPage(this, mServices));
    mIds.result = addPage(new StereoWizardResultPage(this, mServices));
    mIds.error = addPage(new StereoWizardErrorPage(this));
}

int StereoWizard::pageForSettingsMode(int presetsId, int advancedId, int customId) const
{
    return ProjectWizardRoute::pageForSettingsMode(PhaseWizardRules::settingsMode(mServices.settings()),
                                                   presetsId, advancedId, customId);
}

int StereoWizard::nextId() const
{
    return PhaseWizardRules::next(mIds, currentId(), PhaseWizardRules::settingsMode(mServices.settings()),
                                  QWizard::nextId());
}

SettingsQt StereoWizard::settings() const { return PhaseWizardRules::snapshot(mServices.settingsStore()); }

void StereoWizard::done(int result)
{
    if (result == QDialog::Accepted)
        mSettingsCopy.commit();
    QWizard::done(result);
}
