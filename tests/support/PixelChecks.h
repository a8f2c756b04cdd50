#pragma once
// Checks of pictures grabbed from the screen (or rendered off screen). A
// picture is measured only as a `Picture`, which knows how it proves that
// it was drawn after the action it follows; every measure first checks that
// the picture is usable and records a test failure (once per picture) when
// it is not:
//   - not null;
//   - not uniform: a black, empty or single-colour window fails;
//   - fresh: it differs from a grab of the same place taken before the
//     action (`changedFrom`), or a frame counter (the view's finished
//     frames, a widget's paint events) moved on between the action and
//     the grab (`drawnSince`).
// So a check can never pass on a window that was not drawn, or that shows
// what it showed before the action.
//
//   const QImage before = grab();
//   chooseTheMenuEntry();
//   const VeskTest::Picture shot = VeskTest::Picture::changedFrom(grab(), before);
//   EXPECT_GT(VeskTest::brightest(shot, pixel, 2), 200);
//
//   const long frames = view.framesDrawn();
//   view.moveCamera();
//   ASSERT_TRUE(VeskTest::processEventsUntil([&] { return view.framesDrawn() > frames; }));
//   const VeskTest::Picture view = VeskTest::Picture::drawnSince(grab(), frames, view.framesDrawn());
//
// ASSERT_TRUE(shot.usable()) stops a test at a bad picture before the
// checks that follow; the measures alone each fail on it too.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

namespace VeskTest {

class Picture {
public:
    // Fresh when it differs from `before`, the same place grabbed before
    // the action (a null `before` proves nothing: stale).
    static Picture changedFrom(QImage image, const QImage& before);
    // Fresh when the counter read at the grab is past the one read at the
    // action (frames finished on the thread that acts: a frame cannot have
    // begun before an action it did not run beside).
    static Picture drawnSince(QImage image, long countAtAction, long countAtGrab);
    // No proof of freshness: for pictures made by the action itself (an
    // off-screen render, a saved file, a widget's own grab()), which cannot
    // be stale. Still null and uniform pictures fail.
    static Picture madeByTheAction(QImage image);

    // Success, or why the picture cannot be checked (null, uniform, stale).
    ::testing::AssertionResult usable() const;
    // The picture after usable() was asked (and a failure recorded once
    // when it is not).
    const QImage& image() const;
    // Saves the picture into $VESK_SCREENSHOTS (else the temporary folder)
    // as NAME.png, for a person to look at.
    void save(const QString& name) const;

private:
    Picture(QImage image, bool fresh, const char* staleReason);
    QImage mImage;
    bool mFresh;
    const char* mStaleReason;
    mutable bool mReported = false;
};

// True when the picture's pixels are all of one colour (a null one too).
bool isUniform(const QImage& image);
// A checksum of the pixels (for telling whether a window changed).
quint64 checksum(const QImage& image);
// Each of red, green and blue within the tolerance of the colour's.
bool isNear(QRgb pixel, QColor colour, int tolerance = 40);

// The largest value of the channel (grey by default) within `radius`
// pixels of the point (a square).
int brightest(const Picture& picture, QPointF at, int radius, int (*channel)(QRgb) = qGray);
// The bright spots (8-connected pixels of grey above the threshold).
int countBlobs(const Picture& picture, int threshold = 200);
// The pixels of the rectangle near the colour; coverage: their share of it.
int countNear(const Picture& picture, const QRect& rect, QColor colour, int tolerance = 40);
double coverage(const Picture& picture, const QRect& rect, QColor colour, int tolerance = 40);
// Pixels of one pure colour: that channel above 200, the others below 60
// (the points a test drew and nothing else).
int countPure(const Picture& picture, int (*channel)(QRgb));
// The distinct colours within the rectangle.
int distinctColours(const Picture& picture, const QRect& rect);
// The pixels whose grey differs from the other picture's by more than
// `greyStep`, over the size both share.
int changedPixels(const Picture& picture, const QImage& other, int greyStep = 8);
// The standard deviation of the grey levels (every fourth pixel each way):
// near 0 for a black, empty or flat picture.
double greySpread(const Picture& picture);
// The colour at the point, without alpha (0xRRGGBB).
QRgb colourAt(const Picture& picture, QPointF at);

} // namespace VeskTest
