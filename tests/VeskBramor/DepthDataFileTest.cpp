/*
 * Writes small depth maps to a temporary folder, reads them back and checks both the values and
 * the raw bytes. sampleMap supplies maps with known contents; the damage cases patch or cut the
 * bytes of a good file at fixed offsets, so they depend on the exact layout that the first test
 * pins down. The last test goes through saveDepthData, which picks one candidate per pixel before
 * the file is written, and reads its result with the same reader.
 */
#include "VeskBramor/DepthDataFile.h"

#include <filesystem>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "MobCuda/MobImage.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using VeskBramor::DepthData;
using VeskBramor::DepthDataStatus;

DepthData sampleMap(int w, int h, float scale)
{
    DepthData d;
    d.imageScale = scale;
    d.scores.resize(h, w);
    d.depths.resize(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Scores are zero on every third diagonal and positive elsewhere, so unknown pixels
            // take part in the round trip: (0, 0) gives 0 and (x 1, y 0) gives 0.2.
            d.scores(y, x) = (x + y) % 3 == 0 ? 0.0f : 0.1f * (x + 1) + 0.01f * y;
            d.depths(y, x) = 2.0f + x - 0.5f * y;
        }
    return d;
}

TEST(DepthDataFile, FourByThreeMapIs132BytesAndRoundTrips)
{
    VeskTest::TempFolder tmp("depthdata");
    const std::string path = tmp.path("map.bin");
    const DepthData written = sampleMap(4, 3, 2.5f);
    ASSERT_TRUE(VeskBramor::writeDepthData(path, written));
    // 4 bytes of scale, then per matrix 16 bytes of row and column counts and 12 floats of 48
    // bytes: 4 + 2 * (16 + 48) = 132.
    EXPECT_EQ(std::filesystem::file_size(path), 132u);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    const std::string bytes = VeskTest::TempFolder::read(path);
    std::int64_t rows = 0, cols = 0;
    // The counts start at byte 4, which is not a multiple of 8, so they are copied out instead of
    // being read through a cast pointer.
    std::memcpy(&rows, bytes.data() + 4, 8);
    std::memcpy(&cols, bytes.data() + 12, 8);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 4);
    float firstScoreOfColumn1 = 0.0f; // column-major: element (row 0, column 1) follows column 0's three rows
    std::memcpy(&firstScoreOfColumn1, bytes.data() + 20 + 12, 4);
    EXPECT_EQ(firstScoreOfColumn1, written.scores(0, 1));

    DepthData read;
    ASSERT_EQ(VeskBramor::readDepthData(path, read), DepthDataStatus::Valid);
    EXPECT_EQ(read.imageScale, 2.5f);
    EXPECT_EQ(read.scores, written.scores);
    EXPECT_EQ(read.depths, written.depths);
}

TEST(DepthDataFile, DamagedFilesAreDetectedByTheirSizes)
{
    VeskTest::TempFolder tmp("depthdata");
    const std::string good = tmp.path("good.bin");
    ASSERT_TRUE(VeskBramor::writeDepthData(good, sampleMap(4, 3, 1.0f)));
    const std::string bytes = VeskTest::TempFolder::read(good);

    std::string otherDepthSize = bytes;
    const std::int64_t five = 5;
    // The scores end at byte 20 + 48 = 68, where the depth matrix's row count starts; its column
    // count follows at 76 and turns from 4 into 5, while the file length stays right.
    std::memcpy(&otherDepthSize[20 + 48 + 8], &five, 8);
    std::string hugeRows = bytes;
    // 2^40 rows of 4 floats would need 2^44 bytes, so the count has to be rejected against the
    // file size before any allocation.
    const std::int64_t huge = std::int64_t(1) << 40;
    std::memcpy(&hugeRows[4], &huge, 8);
    std::string badScale = bytes;
    const float negative = -1.0f;
    std::memcpy(&badScale[0], &negative, 4);

    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"header only", bytes.substr(0, 20)},
        {"truncated in the scores", bytes.substr(0, 40)},
        {"truncated in the depths", bytes.substr(0, 131)},
        {"trailing bytes", bytes + "x"},
        {"depth matrix of another size", otherDepthSize},
        {"impossible row count", hugeRows},
        {"negative scale", badScale},
    };
    for (const auto& c : cases) {
        const std::string path = tmp.write(std::string(c.name) + ".bin", c.content);
        // Starts out filled, so that the size check below shows that a failed read empties the map
        // rather than leaving old values.
        DepthData read = sampleMap(2, 2, 1.0f);
        std::string reason;
        EXPECT_EQ(VeskBramor::readDepthData(path, read, &reason), DepthDataStatus::Damaged) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
        EXPECT_EQ(read.scores.size(), 0) << c.name;
        EXPECT_EQ(VeskBramor::checkDepthData(path), DepthDataStatus::Damaged) << c.name;
    }
    DepthData read;
    EXPECT_EQ(VeskBramor::readDepthData(tmp.path("absent.bin"), read), DepthDataStatus::Missing);
}

