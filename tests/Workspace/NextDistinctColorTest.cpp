/*
 * Draws 21 colours in a row from a generator that remembers its last hue, and checks that each hue
 * lies 0.618 of the circle after the one before.
 */
#include <gtest/gtest.h>

#include "Workspace/NextDistinctColor.h"

#include <QColor>

#include <cmath>

TEST(NextDistinctColor, HueAdvancesByTheGoldenFractionAtFixedSaturationAndValue)
{
    QColor previous = nextDistinctColor();
    for (int i = 0; i < 20; ++i) {
        const QColor c = nextDistinctColor();
        EXPECT_NEAR(c.hsvSaturationF(), 0.65, 1e-3);
        EXPECT_NEAR(c.valueF(), 0.95, 1e-3);
        EXPECT_DOUBLE_EQ(c.alphaF(), 1.0);
        // Adding 1 keeps the difference positive when the hue wraps: from 0.700 to 0.318 it is
        // -0.382, which becomes 0.618.
        const double step = std::fmod(c.hsvHueF() - previous.hsvHueF() + 1.0, 1.0);
        EXPECT_NEAR(step, 0.618033988749895, 1e-3) << i;
        previous = c;
    }
}
