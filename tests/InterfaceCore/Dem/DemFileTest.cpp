// An elevation model read from a GeoTIFF: heights, flags, range and
// georeference, the refusal of a model above the caller's limit, and the
// viewer's load naming the file it cannot read, and the refusal of an
// infinite height.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceCore/Dem/DemFile.h"
#include "InterfaceCore/Dem/DemLoad.h"
#include "InterfaceCore/Dem/DemRaster.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "support/TempFolder.h"

TEST(DemFile, ReadsHeightsFlagsRangeAndGeoreferenceWithinItsLimit)
{
    VeskTest::TempFolder dir("dem-file");
    // 4 x 3 heights, one cell without data.
    std::vector<float> heights(12);
    // Cell i holds 10 + 0.5 * i, from 10.0 at i = 0 to 15.5 at i = 11. A float holds these values
    // exactly, so the checks below can use EXPECT_EQ.
    for (int i = 0; i < 12; ++i)
        heights[static_cast<std::size_t>(i)] = 10.0f + 0.5f * static_cast<float>(i);
    // Index 5 is column 1, row 1. It would have been 12.5, inside the range, so leaving it out
    // does not move either end.
    heights[5] = std::numeric_limits<float>::quiet_NaN();
    const std::string path = dir.path("dem.tif");
    ASSERT_TRUE(GeoTiffWriter(path, 96, 96)
                    .writeDem({heights.data(), 4, 3, 1}, GeoTiffWriter::Affine{0.5, 0, 1000, 0, -0.5, 2000}, WktParser()));

    DemRaster dem;
    float lowest = 0.0f, highest = 0.0f;
    std::string error;
    WorldFileTerms georeference;
    // The limit is inclusive: 4 * 3 samples of 4 bytes are exactly 48. The flag channel is not
    // counted, since with it the raster holds 24 floats, or 96 bytes.
    ASSERT_TRUE(DemFile::read(path, 48, dem, lowest, highest, error, &georeference)) << error;
    ASSERT_EQ(dem.width(), 4);
    ASSERT_EQ(dem.height(), 3);
    ASSERT_EQ(dem.spectrum(), 2);
    for (int i = 0; i < 12; ++i) {
        const int x = i % 4, y = i / 4;
        // The NaN comes back as height 0 with flag 0, so code that uses the heights has to look at
        // channel 1 to tell it from a real height of 0.
        EXPECT_EQ(dem(x, y, 0, 1), i == 5 ? 0.0f : 1.0f) << i;
        EXPECT_EQ(dem(x, y, 0, 0), i == 5 ? 0.0f : heights[static_cast<std::size_t>(i)]) << i;
    }
    // If the cell without data were counted with its stored 0, the lowest height would be 0 and
    // not 10.
    EXPECT_EQ(lowest, 10.0f);
    EXPECT_EQ(highest, 15.5f);
    EXPECT_TRUE(georeference.isSet());
    EXPECT_DOUBLE_EQ(georeference.A, 0.5);

    // One byte short of the 48 bytes of its samples: refused with the file
    // and the reason, nothing kept.
    DemRaster refused;
    EXPECT_FALSE(DemFile::read(path, 47, refused, lowest, highest, error));
    EXPECT_TRUE(refused.is_empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("exceed the limit of 47 bytes"), std::string::npos) << error;
}

TEST(DemFile, AnInfiniteHeightIsRefusedWithItsPlace)
{
    VeskTest::TempFolder dir("dem-infinite");
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float sample;
        const char* said;
    } cases[] = {{-inf, "is -inf"}, {inf, "is inf"}};
    // Both signs are tried because the message has to carry the sign as well as the place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<float> heights(12, 20.0f);
        heights[6] = c.sample; // column 2, row 1
        const std::string path = dir.path("dem.tif");
        ASSERT_TRUE(GeoTiffWriter(path, 96, 96).writeDem({heights.data(), 4, 3, 1}, std::nullopt, WktParser()));
        DemRaster dem;
        float lowest = 0.0f, highest = 0.0f;
        std::string error;
        // The 48 bytes are just enough for the samples, so the size limit cannot be what refuses
        // this file.
        EXPECT_FALSE(DemFile::read(path, 48, dem, lowest, highest, error));
        EXPECT_TRUE(dem.is_empty());
        EXPECT_EQ(error, path + ": the sample at column 2, row 1 " + c.said +
                             ": a height must be finite (NaN marks no data)");
    }
}

TEST(DemLoad, AMissingOrUnreadableFileSaysWhichAndWhyAndHoldsNoModel)
{
    VeskTest::TempFolder dir("dem-load");
    const std::string missing = dir.path("missing.tif");
    const std::string notATiff = dir.write("text.tif", "no elevation model here\n");
    // One path has no file behind it, the other has a file whose content is plain text in spite of
    // its suffix.
    for (const std::string& path : {missing, notATiff}) {
        const DemLoad load = DemLoad::read(path, DemFile::kViewerMaxBytes);
        EXPECT_FALSE(load.loaded()) << path;
        // A load that failed must not pass for a model whose heights are all equal.
        EXPECT_FALSE(load.flat()) << path;
        EXPECT_TRUE(load.raster.is_empty()) << path;
        EXPECT_NE(load.error.find(path), std::string::npos) << load.error;
        EXPECT_FALSE(load.georeference.isSet()) << path;
    }
}
