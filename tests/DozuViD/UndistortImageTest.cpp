// Undistorted working images: sizes, modes, cache files and their names,
// lens removal and masked-pixel filling.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "DozuViD/PhotoFile.h"
#include "VeskCore/Math/CvUtils.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace DozuViD;
using VeskCore::Pointer0;
namespace fs = std::filesystem;

namespace {

// The path ends in a slash because the tests build file names by plain concatenation. Counting
// looks at the folder itself and does not descend into subfolders.
struct Folder {
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    std::string path = tempFolder.dir().string() + "/";
    int count(const std::string& ending) const
    {
        int n = 0;
        // The length test comes first: for a path shorter than the ending the unsigned subtraction
        // would wrap and compare would throw.
        for (const auto& e : fs::directory_iterator(path))
            n += e.path().string().size() >= ending.size() &&
                 e.path().string().compare(e.path().string().size() - ending.size(), ending.size(), ending) == 0;
        return n;
    }
};

// A colour photo whose pixel (x, y) has R = x, G = y, B = x + y (mod 256).
std::string writePhoto(const std::string& path, unsigned int w, unsigned int h, int shift = 0)
{
    MobImage<unsigned char> image(w, h, 3, 1, 255);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            // The three colours lie in separate planes, one after the other. The shift changes red
            // alone.
            image.mData[y * w + x] = static_cast<unsigned char>(x + shift);
            image.mData[w * h + y * w + x] = static_cast<unsigned char>(y);
            image.mData[2 * w * h + y * w + x] = static_cast<unsigned char>(x + y);
        }
    EXPECT_TRUE(PhotoFile::savePlanar(image, path));
    return path;
}

Pointer0<Camera> camera(const std::string& photo, const std::string& name, bool calibrated, double k1 = 0.0)
{
    Pointer0<Camera> c(new Camera);
    // The photo is loaded before the calibration is made, since the principal point below comes
    // from its size: 64 x 48 gives (32, 24).
    EXPECT_TRUE(c->loadImage(photo));
    c->setName(name);
    if (calibrated) {
        Pointer0<CameraCalibration> cal(new CameraCalibration);
        Eigen::MatrixXd K(3, 3);
        K << 100, 0, c->getWidth() / 2.0, 0, 100, c->getHeight() / 2.0, 0, 0, 1;
        cal->setK(K);
        cal->setDistortion(k1, 0, 0, 0, 0);
        c->setCalibration(cal);
    }
    return c;
}

// Gaussian blobs at known undistorted positions of a 320 x 240 photo, drawn
// through the lens d of K = (300, 160, 120); its camera has that lens.
const std::vector<Eigen::Vector2d> kBlobCentres = {{40, 30}, {160, 120}, {290, 215}, {60, 200}, {250, 50}};

// Draws the photo backwards: each distorted pixel is taken to its undistorted position and the
// blobs are evaluated there, so their true centres are known without any resampling.
Pointer0<Camera> blobCamera(const std::string& path, const Eigen::VectorXd& d)
{
    const unsigned int w = 320, h = 240;
    Eigen::MatrixXd K(3, 3);
    K << 300, 0, 160, 0, 300, 120, 0, 0, 1;
    MobImage<unsigned char> image(w, h, 3, 1, 255);
    const Eigen::MatrixXd Kinv = K.inverse();
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            double u = x, v = y;
            VeskCore::CvUtils::undistortPoint(u, v, K, Kinv, d);
            double value = 20;
            for (const auto& c : kBlobCentres)
                value += 200 * std::exp(-((u - c(0)) * (u - c(0)) + (v - c(1)) * (v - c(1))) / (2 * 4.0 * 4.0));
            // The same value in the three planes makes the grey equal to it. The cap keeps
            // overlapping blobs from leaving the byte range; a lone centre reaches 220.
            for (int p = 0; p < 3; ++p)
                image.mData[p * w * h + y * w + x] = static_cast<unsigned char>(std::min(255.0, value));
        }
    EXPECT_TRUE(PhotoFile::savePlanar(image, path));
    Pointer0<Camera> cam = camera(path, "blobs", true);
    // Replaces the focal length of 100 that camera() has set; the lens drawn into the photo and
    // the one the camera reports have to agree.
    cam->getCalibration()->setK(K);
    cam->getCalibration()->setDistortion(d(0), d(1), d(2), d(3), d(4));
    return cam;
}

