// The image file utilities: MPO files split into their JPEG streams (the
// index read back by exiftool, the images byte for byte, the names, bad
// indexes refused), and panoramas decomposed into six views against
// ffmpeg's v360 filter, with their names and the failures reported.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/ImageUtilities/MpoExtraction.h"
#include "InterfaceCore/ImageUtilities/PanoramaDecomposition.h"
#include "VeskCore/ProgressBar.h"
#include "VeskIO/MpoFile.h"
#include "support/ExternalTools.h"
#include "support/MpoFixture.h"
#include "support/TempFolder.h"

namespace {

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string jpegOf(const VeskTest::TempFolder& dir, const std::string& name, unsigned char shade)
{
    MobImage<unsigned char> image(32, 24, 3, 1, 0);
    for (std::size_t i = 0; i < image.elementCount(); ++i)
        image.mData[i] = static_cast<unsigned char>(shade + i % 17);
    const std::string path = dir.path(name);
    EXPECT_TRUE(DozuViD::PhotoFile::savePlanar(image, path));
    return readBytes(path);
}

// The MPO of two JPEG streams written to path; the streams as stored.
std::vector<std::string> composeMpo(const std::string& a, const std::string& b, const std::string& path,
                                    int entryCount = -1)
{
    std::string file;
    const std::vector<std::string> stored = VeskTest::composeMpo({a, b}, file, entryCount);
    std::ofstream(path, std::ios::binary) << file;
    return stored;
}

TEST(MpoExtractionTest, TwoImageFileSplitsByteForByteUnderItsBaseName)
{
    VeskTest::TempFolder dir("mpo");
    const std::string a = jpegOf(dir, "a.jpg", 10), b = jpegOf(dir, "b.jpg", 120);
    const std::vector<std::string> stored = composeMpo(a, b, dir.path("IMG.0001.MPO"));

    int status = 0;
    const std::string exif = VeskTest::runCommand(
        "exiftool -s -s -s -NumberOfImages -MPImageStart -MPImageLength '" + dir.path("IMG.0001.MPO") + "'", status);
    ASSERT_EQ(status, 0) << exif;
    EXPECT_NE(exif.find("2\n"), std::string::npos) << exif;
    EXPECT_NE(exif.find(std::to_string(stored[1].size())), std::string::npos) << exif;

    std::filesystem::create_directory(dir.path("out"));
    FileUtilityFlags flags;
    const UtilityJobSummary summary =
        MpoExtraction::run({dir.path("IMG.0001.MPO"), dir.path("gone.mpo")}, dir.path("out"), nullptr, flags);
    EXPECT_EQ(summary.filesHandled, 1);
    EXPECT_EQ(summary.filesWritten, 2);
    ASSERT_EQ(summary.failures.size(), 1u); // the missing file
    EXPECT_NE(summary.failures[0].find("gone.mpo"), std::string::npos);
    EXPECT_EQ(readBytes(dir.path("out/IMG_0.jpg")), stored[0]);
    EXPECT_EQ(readBytes(dir.path("out/IMG_1.jpg")), stored[1]);
    EXPECT_EQ(MpoExtraction::imageName("/x/IMG_0001.MPO", 1), "IMG_0001_1.jpg");
}

TEST(MpoExtractionTest, IndexesThatDoNotFitTheFileAreRefused)
{
    VeskTest::TempFolder dir("mpo");
    const std::string a = jpegOf(dir, "a.jpg", 10), b = jpegOf(dir, "b.jpg", 120);
    const std::string good = readBytes((composeMpo(a, b, dir.path("g.mpo")), dir.path("g.mpo")));
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated second image", good.substr(0, good.size() - 10)});
    cases.push_back({"no JPEG", "not a jpeg at all"});
    composeMpo(a, b, dir.path("h.mpo"), 100000); // entry count far beyond the segment
    cases.push_back({"entry count", readBytes(dir.path("h.mpo"))});
    cases.push_back({"index cut short", good.substr(0, 40)});
    std::string segment = good;
    segment[4] = '\x7F'; // APP2 length beyond the file
    segment[5] = '\xFF';
    cases.push_back({"segment length", segment.substr(0, 200)});
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(VeskIO::MpoFile::imageRanges(c.bytes, &error).empty()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // A plain JPEG is one image.
    EXPECT_EQ(VeskIO::MpoFile::imageRanges(a).size(), 1u);
}

// Presses Abort when the global bar first moves on (the first file done).
struct AbortAfterFirstFile : VeskCore::ProgressBar {
    explicit AbortAfterFirstFile(FileUtilityFlags& flags) : flags(flags) {}
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char* text) override
    {
        globals.push_back(text);
        flags.abort = true;
    }
    FileUtilityFlags& flags;
    std::vector<std::string> globals;
};

TEST(MpoExtractionTest, AbortDuringTheFirstFileKeepsItsImagesAndSkipsTheRest)
{
    VeskTest::TempFolder dir("mpo");
    const std::string a = jpegOf(dir, "a.jpg", 10), b = jpegOf(dir, "b.jpg", 120);
    composeMpo(a, b, dir.path("one.mpo"));
    composeMpo(b, a, dir.path("two.mpo"));
    composeMpo(a, a, dir.path("three.mpo"));
    std::filesystem::create_directory(dir.path("out"));
    FileUtilityFlags flags;
    AbortAfterFirstFile progress(flags);
    const UtilityJobSummary summary = MpoExtraction::run(
        {dir.path("one.mpo"), dir.path("two.mpo"), dir.path("three.mpo")}, dir.path("out"), &progress, flags);
    EXPECT_TRUE(summary.aborted);
    EXPECT_EQ(summary.filesHandled, 1);
    EXPECT_EQ(progress.globals, std::vector<std::string>{"one.mpo"});
    EXPECT_TRUE(std::filesystem::exists(dir.path("out/one_1.jpg")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/two_0.jpg")));
}

float smooth(double longitude, double latitude, int c)
{
    // First harmonics in longitude, so that every view differs from the
    // others, and no symmetry between the poles.
    return static_cast<float>(128 + 55 * std::sin(longitude + c) * std::cos(latitude) +
                              30 * std::cos(3 * longitude + c) * std::cos(latitude) + 30 * std::sin(latitude));
}

double psnr(const MobImage<unsigned char>& a, const MobImage<unsigned char>& b)
{
    double sum = 0;
    std::size_t n = 0;
    for (unsigned int z = 0; z < a.mDepth; ++z)
        for (unsigned int y = 2; y + 2 < a.mHeight; ++y)
            for (unsigned int x = 2; x + 2 < a.mWidth; ++x, ++n) {
                const double d = double(a.mData[a.index(x, y, z, 0)]) - b.mData[b.index(x, y, z, 0)];
                sum += d * d;
            }
    return 10 * std::log10(255.0 * 255.0 / std::max(sum / n, 1e-9));
}

TEST(PanoramaDecompositionTest, ViewsMatchFfmpegV360AndKeepTheirNames)
{
    VeskTest::TempFolder dir("pano");
    const unsigned int W = 1600, H = 800;
    MobImage<unsigned char> panorama(W, H, 3, 1, 0);
    for (unsigned int c = 0; c < 3; ++c)
        for (unsigned int y = 0; y < H; ++y)
            for (unsigned int x = 0; x < W; ++x)
                panorama.mData[panorama.index(x, y, c, 0)] = static_cast<unsigned char>(std::lround(
                    smooth((x + 0.5 - W / 2.0) * 2 * M_PI / W, (y + 0.5 - H / 2.0) * M_PI / H, static_cast<int>(c))));
    ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(panorama, dir.path("pano.final.png")));
    std::ofstream(dir.path("broken.png")) << "not an image";
    std::filesystem::create_directory(dir.path("out"));

    FileUtilityFlags flags;
    const UtilityJobSummary summary = PanoramaDecomposition::run(
        {dir.path("broken.png"), dir.path("pano.final.png")}, dir.path("out"), nullptr, flags);
    ASSERT_EQ(summary.failures.size(), 1u); // the undecodable one, the other went on
    EXPECT_NE(summary.failures[0].find("broken.png"), std::string::npos);
    EXPECT_EQ(summary.filesWritten, 6);

    const char* const views[6][2] = {{"front", "yaw=0:pitch=0"},  {"right", "yaw=90:pitch=0"},
                                     {"back", "yaw=180:pitch=0"}, {"left", "yaw=-90:pitch=0"},
                                     {"top", "yaw=0:pitch=90"},   {"down", "yaw=0:pitch=-90"}};
    for (const auto& view : views) {
        const std::string ours = dir.path(std::string("out/pano_") + view[0] + ".png");
        ASSERT_TRUE(std::filesystem::exists(ours)) << ours;
        const std::string theirs = dir.path(std::string("ffmpeg_") + view[0] + ".png");
        int status = 0;
        const std::string log = VeskTest::runCommand(
            "ffmpeg -y -loglevel error -i '" + dir.path("pano.final.png") +
                "' -vf v360=input=e:output=flat:h_fov=90:v_fov=90:w=400:h=400:interp=linear:" + view[1] +
                " -frames:v 1 -pix_fmt rgb24 '" + theirs + "'",
            status);
        ASSERT_EQ(status, 0) << log;
        const MobImage<unsigned char> a = DozuViD::PhotoFile::decodePlanar(ours);
        const MobImage<unsigned char> b = DozuViD::PhotoFile::decodePlanar(theirs);
        ASSERT_EQ(a.mWidth, 400u);
        ASSERT_EQ(a.mHeight, 400u);
        ASSERT_EQ(b.mWidth, 400u);
        EXPECT_GE(psnr(a, b), 30.0) << view[0];
    }
}

TEST(PanoramaDecompositionTest, ViewSizesTruncate)
{
    unsigned int w = 0, h = 0;
    PanoramaDecomposition::viewSize(4001, 2001, w, h);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 1000u);
    PanoramaDecomposition::viewSize(3000, 2000, w, h);
    EXPECT_EQ(w, 750u);
    EXPECT_EQ(h, 1000u);
    EXPECT_EQ(baseNameOf("/a/pano.final.JPG") + "_front." + suffixOf("/a/pano.final.JPG"), "pano_front.JPG");
}

} // namespace
