/*
 * Divides a planar float image into compact regions of similar colour and writes one label per
 * pixel. Each stage feeds the next through flat arrays indexed x + y * W: the edge map places the
 * seeds, the seeds become centres, the centres give each pixel a provisional region, and a flood
 * fill turns those regions into marks that end up in the labels. The centres are not recomputed
 * after the assignment, so their position and colour stay those of one seed pixel.
 */
#include "VeskCore/Utils/Superpixels.h"

#include "VeskCore/Assert.h"

#include <CImg.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace VeskCore {
namespace ImageUtils {

void computeSuperpixels(cimg_library::CImg<std::uint32_t>& labels, const float* image, std::uint32_t width,
                        std::uint32_t height, std::uint32_t channels, std::uint32_t regionSize, float regularization,
                        std::uint32_t minRegionSize)
{
    // Signed copies let the neighbour arithmetic below go to -1 and be compared or clamped instead
    // of wrapping around.
    const long W = width, H = height, N = channels;
    if (labels.width() != W || labels.height() != H || labels.depth() != 1 || labels.spectrum() != 1)
        labels.assign(width, height, 1, 1);
    // An empty image ends here, before the null test, so a null pointer with zero size is not
    // reported.
    if (W == 0 || H == 0)
        return;
    const bool ok = regionSize > 0 && image != nullptr;
    VESK_ASSERT(ok, "Invalid superpixel input");
    if (!ok) {
        labels.fill(0u);
        return;
    }
    const long S = regionSize;
    const std::size_t plane = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    auto at = [&](long x, long y, long k) { return image[static_cast<std::size_t>(x + y * W) + k * plane]; };

    // Edge map over interior pixels.
    std::vector<float> edge(plane, 0.0f);
    for (long k = 0; k < N; ++k)
        for (long y = 1; y < H - 1; ++y)
            for (long x = 1; x < W - 1; ++x) {
                // Central differences need both neighbours, so border pixels keep 0, the lowest
                // value an edge can have.
                const float gx = at(x - 1, y, k) - at(x + 1, y, k);
                const float gy = at(x, y + 1, k) - at(x, y - 1, k);
                edge[static_cast<std::size_t>(x + y * W)] += gx * gx + gy * gy;
            }

    // Seeds moved to the lowest edge value of their 3x3 window.
    const long rx = static_cast<long>(std::ceil(static_cast<double>(W) / S));
    const long ry = static_cast<long>(std::ceil(static_cast<double>(H) / S));
    // One centre is a record of x, y and the N channel values.
    const long stride = 2 + N;
    std::vector<float> centres(static_cast<std::size_t>(stride * rx * ry));
    for (long v = 0; v < ry; ++v)
        for (long u = 0; u < rx; ++u) {
            long x0 = static_cast<long>(std::round(S * (u + 0.5)));
            long y0 = static_cast<long>(std::round(S * (v + 0.5)));
            x0 = std::clamp(x0, 0L, W - 1);
            y0 = std::clamp(y0, 0L, H - 1);
            long bx = x0, by = y0;
            float best = std::numeric_limits<float>::max();
            for (long y = std::max(y0 - 1, 0L); y <= std::min(y0 + 1, H - 1); ++y)
                for (long x = std::max(x0 - 1, 0L); x <= std::min(x0 + 1, W - 1); ++x) {
                    const float e = edge[static_cast<std::size_t>(x + y * W)];
                    // Ties keep the first pixel in row order: on a flat image a seed at (15, 15)
                    // moves to (14, 14).
                    if (e < best) {
                        best = e;
                        bx = x;
                        by = y;
                    }
                }
            float* c = &centres[static_cast<std::size_t>(stride * (u + v * rx))];
            c[0] = static_cast<float>(bx);
            c[1] = static_cast<float>(by);
            for (long k = 0; k < N; ++k)
                c[2 + k] = at(bx, by, k);
        }

    // Weights of the colour and spatial terms.
    const float invArea = 1.0f / static_cast<float>(S * S);
    // With a positive regularization, only the spatial term is scaled: at S = 10 and
    // regularization 2 it is 0.02, so a squared distance of 50 counts as much as a squared colour
    // difference of 1.
    const float colourWeight = regularization > 0 ? 1.0f : 1.0f / 100.0f;
    const float spatialWeight = regularization > 0 ? regularization * invArea : invArea;

    // One assignment pass over the 2x2 regions around each pixel.
    std::vector<std::uint32_t> assigned(plane);
    const float invS = 1.0f / static_cast<float>(S);
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            // The half-cell shift finds the centre column to the left. With S = 10, x = 17 gives
            // 1, so columns 1 and 2 are tried; x = 4 gives -1, and the loop bounds leave column 0
            // alone.
            const long u = static_cast<long>(std::floor(static_cast<float>(x) * invS - 0.5f));
            const long v = static_cast<long>(std::floor(static_cast<float>(y) * invS - 0.5f));
            float best = std::numeric_limits<float>::max();
            long region = 0;
            for (long vv = std::max(0L, v); vv <= std::min(ry - 1, v + 1); ++vv)
                for (long uu = std::max(0L, u); uu <= std::min(rx - 1, u + 1); ++uu) {
                    const float* c = &centres[static_cast<std::size_t>(stride * (uu + vv * rx))];
                    float colour = 0;
                    for (long k = 0; k < N; ++k) {
                        const float d = at(x, y, k) - c[2 + k];
                        colour += d * d;
                    }
                    const float dx = static_cast<float>(x) - c[0], dy = static_cast<float>(y) - c[1];
                    const float dist = colourWeight * colour + spatialWeight * (dx * dx + dy * dy);
                    // Squared measures order the centres without a root; a tie stays with the
                    // lower region index.
                    if (dist < best) {
                        best = dist;
                        region = uu + vv * rx;
                    }
                }
            assigned[static_cast<std::size_t>(x + y * W)] = static_cast<std::uint32_t>(region);
        }

