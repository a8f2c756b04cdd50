// The X11 OpenGL probe: its reading of version texts, and on a screen the
// context it makes.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "Interface/Shell/GlxOpenGLProbe.h"

TEST(GlxOpenGLProbe, VersionTextsReachOrMissTheLevel)
{
    struct Row {
        const char* text;
        int major, minor;
        bool reaches;
    };
    for (const Row& row : {Row{"4.5 (Compatibility Profile) Mesa 22.3.6", 2, 0, true},
                           Row{"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 6, false},
                           Row{"2.1 Mesa 10.0", 2, 0, true}, Row{"2.1 Mesa 10.0", 2, 2, false},
                           Row{"1.4 (2.1 Mesa 7.0)", 2, 0, false}, Row{"1.4", 1, 4, true},
                           Row{"OpenGL ES 3.2 Mesa 22.3.6", 2, 0, true},
                           Row{"OpenGL ES 3.2 Mesa 22.3.6", 3, 0, false}, Row{"OpenGL ES 1.1", 1, 4, false},
                           Row{"", 1, 0, false}, Row{"Mesa", 1, 0, false}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(GlxOpenGLProbe::versionReaches(row.text, row.major, row.minor), row.reaches);
    }
    EXPECT_FALSE(GlxOpenGLProbe::versionReaches(nullptr, 1, 0));
}

// Mesa's software OpenGL gives well above 2.0 and below 99; asked again,
// the probe answers the same on its open connection.
TEST(GlxOpenGLProbe, ProvesTheScreensOpenGl)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs a screen (runs under Xvfb as Interface.ViewUnderXvfb)";
    GlxOpenGLProbe probe;
    EXPECT_TRUE(probe.supports(2, 0));
    EXPECT_FALSE(probe.supports(99, 0));
    EXPECT_TRUE(probe.supports(1, 4));
}
