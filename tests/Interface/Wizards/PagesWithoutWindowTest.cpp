// Pages built from a services value alone, with no main window: a settings
// page over the services' store, and the services' boxes from a worker,
// posted to the GUI thread.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QWizard>

#include <thread>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Wizards/StereoWizardSettingsPage.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"

namespace {

struct PagesWithoutWindow : ::testing::Test {
    // Before the members: the posted boxes need the application's loop.
    struct Application {
        Application() { InterfaceTest::ensureApplication(); }
    } application;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
};

TEST_F(PagesWithoutWindow, ADenseSettingsPageEditsTheStoreOfItsServices)
{
    QWizard wizard;
    auto* page = new StereoWizardSettingsPage(&wizard, services);
    wizard.addPage(page);
    settings.setValue("Stereo", "NumberOfNearestCameras", 4);
    page->initializePage();
    EXPECT_EQ(page->nearestCamerasBox()->currentText(), "4");
    page->nearestCamerasBox()->setCurrentIndex(0);
    EXPECT_EQ(settings.getString("Stereo", "NumberOfNearestCameras"),
              page->nearestCamerasBox()->currentText().toStdString());
    EXPECT_NE(settings.getString("Stereo", "NumberOfNearestCameras"), "4");
    EXPECT_EQ(wizard.parentWidget(), nullptr);
    EXPECT_TRUE(prompts.take().empty());
}

TEST_F(PagesWithoutWindow, ShellActionsNotInstalledDoTheirPlainForm)
{
    EXPECT_TRUE(services.askToSaveChanges());
    services.autosave(true);
    EXPECT_EQ(services.warnIfPhotosMissing(true), !document.arePhotosAvailable());
    EXPECT_EQ(services.calibrationExchange(), nullptr);

    InterfaceServices installed = services;
    int autosaves = 0;
    installed.setAskToSaveChanges([] { return false; });
    installed.setAutosave([&autosaves](bool separate) { autosaves += separate ? 10 : 1; });
    installed.setWarnIfPhotosMissing([](bool) { return true; });
    EXPECT_FALSE(installed.askToSaveChanges());
    installed.autosave(true);
    EXPECT_EQ(autosaves, 10);
    EXPECT_TRUE(installed.warnIfPhotosMissing(false));
    // The copy it came from keeps its own.
    EXPECT_TRUE(services.askToSaveChanges());
}

TEST_F(PagesWithoutWindow, BoxesFromAWorkerArePostedToTheGuiThread)
{
    services.showWarningMessageBox("on the GUI thread");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"warning on the GUI thread"});

    std::thread worker([this] { services.showErrorMessageBox("from a worker"); });
    worker.join();
    // Nothing shown until the GUI thread runs its events.
    EXPECT_TRUE(prompts.lines.empty());
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !prompts.lines.empty(); }));
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error from a worker"});
}

} // namespace
