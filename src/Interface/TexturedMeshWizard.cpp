/*
 * Assembles the textured mesh wizard and chooses the order of its pages. The constructor registers
 * each page and notes its id in mIds; nextId() hands these ids to PhaseWizardRules, which picks
 * the following page.
 */
#include "Interface/TexturedMeshWizard.h"

#include "Interface/MainWindow.h"
#include "Interface/TexturedMeshWizardResultPage.h"
#include "Interface/TexturedMeshWizardRunPage.h"
#include "Interface/TexturedMeshWizardSettingsPage.h"
#include "Interface/TexturedMeshWizardWelcomePage.h"
#include "Workspace/ApplicationContext.h"

TexturedMeshWizard::TexturedMeshWizard(MainWindow* parent) : QWizard(parent), mWindow(parent)
{
    setObjectName("TexturedMeshWizard");
    setWindowTitle(tr("Textured Mesh Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    setMinimumSize(600, 400);

    setPage(WelcomePage, new TexturedMeshWizardWelcomePage(this, *mWindow));
    // mIds has to agree with the registered pages, since the routing sees these ids and not the
    // pages.
    mIds.welcome = WelcomePage;
    setPage(SettingsPage, new TexturedMeshWizardSettingsPage(this, *mWindow));
    mIds.advanced = SettingsPage;
    // The custom settings page (category Texture, presets hidden) joins here
    // under CustomSettingsPage as mIds.custom.
    setPage(RunPage, new TexturedMeshWizardRunPage(this, *mWindow));
    mIds.run = RunPage;
    setPage(ResultPage, new TexturedMeshWizardResultPage(this, *mWindow));
    mIds.result = ResultPage;
}

int TexturedMeshWizard::nextId() const
{
    // The settings mode is read on each call, so a mode changed on an earlier page affects the
    // route. Qt's own next id goes in as the last argument.
    return PhaseWizardRules::nextTextured(mIds, currentId(),
                                          PhaseWizardRules::settingsMode(mWindow->context().settings()),
                                          QWizard::nextId());
}
