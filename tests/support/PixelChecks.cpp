/*
 * Measures grabbed pictures for tests and guards those measurements against pictures that prove
 * nothing. A Picture holds pixels without alpha together with a verdict on whether they are fresh,
 * set by the factory that made it. The checks taking a Picture read it through image(), which
 * records a test failure if the picture is null, uniform or stale, and then hands the pixels over
 * regardless. The checks therefore have to cope with a null image themselves, mostly by looping
 * over zero rows.
 */
#include "support/PixelChecks.h"

#include "support/TestPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QDir>
#include <QSet>

namespace VeskTest {
namespace {

// Pixels without alpha, so that a grab's undefined alpha does not count.
QImage opaque(const QImage& image)
{
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

Picture::Picture(QImage image, bool fresh, const char* staleReason)
    : mImage(opaque(image)), mFresh(fresh), mStaleReason(staleReason)
{
}

Picture Picture::changedFrom(QImage image, const QImage& before)
{
    // Alpha is dropped on both sides first, so a difference in alpha alone does not count as a
    // change. This has to be worked out before the image is moved from below.
    const bool fresh = !before.isNull() && !image.isNull() && opaque(image) != opaque(before);
    return Picture(std::move(image), fresh,
                   before.isNull() ? "stale: no picture from before the action to compare with"
                                   : "stale: the same pixels as before the action");
}

Picture Picture::drawnSince(QImage image, long countAtAction, long countAtGrab)
{
    // The count must have risen strictly: 5 at the action and 5 at the grab is stale, 6 at the
    // grab is fresh.
    return Picture(std::move(image), countAtGrab > countAtAction, "stale: nothing was drawn since the action");
}

// Always fresh, so usable() never gets to the empty reason.
Picture Picture::madeByTheAction(QImage image) { return Picture(std::move(image), true, ""); }

::testing::AssertionResult Picture::usable() const
{
    // Null is tested first because isUniform() also returns true for a null image, and the uniform
    // message reads pixel (0, 0).
    if (mImage.isNull())
        return ::testing::AssertionFailure() << "the picture is null (nothing was grabbed)";
    if (isUniform(mImage))
        return ::testing::AssertionFailure()
               << "the picture is uniform: every one of its " << mImage.width() << " x " << mImage.height()
               << " pixels is #" << QString::number(mImage.pixel(0, 0) & 0xFFFFFFu, 16).toStdString();
    if (!mFresh)
        return ::testing::AssertionFailure() << "the picture is " << mStaleReason;
    return ::testing::AssertionSuccess();
}

const QImage& Picture::image() const
{
    // The failure is reported once per picture, however many checks read it. It is non-fatal, so
    // the calling check still runs to its end.
    if (!mReported) {
        mReported = true;
        const ::testing::AssertionResult ok = usable();
        if (!ok)
            ADD_FAILURE() << "a check of an unusable picture: " << ok.message();
    }
    return mImage;
}

// Reads the pixels directly and not through image(), so saving an unusable picture adds no
// failure.
void Picture::save(const QString& name) const
{
    mImage.save(QString::fromStdString(screenshotPath(name.toStdString() + ".png")));
}

bool isUniform(const QImage& image)
{
    if (image.isNull())
        return true;
    const QImage pixels = opaque(image);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        // Reading a row as QRgb relies on opaque() having produced 32 bits per pixel.
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (row[x] != first)
                return false;
    }
    return true;
}

quint64 checksum(const QImage& image)
{
    // FNV-1a over the opaque pixels and the size.
    quint64 hash = 1469598103934665603ull;
    auto add = [&hash](quint64 value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    const QImage pixels = opaque(image);
    // The size goes in first so that pictures with the same run of pixels but another shape, such
    // as 2 x 3 and 3 x 2 of one colour, feed different data to the hash.
    add(quint64(pixels.width()));
    add(quint64(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            add(row[x] & 0xFFFFFFu);
    }
    return hash;
}

bool isNear(QRgb pixel, QColor colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Searches a square of side 2 * radius + 1 around the rounded point. Positions off the picture are
// skipped, and 0 comes back if none lies on it.
int brightest(const Picture& picture, QPointF at, int radius, int (*channel)(QRgb))
{
    const QImage& image = picture.image();
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
            if (image.rect().contains(p))
                best = std::max(best, channel(image.pixel(p)));
        }
    return best;
}

// Counts groups of pixels whose grey is strictly above the threshold by flood fill. Diagonal
// neighbours belong to the same group, so two bright pixels touching at a corner make one blob.
int countBlobs(const Picture& picture, int threshold)
{
    const QImage& image = picture.image();
    const int w = image.width();
    std::vector<char> seen(std::size_t(w) * std::size_t(image.height()), 0);
    auto bright = [&](QPoint p) { return qGray(image.pixel(p)) > threshold; };
    int blobs = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[std::size_t(y) * w + x] || !bright(QPoint(x, y)))
                continue;
            ++blobs;
            std::vector<QPoint> stack{QPoint(x, y)};
            seen[std::size_t(y) * w + x] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q(p.x() + dx, p.y() + dy);
                        if (!image.rect().contains(q) || seen[std::size_t(q.y()) * w + q.x()] || !bright(q))
                            continue;
                        // Marked when pushed, not when popped, so that a pixel with several bright
                        // neighbours enters the stack once.
                        seen[std::size_t(q.y()) * w + q.x()] = 1;
                        stack.push_back(q);
                    }
            }
        }
    return blobs;
}