// The brightness-weighted centre of the working image around a position.
Eigen::Vector2d centroid(const UndistortImage& image, const Eigen::Vector2d& near)
{
    const int w = static_cast<int>(image.getWidth()), h = static_cast<int>(image.getHeight());
    // The window reaches three sigmas of a blob, 12 pixels at width 320, and shrinks with the
    // image: 6 at width 160 and, rounded up, 5 at 107.
    const int r = static_cast<int>(std::ceil(12.0 * w / 320.0));
    double sx = 0, sy = 0, sw = 0;
    for (int y = static_cast<int>(near(1)) - r; y <= static_cast<int>(near(1)) + r; ++y)
        for (int x = static_cast<int>(near(0)) - r; x <= static_cast<int>(near(0)) + r; ++x) {
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            // The threshold of 30 lies above the background of 20, so the flat surroundings weigh
            // nothing and cannot pull the centre towards the middle of the window.
            const double v = std::max(0.0, image.getGrayData()[y * w + x] - 30 / 255.0);
            sx += v * x;
            sy += v * y;
            sw += v;
        }
    return {sx / sw, sy / sw};
}

} // namespace

TEST(UndistortImage, FitToMaxResolution)
{
    // The longer side decides the scale: 4000 against a limit of 1000 gives 4, and 3000 becomes
    // 750. A photo within the limit keeps its size, and a limit of 0 sets none.
    struct Case {
        unsigned int w, h, m, ow, oh;
        float scale;
    };
    for (const Case& c : {Case{4000, 3000, 1000, 1000, 750, 4}, Case{3000, 4000, 1000, 750, 1000, 4},
                          Case{800, 600, 1000, 800, 600, 1}, Case{2000, 2000, 1000, 1000, 1000, 2},
                          Case{4000, 3000, 0, 4000, 3000, 1}}) {
        // Width and height go in as the photo's size and come back as the working size; the scale
        // starts at 0 so that even the unchanged sizes prove it is written.
        unsigned int w = c.w, h = c.h;
        float s = 0;
        UndistortImage::fitToMaxResolution(c.m, w, h, s);
        EXPECT_EQ(w, c.ow);
        EXPECT_EQ(h, c.oh);
        EXPECT_FLOAT_EQ(s, c.scale);
    }
}

