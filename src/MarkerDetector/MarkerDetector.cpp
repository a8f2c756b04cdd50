/*
 * Turns a photo into a list of markers in three steps: candidate quads are found, each is read and
 * matched in parallel, and the finds are merged on the calling thread. Host images are first
 * brought to a grey view and then take the same path. The parallel step shares only per-quad
 * slots, which the merge reads once all chunks are done, so counts and choices do not depend on
 * thread timing.
 */
#include "MarkerDetector/MarkerDetector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "MarkerDetector/MarkerParallel.h"
#include "MarkerDetector/MarkerQuadFinder.h"
#include "MarkerDetector/MarkerQuadReader.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Threads/Threads.h"

namespace {

MarkerDetectionSummary refused(const char* message)
{
    MarkerDetectionSummary summary;
    summary.termination = MarkerDetectionSummary::Termination::InvalidInput;
    summary.message = message;
    return summary;
}

// Shoelace formula; the absolute value makes the corners' winding direction irrelevant.
double quadArea(const std::array<std::array<double, 2>, 4>& c)
{
    double area = 0.0;
    for (int i = 0; i < 4; ++i)
        area += c[static_cast<std::size_t>(i)][0] * c[static_cast<std::size_t>((i + 1) % 4)][1] -
                c[static_cast<std::size_t>((i + 1) % 4)][0] * c[static_cast<std::size_t>(i)][1];
    return 0.5 * std::fabs(area);
}

// The crossing of the diagonals 0-2 and 1-3.
bool diagonalCrossing(const std::array<std::array<double, 2>, 4>& c, std::array<double, 2>& centre)
{
    const double ax = c[2][0] - c[0][0], ay = c[2][1] - c[0][1];
    const double bx = c[3][0] - c[1][0], by = c[3][1] - c[1][1];
    const double det = ax * by - ay * bx;
    // Parallel diagonals, or one of no length, have no single crossing, and the division below
    // would blow up.
    if (std::fabs(det) < 1e-9)
        return false;
    const double dx = c[1][0] - c[0][0], dy = c[1][1] - c[0][1];
    // Solves c0 + t * a = c1 + s * b for t. Corners (0,0), (2,0), (2,2), (0,2) give det 8 and t =
    // 4 / 8 = 0.5, so the centre is (1,1).
    const double t = (dx * by - dy * bx) / det;
    centre = {c[0][0] + t * ax, c[0][1] + t * ay};
    return std::isfinite(centre[0]) && std::isfinite(centre[1]);
}

} // namespace

MarkerDetector::MarkerDetector(MarkersDictionary dictionary, MarkerDetectorOptions options)
    : mDictionary(std::move(dictionary)), mOptions(std::move(options))
{
}

MarkerDetectionSummary MarkerDetector::detect(const MobImage<unsigned char>& image,
                                              std::vector<DetectedMarker>& markers) const
{
    // Cleared before the checks, so a refused photo leaves no finds of an earlier call.
    markers.clear();
    if (!image.mData || image.mWidth == 0 || image.mHeight == 0 || image.mDepth == 0 || image.mChannels == 0)
        return refused("The photo has no pixels.");
    // The sizes are cast to int below; a quarter of its range also leaves room for small multiples
    // of a side.
    if (image.mWidth > static_cast<unsigned>(std::numeric_limits<int>::max() / 4) ||
        image.mHeight > static_cast<unsigned>(std::numeric_limits<int>::max() / 4))
        return refused("The photo is too large.");
    const int w = static_cast<int>(image.mWidth), h = static_cast<int>(image.mHeight);
    const unsigned channels = image.mChannels;
    // A single channel is already packed grey and is read in place, without a copy.
    if (channels == 1) {
        MarkerImageView view{image.mData, w, h, static_cast<std::ptrdiff_t>(w)};
        return detect(view, markers);
    }
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Grey with alpha: the grey; colour: the mean of the first three.
    const unsigned used = channels < 3 ? 1u : 3u;
    for (std::size_t i = 0; i < grey.size(); ++i) {
        unsigned sum = 0;
        for (unsigned c = 0; c < used; ++c)
            sum += image.mData[i * channels + c];
        // Adding half the divisor rounds to nearest: 10, 11 and 12 more than 0 aside, a sum of 32
        // over three channels gives 33 / 3 = 11. With one channel the value is unchanged.
        grey[i] = static_cast<std::uint8_t>((sum + used / 2) / used);
    }
    // The view borrows grey, which lives until the nested call has returned.
    MarkerImageView view{grey.data(), w, h, static_cast<std::ptrdiff_t>(w)};
    return detect(view, markers);
}

