// Text point clouds: the column layouts, fill values, the
// writers' layouts, C-locale numbers, bad input, and Open3D reading ours.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"
#include "VeskCore/ProgressBar.h"

#include "FormatFixtures.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <fstream>

namespace {

using VeskIO::MeshReader;
using VeskIO::MeshWriter;
using VeskTest::LogCapture;
using VeskTest::TempFolder;

// One table line with the fields expected from it. Where point is false the loop stops after the
// count, so the remaining members are placeholders that are not read.
struct Row {
    const char* line;
    bool point;
    Eigen::Vector3d position;
    float intensity;
    Eigen::Vector3i color;
    Eigen::Vector3f normal;
};

// The count of numbers picks the layout: 3 are a position, 4 add an intensity, 6 add a colour, 7
// add both, 9 are position, colour and normal, and the line of 11 puts an intensity before colour
// and normal and ignores its last number. With 5 or 8 the position is kept and the rest dropped.
TEST(TextCloudTest, ColumnsByTheCountOfNumbers)
{
    // Stands for a normal the line does not give. A missing intensity is filled with 1 and a
    // missing colour with white.
    const float big = FLT_MAX;
    // Normals come back with length 1, so 3 0 4 becomes 0.6 0 0.8. Colours lose their fraction, so
    // 255.9 gives 255. A plus sign is accepted inside a line, but a line starting with a plus, a
    // point, a tab or # is skipped.
    const Row table[] = {
        {"1 2 3", true, {1, 2, 3}, 1.0f, {255, 255, 255}, {big, big, big}},
        {"1 2 3 0.5", true, {1, 2, 3}, 0.5f, {255, 255, 255}, {big, big, big}},
        {"1 2 3 0.5 10 20 30", true, {1, 2, 3}, 0.5f, {10, 20, 30}, {big, big, big}},
        {"1 2 3 10 20 30", true, {1, 2, 3}, 1.0f, {10, 20, 30}, {big, big, big}},
        {"1 2 3 4 5", true, {1, 2, 3}, 1.0f, {255, 255, 255}, {big, big, big}},
        {"1 2 3 4 5 6 7 8", true, {1, 2, 3}, 1.0f, {255, 255, 255}, {big, big, big}},
        {"1 2 3 0 0 0 0 0 2", true, {1, 2, 3}, 1.0f, {0, 0, 0}, {0, 0, 1}},
        {"1 2 3 0.25 1 2 3 3 0 4 99", true, {1, 2, 3}, 0.25f, {1, 2, 3}, {0.6f, 0, 0.8f}},
        {"  1  2   3", true, {1, 2, 3}, 1.0f, {255, 255, 255}, {big, big, big}},
        {"-1 2e3 +3", true, {-1, 2000, 3}, 1.0f, {255, 255, 255}, {big, big, big}},
        {"1 2 3 255.9 256 -1", true, {1, 2, 3}, 1.0f, {255, 255, 0}, {big, big, big}}, // clamped, not wrapped
        {"1 2 3 300 -5 12\r", true, {1, 2, 3}, 1.0f, {255, 0, 12}, {big, big, big}},
        {"1 2", false, {}, 0, {}, {}},
        {"1,2,3", false, {}, 0, {}, {}},
        {"\t1 2 3", false, {}, 0, {}, {}},
        {"+1 2 3", false, {}, 0, {}, {}},
        {".5 2 3", false, {}, 0, {}, {}},
        {"# 1 2 3", false, {}, 0, {}, {}},
    };
    TempFolder dir("textcloud");
    for (const Row& row : table) {
        // The leading 9 9 9 gives every file one point, because a file without points fails to
        // read. A skipped line therefore shows as 1 column, and an accepted one lands in column 1.
        const std::string path = dir.write("one.txt", std::string("9 9 9\n") + row.line + "\n");
        MeshReader reader;
        ASSERT_TRUE(reader.read(path, 0)) << row.line;
        ASSERT_EQ(reader.getVertices().cols(), row.point ? 2 : 1) << row.line;
        if (!row.point)
            continue;
        EXPECT_EQ(reader.getVertices().col(1), row.position) << row.line;
        EXPECT_EQ(reader.getIntensities()[1], row.intensity) << row.line;
        EXPECT_EQ(reader.getColors().col(1).cast<int>(), row.color) << row.line;
        EXPECT_TRUE(reader.getNormals().col(1).isApprox(row.normal, 1e-6f)) << row.line << "\n"
                                                                             << reader.getNormals().col(1);
        EXPECT_EQ(reader.getTexCoords().size(), 0);
    }
}

TEST(TextCloudTest, PtsCountLineIsSkipped)
{
    TempFolder dir("textcloud");
    LogCapture log;
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.write("a.pts", "2\n1 2 3 0.5 1 2 3\n4 5 6 0.25 4 5 6\n"), 0));
    EXPECT_EQ(reader.getVertices().cols(), 2);
    // The estimate is 3 while 2 points are stored, so it must not be taken for the final number of
    // vertices.
    EXPECT_TRUE(log.contains("Estimated points: 3"));
}