TEST(UndistortImage, ModesAndTheGreyCache)
{
    Folder folder;
    const std::string photo = writePhoto(folder.path + "p.png", 64, 48);
    Pointer0<Camera> plain = camera(photo, "p.png", false);
    EXPECT_FALSE(plain->createUndistortedImage(folder.path, 0u, 1, true, 2));

    UndistortImage first(plain, folder.path, 0u, 1, true, 2);
    ASSERT_TRUE(first.getGrayData());
    EXPECT_FALSE(first.getRgbData());
    EXPECT_TRUE(first.isUndistortionSkipped());
    // Grey is the mean of the three channels on a scale of 0 to 1: pixel (10, 5) holds 10, 5 and
    // 15, hence 30 / (3 * 255).
    EXPECT_NEAR(first.getGrayData()[5 * 64 + 10], (10 + 5 + 15) / 765.0f, 1e-6);
    EXPECT_EQ(first.getGrayCachePath().substr(first.getGrayCachePath().size() - 7), "_Z.rawg");
    EXPECT_EQ(folder.count(".rawg"), 1);
    EXPECT_EQ(folder.count(".lut"), 0);

    // The second object reads the file: a marked cache value comes back.
    {
        std::FILE* f = std::fopen(first.getGrayCachePath().c_str(), "r+b");
        ASSERT_TRUE(f);
        const float mark = 0.123f;
        // Skips the width and height, 4 bytes each, and overwrites the first pixel. The file is
        // closed before the next object opens it.
        std::fseek(f, 8, SEEK_SET);
        std::fwrite(&mark, 4, 1, f);
        std::fclose(f);
    }
    UndistortImage again(plain, folder.path, 0u, 4, true, 2);
    EXPECT_EQ(again.getGrayData()[0], 0.123f);
    UndistortImage colour(plain, folder.path, 32u, 5, true, 2); // mode 5 writes nothing
    EXPECT_EQ(colour.getWidth(), 32u);
    EXPECT_EQ(colour.getHeight(), 24u);
    ASSERT_TRUE(colour.getRgbData());
    EXPECT_EQ(folder.count(".rawrgb"), 0);

    UndistortImage nothing(plain, folder.path, 0u, 12, true, 2);
    EXPECT_FALSE(nothing.getGrayData());
    EXPECT_FALSE(nothing.getRgbData());

    Pointer0<Camera> lens = camera(photo, "p.png", true, 0.01);
    // Mode 10 keeps the lookup table and leaves the pixels distorted; mode 1 corrects the pixels
    // and holds no table afterwards.
    UndistortImage kept(lens, folder.path, 0u, 10, true, 2);
    EXPECT_TRUE(kept.getLut());
    EXPECT_TRUE(kept.isUndistortionSkipped());
    UndistortImage dropped(lens, folder.path, 0u, 1, true, 2);
    EXPECT_FALSE(dropped.getLut());
    EXPECT_FALSE(dropped.isUndistortionSkipped());
    EXPECT_EQ(folder.count(".lut"), 1);
}

// No folder: the pixels without files, none in the current folder either.
TEST(UndistortImage, WithoutAFolderNothingIsKeptOnDisk)
{
    Folder photos, current;
    const std::string photo = writePhoto(photos.path + "p.png", 64, 48);
    const fs::path before = fs::current_path();
    // A file written under a relative name would land in this empty folder; the photo lives in
    // another one so that it does not count.
    fs::current_path(current.path);
    for (bool lens : {false, true}) {
        const Pointer0<Camera> c = camera(photo, "p.png", lens, lens ? 0.01 : 0.0);
        for (int mode : {0, 1, 2}) {
            const UndistortImage image(c, "", 0u, mode, true, 2);
            EXPECT_TRUE(image.getGrayData() || image.getRgbData()) << mode;
            EXPECT_TRUE(image.getGrayCachePath().empty() && image.getRgbCachePath().empty() &&
                        image.getLutCachePath().empty())
                << mode;
        }
    }
    // The working directory belongs to the whole process, so it is restored before the folder
    // object goes out of scope and other tests run.
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(current.path));
}

TEST(UndistortImage, DamagedCacheFilesAreRebuilt)
{
    Folder folder;
    const std::string photo = writePhoto(folder.path + "p.png", 64, 48);
    Pointer0<Camera> plain = camera(photo, "p.png", false);
    // The first object writes the cache and gives its name; the second supplies the value that a
    // rebuilt cache has to reproduce.
    const std::string path = UndistortImage(plain, folder.path, 0u, 1, true, 2).getGrayCachePath();
    const float expected = UndistortImage(plain, folder.path, 0u, 1, true, 2).getGrayData()[100];
    struct Case {
        std::uint32_t w, h;
        std::size_t payload;
    };
    // A full payload under a wrong size, a payload cut short at 100 of 12288 bytes, and a header
    // alone.
    for (const Case& c : {Case{100, 100, 64 * 48 * 4}, Case{64, 48, 100}, Case{64, 48, 0}}) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(&c.w), 4);
            out.write(reinterpret_cast<const char*>(&c.h), 4);
            out << std::string(c.payload, '\x7f');
        }
        VeskTest::LogCapture log;
        UndistortImage image(plain, folder.path, 0u, 1, true, 2);
        EXPECT_TRUE(log.contains("Readed Raw Image is corrupted")) << c.w << " " << c.payload;
        EXPECT_EQ(image.getGrayData()[100], expected);
        EXPECT_EQ(fs::file_size(path), 8u + 64 * 48 * 4); // rewritten whole
    }
}

