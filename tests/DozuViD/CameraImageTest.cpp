// Photos decoded in-process: sizes, thumbnails, failures and the read
// handle a camera keeps on its photo.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"

#include <filesystem>
#include <fstream>

using namespace DozuViD;

TEST(CameraImage, DecodeThumbnailsAndFailures)
{
    VeskTest::LogCapture log;
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    // A 40 x 30 binary PPM.
    {
        std::ofstream ppm(dir + "/photo.ppm", std::ios::binary);
        ppm << "P6\n40 30\n255\n";
        for (int i = 0; i < 40 * 30; ++i)
            ppm.put(char(i % 256)).put(char(100)).put(char(200));
    }
    Camera camera;
    ASSERT_TRUE(camera.loadImage(dir + "/photo.ppm"));
    EXPECT_EQ(camera.getWidth(), 40u);
    EXPECT_EQ(camera.getHeight(), 30u);
    EXPECT_TRUE(camera.hasOpenImageFile());

    // Thumbnails by the size rule, written as PNG and JPEG and decoded again.
    ASSERT_TRUE(camera.loadImageAndCreateThumbnail(dir + "/photo.ppm", dir + "/thumb.png", 20, 0));
    ASSERT_TRUE(camera.createThumbnail(dir + "/thumb.jpg", 0, 0));
    Camera png, jpg;
    ASSERT_TRUE(png.loadImage(dir + "/thumb.png"));
    EXPECT_EQ(png.getWidth(), 20u);
    EXPECT_EQ(png.getHeight(), 15u);
    ASSERT_TRUE(jpg.loadImage(dir + "/thumb.jpg"));
    EXPECT_EQ(jpg.getWidth(), 256u);
    EXPECT_EQ(jpg.getHeight(), 192u);

    // A missing or undecodable photo keeps the old size.
    EXPECT_FALSE(camera.loadImage(dir + "/missing.jpg"));
    EXPECT_TRUE(log.contains("Failed to load image " + dir + "/missing.jpg"));
    EXPECT_EQ(camera.getImagePath(), dir + "/missing.jpg");
    EXPECT_EQ(camera.getWidth(), 40u);
    std::ofstream(dir + "/fake.jpg") << "not an image";
    EXPECT_FALSE(camera.loadImage(dir + "/fake.jpg"));
    EXPECT_FALSE(camera.createThumbnail(dir + "/t.png", 10, 10));

    // setImagePath only checks that the file exists.
    EXPECT_TRUE(camera.setImagePath(dir + "/fake.jpg", 4000, 3000));
    EXPECT_EQ(camera.getWidth(), 4000u);
    EXPECT_TRUE(camera.isUndistortionPending());
    EXPECT_FALSE(camera.setImagePath(dir + "/none.jpg", 1, 1));
    EXPECT_FALSE(camera.isImageValid());
    std::filesystem::remove_all(dir);
}
