// Cube views of an equirectangular panorama: the table's sample positions
// for known pixels, its clamping at the seam and the poles, and the warped
// faces against a direct projection of a smooth panorama.
#include <cmath>

#include <gtest/gtest.h>

#include "MobCuda/EquirectangularFaces.h"

namespace {

// For each face pixel the table keeps the panorama column in slice 0 and the panorama row in slice
// 1.
float column(const MobImage<float>& t, unsigned int x, unsigned int y) { return t.mData[t.index(x, y, 0, 0)]; }
float row(const MobImage<float>& t, unsigned int x, unsigned int y) { return t.mData[t.index(x, y, 1, 0)]; }

TEST(EquirectangularFacesTest, TableSamplesTheKnownPositions)
{
    struct Case {
        int view;
        unsigned int x, y;
        float column, row;
    };
    // One radian is 4000 / (2 pi) = 636.62 pixels, and column 2000, row 1000 is straight ahead in
    // view 0. Pixel 0 lies at (0 + 0.5) / 500 - 1 = -0.999, whose arctangent is -0.7849 radians,
    // so its column is 2000 - 499.68 = 1500.32. Pixel 500 lies at 0.001 and gives 2000.64. View 1
    // is a quarter turn on, which adds 1000 columns.
    const Case cases[] = {
        {0, 0, 0, 1500.32f, 608.32f},
        {0, 500, 500, 2000.64f, 1000.64f},
        {1, 0, 0, 2500.32f, 608.32f},
        {0, 999, 999, 2499.68f, 1391.68f},
    };
    for (const Case& c : cases) {
        const MobImage<float> t = equirectangularFaceLut(4000, 2000, 1000, 1000, cubeViewRotation(c.view), 90.0f);
        ASSERT_EQ(t.mWidth, 1000u);
        ASSERT_EQ(t.mDepth, 2u);
        EXPECT_NEAR(column(t, c.x, c.y), c.column, 0.01f) << c.view << " " << c.x;
        EXPECT_NEAR(row(t, c.x, c.y), c.row, 0.01f) << c.view << " " << c.x;
    }
}

TEST(EquirectangularFacesTest, BackSeamAndPolesStayInside)
{
    const MobImage<float> back = equirectangularFaceLut(4000, 2000, 1000, 1000, cubeViewRotation(2), 90.0f);
    EXPECT_GT(column(back, 100, 500), 3000.0f); // left half near the right edge
    EXPECT_LT(column(back, 900, 500), 1000.0f); // right half near the left edge
    // Just left of the seam the direction falls at 4000 - 0.001 * 636.62 = 3999.36; the table
    // holds it at 3998, the width less 2.
    EXPECT_FLOAT_EQ(column(back, 499, 499), 3998.0f);
    for (unsigned int y = 0; y < 1000; y += 7)
        for (unsigned int x = 0; x < 1000; x += 7) {
            EXPECT_LE(column(back, x, y), 3998.0f);
            EXPECT_LE(row(back, x, y), 1998.0f);
            EXPECT_GE(column(back, x, y), 0.0f);
        }
    const MobImage<float> top = equirectangularFaceLut(4000, 2000, 1000, 1000, cubeViewRotation(4), 90.0f);
    const MobImage<float> down = equirectangularFaceLut(4000, 2000, 1000, 1000, cubeViewRotation(5), 90.0f);
    // Pixel 500 is 0.001 off the axis both ways, about 0.0014 radians from the pole, or 0.9 rows.
    EXPECT_LT(row(top, 500, 500), 2.0f);
    EXPECT_GT(row(down, 500, 500), 1996.0f);
    // A 3000 x 2000 panorama's 750 x 1000 view keeps 3000 / (2 pi) pixels
    // per radian on its rows.
    const MobImage<float> narrow = equirectangularFaceLut(3000, 2000, 750, 1000, cubeViewRotation(0), 90.0f);
    const float t = 1.0f - 1.0f / 1000.0f; // tan of the last row's angle
    // The angle is 0.7849 radians, so the row is 1000 + 0.7849 * 477.46 = 1374.76. Scaling the
    // rows by height / pi instead would give about 1499.7.
    EXPECT_NEAR(row(narrow, 375, 999), std::atan(t / std::hypot(1.0f, 0.75f / 750.0f)) * 3000.0f / (2 * M_PI) + 1000.0f, 0.05f);
}

// Panorama value of a smooth pattern at longitude and latitude.
float pattern(double longitude, double latitude, int channel)
{
    // The values stay within 8 to 248 (128 plus or minus 120) and cannot meet 255, the panorama's
    // undefined value. The longitude term repeats every pi, so the pattern closes at the seam.
    return static_cast<float>(128.0 + 90.0 * std::sin(2 * longitude + channel) * std::cos(latitude) +
                              30.0 * std::sin(3 * latitude));
}

TEST(EquirectangularFacesTest, FacesMatchADirectProjection)
{
    const unsigned int W = 1600, H = 800;
    MobImage<unsigned char> panorama(W, H, 1, 3, 255);
    for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                // Column W / 2 and row H / 2 are the zero angles; H is W / 2, so one scale serves
                // both. Latitude grows downwards, as the rows do.
                const double longitude = (x - W / 2.0) * 2 * M_PI / W, latitude = (y - H / 2.0) * 2 * M_PI / W;
                panorama.mData[panorama.index(x, y, 0, c)] =
                    static_cast<unsigned char>(std::lround(pattern(longitude, latitude, c)));
            }
    for (int k = 0; k < 6; ++k) {
        MobImage<unsigned char> face;
        warpPanoramaFace(face, panorama, 200, 200, cubeViewRotation(k), 90.0f);
        ASSERT_EQ(face.mWidth, 200u);
        ASSERT_EQ(face.mChannels, 3u);
        double worst = 0;
        for (unsigned int i = 10; i < 190; i += 9)
            for (unsigned int j = 10; j < 190; j += 9) {
                // The ray has x ahead, y to the right and z down; over 200 pixels the offsets run
                // from -0.995 to 0.995, which spans the 90 degrees.
                const Eigen::Vector3d d =
                    (cubeViewRotation(k) * Eigen::Vector3d(1, (j + 0.5) / 100.0 - 1, (i + 0.5) / 100.0 - 1))
                        .normalized();
                const double longitude = std::atan2(d.y(), d.x()), latitude = std::asin(d.z());
                // Away from the seam and the poles, where the table clamps.
                if (std::abs(std::abs(longitude) - M_PI) < 0.05 || std::abs(latitude) > 1.45)
                    continue;
                for (int c = 0; c < 3; ++c)
                    worst = std::max<double>(worst, std::abs(face.mData[face.index(j, i, 0, c)] - pattern(longitude, latitude, c)));
            }
        EXPECT_LT(worst, 3.0) << "view " << k;
    }
}

