// Photo decoding: each format read back from our own writers, hand-made
// BMP and PNM forms, and headers that declare more than the file holds.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/PhotoFile.h"

#include <fstream>
#include <stdexcept>
#include <string>

using namespace DozuViD;

namespace {

// Writes small images and byte strings to a temporary folder, decodes them with PhotoFile and
// checks the pixels or the exception. The pattern is planar: a whole channel is stored before the
// next, row by row, at index (c * h + y) * w + x. At 37 x 23 with three channels its largest value
// is 72 + 66 + 80 = 218, so nothing wraps and neighbouring pixels stay close, which keeps the JPEG
// error small. At 64 x 48 values pass 255 and wrap, but there only the encoded bytes are used.
MobImage<unsigned char> pattern(unsigned w, unsigned h, unsigned channels)
{
    MobImage<unsigned char> image(w, h, channels, 1, 255);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                image.mData[(c * h + y) * w + x] = static_cast<unsigned char>(x * 2 + y * 3 + c * 40);
    return image;
}

// Binary mode keeps newline bytes unchanged on every platform. The stream is a temporary that
// closes at the end of its statement, so the file is complete before the path is returned.
std::string writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Takes two digits per byte, so "4080" gives 0x40 and 0x80; a single digit left at the end is
// dropped.
std::string unhex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The loop runs over the size of a alone, so b must hold at least as many bytes. Callers check
// width, height and depth first.
int largestDifference(const MobImage<unsigned char>& a, const MobImage<unsigned char>& b)
{
    int most = 0;
    for (std::size_t i = 0; i < std::size_t(a.mWidth) * a.mHeight * a.mDepth; ++i)
        most = std::max(most, std::abs(int(a.mData[i]) - int(b.mData[i])));
    return most;
}

} // namespace

TEST(PhotoFile, OurWritersDecodeBack)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    struct Case {
        const char* name;
        unsigned channels;
        // Largest error allowed per byte: 0 for the lossless formats, 12 for JPEG, which is lossy.
        int tolerance;
    };
    for (const Case& c : {Case{"grey.png", 1, 0}, Case{"rgb.png", 3, 0}, Case{"rgb.bmp", 3, 0}, Case{"rgb.ppm", 3, 0},
                          Case{"grey.pgm", 1, 0}, Case{"rgb.jpg", 3, 12}, Case{"grey.jpg", 1, 12}}) {
        // The odd size exercises padding: a BMP row of 37 * 3 = 111 bytes is padded to 112, and
        // neither side is a multiple of the 8-pixel JPEG block.
        const MobImage<unsigned char> image = pattern(37, 23, c.channels);
        const std::string path = dir + "/" + c.name;
        // The call gets no format argument, so the extension in the path is what tells the formats
        // apart.
        ASSERT_TRUE(PhotoFile::savePlanar(image, path)) << c.name;
        const MobImage<unsigned char> back = PhotoFile::decodePlanar(path);
        ASSERT_EQ(back.mWidth, 37u) << c.name;
        ASSERT_EQ(back.mHeight, 23u) << c.name;
        // A BMP always holds three channels.
        const unsigned channels = std::string(c.name).find(".bmp") != std::string::npos ? 3 : c.channels;
        ASSERT_EQ(back.mDepth, channels) << c.name;
        EXPECT_LE(largestDifference(image, back), c.tolerance) << c.name;
    }
}

TEST(PhotoFile, HandMadeBmpAndPnmForms)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    // 2 x 2, pixel values top-left, top-right, bottom-left, bottom-right of
    // channel 0.
    struct Case {
        const char* name;
        std::string bytes;
        unsigned channels;
        unsigned char values[4];
    };
    // The data offset of 62 is 14 bytes of file header, 40 of image header and 8 of palette. Index
    // 0 is black and index 1 white. Each stored row has two index bytes and two of padding.
    const std::string bmpHeader8 = unhex("424d00000000000000003e000000" // file header, data at 62
                                         "28000000020000000200000001000800000000000000000000000000000000000200000000000000"
                                         "000000ff" "ffffff00"); // two palette entries (B, G, R, 0)
    // In PBM a 1 is black, so "1 0" reads as 0, 255, and ASCII bits need no space between them.
    // Other maxima are scaled to 255 with rounding: 5 of 10 is 127.5 and gives 128, 1 of 10 is
    // 25.5 and gives 26. With 16 bits, 0x8000 gives 128 and 0x7fff gives 127. In the packed form
    // each row starts a new byte: 0x40 is 0, 1 and 0x80 is 1, 0.
    const Case cases[] = {
        {"ascii.pbm", "P1\n# a comment\n2 2\n1 0\n01", 1, {0, 255, 255, 0}},
        {"ascii.pgm", "P2 2 2 10\n0 5\n10 1\n", 1, {0, 128, 255, 26}},
        {"ascii.ppm", "P3 2 2 255 1 2 3 4 5 6 7 8 9 10 11 12", 3, {1, 4, 7, 10}},
        {"bits.pbm", "P4\n2 2\n" + unhex("4080"), 1, {255, 0, 0, 255}},
        {"wide.pgm", "P5\n2 2\n65535\n" + unhex("0000ffff80007fff"), 1, {0, 255, 128, 127}},
        // Bottom-up rows: the first stored row is the bottom one.
        {"palette.bmp", bmpHeader8 + unhex("00010000" "01000000"), 3, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const MobImage<unsigned char> image = PhotoFile::decodePlanar(writeFile(dir + "/" + c.name, c.bytes));
        ASSERT_EQ(image.mWidth, 2u) << c.name;
        ASSERT_EQ(image.mHeight, 2u) << c.name;
        ASSERT_EQ(image.mDepth, c.channels) << c.name;
        // The planes are stored one after another, so the first four bytes are the whole of
        // channel 0 in a 2 x 2 image.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.mData[i], c.values[i]) << c.name << " pixel " << i;
    }
}