MarkerDetectionSummary MarkerDetector::detect(const MarkerImageView& image, std::vector<DetectedMarker>& markers) const
{
    const auto started = std::chrono::steady_clock::now();
    markers.clear();
    VESK_CHECK(image.data && image.width > 0 && image.height > 0 && image.stride >= image.width,
               refused("The photo has no pixels."), "Invalid image %dx%d.", image.width, image.height);
    VESK_CHECK(mDictionary.size() > 0, refused("The marker dictionary is empty."), "Empty marker dictionary.");

    MarkerDetectionSummary summary;
    summary.termination = MarkerDetectionSummary::Termination::Success;
    // The framed square needs two pixels a cell at the least.
    const double minSide = std::max(12.0, mOptions.minSidePixels);

    std::vector<MarkerQuad> quads;
    // A photo too small for one marker is not searched, yet still ends as a success with zero
    // counts.
    if (image.width >= minSide + 2 && image.height >= minSide + 2) {
        const MarkerQuadFinder finder(image, minSide);
        quads = finder.find(mOptions.thresholdRadii, mOptions.thresholdOffset, summary.regions);
    }
    summary.quads = static_cast<long>(quads.size());

    // Each quad read on the pool.
    enum Result : char { Unread, Unreadable, Unknown, Found };
    const int count = static_cast<int>(quads.size());
    // One char per quad: chunks write different elements at the same time, which needs no lock.
    std::vector<char> result(quads.size(), Unread);
    std::vector<DetectedMarker> finds(quads.size());
    const MarkerQuadReader reader(image, mOptions);
    const int maxCorrected = std::clamp(mOptions.maxCorrectedCells, 0, 7);
    // Few quads are read on the calling thread.
    const int chunks = count >= 32 ? std::min(count / 8, 4 * VeskCore::Threads::workerThreads()) : 1;
    MarkerParallel::run(chunks, [&](int c) {
        // Chunks interleave: with 40 quads in 5 chunks, chunk 1 takes quads 1, 6, 11 and so on. No
        // quad belongs to two chunks.
        for (int k = c; k < count; k += chunks) {
            // A copy, so the shared list is only read while chunks run.
            MarkerQuad quad = quads[static_cast<std::size_t>(k)];
            std::uint16_t code = 0;
            // The cells are read only after refine has succeeded; failure of either counts as
            // unreadable.
            if (!reader.refine(quad) || reader.read(quad, code) != MarkerQuadReader::Outcome::Read) {
                result[static_cast<std::size_t>(k)] = Unreadable;
                continue;
            }
            // The rotation shifts the corners below: at rotation 1, printed corner 0 is quad
            // corner 1 and printed corner 3 is quad corner 0.
            const MarkersDictionary::Match match = mDictionary.match(code, maxCorrected);
            if (match.index < 0) {
                result[static_cast<std::size_t>(k)] = Unknown;
                continue;
            }
            DetectedMarker& m = finds[static_cast<std::size_t>(k)];
            m.index = match.index;
            m.correctedCells = match.distance;
            // The code read is the printed one turned rotation quarter turns
            // clockwise: the printed top-left corner lies at that corner.
            for (int j = 0; j < 4; ++j)
                m.corners[static_cast<std::size_t>(j)] = quad.corners[static_cast<std::size_t>((j + match.rotation) % 4)];
            // The slot is partly filled by now, but the merge ignores it unless the result is
            // Found.
            if (!diagonalCrossing(m.corners, m.centre)) {
                result[static_cast<std::size_t>(k)] = Unreadable;
                continue;
            }
            result[static_cast<std::size_t>(k)] = Found;
        }
    });

    // One find per marker.
    std::vector<int> best(mDictionary.size(), -1);
    // Runs in quad order; best holds, per dictionary index, the quad chosen so far, or -1.
    for (int k = 0; k < count; ++k) {
        switch (result[static_cast<std::size_t>(k)]) {
        case Unreadable:
            ++summary.unreadable;
            continue;
        case Unknown:
            ++summary.unknownCodes;
            continue;
        case Found:
            break;
        default:
            continue;
        }
        const DetectedMarker& m = finds[static_cast<std::size_t>(k)];
        int& b = best[static_cast<std::size_t>(m.index)];
        if (b < 0) {
            b = k;
            continue;
        }
        // Counted whichever of the two finds is kept.
        ++summary.duplicates;
        const DetectedMarker& o = finds[static_cast<std::size_t>(b)];
        // Fewer corrections win whatever the size; at equal corrections an area of 400 beats 380.
        // A full tie keeps the earlier quad.
        if (m.correctedCells < o.correctedCells ||
            (m.correctedCells == o.correctedCells && quadArea(m.corners) > quadArea(o.corners)))
            b = k;
    }
    // Walking best by index puts the markers in dictionary order.
    for (int b : best)
        if (b >= 0)
            markers.push_back(finds[static_cast<std::size_t>(b)]);
    summary.markers = static_cast<int>(markers.size());
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary;
}