int countNear(const Picture& picture, const QRect& rect, QColor colour, int tolerance)
{
    const QImage& image = picture.image();
    const QRect inside = rect.intersected(image.rect());
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += isNear(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return n;
}

double coverage(const Picture& picture, const QRect& rect, QColor colour, int tolerance)
{
    // The share is taken of the visible part: a 10 x 10 rectangle half off the picture is divided
    // by 50, not 100. An empty overlap returns 0 before the division.
    const QRect inside = rect.intersected(picture.image().rect());
    if (inside.isEmpty())
        return 0.0;
    return double(countNear(picture, inside, colour, tolerance)) / (double(inside.width()) * inside.height());
}

int countPure(const Picture& picture, int (*channel)(QRgb))
{
    const QImage& image = picture.image();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int mine = channel(c);
            // The largest of the other two channels.
            int second = 0;
            using Channel = int (*)(QRgb);
            // The channel's own function is recognised by its address, so callers must pass qRed,
            // qGreen or qBlue itself. A wrapper around qRed would match none of them, and red
            // would then count as its own rival. With qRed, (230, 40, 10) is pure and (230, 80,
            // 10) is not.
            for (Channel other : {Channel(qRed), Channel(qGreen), Channel(qBlue)})
                if (other != channel)
                    second = std::max(second, other(c));
            n += mine > 200 && second < 60 ? 1 : 0;
        }
    return n;
}

int distinctColours(const Picture& picture, const QRect& rect)
{
    const QImage& image = picture.image();
    const QRect inside = rect.intersected(image.rect());
    QSet<QRgb> colours;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Compares only the area both images share, so a difference in size adds nothing. A change of hue
// that leaves the grey value within greyStep is not counted either.
int changedPixels(const Picture& picture, const QImage& other, int greyStep)
{
    const QImage& image = picture.image();
    int n = 0;
    for (int y = 0; y < std::min(image.height(), other.height()); ++y)
        for (int x = 0; x < std::min(image.width(), other.width()); ++x)
            n += std::abs(qGray(image.pixel(x, y)) - qGray(other.pixel(x, y))) > greyStep ? 1 : 0;
    return n;
}

// Standard deviation of grey over every fourth pixel in both directions. Samples half 0 and half
// 200 have mean 100 and mean square 20000, which gives 100.
double greySpread(const Picture& picture)
{
    const QImage& image = picture.image();
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            const double g = qGray(image.pixel(x, y));
            sum += g;
            squares += g * g;
            ++n;
        }
    const double mean = sum / std::max(n, 1);
    // Rounding can push the variance of a flat picture just below zero, where the root would be
    // NaN.
    return std::sqrt(std::max(0.0, squares / std::max(n, 1) - mean * mean));
}

// Returned without alpha, so compare it with 0xRRGGBB values. The point is not clipped here and
// must lie on the picture.
QRgb colourAt(const Picture& picture, QPointF at) { return picture.image().pixel(at.toPoint()) & 0xFFFFFFu; }

} // namespace VeskTest
