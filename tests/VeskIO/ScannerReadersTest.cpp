// FARO scans through a fake grid source and the scanner
// plug-ins loaded by absolute path from the program's folder:
// the test plug-in stands in for DotProduct, ZF and Riegl are missing.
#include "VeskIO/MeshReader.h"

#include "Platform/FaroScanSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>

namespace {

using VeskIO::MeshReader;
using VeskTest::LogCapture;

// A workspace of three scans of 5000 columns by 2000 rows: the point of row
// r in column c is (c + 1, r, scan) except every 1000th row, which has no
// return; its value holds the bytes 51, 34, 17, 0 (lowest first).
class FakeFaro : public Platform::FaroScanSource {
public:
    static int loads;
    void setPointValueMode(int) override {}
    int load(const std::string& path) override
    {
        ++loads;
        return path.find("missing") != std::string::npos ? 13 : 0;
    }
    int scanCount() override { return 3; }
    int selectScan(int scan) override { return scan >= 0 && scan < 3 ? 0 : 1; }
    int rows(int) override { return 2000; }
    int columns(int) override { return 5000; }
    void position(int scan, double& x, double& y, double& z) override
    {
        x = 10.0 * scan;
        y = 0;
        z = 0;
    }
    void orientation(int scan, double& ax, double& ay, double& az, double& angle) override
    {
        ax = 0;
        ay = 0;
        az = 1;
        angle = scan == 2 ? std::acos(-1.0) / 2 : 0;
    }
    int columnPoints(int scan, int, int column, int count, double* xyz, std::int32_t* values) override
    {
        for (int r = 0; r < count; ++r) {
            const bool hole = r % 1000 == 999;
            xyz[3 * r] = hole ? 0 : column + 1;
            xyz[3 * r + 1] = hole ? 0 : r;
            xyz[3 * r + 2] = hole ? 0 : scan;
            values[r] = 51 | (34 << 8) | (17 << 16);
        }
        return 0;
    }
};
int FakeFaro::loads = 0;

std::unique_ptr<Platform::FaroScanSource> makeFake() { return std::make_unique<FakeFaro>(); }

struct WithFakeFaro {
    WithFakeFaro() { Platform::setFaroScanSourceFactory(&makeFake); }
    ~WithFakeFaro() { Platform::setFaroScanSourceFactory(nullptr); }
};

TEST(FaroReaderTest, WithoutTheSdkEveryReadFails)
{
    LogCapture log;
    MeshReader reader;
    EXPECT_FALSE(reader.read("scan.fls", 0));
    EXPECT_EQ(reader.scanCount("work.fws"), 1);
    EXPECT_EQ(log.count("[MeshReaderFaro] Unable to load the file!"), 2);
}

TEST(FaroReaderTest, WorkspaceScansWithPosesAndColours)
{
    WithFakeFaro fake;
    MeshReader reader;
    EXPECT_EQ(reader.scanCount("work.fws"), 3);
    ASSERT_TRUE(reader.read("work.fws", 2));
    // 10,000,000 cells less the 10,000 without a return.
    ASSERT_EQ(reader.getVertices().cols(), 10000000 - 10000);
    ASSERT_EQ(reader.getColors().cols(), reader.getVertices().cols());
    // Point 6007 of the grid (row 7 of column 3) is stored at 6007 - 6 (the
    // holes of columns 0 to 2 come before it): (4, 7, 2) turned by 90
    // degrees about z and moved by (20, 0, 0).
    EXPECT_TRUE(reader.getVertices().col(6007 - 6).isApprox(Eigen::Vector3d(20 - 7, 4, 2), 1e-12))
        << reader.getVertices().col(6001).transpose();
    EXPECT_EQ(reader.getColors().col(6001).cast<int>(), Eigen::Vector3i(51, 34, 17));
    EXPECT_TRUE(reader.getScanPose().topRightCorner(3, 1).isApprox(Eigen::Vector3d(20, 0, 0)));
    LogCapture log;
    EXPECT_FALSE(reader.read("work.fws", 3));
    EXPECT_TRUE(log.contains("[MeshReaderFaro] Unable to load scan #3 from 'work.fws'!"));
}

TEST(FaroReaderTest, FlsRetriesTheParentFolder)
{
    WithFakeFaro fake;
    MeshReader reader;
    FakeFaro::loads = 0;
    ASSERT_TRUE(reader.read("folder/missing.fls", 0));
    EXPECT_EQ(FakeFaro::loads, 2);
    EXPECT_TRUE(reader.getScanPose().isIdentity());
    LogCapture log;
    EXPECT_FALSE(reader.read("missing/missing.fls", 0));
    EXPECT_TRUE(log.contains("[MeshReaderFaro] Unable to load 'missing/missing.fls'!"));
    EXPECT_TRUE(log.contains("[MeshReaderFaro] Error code: 13"));
}

TEST(ScannerPluginTest, MissingPluginsGiveTheMissingLibraryResult)
{
    LogCapture log;
    MeshReader reader;
    EXPECT_EQ(reader.scanCount("a.rdb"), -1);
    EXPECT_TRUE(log.contains("could not load libVeskRiegl.so (2)"));
    EXPECT_FALSE(reader.read("a.RDBX", 0));
    EXPECT_TRUE(log.contains("could not load libVeskRiegl.so (1)"));
    EXPECT_EQ(reader.scanCount("a.zfs"), -1);
    EXPECT_FALSE(reader.read("a.zfs", 2));
    EXPECT_TRUE(log.contains("could not load libVeskZF.so (1)"));
}

TEST(ScannerPluginTest, ThePluginFillsTheContainerInPlace)
{
    MeshReader reader;
    EXPECT_EQ(reader.scanCount("/nonexistent/scan.DP"), 7);
    ASSERT_TRUE(reader.read("/nonexistent/scan.dp", 5));
    ASSERT_EQ(reader.getVertices().cols(), 2);
    EXPECT_EQ(reader.getVertices()(0, 1), 6.0); // the scan index was passed unchanged
    EXPECT_EQ(reader.getColors()(2, 1), 9);
    EXPECT_EQ(reader.getIntensities().size(), 2);
    EXPECT_TRUE(reader.getScanPose().isIdentity());
}

} // namespace
