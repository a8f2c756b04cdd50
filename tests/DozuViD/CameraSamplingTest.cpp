// Colours of 3-D points sampled from a camera's photo.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <filesystem>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// A 40 x 30 photo on disk with a calibrated camera that has loaded it. Unless uniform, red is 5 *
// x and green is 7 * y, so a sampled colour tells which pixel was read; the largest values, 195
// and 203, still fit a byte. The folder path is built from tempFolder, which must therefore be
// declared before it.
struct SampledPhoto {
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    std::string folder = tempFolder.dir().string() + "/";
    VeskCore::SettingsXml settings;
    Pointer0<Camera> camera{new Camera};
    explicit SampledPhoto(bool uniform)
    {
        const unsigned int w = 40, h = 30;
        MobImage<unsigned char> image(w, h, 3, 1, 255);
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x) {
                // The image is planar, one whole colour after another, 1200 values each. Pixel
                // (10, 20) has its red at 810, green at 2010 and blue at 3210.
                image.mData[y * w + x] = static_cast<unsigned char>(uniform ? 50 : 5 * x);
                image.mData[w * h + y * w + x] = static_cast<unsigned char>(uniform ? 60 : 7 * y);
                image.mData[2 * w * h + y * w + x] = 70;
            }
        EXPECT_TRUE(PhotoFile::savePlanar(image, folder + "p.png"));
        EXPECT_TRUE(camera->loadImage(folder + "p.png"));
        camera->setName("p.png");
        settings.setValue("Workspace", "TempPath", folder);
        Pointer0<CameraCalibration> c(new CameraCalibration);
        Eigen::MatrixXd P(3, 4);
        P << 100, 0, 20, 0, 0, 100, 15, 0, 0, 0, 1, 0;
        // The calibration goes in first because setProjectionMatrix stores in it the K that it
        // finds in P.
        camera->setCalibration(c);
        camera->setProjectionMatrix(P);
    }
    ~SampledPhoto() { std::filesystem::remove_all(folder); }
    // The point that projects to (u, v) at depth z.
    Eigen::Vector3d at(double u, double v, double z = 2.0) const { return {(u - 20) * z / 100, (v - 15) * z / 100, z}; }
};

} // namespace

TEST(CameraSampling, NearestAndWindowedColours)
{
    SampledPhoto s(false);
    Eigen::MatrixXd X(3, 4);
    // Nearest sampling drops the fraction: (10.7, 20.2) reads pixel (10, 20), giving 5 * 10 = 50
    // and 7 * 20 = 140. Rounding would give a red of 55.
    X.col(0) = s.at(10.7, 20.2);
    X.col(1) = s.at(0.5, 0.5);
    X.col(2) = s.at(45, 5);                   // outside the image
    X.col(3) = -s.at(10, 10);                 // behind the camera, projects inside
    const Eigen::MatrixXf c0 = s.camera->sampleColors(X, &s.settings, false, 1.0, 0);
    EXPECT_FLOAT_EQ(c0(0, 0), 50);
    EXPECT_FLOAT_EQ(c0(1, 0), 140);
    EXPECT_FLOAT_EQ(c0(2, 0), 70);
    EXPECT_EQ(c0(0, 2), -1.0f);
    EXPECT_EQ(c0(0, 3), -1.0f);
    // A radius of 1 around pixel (0, 0) is cut at the border, leaving columns and rows 0 and 1.
    // Red is (0 + 5) / 2 and green (0 + 7) / 2.
    const Eigen::MatrixXf c1 = s.camera->sampleColors(X, &s.settings, false, 1.0, 1);
    EXPECT_FLOAT_EQ(c1(0, 1), 2.5f); // mean of columns 0 and 1
    EXPECT_FLOAT_EQ(c1(1, 1), 3.5f);
    const Eigen::MatrixXf b = s.camera->sampleColors(X, &s.settings, true, 1.0, 0);
    // Interpolation treats integer coordinates as pixel positions: 5 * 10.7 = 53.5 and 7 * 20.2 =
    // 141.4.
    EXPECT_NEAR(b(0, 0), 53.5f, 1e-3);
    EXPECT_NEAR(b(1, 0), 141.4f, 1e-3);

    Pointer0<Camera> bare(new Camera);
    bare->setImagePath(s.folder + "p.png", 40, 30);
    VeskTest::LogCapture log;
    // A largest value of -1 shows that no point got a colour. This camera has no calibration; the
    // call further down fails because its points have two rows.
    EXPECT_EQ(bare->sampleColors(X, &s.settings, false, 1.0, 0).maxCoeff(), -1.0f);
    EXPECT_TRUE(log.contains("Error creating undistorted image"));
    EXPECT_EQ(bare->sampleColors(Eigen::MatrixXd(2, 3), &s.settings, false, 1.0, 0).maxCoeff(), -1.0f);
}

TEST(CameraSampling, DetailOfAUniformPhotoIsZero)
{
    SampledPhoto s(true);
    Eigen::MatrixXd X(3, 2);
    X.col(0) = s.at(12.3, 7.8);
    X.col(1) = s.at(-3, 4);
    Eigen::MatrixXf detail, colors;
    s.camera->sampleColorsAndDetail(X, &s.settings, detail, colors, true, 1.0, 2.0f, false);
    EXPECT_NEAR(colors(0, 0), 50, 1e-3);
    EXPECT_NEAR(colors(1, 0), 60, 1e-3);
    EXPECT_NEAR(detail.col(0).cwiseAbs().maxCoeff(), 0.0f, 1e-3);
    EXPECT_EQ(colors(0, 1), -1.0f);
    EXPECT_EQ(detail(0, 1), -1.0f);
}
