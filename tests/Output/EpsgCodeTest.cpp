// EPSG codes of the coordinate-system list's systems, and their texts.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Output/EpsgCode.h"
#include "Output/WktParser.h"

TEST(EpsgCode, EveryUtmZoneTextGivesItsCodeBackAndOtherCodesHaveNoText)
{
    for (int base : {32600, 32700})
        for (int zone = 1; zone <= 60; ++zone) {
            const std::string text = EpsgCode::utmZoneText(base + zone);
            const WktParser system(text);
            ASSERT_TRUE(system.isSupportedProjection()) << text;
            std::string citation;
            EXPECT_EQ(EpsgCode::of(system, &citation), base + zone);
            EXPECT_EQ(citation, "WGS 84 / UTM zone " + std::to_string(zone) + (base == 32700 ? "S" : "N"));
        }
    for (int code : {0, 4326, 32600, 32661, 32700, 32761, 2056, -32611})
        EXPECT_TRUE(EpsgCode::utmZoneText(code).empty()) << code;
    // A zone's name with another meridian is not that zone.
    std::string moved = EpsgCode::utmZoneText(32611);
    moved.replace(moved.find("-117.0"), 6, "-116.0");
    EXPECT_EQ(EpsgCode::of(WktParser(moved)), 0);
    EXPECT_EQ(EpsgCode::of(WktParser()), 0);

    // Any system PROJ knows, from its ESRI text as a project keeps it; also
    // those PROJ's identification alone does not find back (a south-
    // orientated grid, a datum of a later version, one ESRI names alike).
    for (const auto& known : std::vector<std::pair<int, std::string>>{
             {2230, "NAD83 / California zone 6 (ftUS)"},
             {25832, "ETRS89 / UTM zone 32N"},
             {2056, "CH1903+ / LV95"},
             {2053, "Hartebeesthoek94 / Lo29"},
             {22307, "NAD83(CSRS)v3 / UTM zone 7N"},
             {21222, "GSK-2011 / GSK 3GK zone 22"}}) {
        std::string citation;
        EXPECT_EQ(EpsgCode::of(WktParser(WktParser("EPSG:" + std::to_string(known.first)).wkt()), &citation),
                  known.first);
        EXPECT_EQ(citation, known.second);
    }
}

