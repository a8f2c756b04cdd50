// The render document's display options without a scene: a set field that
// differs is taken and announced once per call; an unset field or the same
// value changes nothing.
#include <gtest/gtest.h>

#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

TEST(DisplayOptions, SetFieldsThatDifferAreTakenAndAnnouncedOnce)
{
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    int changes = 0;
    QObject::connect(&render, &RenderDocument::displayOptionsChanged, [&changes] { ++changes; });
    EXPECT_FALSE(render.displayOptions().gridColour);

    DisplayOptions options;
    options.gridColour = Ogre::ColourValue(0, 1, 0, 1);
    options.controlPointsSize = 4.0f;
    render.setDisplayOptions(options);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(render.displayOptions().gridColour, Ogre::ColourValue(0, 1, 0, 1));
    render.setDisplayOptions(options);
    EXPECT_EQ(changes, 1) << "the same values";
    render.setDisplayOptions(DisplayOptions());
    EXPECT_EQ(changes, 1) << "nothing set";

    DisplayOptions alpha;
    alpha.cameraPyramidAlpha = 0.5f;
    render.setDisplayOptions(alpha);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(render.displayOptions().controlPointsSize, 4.0f) << "an unset field keeps its value";
    EXPECT_EQ(render.displayOptions().cameraPyramidAlpha, 0.5f);
}
