// PTX: scans with their transformations, the scan count,
// no-return cells dropped, clamped colours, bad input, and the writer.
#include "VeskIO/MeshReader.h"
#include "VeskIO/MeshWriter.h"

#include "FormatFixtures.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using VeskIO::MeshReader;
using VeskIO::MeshWriter;
using VeskTest::LogCapture;
using VeskTest::TempFolder;

// Builds the ten header lines of one PTX scan: columns, rows, the scanner's position, its three
// axes and a 4 x 4 matrix by rows. The translation is the matrix's last row, so "100 0 0 1" moves
// x by 100. The separate position line stays at 0 0 0, so a shift in the vertices read back comes
// from the matrix.
std::string header(int columns, int rows, const char* translation = "0 0 0 1")
{
    return std::to_string(columns) + "\n" + std::to_string(rows) +
           "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" + translation + "\n";
}

TEST(PtxTest, TranslatedPointWithIntensityAndColour)
{
    TempFolder dir("ptx");
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.write("a.ptx", header(1, 1, "100 0 0 1") + "1.5 2 3 0.5 10 20 30\n"), 0));
    EXPECT_EQ(reader.getVertices().col(0), Eigen::Vector3d(101.5, 2, 3));
    EXPECT_EQ(reader.getIntensities()[0], 0.5f);
    EXPECT_EQ(reader.getColors().col(0).cast<int>(), Eigen::Vector3i(10, 20, 30));
}

TEST(PtxTest, TwoScansEachWithItsTransformation)
{
    TempFolder dir("ptx");
    // Scan 0 has 3 x 2 = 6 cells without colours and scan 1 has 1 x 2 = 2 cells with them. The
    // matrix of scan 1 adds 10 to y, so its cell 2 2 2 must come back as (2, 12, 2).
    const std::string text = header(3, 2) + "1 0 0 0.1\n2 0 0 0.2\n3 0 0 0.3\n4 0 0 0.4\n5 0 0 0.5\n6 0 0 0.6\n" +
                             header(1, 2, "0 10 0 1") + "1 1 1 0.7 1 2 3\n2 2 2 0.8 4 5 6\n";
    const std::string path = dir.write("two.ptx", text);
    MeshReader reader;
    EXPECT_EQ(reader.scanCount(path), 2);
    ASSERT_TRUE(reader.read(path, 0));
    EXPECT_EQ(reader.getVertices().cols(), 6);
    EXPECT_EQ(reader.getColors().size(), 0); // no colours in scan 0
    // The same reader is used again, so the six points of scan 0 must be replaced, not added to.
    ASSERT_TRUE(reader.read(path, 1));
    ASSERT_EQ(reader.getVertices().cols(), 2);
    EXPECT_EQ(reader.getVertices().col(1), Eigen::Vector3d(2, 12, 2));
    EXPECT_EQ(reader.getColors().cols(), 2);
    // A scan beyond the last leaves the container as it is.
    ASSERT_TRUE(reader.read(path, 2));
    EXPECT_EQ(reader.getVertices().cols(), 2);
}

TEST(PtxTest, NoReturnCellsAreDroppedKeepingTheOthersAligned)
{
    TempFolder dir("ptx");
    // The second cell has an intensity of 0.5 but a zero position, so the position alone marks a
    // cell without a return. Cells 1 and 3 go, and cell 2 moves to column 1 together with its
    // intensity 0.3 and its colour 3.
    const std::string text = header(4, 1) + "1 2 3 0.1 1 1 1\n0 0 0 0.5 0 0 0\n4 5 6 0.3 3 3 3\n0 0 0 0 0 0 0\n";
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.write("holes.ptx", text), 0));
    ASSERT_EQ(reader.getVertices().cols(), 2);
    EXPECT_EQ(reader.getVertices().col(1), Eigen::Vector3d(4, 5, 6));
    EXPECT_EQ(reader.getIntensities()[1], 0.3f);
    EXPECT_EQ(reader.getColors()(0, 1), 3);
}

