// Export files: the binary companions byte by byte, the text forms line by
// line, PLY and text read back by Open3D, and failed writes reported.
#include "CloudTestSupport.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// Binary mode keeps the bytes as written, so the offsets in the tests hold on every platform. A
// file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies with memcpy because the fields are packed and can sit at unaligned offsets. The value is
// taken in the host's byte order, and offset + sizeof(T) must not pass the end of bytes.
template <class T>
T at(const std::string& bytes, std::size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

StereoPointCloud exportCloud()
{
    StereoPointCloud cloud;
    cloud.cameras() = {lookAt({0, 0, 5}, {0, 0, 0}), lookAt({5, 0, 0}, {0, 0, 0})};
    cloud.cameras()[0]->setName("IMG_0001.JPG");
    cloud.cameras()[1]->setName("b");
    cloud.cameras()[0]->getCalibration()->setDistortion(0.1, 0.2, 0.3, 0.4, 0.5);
    cloud.positions().resize(3, 3);
    // Points are columns, but the comma initializer fills row by row: the points are (0, 0,
    // 1234567.5), (1, 0, 0) and (2, 0, 0). The large z needs more than six significant digits,
    // which tells the export forms apart.
    cloud.positions() << 0, 1, 2, 0, 0, 0, 1234567.5, 0, 0;
    cloud.normals().resize(3, 3);
    // The columns (0, 0, 1), (0, 2, 0) and (3, 0, 0) have lengths 1, 2 and 3, so an export that
    // does not normalise them shows.
    cloud.normals() << 0, 0, 3, 0, 2, 0, 1, 0, 0;
    cloud.colors().resize(3, 3);
    cloud.colors() << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    // The first list names camera 1 before camera 0, so a writer that sorts the entries shows, and
    // the second point is seen by no camera.
    cloud.visibility() = {{Entry{1, 255}, Entry{0, 10}}, {}, {Entry{0, 255}}};
    cloud.densificationPositions().resize(3, 1);
    cloud.densificationPositions() = (Eigen::Matrix3Xd(3, cloud.densificationPositions().cols()) << 1.1, 0, 0).finished();
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Constant(3, 1, 200);
    // Needs both position sets in place. The point (1.1, 0, 0) gets main point 1 at (1, 0, 0) as
    // its parent, and TextForms relies on that for the normal.
    cloud.updateDensificationParents(false);
    return cloud;
}

} // namespace

TEST(StereoPointCloudExport, CompanionFiles)
{
    VeskTest::TempFolder dir("companions");
    const StereoPointCloud cloud = exportCloud();
    ASSERT_TRUE(cloud.exportToFile(dir.path("scan.ply")));
    const std::string bin = readFile(dir.path("scan.bin"));
    const std::string ex = readFile(dir.path("scan-ex.bin"));
    // Counts, 2 centres, 3 positions, lists of 2, 0 and 1 indices.
    ASSERT_EQ(bin.size(), 8u + 48 + 72 + (2 + 4) + 2 + (2 + 2));
    EXPECT_EQ(at<std::int32_t>(bin, 0), 2);
    EXPECT_EQ(at<std::int32_t>(bin, 4), 3);
    EXPECT_EQ(at<double>(bin, 8 + 16), 5.0);       // first centre's z
    EXPECT_EQ(at<double>(bin, 56 + 16), 1234567.5); // first point's z
    const std::size_t lists = 8 + 48 + 72;
    // The first list starts at byte 128: its count 2, then camera indices 1 and 0 in stored order
    // without weights. The zero at lists + 6 is the count of the empty second list.
    EXPECT_EQ(at<std::uint16_t>(bin, lists), 2);
    EXPECT_EQ(at<std::uint16_t>(bin, lists + 2), 1);
    EXPECT_EQ(at<std::uint16_t>(bin, lists + 4), 0);
    EXPECT_EQ(at<std::uint16_t>(bin, lists + 6), 0);

    // The length 12 counts the characters of the name that follows, which is stored in lower case.
    // The first camera's numeric fields therefore start at 12 + 12 = 24.
    EXPECT_EQ(at<std::int32_t>(ex, 8), 12);
    EXPECT_EQ(ex.substr(12, 12), "img_0001.jpg");
    const std::size_t p = 24;
    // Entries (0, 0) and (0, 1) lie next to each other, so the matrix is stored row by row. Its 12
    // doubles take 96 bytes, 8 more bytes follow, and then the five distortion values, the last at
    // + 32.
    EXPECT_EQ(at<double>(ex, p), cloud.cameras()[0]->getProjectionMatrix()(0, 0));
    EXPECT_EQ(at<double>(ex, p + 8), cloud.cameras()[0]->getProjectionMatrix()(0, 1));
    EXPECT_EQ(at<std::uint32_t>(ex, p + 96), 640u);
    EXPECT_EQ(at<double>(ex, p + 104 + 32), 0.5);
    const std::size_t second = p + 104 + 40;
    EXPECT_EQ(at<std::int32_t>(ex, second), 1);
    // The second camera has a one-letter name, so its record is 4 + 1 + 96 + 8 + 40 = 149 bytes.
    // Each visibility list after it is a 16-bit count and one float per entry: 10, 2 and 6 bytes.
    const std::size_t weights = second + 4 + 1 + 96 + 8 + 40;
    EXPECT_EQ(at<std::uint16_t>(ex, weights), 2);
    EXPECT_EQ(at<float>(ex, weights + 2), 255.0f);
    EXPECT_EQ(at<float>(ex, weights + 6), 10.0f);
    EXPECT_EQ(ex.size(), weights + 10 + 2 + 6);

    // Base names.
    ASSERT_TRUE(cloud.exportToFile(dir.path("scan.PLY")));
    // The upper-case extension is not stripped, so the companions' suffixes are added after it.
    EXPECT_TRUE(std::filesystem::exists(dir.path("scan.PLY.bin")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("scan.PLY-ex.bin")));
}

