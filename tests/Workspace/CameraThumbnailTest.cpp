// A camera's thumbnail turned by quarter turns keeps its pixels: no
// resampling, no growth.
#include <gtest/gtest.h>

#include <QImage>

#include "Workspace/WorkspaceCamera.h"

TEST(CameraThumbnail, QuarterTurnsMovePixelsExactly)
{
    WorkspaceCamera camera;
    QImage picture(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, qRgba(40 * x, 100 * y, 7, 255));
    camera.thumbnail() = picture;
    const float quarter = 1.5707963267948966f;
    camera.rotate(quarter);
    ASSERT_EQ(camera.thumbnail().size(), QSize(2, 3));
    // Clockwise on screen (y down): the bottom-left pixel comes to the top-left.
    EXPECT_EQ(camera.thumbnail().pixel(0, 0), picture.pixel(0, 1));
    camera.rotate(-quarter);
    EXPECT_EQ(camera.thumbnail(), picture);
    for (int i = 0; i < 4; ++i)
        camera.rotate(-quarter);
    EXPECT_EQ(camera.thumbnail(), picture);
}