TEST(UndistortImage, CacheNamesSeparateLensesPhotosAndFolders)
{
    Folder folder;
    const std::string photo = writePhoto(folder.path + "p.png", 64, 48);
    auto withK = [&](double f, double cx, double k1) {
        Pointer0<Camera> c = camera(photo, "p.png", true, k1);
        Eigen::MatrixXd K = c->getK();
        K(0, 0) = K(1, 1) = f;
        K(0, 2) = cx;
        c->getCalibration()->setK(K);
        return c;
    };
    // a and b differ by 0.4 in focal length, a and c by one pixel in the principal point; each
    // lens needs its own table.
    const UndistortImage a(withK(3000.0, 32, 0.01), folder.path, 0u, 1, false, 2);
    const UndistortImage b(withK(3000.4, 32, 0.01), folder.path, 0u, 1, false, 2); // "3e+03" for both before
    const UndistortImage c(withK(3000.0, 33, 0.01), folder.path, 0u, 1, false, 2);
    EXPECT_NE(a.getGrayCachePath(), b.getGrayCachePath());
    EXPECT_NE(a.getLutCachePath(), b.getLutCachePath());
    EXPECT_NE(a.getLutCachePath(), c.getLutCachePath());
    EXPECT_EQ(folder.count(".lut"), 3);

    // A photo that changed gets a new name and its new pixels.
    Pointer0<Camera> plain = camera(photo, "p.png", false);
    const UndistortImage before(plain, folder.path, 0u, 1, false, 2);
    writePhoto(photo, 64, 48, 40);
    // Moves the file time on, since a rewrite this soon may carry the same time stamp on a coarse
    // clock. The camera is the one loaded before the change.
    fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
    const UndistortImage after(plain, folder.path, 0u, 1, false, 2);
    EXPECT_NE(before.getGrayCachePath(), after.getGrayCachePath());
    // At pixel (0, 0) red goes from 0 to 40 while green and blue stay 0.
    EXPECT_NEAR(after.getGrayData()[0] - before.getGrayData()[0], 40 / 765.0f, 1e-6);

    // Names from cameras never leave the folder.
    for (const char* name : {"../../escape", "a/b\\c", "..", "x:y*z?"}) {
        const UndistortImage image(camera(photo, name, false), folder.path, 0u, 1, false, 2);
        const fs::path written(image.getGrayCachePath());
        EXPECT_EQ(written.parent_path().string() + "/", folder.path) << name;
        EXPECT_TRUE(fs::exists(written)) << name;
        EXPECT_EQ(written.filename().string().find('/'), std::string::npos);
    }
}

TEST(UndistortImage, LensDistortionIsRemoved)
{
    // Blobs at known undistorted positions, drawn into the distorted photo.
    Folder folder;
    Eigen::VectorXd d(5);
    // At blob (40, 30) the normalized radius is 0.5 and the radial factor 1 - 0.2 * 0.25 + 0.05 *
    // 0.0625 = 0.953, which moves it by about 7 pixels; the tolerance of 0.1 is far below that.
    d << -0.2, 0.05, 0, 0, 0;
    const Pointer0<Camera> cam = blobCamera(folder.path + "lens.png", d);
    const UndistortImage out(cam, folder.path, 0u, 3, false, 2);
    ASSERT_TRUE(out.getGrayData());
    for (const auto& c : kBlobCentres) {
        const Eigen::Vector2d at = centroid(out, c);
        EXPECT_NEAR(at(0), c(0), 0.1) << c.transpose();
        EXPECT_NEAR(at(1), c(1), 0.1) << c.transpose();
    }
}

