/*
 * Draws coded markers at known corners into synthetic grey pages and checks what the detector
 * makes of them: index, printed number, corner order and corner error in pixels. Other tests feed
 * it pages that must give no marker, input it must refuse, and host images with more than one
 * channel. The helpers detect, cornerError and describe carry most checks, and all random pages
 * use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <random>

#include "MarkerDetector/MarkerDetector.h"
#include "MarkerTestImages.h"

namespace {

// The noise is made at an eighth of the size and enlarged smoothly, which gives blobs about 8
// pixels wide. The + 1 keeps the small picture from being empty for pages under 8 pixels; a 320 x
// 240 page starts from 41 x 31.
cv::Mat texturedPage(int width, int height, unsigned seed)
{
    // Soft grey blobs, so that the threshold meets shapes beside the markers.
    cv::Mat noise(height / 8 + 1, width / 8 + 1, CV_8U);
    cv::RNG rng(seed);
    // The upper limit is exclusive, so the greys drawn are 60 to 199.
    rng.fill(noise, cv::RNG::UNIFORM, 60, 200);
    cv::Mat page;
    cv::resize(noise, page, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    return page;
}

// Builds a detector for each call, so no state passes from one page to the next. The view borrows
// the page's pixels, which outlive the call.
std::vector<DetectedMarker> detect(const cv::Mat& page, MarkerDetectionSummary* summary = nullptr)
{
    const MarkerDetector detector(MarkerTest::landedDictionary());
    std::vector<DetectedMarker> found;
    const MarkerImageView view{page.data, page.cols, page.rows, static_cast<std::ptrdiff_t>(page.step)};
    const MarkerDetectionSummary s = detector.detect(view, found);
    if (summary)
        *summary = s;
    return found;
}

// Returns the largest of the four distances, comparing corner k with corner k. A right square with
// its corners listed from the wrong start therefore fails too: for a side of 80 pixels the error
// would be 80.
double cornerError(const DetectedMarker& m, const MarkerTest::Corners& truth)
{
    double worst = 0.0;
    for (int k = 0; k < 4; ++k)
        worst = std::max(worst, std::hypot(m.corners[static_cast<std::size_t>(k)][0] - truth[static_cast<std::size_t>(k)][0],
                                           m.corners[static_cast<std::size_t>(k)][1] - truth[static_cast<std::size_t>(k)][1]));
    return worst;
}

// Streamed after a failed check; gtest does not evaluate it when the check passes.
std::string describe(const DetectedMarker& m, const MarkerTest::Corners& truth)
{
    std::string text;
    char line[160];
    for (int k = 0; k < 4; ++k) {
        std::snprintf(line, sizeof line, "\n  corner %d at %.3f %.3f, true %.3f %.3f", k,
                      m.corners[static_cast<std::size_t>(k)][0], m.corners[static_cast<std::size_t>(k)][1],
                      truth[static_cast<std::size_t>(k)][0], truth[static_cast<std::size_t>(k)][1]);
        text += line;
    }
    return text;
}

} // namespace

TEST(MarkerDetector, FindsADrawnMarkerWithItsCornersInPrintOrder)
{
    const MarkersDictionary dictionary = MarkerTest::landedDictionary();
    MarkerTest::Corners keystone = MarkerTest::square(160, 120, 90, 0);
    // Corner 1 moves 14 pixels down and corner 2 moves 14 up, both 6 to the left. The side between
    // them shrinks from 90 to 62 pixels while the opposite side stays at 90, as in a slanted view.
    keystone[1] = {keystone[1][0] - 6, keystone[1][1] + 14};
    keystone[2] = {keystone[2][0] - 6, keystone[2][1] - 14};
    // Most centres are fractional, so the corners do not fall on whole pixels and the sub-pixel
    // accuracy is really tested. The smallest marker is allowed the largest error, 0.3 pixels.
    const struct {
        const char* name;
        int index;
        MarkerTest::Corners corners;
        double tolerance;
    } cases[] = {
        {"upright", 0, MarkerTest::square(160.3, 120.6, 80, 0), 0.1},
        {"a quarter turn", 5, MarkerTest::square(150.2, 110.7, 80, 90), 0.1},
        {"half a turn", 11, MarkerTest::square(170.5, 125.1, 80, 180), 0.1},
        {"three quarters", 17, MarkerTest::square(140.8, 118.3, 80, 270), 0.1},
        {"turned 33 degrees", 23, MarkerTest::square(161.4, 119.2, 90, 33), 0.1},
        {"in perspective", 7, keystone, 0.15},
        {"small, 16 pixels", 3, MarkerTest::square(60.4, 50.3, 16, 12), 0.3},
        {"large, 200 pixels", 9, MarkerTest::square(160.2, 120.9, 200, -8), 0.15},
    };
    for (const auto& c : cases) {
        // A fresh page each round, since drawing changes it and an older marker would break the
        // count of one.
        cv::Mat page = texturedPage(320, 240, 7);
        MarkerTest::drawMarker(page, dictionary.markers()[static_cast<std::size_t>(c.index)], c.corners);
        MarkerDetectionSummary summary;
        const std::vector<DetectedMarker> found = detect(page, &summary);
        EXPECT_EQ(summary.termination, MarkerDetectionSummary::Termination::Success) << c.name;
        // Asserted, because the checks below read found[0].
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].index, c.index) << c.name;
        // Printed numbers start at 1 and indices at 0.
        EXPECT_EQ(found[0].number(), c.index + 1) << c.name;
        EXPECT_LT(cornerError(found[0], c.corners), c.tolerance) << c.name << describe(found[0], c.corners);
    }
}

TEST(MarkerDetector, PhotosWithoutAMarkerGiveNoneAndNeverFail)
{
    const MarkersDictionary dictionary = MarkerTest::landedDictionary();
    // cv::Mat takes rows first, so the lambda swaps its arguments to let the cases below be
    // written as width, height.
    auto blank = [](int w, int h, int v) { return cv::Mat(h, w, CV_8U, cv::Scalar(v)); };
    cv::Mat noise(480, 640, CV_8U);
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat checker = blank(640, 480, 235);
    // Every second row of squares starts 20 pixels further right: y = 0 starts at x = 0, y = 20 at
    // x = 20. The dark squares thus meet only at their corners.
    for (int y = 0; y < 480; y += 20)
        for (int x = (y / 20) % 2 * 20; x < 640; x += 40)
            cv::rectangle(checker, cv::Rect(x, y, 20, 20), cv::Scalar(20), cv::FILLED);
    cv::Mat shapes = texturedPage(320, 240, 11);
    // A black square without a code, a triangle, a sliver, a bow tie.
    cv::rectangle(shapes, cv::Rect(20, 20, 60, 60), cv::Scalar(10), cv::FILLED);
    const std::vector<std::vector<cv::Point>> polygons = {
        {{150, 20}, {220, 30}, {160, 90}}, {{20, 150}, {200, 152}, {200, 153}, {20, 151}},
        {{240, 120}, {300, 180}, {300, 120}, {240, 180}}};
    cv::fillPoly(shapes, polygons, cv::Scalar(10));
    // A marker cut by the photo's edge, and one too small to read.
    cv::Mat cut = blank(200, 150, 200);
    // Centred at x = 10 with a side of 80, so the left part lies outside the page.
    MarkerTest::drawMarker(cut, dictionary.markers()[2], MarkerTest::square(10, 75, 80, 0));
    // Eight pixels for four code cells and their border leave less than 2 pixels a cell.
    MarkerTest::drawMarker(cut, dictionary.markers()[4], MarkerTest::square(150, 75, 8, 0));
    // A code of dark grey cells inside a white ring, as texture can look:
    // the ring is far brighter than the code's white.
    cv::Mat dull = blank(200, 150, 120);
    // The code's cells are 20 and 70 while the ring is 235, so judging the cells by contrast among
    // themselves alone would accept this one.
    MarkerTest::drawMarker(dull, dictionary.markers()[6], MarkerTest::square(100, 75, 60, 10), 20, 235, 70);
    // A code whose "black" is light grey.
    cv::Mat pale = blank(200, 150, 200);
    // Here the dark cells are 160 on a page of 200, against a white of 235.
    MarkerTest::drawMarker(pale, dictionary.markers()[8], MarkerTest::square(100, 75, 60, -15), 160, 235);
    const struct {
        const char* name;
        cv::Mat page;
    } cases[] = {
        {"1 x 1", blank(1, 1, 0)},       {"7 x 5", blank(7, 5, 255)},  {"13 x 13", blank(13, 13, 0)},
        {"one row", blank(4000, 1, 0)},  {"white", blank(640, 480, 255)}, {"black", blank(640, 480, 0)},
        {"noise", noise},                {"checkerboard", checker},    {"shapes", shapes},
        {"cut and tiny markers", cut},   {"a dull code in a white ring", dull},
        {"a pale code", pale},
    };
    for (const auto& c : cases) {
        MarkerDetectionSummary summary;
        const std::vector<DetectedMarker> found = detect(c.page, &summary);
        // Finding nothing is a normal result: the detector reports Success with no markers, even
        // for a page of one pixel.
        EXPECT_EQ(summary.termination, MarkerDetectionSummary::Termination::Success) << c.name;
        EXPECT_TRUE(found.empty()) << c.name;
        EXPECT_EQ(summary.markers, 0) << c.name;
    }
}

TEST(MarkerDetector, RefusesAPictureWithoutPixelsOrAnEmptyDictionary)
{
    // Starts with one stale entry, so the check below shows that detect empties the list even when
    // it refuses the input.
    std::vector<DetectedMarker> found(1);
    const MarkerDetector detector(MarkerTest::landedDictionary());
    EXPECT_EQ(detector.detect(MarkerImageView{}, found).termination, MarkerDetectionSummary::Termination::InvalidInput);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(detector.detect(MobImage<unsigned char>(), found).termination,
              MarkerDetectionSummary::Termination::InvalidInput);
    const cv::Mat page(64, 64, CV_8U, cv::Scalar(255));
    // The page is valid here, which leaves the empty dictionary as the reason for the refusal.
    const MarkerDetectionSummary none =
        MarkerDetector(MarkersDictionary()).detect(MarkerImageView{page.data, 64, 64, 64}, found);
    EXPECT_EQ(none.termination, MarkerDetectionSummary::Termination::InvalidInput);
    // A refusal must also come with a text for the caller.
    EXPECT_FALSE(none.message.empty());
}

TEST(MarkerDetector, ReadsHostImagesOfGreyWithAlphaAndOfColour)
{
    const MarkersDictionary dictionary = MarkerTest::landedDictionary();
    cv::Mat grey = texturedPage(200, 160, 5);
    const MarkerTest::Corners corners = MarkerTest::square(100.4, 80.2, 70, 20);
    MarkerTest::drawMarker(grey, dictionary.markers()[13], corners);
    cv::Mat colour, withAlpha;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2RGB);
    // An alpha channel unlike the picture: only the grey counts.
    cv::merge(std::vector<cv::Mat>{grey, 255 - grey}, withAlpha);
    for (const cv::Mat& picture : {colour, withAlpha}) {
        // Both pictures are freshly made matrices with packed rows, so the raw data fits the given
        // width and height without a row step. The channel count is what differs: 3 for colour, 2
        // for grey with alpha.
        const MobImage<unsigned char> image(picture.data, 200, 160, 1, static_cast<unsigned>(picture.channels()), false,
                                            0);
        std::vector<DetectedMarker> found;
        EXPECT_EQ(MarkerDetector(dictionary).detect(image, found).markers, 1) << picture.channels() << " channels";
        ASSERT_EQ(found.size(), 1u) << picture.channels() << " channels";
        EXPECT_EQ(found[0].index, 13);
        // Corners must be as exact as for a plain grey picture, so reading the channels may not
        // shift or blur the marker.
        EXPECT_LT(cornerError(found[0], corners), 0.1);
    }
}
