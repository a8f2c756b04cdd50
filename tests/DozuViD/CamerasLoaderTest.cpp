// Cameras from a folder of photographs and their parameter files.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MultiMatch/CamerasLoader.h"
#include "DozuViD/PhotoFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace DozuViD;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A JPEG header: SOI, one APPn segment of the given marker, then a frame
// header of width x height.
std::vector<unsigned char> jpegHeader(unsigned char app, int width, int height)
{
    // The segment length 0x0010 counts its own two bytes, so 14 bytes of content follow.
    std::vector<unsigned char> b = {0xFF, 0xD8, 0xFF, app, 0x00, 0x10};
    for (int i = 0; i < 14; ++i)
        b.push_back(i < 4 ? static_cast<unsigned char>("ICCx"[i]) : 0);
    // The frame header stores height before width, high byte first: 480 is 01 E0 and 640 is 02 80.
    // Its length of 17 covers 8 bytes up to the component count and 3 for each of the 3
    // components, which the zero padding supplies.
    const unsigned char frame[] = {0xFF, 0xC0, 0x00, 0x11, 0x08, static_cast<unsigned char>(height >> 8),
                                   static_cast<unsigned char>(height), static_cast<unsigned char>(width >> 8),
                                   static_cast<unsigned char>(width), 3};
    b.insert(b.end(), frame, frame + sizeof frame);
    b.resize(b.size() + 16, 0);
    return b;
}

} // namespace

TEST(CamerasLoader, HeaderSizes)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    std::int32_t w = 0, h = 0;
    // The file has no image data, so the size must come from the header alone. The first segment
    // is not the usual JFIF one and has to be skipped by its length.
    writeBytes(dir + "/app2.jpg", jpegHeader(0xE2, 640, 480));
    EXPECT_TRUE(CamerasLoader::readImageSize(dir + "/app2.jpg", w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    writeBytes(dir + "/jfif.jpg", jpegHeader(0xE0, 1024, 768));
    EXPECT_TRUE(CamerasLoader::readImageSize(dir + "/jfif.jpg", w, h));
    EXPECT_EQ(w, 1024);

    MobImage<unsigned char> image(30, 20, 3, 1, 255);
    std::fill(image.mData, image.mData + image.elementCount(), static_cast<unsigned char>(9));
    ASSERT_TRUE(PhotoFile::savePlanar(image, dir + "/good.png"));
    EXPECT_TRUE(CamerasLoader::readImageSize(dir + "/good.png", w, h));
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    std::vector<unsigned char> bad(40, 0);
    // The signature and the length 13 are right, but the first chunk is not named IHDR, so the
    // size behind it must not be used.
    const unsigned char sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'X', 'R'};
    std::copy(sig, sig + sizeof sig, bad.begin());
    writeBytes(dir + "/bad.png", bad);
    EXPECT_FALSE(CamerasLoader::readImageSize(dir + "/bad.png", w, h));
    // The file ends before the place where a GIF stores its size.
    writeBytes(dir + "/short.gif", {'G', 'I', 'F'});
    EXPECT_FALSE(CamerasLoader::readImageSize(dir + "/short.gif", w, h));
    fs::remove_all(dir);
}

TEST(CamerasLoader, ImagesAndProjections)
{
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    const std::string photos = dir + "/photos", params = dir + "/params";
    // A folder with an image extension must not become a camera.
    fs::create_directories(photos + "/sub.png");
    fs::create_directories(params);
    MobImage<unsigned char> image(32, 24, 3, 1, 255);
    std::fill(image.mData, image.mData + image.elementCount(), static_cast<unsigned char>(7));
    for (const char* name : {"a.png", "b.PNG", "c.jpg", "d.png"})
        ASSERT_TRUE(PhotoFile::savePlanar(image, photos + "/" + name));
    // The first four bytes match a PNG and the rest do not, so a check of the start alone would
    // accept it.
    std::vector<unsigned char> corrupt(64, 0x55);
    corrupt[0] = 0x89;
    corrupt[1] = 'P';
    corrupt[2] = 'N';
    corrupt[3] = 'G';
    writeBytes(photos + "/broken.png", corrupt); // never a 0 x 0 camera
    writeBytes(photos + "/e.jpe", corrupt);
    writeBytes(photos + "/f.tga", corrupt);
    writeBytes(photos + "/noextension", corrupt);

    CamerasLoader loader;
    CamerasLoader::Cameras cameras;
    loader.loadImages(photos, cameras, false);
    std::vector<std::string> names;
    for (const auto& c : cameras) {
        names.push_back(c->getName());
        EXPECT_EQ(c->getWidth(), 32u) << c->getName();
    }
    // A folder is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.PNG", "c.jpg", "d.png"}));
    // The counter is 5 although four cameras came back, so it cannot stand in for the size of the
    // list.
    EXPECT_EQ(loader.getCounter(), 5);

    // A parameter file is named after the whole photo name plus .ppm. It holds the 3 x 4
    // projection matrix row by row, 12 numbers, optionally followed by five distortion
    // coefficients.
    std::ofstream(params + "/a.png.ppm") << "500 0 16 1 0 500 12 2 0 0 1 3\n";
    std::ofstream(params + "/c.jpg.ppm") << "500 0 16 0 0 500 12 0 0 0 1 0 0.1 -0.02 0.001 0.002 0.0003\n";
    // loadProjections removes the cameras without a parameter file, here b.PNG and d.png. The full
    // list is kept aside to check that the remaining two stay in their old order, whatever it was.
    CamerasLoader::Cameras kept = cameras;
    EXPECT_EQ(loader.loadProjections(params, kept), 2);
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> order;
    for (const auto& c : cameras)
        if (c->getName() == "a.png" || c->getName() == "c.jpg")
            order.push_back(c->getName());
    EXPECT_EQ(kept[0]->getName(), order[0]);
    for (const auto& c : kept) {
        ASSERT_TRUE(c->getCalibration());
        EXPECT_NEAR(c->getK()(0, 0), 500, 1e-9);
        const Eigen::VectorXd d = c->getCalibration()->getDistortion();
        if (c->getName() == "a.png") {
            // With 12 numbers in the file the distortion is all zero.
            EXPECT_EQ(d.cwiseAbs().maxCoeff(), 0.0);
        } else {
            EXPECT_DOUBLE_EQ(d(0), 0.1);
            EXPECT_DOUBLE_EQ(d(4), 0.0003);
        }
    }
    fs::remove_all(dir);
}