TEST(PtxTest, ColoursAreClampedNotWrapped)
{
    TempFolder dir("ptx");
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.write("c.ptx", header(1, 1) + "1 2 3 0.5 300 -1 256\n"), 0));
    // Keeping just the low byte would have given 44, 255 and 0.
    EXPECT_EQ(reader.getColors().col(0).cast<int>(), Eigen::Vector3i(255, 0, 255));
}

TEST(PtxTest, PositionsOnlyWarnOnceAndKeepNoIntensities)
{
    TempFolder dir("ptx");
    LogCapture log;
    MeshReader reader;
    ASSERT_TRUE(reader.read(dir.write("p.ptx", header(2, 1) + "1 2 3\n4 5 6\n"), 0));
    // Both cells lack a fourth number, so a warning for each cell would count 2.
    EXPECT_EQ(log.count("MeshReaderPtx - Unable to read intensity."), 1);
    EXPECT_EQ(reader.getIntensities().size(), 0);
    EXPECT_EQ(reader.getColors().size(), 0);
    EXPECT_EQ(reader.getVertices().cols(), 2);
}

TEST(PtxTest, BadInputFailsWithALogLine)
{
    TempFolder dir("ptx");
    const std::pair<const char*, std::string> table[] = {
        {"double blank", header(1, 1) + "1  2 3 0.5\n"},
        {"malformed number", header(1, 1) + "1 x 3 0.5\n"},
        {"malformed header", "3\nrows\n"},
        {"malformed matrix", header(1, 1).replace(header(1, 1).find("1 0 0 0"), 1, "q") + "1 2 3 0.5\n"},
        {"truncated", header(3, 1) + "1 2 3 0.5\n"},
        {"grid beyond the file", header(100000, 100000) + "1 2 3 0.5\n"},
        {"malformed intensity", header(1, 1) + "1 2 3 zz\n"},
    };
    for (const auto& row : table) {
        // A fresh capture for each case keeps the log line of an earlier case from satisfying this
        // one.
        LogCapture log;
        MeshReader reader;
        EXPECT_FALSE(reader.read(dir.write("bad.ptx", row.second), 0)) << row.first;
        EXPECT_TRUE(log.contains("MeshReaderPtx")) << row.first << ": " << log.text();
    }
}

TEST(PtxTest, ScanCounts)
{
    TempFolder dir("ptx");
    MeshReader reader;
    EXPECT_EQ(reader.scanCount(dir.write("empty.ptx", "")), 0);
    EXPECT_EQ(reader.scanCount(dir.path("missing.ptx")), 1);
    // Six bare line ends stand for the 3 x 2 cells, so counting scans must not depend on numbers
    // in the cells.
    EXPECT_EQ(reader.scanCount(dir.write("one.ptx", header(3, 2) + std::string(6, '\n'))), 1);
}

TEST(PtxTest, WriterLayoutAndRoundTrip)
{
    TempFolder dir("ptx");
    MeshWriter plain(true);
    plain.setVertices(Eigen::MatrixXd::Constant(3, 5, 2.5));
    ASSERT_TRUE(plain.writeToPtx(dir.path("p.ptx")));
    // The header takes 60 characters and the first point 14, hence 74. Five points become a grid
    // of 5 columns and 1 row, and a writer without intensities puts 1 in their place.
    EXPECT_EQ(TempFolder::read(dir.path("p.ptx")).substr(0, 74),
              "5\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n2.5 2.5 2.5 1\n");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(2000);
    MeshWriter w = VeskIOTest::writerOf(c);
    ASSERT_TRUE(w.writeToPtx(dir.path("c.ptx")));
    MeshReader reader;
    EXPECT_EQ(reader.scanCount(dir.path("c.ptx")), 1);
    ASSERT_TRUE(reader.read(dir.path("c.ptx"), 0));
    ASSERT_EQ(reader.getVertices().cols(), c.vertices.cols());
    EXPECT_LT((reader.getVertices() - c.vertices).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_EQ(reader.getColors(), c.colors);
    EXPECT_EQ(reader.getIntensities(), c.intensities);
}

} // namespace
