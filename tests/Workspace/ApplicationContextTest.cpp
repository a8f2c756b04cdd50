#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/CamerasPointMatcher.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceObject.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cmath>
#include <memory>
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
    // Callers can append a file name directly: the path ends in a slash, and a configured
    // "/somewhere/tmp" comes back as "/somewhere/tmp/".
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

// Ignores its arguments and leaves the position untouched, so it can be called with no marks and a
// null camera.
struct FixedMatcher : CamerasPointMatcher {
    double matchPoint(const Marks&, const WorkspaceCameraPtr&, Eigen::VectorXd&) override { return score; }
    double score = 0;
};

// The image matcher and the settings folder are each context's own.
TEST(ApplicationContext, HoldsItsPointMatcherAndSettingsFolder)
{
    ApplicationContext context, other;
    EXPECT_EQ(context.createPointMatcher(7, 5, 10.0), nullptr);
    std::vector<double> asked;
    // The lambda keeps a reference to asked, which therefore has to live as long as the factory
    // may be called.
    context.setPointMatcherFactory([&asked](int window, int neighbours, double range) {
        // The ints are converted explicitly because a braced list of doubles refuses narrowing.
        asked = {double(window), double(neighbours), range};
        auto matcher = std::make_unique<FixedMatcher>();
        matcher->score = 0.75;
        return matcher;
    });
    std::unique_ptr<CamerasPointMatcher> matcher = context.createPointMatcher(7, 5, 10.0);
    ASSERT_NE(matcher, nullptr);
    Eigen::VectorXd found;
    EXPECT_EQ(matcher->matchPoint({}, WorkspaceCameraPtr(), found), 0.75);
    EXPECT_EQ(asked, (std::vector<double>{7, 5, 10.0}));
    EXPECT_EQ(other.createPointMatcher(7, 5, 10.0), nullptr);
    EXPECT_EQ(ApplicationContext::quiet().createPointMatcher(7, 5, 10.0), nullptr);
    context.setPointMatcherFactory(nullptr);
    EXPECT_EQ(context.createPointMatcher(7, 5, 10.0), nullptr);

    const std::string user =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    EXPECT_EQ(context.settingsFolder(), user);
    context.setSettingsFolder("/somewhere/config/");
    // Unlike the temp path, the settings folder loses its trailing slash.
    EXPECT_EQ(context.settingsFolder(), "/somewhere/config");
    EXPECT_EQ(other.settingsFolder(), user);
    context.setSettingsFolder(std::string());
    EXPECT_EQ(context.settingsFolder(), user);
}

TEST(ApplicationContext, RecordingPromptsAnswerInTurnThenAsTheQuietOnes)
{
    RecordingPrompts prompts;
    // The yes/no and save questions draw on one queue: true, then false, then the quiet "no" once
    // it is empty. Files work alike, one list per dialog, so nothing is left for chooseFolder.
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
    // take() hands the lines over and leaves the record empty.
    EXPECT_TRUE(prompts.lines.empty());
}

} // namespace
