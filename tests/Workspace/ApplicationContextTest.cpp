#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ApplicationContext, HasQuietServicesUntilSomeAreInstalled)
{
    ApplicationContext context;
    EXPECT_EQ(context.settings(), nullptr);
    context.progress().start("nowhere", false, false);
    context.progress().finish();
    EXPECT_FALSE(context.prompts().askYesNo("Sure?", ""));
    EXPECT_FALSE(context.prompts().askToSave("Save?", ""));
    EXPECT_TRUE(context.prompts().chooseFile("Locate", "", "*.png").isEmpty());
    EXPECT_EQ(context.viewport().renderObject(WorkspaceObject()), nullptr);
    EXPECT_FALSE(context.tempPath().empty());
    EXPECT_EQ(context.tempPath().back(), '/');

    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", std::string("/somewhere/tmp"));
    RecordingPrompts prompts;
    context.setSettings(&settings);
    context.setPrompts(&prompts);
    EXPECT_EQ(context.tempPath(), "/somewhere/tmp/");
    EXPECT_EQ(&context.prompts(), &prompts);
    context.setPrompts(nullptr);
    EXPECT_NE(&context.prompts(), &prompts);
}

TEST(ApplicationContext, RecordingPromptsAnswerInTurnThenAsTheQuietOnes)
{
    RecordingPrompts prompts;
    prompts.answers = {true, false};
    prompts.files = {{"/a.png"}, {"/b.xml", "/c.xml"}};
    UserPrompts& ask = prompts;
    EXPECT_TRUE(ask.askYesNo("Remove?", "It is empty."));
    EXPECT_FALSE(ask.askToSave("Save?", ""));
    EXPECT_FALSE(ask.askYesNo("Again?", ""));
    EXPECT_EQ(ask.chooseFile("Locate file a.png", "", "*.png"), "/a.png");
    EXPECT_EQ(ask.chooseFiles("Select batch files", "", ""), (QStringList{"/b.xml", "/c.xml"}));
    EXPECT_TRUE(ask.chooseFolder("Choose", "").isEmpty());
    ask.showWarning("careful");
    ask.showError("broken");
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"yesno Remove?", "save Save?", "yesno Again?",
                                                        "file Locate file a.png", "files Select batch files",
                                                        "folder Choose", "warning careful", "error broken"}));
    EXPECT_TRUE(prompts.lines.empty());
}

} // namespace
