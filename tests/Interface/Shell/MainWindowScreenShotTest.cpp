// The screenshot dialog's rules without a window (the size at the view's
// ratio, the file types, the name a type gives, the adapter's limit) and
// its aspect check box; the images it writes are checked with the 3-D view
// (View3DScene).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QTest>

#include "Interface/Shell/ScreenShotDialog.h"
#include "Interface/Shell/ScreenShotRules.h"
#include "Interface/Shell/MainWindowFixture.h"

namespace {

class ScreenShot_ : public ::testing::Test, public InterfaceTest::WindowFixture {};

} // namespace

// In a view of 800 x 600 a width of 1000 gives a height of 750, a height of
// 601 a width of 801 (801.33 truncated); sides computed beyond 20480 are
// clamped to it; a view without height has ratio 1.
TEST(ScreenShotRules, TheOtherSideFollowsTheViewsRatioTruncatedAndClamped)
{
    const ScreenShotRules view(800, 600);
    EXPECT_EQ(view.heightFor(1000), 750);
    EXPECT_EQ(view.widthFor(601), 801);
    EXPECT_EQ(view.heightFor(1), 1) << "0.75 truncated, then clamped to 1";
    EXPECT_EQ(view.widthFor(20000), 20480);
    EXPECT_EQ(ScreenShotRules(300, 0).aspectRatio(), 1.0);
    EXPECT_EQ(ScreenShotRules(300, 0).heightFor(300), 300);
}

// Only the types that keep alpha for a transparent background, PNG first;
// otherwise JPEG first. The first extension of the chosen type is appended
// unless the name ends with it, case and all.
TEST(ScreenShotRules, FileTypesAndTheExtensionTheyAppend)
{
    EXPECT_EQ(ScreenShotRules::filters(true), "Png Image ( *.png ) ;;Tiff Image ( *.tiff *.tif )");
    EXPECT_EQ(ScreenShotRules::filters(false), "Jpeg Image ( *.jpg *.jpeg );;Png Image ( *.png ) ;;"
                                               "Tiff Image ( *.tiff *.tif );;Bitmap Image (*.bmp )");
    const struct {
        const char* chosen;
        const char* filter;
        const char* file;
    } cases[] = {
        {"/shots/view", "Jpeg Image ( *.jpg *.jpeg )", "/shots/view.jpg"},
        {"/shots/view.jpg", "Jpeg Image ( *.jpg *.jpeg )", "/shots/view.jpg"},
        {"/shots/view.jpeg", "Jpeg Image ( *.jpg *.jpeg )", "/shots/view.jpeg.jpg"},
        {"/shots/view.PNG", "Png Image ( *.png ) ", "/shots/view.PNG.png"},
        {"/shots/view", "Tiff Image ( *.tiff *.tif )", "/shots/view.tiff"},
        {"/shots/view", "Bitmap Image (*.bmp )", "/shots/view.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenShotRules::fileName(c.chosen, c.filter).toStdString(), c.file) << c.chosen << " " << c.filter;
}

TEST(ScreenShotRules, SizesAboveTheAdaptersLimitDoNotFit)
{
    EXPECT_TRUE(ScreenShotRules::fits(16384, 16384, 16384));
    EXPECT_FALSE(ScreenShotRules::fits(16385, 10, 16384));
    EXPECT_FALSE(ScreenShotRules::fits(10, 16385, 16384));
    EXPECT_TRUE(ScreenShotRules::fits(20480, 20480, 0)) << "an unknown limit refuses nothing";
}

// Checking the aspect box recomputes the height from the width; unchecking
// it leaves both; with it unchecked the sides are free.
TEST_F(ScreenShot_, TheAspectBoxTiesTheHeightToTheWidth)
{
    showWindow();
    ScreenShotDialog dialog(window.get());
    EXPECT_EQ(dialog.objectName(), "Interface/ScreenShotDialog");
    EXPECT_EQ(dialog.windowTitle(), "Take Screenshot") << "titled by what it is, not by the program's name alone";
    EXPECT_EQ(dialog.widthBox()->maximum(), 20480);
    EXPECT_EQ(dialog.heightBox()->minimum(), 1);
    // Without a 3-D view the ratio is 1.
    dialog.show();
    QTest::mouseClick(dialog.keepAspectRatioBox(), Qt::LeftButton);
    ASSERT_FALSE(dialog.keepAspectRatioBox()->isChecked());
    dialog.widthBox()->setValue(500);
    dialog.heightBox()->setValue(120);
    EXPECT_EQ(dialog.widthBox()->value(), 500);
    QTest::mouseClick(dialog.keepAspectRatioBox(), Qt::LeftButton);
    EXPECT_EQ(dialog.heightBox()->value(), 500);
    QTest::mouseClick(dialog.keepAspectRatioBox(), Qt::LeftButton);
    EXPECT_EQ(dialog.widthBox()->value(), 500);
    EXPECT_EQ(dialog.heightBox()->value(), 500);
}
