#include "Interface/Wizards/StereoWizard.h"

#include "Interface/Shell/MainWindow.h"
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

StereoWizard::StereoWizard(MainWindow* parent) : QWizard(parent), mWindow(parent)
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
    mIds.presets = addPage(new ProjectWizardPresetsPage(tr("Dense Point Cloud creation"), "Stereo", this, *mWindow));
    mIds.advanced = addPage(new StereoWizardSettingsPage(this, *mWindow));
    auto* custom = new ProjectWizardCustomSettingsPage("Stereo", false);
    custom->setSettings(dynamic_cast<SettingsQt*>(mWindow->context().settings()));
    mIds.custom = addPage(custom);
    mIds.run = addPage(new StereoWizardRunPage(this, *mWindow));
    mIds.result = addPage(new StereoWizardResultPage(this, *mWindow));
    mIds.error = addPage(new StereoWizardErrorPage(this));
}

int StereoWizard::pageForSettingsMode(int presetsId, int advancedId, int customId) const
{
    return ProjectWizardRoute::pageForSettingsMode(PhaseWizardRules::settingsMode(mWindow->context().settings()),
                                                   presetsId, advancedId, customId);
}

int StereoWizard::nextId() const
{
    return PhaseWizardRules::next(mIds, currentId(), PhaseWizardRules::settingsMode(mWindow->context().settings()),
                                  QWizard::nextId());
}

SettingsQt StereoWizard::settings() const { return PhaseWizardRules::snapshot(mWindow->context().settings()); }