TEST(StereoPointCloudExport, TextForms)
{
    VeskTest::TempFolder dir("text");
    const StereoPointCloud cloud = exportCloud();
    ASSERT_TRUE(cloud.exportToPts(dir.path("c.pts"), false));
    // The count 4 includes the densification point, which comes last. With the flag off every
    // point is written white, although the cloud has colours.
    EXPECT_EQ(readFile(dir.path("c.pts")),
              "4\n0 0 1.23457e+06 1 255 255 255\n1 0 0 1 255 255 255\n2 0 0 1 255 255 255\n1.1 0 0 1 255 255 255\n");
    ASSERT_TRUE(cloud.exportToText(dir.path("plain.txt"), false, false, false));
    const std::string plain = readFile(dir.path("plain.txt"));
    EXPECT_EQ(plain.substr(0, plain.find('\n')), "0.000000 0.000000 1234567.500000");
    ASSERT_TRUE(cloud.exportToText(dir.path("full.txt"), true, true, true));
    const std::string full = readFile(dir.path("full.txt"));
    // The first header line has 27 characters, so its newline is at index 27. Searching from 30
    // finds the end of the second line.
    EXPECT_EQ(full.substr(0, full.find('\n', 30) + 1),
              "#Corvane Stereo Point Cloud\n#PositionX PositionY PositionZ ColorR ColorG ColorB NormalX NormalY NormalZ\n");
    // The densification point: its own colour, its parent's unit normal.
    EXPECT_NE(full.find("\n1.100000 0.000000 0.000000 200 200 200 0.000000 1.000000 0.000000\n"), std::string::npos);
}

TEST(StereoPointCloudExport, Open3dReadsPlyAndPts)
{
    const std::string python = VeskTest::open3dPython();
    if (python.empty())
        GTEST_SKIP() << "python3 with open3d is not available";
    VeskTest::TempFolder dir("open3d");
    const StereoPointCloud cloud = exportCloud();
    ASSERT_TRUE(cloud.exportToPly(dir.path("c.ply"), true, true, true));
    ASSERT_TRUE(cloud.exportToPly(dir.path("a.ply"), true, false, false));
    ASSERT_TRUE(cloud.exportToPts(dir.path("c.pts"), true));
    for (const char* file : {"c.ply", "a.ply", "c.pts"}) {
        SCOPED_TRACE(file);
        int status = 0;
        // Index 3 is the densification point, written after the three main points. Open3D holds
        // colours as fractions of 1, so they are multiplied by 255 and rounded before the
        // comparison with 200.
        const std::string out = VeskTest::runCommand(
            python + " -c \"import numpy as np, open3d as o3d; c = o3d.io.read_point_cloud('" + dir.path(file) +
                "'); p = np.asarray(c.points); k = np.asarray(c.colors); print(len(p), p[3][0], p[0][2], "
                "round(k[3][0] * 255), c.has_normals())\"",
            status);
        ASSERT_EQ(status, 0) << out;
        // The text form keeps six significant digits.
        const bool normals = std::string(file) == "c.ply";
        const bool pts = std::string(file) == "c.pts";
        EXPECT_NE(out.find(std::string("4 1.1 ") + (pts ? "1234570.0" : "1234567.5") + " 200 " + (normals ? "True" : "False")),
                  std::string::npos)
            << out;
    }
}

TEST(StereoPointCloudExport, FailedWritesAreReported)
{
    VeskTest::LogCapture log;
    VeskTest::TempFolder dir("fail");
    const StereoPointCloud cloud = exportCloud();
    const std::string missing = dir.path("no/such/folder/c");
    EXPECT_FALSE(cloud.exportToFile(missing + ".ply"));
    EXPECT_FALSE(cloud.exportToText(missing + ".txt", true, true, true));
    EXPECT_FALSE(cloud.exportToPts(missing + ".pts", true));
    EXPECT_FALSE(cloud.exportToPly(missing + ".ply", true, true, true));
    EXPECT_TRUE(log.contains("StereoPointCloud::exportToPts error"));
    // A full disk: the writers see their output refused after 64 bytes.
    const std::string path = dir.path("big.txt");
    // The callback turns the export's result into a status, 1 for a refused write. The text of
    // 1000 points is far longer than 64 bytes, and the partly written file must be gone
    // afterwards.
    const int status = VeskTest::runWithFileSizeLimit(64, [&]() {
        StereoPointCloud big;
        big.positions() = spherePoints(1000);
        return big.exportToText(path, false, false, true) ? 0 : 1;
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}
