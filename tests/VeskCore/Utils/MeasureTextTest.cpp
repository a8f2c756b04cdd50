#include <gtest/gtest.h>

#include <string>

#include "VeskCore/Utils/MeasureText.h"

using VeskCore::Measure;

TEST(MeasureText, FixedNotationWithTheDecimalsOfTheUnit)
{
    struct Case {
        double value;
        Measure kind;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {24000000.0, Measure::Volume, "m", "24000000.000000 m\u00B3"},
        {10010503.69, Measure::Volume, "m", "10010503.690000 m\u00B3"},
        {305440.96, Measure::Area, "m", "305440.9600 m\u00B2"},
        {2.858, Measure::Length, "m", "2.8580 m"},
        {9.3766, Measure::Length, "ft", "9.3766 ft"},
        // A square or cubic foot is about a tenth or three hundredths of
        // the metre's: fewer decimals reach a square or cubic centimetre.
        {305440.96, Measure::Area, "ft", "305440.960 ft\u00B2"},
        {848.0, Measure::Volume, "US survey foot", "848.00000 US survey foot\u00B3"},
        {1234.5, Measure::Length, "mm", "1234.5 mm"},
        {48.0, Measure::Volume, "", "48.000000"},
        {72.8024, Measure::Volume, "units", "72.802400 units\u00B3"},
        {-0.00004, Measure::Length, "m", "-0.0000 m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeskCore::measureText(c.value, c.kind, c.unit), c.text) << c.text;
}
