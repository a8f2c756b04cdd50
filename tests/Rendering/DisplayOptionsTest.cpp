// The render document's display options without a scene: a speed, colour
// or size that is set and differs is taken and announced once per call, an
// unset field or the same value changes nothing; a display mode or a shown
// aid is taken and announced whenever set.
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

    // The modes start as new objects do; the aids of a scene never set up
    // read as hidden.
    const DisplayOptions start = render.displayOptions();
    EXPECT_TRUE(*start.meshColours);
    EXPECT_FALSE(*start.uniformColours || *start.wireframe || *start.lighting || *start.meshVolumes);
    EXPECT_EQ(*start.confidenceColours, ConfidenceColours());
    EXPECT_TRUE(*start.cameras);
    EXPECT_FALSE(*start.grid || *start.boundingBox || *start.controlPoints);
    render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::wireframe, false));
    EXPECT_EQ(changes, 3) << "a mode is announced even when it stays";
    render.setLightingEnabled(true);
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(*render.displayOptions().lighting);
    render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::referenceSystemCorner, 7));
    EXPECT_EQ(render.displayOptions().referenceSystemCorner, 2) << "an unknown corner is the bottom left";
}