TEST(TextCloudTest, MalformedNumbersFailWithALogLine)
{
    TempFolder dir("textcloud");
    // The first line is good in each text, so the failure comes from the second. A second line
    // starting with a digit, a minus or a blank has to parse, whereas one starting with # is
    // passed over.
    for (const char* text : {"1 2 3\n1 x 3\n", "1 2 3\n- 2 3\n", "1 2 3\n 1 2 abc\n"}) {
        LogCapture log;
        MeshReader reader;
        EXPECT_FALSE(reader.read(dir.write("bad.xyz", text), 0)) << text;
        EXPECT_TRUE(log.contains("is not a number")) << log.text();
    }
    LogCapture log;
    MeshReader reader;
    // Both lines are skipped without a parse error, and having no point at all is what makes the
    // read fail.
    EXPECT_FALSE(reader.read(dir.write("none.xyz", "# nothing\nabc\n"), 0));
    EXPECT_EQ(reader.getVertices().cols(), 0);
}

TEST(TextCloudTest, WritersLayouts)
{
    TempFolder dir("textcloud");
    MeshWriter w(true);
    // The comma initialiser fills row by row while points are columns, so the two points are (1/3,
    // 2, 4) and (0.1, 3, 5).
    w.setVertices((Eigen::MatrixXd(3, 2) << 1.0 / 3, 0.1, 2, 3, 4, 5).finished());
    ASSERT_TRUE(w.writeToText(dir.path("a.pts")));
    EXPECT_EQ(TempFolder::read(dir.path("a.pts")), "2\n0.3333333333333333 2 4 1 255 255 255\n0.1 3 5 1 255 255 255\n");
    ASSERT_TRUE(w.writeToXyz(dir.path("a.xyz")));
    EXPECT_EQ(TempFolder::read(dir.path("a.xyz")), "0.3333333333333333 2 4\n0.1 3 5\n");
    // Filled by rows as well, so the first point gets the colour 1 3 5 and the second 2 4 6.
    w.setColors((MeshWriter::ByteMatrix(3, 2) << 1, 2, 3, 4, 5, 6).finished());
    ASSERT_TRUE(w.writeAlignedPointCloudText(dir.path("a.txt"), true));
    EXPECT_EQ(TempFolder::read(dir.path("a.txt")), "# Corvane Aligned PC\n# PositionX PositionY PositionZ ColorR ColorG "
                                                  "ColorB\n0.3333333333333333 2 4 1 3 5\n0.1 3 5 2 4 6\n");
    // With false the writer prints 1/3 with six significant digits, where true gave sixteen.
    MeshWriter low(false);
    low.setVertices((Eigen::MatrixXd(3, 1) << 1.0 / 3, 2, 3).finished());
    ASSERT_TRUE(low.writeToXyz(dir.path("b.xyz")));
    EXPECT_EQ(TempFolder::read(dir.path("b.xyz")), "0.333333 2 3\n");
    EXPECT_FALSE(w.writeToText("/nonexistent/a.pts"));
}

// The numbers do not follow the user's locale (a decimal comma).
TEST(TextCloudTest, NumbersInTheCLocale)
{
    // setlocale returns null and changes nothing when the locale is not installed, hence the
    // second try. If that one is missing too, the test runs in the current locale.
    const char* locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!locale)
        locale = std::setlocale(LC_ALL, "fr_FR.UTF-8");
    TempFolder dir("textcloud");
    MeshWriter w(true);
    w.setVertices((Eigen::MatrixXd(3, 1) << 0.5, 1.25, -2.75).finished());
    ASSERT_TRUE(w.writeToText(dir.path("a.pts")));
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.path("a.pts"), 0));
    // The locale belongs to the whole process, so it is put back for the tests that follow once
    // the file has been written and read.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(TempFolder::read(dir.path("a.pts")), "1\n0.5 1.25 -2.75 1 255 255 255\n");
    EXPECT_EQ(reader.getVertices().col(0), Eigen::Vector3d(0.5, 1.25, -2.75));
}