// Each fails with a message, before anything image-sized is allocated.
TEST(PhotoFile, HeadersThatTheFileCannotBackFail)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    const MobImage<unsigned char> image = pattern(64, 48, 3);
    ASSERT_TRUE(PhotoFile::savePlanar(image, dir + "/whole.jpg"));
    std::ifstream in(dir + "/whole.jpg", std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same JPEG declaring 8000 x 8000 pixels: far more than its bytes
    // can code.
    std::string huge = jpeg;
    // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow the
    // marker, so the height is at offset 5 and the width at offset 7, each with the high byte
    // first: 8000 is 0x1F, 0x40.
    const std::size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (std::size_t at : {sof + 5, sof + 7}) {
        huge[at] = static_cast<char>(8000 >> 8);
        huge[at + 1] = static_cast<char>(8000 & 0xFF);
    }
    // The short P6 declares 7769 * 4262 * 3 = 99,334,434 bytes and holds 100; the ASCII P2
    // declares 9,000,000 values and holds 3. The P5 with maximum 0 has all of its 16 bytes, so
    // only the maximum can make it fail.
    const std::string cases[] = {
        huge,
        unhex("503550360a31203238383838383838383838383838383838383838383838383eff33"), // P5, 4 GiB
        unhex("5034d8d8d8343236c30a31202d3034c9f644"),                                // P4, 4 GiB
        unhex("50361a150a37373639203432363244"),                                      // P6, slow
        "P6\n7769 4262\n255\n" + std::string(100, 'x'),                               // P6, short data
        "P2\n3000 3000\n255\n1 2 3",                                                  // ASCII, short
        "P5\n4 4\n0\n" + std::string(16, 'x'),                                        // maximum 0
        unhex("424dffffff040000fefffffffefffffffffffffffffeffffffff"),                // BMP, 12.8 GB
        unhex("89504e470d0a1a0a"),                                                    // bare PNG signature
        jpeg.substr(0, jpeg.size() / 2),                                              // truncated JPEG
        std::string("GIF89a"),
    };
    int i = 0;
    for (const std::string& bytes : cases) {
        // The counter advances here, so the number printed on a failure is one more than the
        // number in the file name.
        const std::string path = writeFile(dir + "/bad" + std::to_string(i++), bytes);
        EXPECT_THROW(PhotoFile::decodePlanar(path), std::runtime_error) << i;
    }
}

TEST(PhotoFile, PixelLimit)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    ASSERT_TRUE(PhotoFile::savePlanar(pattern(20, 10, 3), dir + "/p.png"));
    EXPECT_EQ(PhotoFile::getMaxPixels(), PhotoFile::kDefaultMaxPixels);
    // The image has 20 * 10 = 200 pixels: a limit of 199 must reject it and 200 must accept it, so
    // the limit is inclusive.
    PhotoFile::setMaxPixels(199);
    try {
        PhotoFile::decodePlanar(dir + "/p.png");
        ADD_FAILURE() << "decoded beyond the limit";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("more than the limit of 199"), std::string::npos) << e.what();
    }
    PhotoFile::setMaxPixels(200);
    EXPECT_EQ(PhotoFile::decodePlanar(dir + "/p.png").mWidth, 20u);
    // Zero restores the default. The limit is set through static calls and outlives this test, so
    // leaving 200 in place would affect later decoding in the same process.
    PhotoFile::setMaxPixels(0);
    EXPECT_EQ(PhotoFile::getMaxPixels(), PhotoFile::kDefaultMaxPixels);
}