    // Connectivity clean-up: segments below the minimum size take the mark
    // of a neighbouring segment.
    std::vector<std::uint32_t> marks(plane, 0u);
    // Serves as both the queue of the flood fill and the list of pixels to re-mark.
    std::vector<std::size_t> segment;
    const long dxs[4] = {1, -1, 0, 0}, dys[4] = {0, 0, 1, -1};
    for (std::size_t p = 0; p < plane; ++p) {
        if (marks[p] != 0)
            continue;
        const std::uint32_t l = assigned[p];
        // Marks are labels plus one, since 0 means not visited.
        marks[p] = l + 1;
        segment.assign(1, p);
        const long px = static_cast<long>(p % static_cast<std::size_t>(W));
        const long py = static_cast<long>(p / static_cast<std::size_t>(W));
        // The candidate must be chosen before the fill, whose own marks would otherwise pass for
        // neighbours. The last marked one wins, in the order right, left, down, up; with none, as
        // at the first pixel, the segment keeps its own label.
        std::uint32_t candidate = l + 1;
        for (int d = 0; d < 4; ++d) {
            const long nx = px + dxs[d], ny = py + dys[d];
            if (nx < 0 || ny < 0 || nx >= W || ny >= H)
                continue;
            const std::uint32_t m = marks[static_cast<std::size_t>(nx + ny * W)];
            if (m != 0)
                candidate = m;
        }
        for (std::size_t i = 0; i < segment.size(); ++i) {
            const long sx = static_cast<long>(segment[i] % static_cast<std::size_t>(W));
            const long sy = static_cast<long>(segment[i] / static_cast<std::size_t>(W));
            for (int d = 0; d < 4; ++d) {
                const long nx = sx + dxs[d], ny = sy + dys[d];
                if (nx < 0 || ny < 0 || nx >= W || ny >= H)
                    continue;
                const std::size_t q = static_cast<std::size_t>(nx + ny * W);
                // Membership is tested on the provisional regions because marks may already hold a
                // merged value. Marking before queuing keeps a pixel from entering twice.
                if (marks[q] == 0 && assigned[q] == l) {
                    marks[q] = l + 1;
                    segment.push_back(q);
                }
            }
        }
        // A segment has at least one pixel, so a minimum of 0 or 1 merges nothing.
        if (segment.size() < minRegionSize)
            for (std::size_t q : segment)
                marks[q] = candidate;
    }
    // By now every mark is at least 1, so the subtraction cannot wrap.
    std::uint32_t* out = labels.data();
    for (std::size_t p = 0; p < plane; ++p)
        out[p] = marks[p] - 1;
}

} // namespace ImageUtils
} // namespace VeskCore