TEST(EquirectangularFacesTest, UndefinedFirstChannelSpreadsToEveryChannel)
{
    MobImage<unsigned char> panorama(400, 200, 1, 3, 255);
    std::fill(panorama.mData, panorama.mData + panorama.elementCount(), static_cast<unsigned char>(80));
    // At 400 / (2 pi) = 63.66 pixels a radian, face columns 49 and 50 sample at about 199.36 and
    // 200.64, so column 200 is one of the two nearest for both; the rows do likewise.
    panorama.mData[panorama.index(200, 100, 0, 0)] = 255; // the centre, red only
    MobImage<unsigned char> face;
    warpPanoramaFace(face, panorama, 100, 100, cubeViewRotation(0), 90.0f);
    int undefined = 0;
    for (unsigned int y = 0; y < 100; ++y)
        for (unsigned int x = 0; x < 100; ++x)
            if (face.mData[face.index(x, y, 0, 0)] == 255) {
                ++undefined;
                EXPECT_EQ(face.mData[face.index(x, y, 0, 1)], 255);
                EXPECT_EQ(face.mData[face.index(x, y, 0, 2)], 255);
            } else {
                EXPECT_EQ(face.mData[face.index(x, y, 0, 1)], 80);
            }
    // Without this the test would pass even if the face missed the marked pixel.
    EXPECT_GT(undefined, 0);
}

} // namespace