TEST(UndistortImage, WorkingPixelsLieWhereTheScaledCameraProjects)
{
    // At a working size the cameras project with K scaled by 1 / scale:
    // a point at photo position c falls on working pixel c / scale.
    Folder folder;
    for (const double k1 : {0.0, -0.2}) {
        Eigen::VectorXd d = Eigen::VectorXd::Zero(5);
        d(0) = k1;
        const Pointer0<Camera> cam = blobCamera(folder.path + (k1 == 0 ? "plain.png" : "lens.png"), d);
        // 320 / 160 gives a whole scale of 2, 320 / 107 one of about 2.99.
        for (const unsigned int size : {160u, 107u}) {
            const UndistortImage out(cam, folder.path, size, 3, false, 2);
            ASSERT_TRUE(out.getGrayData());
            ASSERT_EQ(out.getWidth(), size);
            const double scale = out.getScale();
            for (const auto& c : kBlobCentres) {
                const Eigen::Vector2d at = centroid(out, c / scale);
                // Aligning pixel edges instead of centres would show: at scale 2 it puts 40 on (40
                // + 0.5) / 2 - 0.5 = 19.75, a quarter pixel off 20.
                EXPECT_NEAR(at(0), c(0) / scale, 0.04) << "k1 " << k1 << ", size " << size << ", " << c.transpose();
                EXPECT_NEAR(at(1), c(1) / scale, 0.04) << "k1 " << k1 << ", size " << size << ", " << c.transpose();
            }
        }
    }
}

TEST(UndistortImage, RemappingAndMaskedPixels)
{
    // Identity table: exact except the last row and column; clamped entries.
    const unsigned int w = 4, h = 3;
    float src[12];
    for (int i = 0; i < 12; ++i)
        src[i] = static_cast<float>(i * i);
    std::vector<double> lut(2 * w * h);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            lut[2 * (y * w + x)] = x;
            lut[2 * (y * w + x) + 1] = y;
        }
    lut[0] = -0.5;
    lut[1] = 1;
    float out[12];
    UndistortImage::undistortPlane(src, w, h, out, lut.data());
    EXPECT_EQ(out[0], src[4]); // (-0.5, 1) samples column 0 of row 1
    EXPECT_EQ(out[5], src[5]);
    // The last column is read a hair to its left: 9 * 0.99999 + 4 * 0.00001 = 8.99995. The corner
    // is pulled back both ways and misses its 121.
    EXPECT_NEAR(out[3], src[3] * 0.99999f + src[2] * 0.00001f, 1e-3);
    EXPECT_NE(out[11], src[11]);

    // A masked column of a 5 x 3 image takes its neighbours' colours; a fully
    // masked row is filled by the column pass.
    const unsigned int W = 5, H = 3;
    std::vector<unsigned char> rgb(3 * W * H);
    // The values are 10 * x + 100 * y, at most 240, alike in the three planes, so a result tells
    // which pixel it came from.
    for (unsigned int i = 0; i < W * H; ++i)
        rgb[i] = rgb[W * H + i] = rgb[2 * W * H + i] = static_cast<unsigned char>(10 * (i % W) + 100 * (i / W));
    std::vector<bool> usable(W * H, true);
    usable[1 * W + 2] = false;
    auto filled = rgb;
    UndistortImage::fillMaskedPixels(filled.data(), W, H, usable);
    // The run and up to ten usable pixels on each side become two flat halves.
    const unsigned char v = filled[1 * W + 2];
    // The candidates are 100 and 140 from the ends of the row, 20 and 220 from above and below.
    EXPECT_TRUE(v == rgb[1 * W + 0] || v == rgb[1 * W + 4] || v == rgb[2] || v == rgb[2 * W + 2]) << int(v);
    // Usable neighbours change too: 110 becomes 100 and 130 becomes 140.
    EXPECT_EQ(filled[1 * W + 1], rgb[1 * W + 0]);
    EXPECT_EQ(filled[1 * W + 3], rgb[1 * W + 4]);
    std::vector<bool> row(W * H, true);
    for (unsigned int x = 0; x < W; ++x)
        row[1 * W + x] = false;
    filled = rgb;
    UndistortImage::fillMaskedPixels(filled.data(), W, H, row);
    for (unsigned int x = 0; x < W; ++x) {
        // With no usable pixel in the row, column x can take its colour from row 0 or row 2: 30 or
        // 230 for x = 3.
        const unsigned char v = filled[1 * W + x];
        EXPECT_TRUE(v == rgb[x] || v == rgb[2 * W + x]) << x;
    }
}
