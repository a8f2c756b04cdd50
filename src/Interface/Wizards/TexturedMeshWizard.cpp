/*
 * Assembles the pages, decides which follows which, and keeps or drops the edited settings when
 * the dialog closes. Each setPage is paired with an entry in mIds, which nextId hands to
 * PhaseWizardRules together with the current settings mode. The pages share mServices, and the run
 * page reports its outcome through the succeeded flag that the result page reads.
 */
#include "Interface/Wizards/TexturedMeshWizard.h"

#include "Interface/Common/DialogRunner.h"
#include "Interface/PhotoViews/CameraSelectionDialog.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ProjectSetup/ProjectWizardCustomSettingsPage.h"
#include "Interface/Wizards/TexturedMeshWizardResultPage.h"
#include "Interface/Wizards/TexturedMeshWizardRunPage.h"
#include "Interface/Wizards/TexturedMeshWizardSettingsPage.h"
#include "Interface/Wizards/TexturedMeshWizardWelcomePage.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

TexturedMeshWizard::TexturedMeshWizard(const InterfaceServices& services) : QWizard(services.window()), mServices(services)
{
    setObjectName("TexturedMeshWizard");
    setWindowTitle(tr("Textured Mesh Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    setMinimumSize(600, 400);

    auto* welcome = new TexturedMeshWizardWelcomePage(this, mServices);
    // The welcome page knows nothing of the selection dialog; it calls this with its present
    // cameras. On cancel, chosen is left untouched and false tells the page to keep what it had.
    welcome->setCameraChooser([this](const TexturedMeshWizardWelcomePage::CameraList& current,
                                     TexturedMeshWizardWelcomePage::CameraList& chosen) {
        WorkspaceDocument& document = mServices.workspaceDocument();
        CameraSelectionDialog dialog(document, current, this);
        if (!DialogRunner::run(document.context(), dialog))
            return false;
        chosen.clear();
        for (const WorkspaceCameraPtr& camera : dialog.selectedCameras())
            chosen.push_back(camera->getCamera());
        return true;
    });
    setPage(WelcomePage, welcome);
    mIds.welcome = WelcomePage;
    setPage(SettingsPage, new TexturedMeshWizardSettingsPage(this, mServices));
    mIds.advanced = SettingsPage;
    auto* custom = new ProjectWizardCustomSettingsPage("Texture", true);
    custom->setSettings(mServices.settingsStore());
    setPage(CustomSettingsPage, custom);
    mIds.custom = CustomSettingsPage;
    setPage(RunPage, new TexturedMeshWizardRunPage(this, mServices));
    mIds.run = RunPage;
    setPage(ResultPage, new TexturedMeshWizardResultPage(this, mServices));
    mIds.result = ResultPage;
}

// The mode is read at each call, so a mode switched on a settings page takes effect at the next
// step. The base version is named explicitly as the fallback; an unqualified call would recurse.
int TexturedMeshWizard::nextId() const
{
    return PhaseWizardRules::nextTextured(mIds, currentId(),
                                          PhaseWizardRules::settingsMode(mServices.settings()),
                                          QWizard::nextId());
}

void TexturedMeshWizard::done(int result)
{
    // The commit comes before the base closes the dialog. Any result other than Accepted skips it,
    // so the edits stay in the copy.
    if (result == QDialog::Accepted)
        mSettingsCopy.commit();
    QWizard::done(result);
}