TEST(DepthDataFile, NamesAreKeyedByCameraIndexAndIdNotByName)
{
    DozuViD::Camera a, b;
    a.setId(7);
    b.setId(7);
    // Names that would become equal if the slash were replaced by an underscore; the expected file
    // name holds only index 0 and id 7.
    a.setName("a/b");
    b.setName("a_b");
    const std::string fa = VeskBramor::depthDataFileName("/tmp/x/", 0, a);
    const std::string fb = VeskBramor::depthDataFileName("/tmp/x/", 1, b);
    EXPECT_EQ(fa, "/tmp/x/depthdata_0_7.bin");
    EXPECT_NE(fa, fb);
    b.setId(8);
    EXPECT_NE(VeskBramor::depthDataFileName("/tmp/x/", 0, a), VeskBramor::depthDataFileName("/tmp/x/", 0, b));
}

TEST(DepthDataFile, MapsMustFitTheirCamerasImage)
{
    // 640 x 480 photo: a full map, a half-size map at scale 2, and maps that
    // belong to another image.
    EXPECT_TRUE(VeskBramor::depthDataFitsImage(480, 640, 1.0f, 640, 480));
    EXPECT_TRUE(VeskBramor::depthDataFitsImage(240, 320, 2.0f, 640, 480));
    // 239 * 2 = 478 and 319 * 2 = 638 fall just short of 480 and 640; a map may lose a row and a
    // column to rounding when the photo is reduced.
    EXPECT_TRUE(VeskBramor::depthDataFitsImage(239, 319, 2.0f, 640, 480));
    EXPECT_FALSE(VeskBramor::depthDataFitsImage(480, 640, 2.0f, 640, 480));
    EXPECT_FALSE(VeskBramor::depthDataFitsImage(100, 100, 1.0f, 640, 480));
    EXPECT_FALSE(VeskBramor::depthDataFitsImage(0, 0, 1.0f, 640, 480));
}

TEST(DepthDataFile, WorkerWriterTakesTheChosenCandidate)
{
    // W 3, H 2, K 3 candidates: label 2 (= K - 1) is unknown, 5 is out of range.
    const unsigned w = 3, h = 2, k = 3;
    MobImage<float> scores(w, h, 1, k, 0.0f), depths(w, h, 1, k, 0.0f);
    MobImage<unsigned char> labels(w, h, 1, 1, 0);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned l = 0; l < k; ++l) {
                scores(x, y, 0, l) = 0.1f * (l + 1);
                // Each depth tells its pixel and candidate: x 1, y 0 with candidate 1 gives 10 + 0
                // + 100 = 110. The unknown candidate holds nonzero values too, so a zero in the
                // result cannot have been copied from it.
                depths(x, y, 0, l) = 10.0f * x + y + 100.0f * l;
            }
    const unsigned char chosen[2][3] = {{0, 1, 2}, {1, 5, 0}};
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            labels(x, y) = chosen[y][x];

    VeskTest::TempFolder tmp("depthdata");
    const std::string path = tmp.path("view.bin");
    VeskTest::LogCapture log;
    ASSERT_TRUE(VeskBramor::saveDepthData(path, scores, depths, labels, 4.0f));
    // An out-of-range label is logged but does not fail the save; its pixel is written as unknown.
    EXPECT_NE(log.text().find("Label out of range."), std::string::npos);

    DepthData read;
    ASSERT_EQ(VeskBramor::readDepthData(path, read), DepthDataStatus::Valid);
    EXPECT_EQ(read.imageScale, 4.0f);
    Eigen::MatrixXf expectScore(2, 3), expectDepth(2, 3);
    // Eigen fills row by row, so the first three values belong to y = 0. Comparing exactly works
    // because 0.2f is exactly twice 0.1f.
    expectScore << 0.1f, 0.2f, 0.0f, 0.2f, 0.0f, 0.1f;
    expectDepth << 0.0f, 110.0f, 0.0f, 101.0f, 0.0f, 21.0f;
    EXPECT_EQ(read.scores, expectScore);
    EXPECT_EQ(read.depths, expectDepth);

    EXPECT_FALSE(VeskBramor::saveDepthData(tmp.path("no/such/folder/view.bin"), scores, depths, labels, 1.0f));
}

} // namespace