TEST(TextCloudTest, RoundTripsKeepEveryField)
{
    TempFolder dir("textcloud");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(3000);
    MeshWriter w = VeskIOTest::writerOf(c, true, true, true);
    ASSERT_TRUE(w.writeToText(dir.path("a.pts")));
    ASSERT_TRUE(w.writeAlignedPointCloudText(dir.path("a.txt"), true));
    ASSERT_TRUE(w.writeToXyz(dir.path("a.xyz")));
    MeshReader pts, txt, xyz;
    ASSERT_TRUE(pts.read(dir.path("a.pts"), 0));
    ASSERT_TRUE(txt.read(dir.path("a.txt"), 0));
    ASSERT_TRUE(xyz.read(dir.path("a.xyz"), 0));
    // 16 significant digits: within 1e-16 of the values' size.
    for (MeshReader* r : {&pts, &txt, &xyz}) {
        // The column counts must agree first, since Eigen can subtract only matrices of equal
        // size.
        ASSERT_EQ(r->getVertices().cols(), c.vertices.cols());
        EXPECT_LT((r->getVertices() - c.vertices).cwiseAbs().maxCoeff(), 1e-9);
    }
    EXPECT_EQ(pts.getColors(), c.colors);
    EXPECT_EQ(txt.getColors(), c.colors);
    EXPECT_EQ(pts.getIntensities(), c.intensities);
    // Normals get a tolerance because they pass through decimal text and the reader scales them to
    // length 1 again.
    EXPECT_TRUE(txt.getNormals().isApprox(c.normals, 1e-6f));
}

TEST(TextCloudTest, ProgressEveryHundredth)
{
    // Counts the updates and keeps the last number of ticks asked for. The empty overrides are
    // there because the interface needs them.
    struct Counter : VeskCore::ProgressBar {
        void start(const char*, bool, bool) override {}
        void finish() override {}
        void resetTicks(unsigned ticks, const char*) override { reset = ticks; }
        void resetGlobalTicks(unsigned, const char*) override {}
        void update(const char*) override { ++updates; }
        void updateGlobal(const char*) override {}
        unsigned reset = 0;
        int updates = 0;
    } counter;
    TempFolder dir("textcloud");
    // 25,000 points in 100 updates is one update for 250 points. The counter is given to the
    // reader and not to this writer, so writing adds nothing to it.
    MeshWriter w = VeskIOTest::writerOf(VeskIOTest::cloud(25000), false, false);
    ASSERT_TRUE(w.writeToXyz(dir.path("a.xyz")));
    MeshReader reader(&counter);
    ASSERT_TRUE(reader.read(dir.path("a.xyz"), 0));
    EXPECT_EQ(counter.reset, 100u);
    EXPECT_EQ(counter.updates, 100);
}

// Open3D's readers on our text files: the same positions and colours.
TEST(TextCloudTest, OpensInOpen3D)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "Open3D's Python module is not installed";
    TempFolder dir("textcloud");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(500);
    MeshWriter w = VeskIOTest::writerOf(c);
    ASSERT_TRUE(w.writeToXyz(dir.path("a.xyz")));
    ASSERT_TRUE(w.writeToText(dir.path("a.pts")));
    // The script prints one line: three counts, the position sums of both clouds and the colour
    // sum. Open3D holds colours from 0 to 1, so the sum is multiplied by 255 to compare it with
    // bytes.
    const std::string script = dir.write("check.py", R"(
import sys, open3d as o3d, numpy as np
xyz = o3d.io.read_point_cloud(sys.argv[1], format='xyz')
pts = o3d.io.read_point_cloud(sys.argv[2], format='pts')
p = np.asarray(xyz.points)
q = np.asarray(pts.points)
c = np.asarray(pts.colors)
print(len(p), len(q), len(c), '%.6f %.6f %.6f' % tuple(p.sum(axis=0)), '%.6f %.6f %.6f' % tuple(q.sum(axis=0)), '%.4f' % (c.sum() * 255))
)");
    int status = 0;
    const std::string out =
        VeskTest::runCommand(python + " '" + script + "' '" + dir.path("a.xyz") + "' '" + dir.path("a.pts") + "'", status);
    ASSERT_EQ(status, 0) << out;
    long n1 = 0, n2 = 0, n3 = 0;
    double s[6], colorSum = 0;
    // Finds the start of the last line, so that messages printed before the result are passed
    // over. Starting two characters from the end skips the closing line end: for "warn\n5 5\n", 9
    // characters long, the search starts at 7, finds the line end at 4 and the result begins at 5.
    const std::size_t last = out.rfind("\n", out.size() - 2);
    const char* result = out.c_str() + (last == std::string::npos ? 0 : last + 1);
    ASSERT_EQ(std::sscanf(result, "%ld %ld %ld %lf %lf %lf %lf %lf %lf %lf", &n1, &n2, &n3, s, s + 1, s + 2, s + 3,
                          s + 4, s + 5, &colorSum),
              10)
        << out;
    EXPECT_EQ(n1, 500);
    EXPECT_EQ(n2, 500);
    EXPECT_EQ(n3, 500);
    const Eigen::Vector3d sum = c.vertices.rowwise().sum();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s[k], sum[k], 1e-3);
        EXPECT_NEAR(s[3 + k], sum[k], 1e-3);
    }
    // The tolerance is less than one colour step, so a single channel that is off by 1 in a single
    // point fails.
    EXPECT_NEAR(colorSum, c.colors.cast<double>().sum(), 0.5);
}

} // namespace
