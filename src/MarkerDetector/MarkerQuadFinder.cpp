#include "MarkerDetector/MarkerQuadFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <Eigen/Core>

#include "MarkerDetector/MarkerParallel.h"
#include "VeskCore/Math/ConvexHull2D.h"
#include "VeskCore/Threads/Threads.h"

namespace {

struct Run {
    int x0, x1, y;
};

// Sums of the threshold window along one row: out[x] = sum of row[x - r .. x + r]
// inside the row (at most 255 x 255).
void rowSums(const std::uint8_t* row, int width, int r, std::uint16_t* out)
{
    std::uint32_t sum = 0;
    const int first = std::min(r, width - 1);
    for (int x = 0; x <= first; ++x)
        sum += row[x];
    for (int x = 0; x < width; ++x) {
        out[x] = static_cast<std::uint16_t>(sum);
        const int add = x + r + 1, drop = x - r;
        if (add < width)
            sum += row[add];
        if (drop >= 0)
            sum -= row[drop];
    }
}

// The dark runs of rows [y0, y1): the window's column sums slide down the
// rows, each row's sums made once and kept while the window holds the row.
void darkRuns(const MarkerImageView& image, int r, int offset, int y0, int y1, std::vector<Run>& runs)
{
    const int w = image.width, h = image.height;
    const std::size_t width = static_cast<std::size_t>(w);
    const int kept = 2 * r + 2;
    std::vector<std::uint16_t> rowsKept(static_cast<std::size_t>(kept) * width);
    auto sumsOf = [&](int y) { return rowsKept.data() + static_cast<std::size_t>(y % kept) * width; };
    std::vector<std::uint32_t> columns(width, 0);
    std::vector<std::uint32_t> counts(width);
    for (int x = 0; x < w; ++x)
        counts[static_cast<std::size_t>(x)] =
            static_cast<std::uint32_t>(std::min(w - 1, x + r) - std::max(0, x - r) + 1);
    for (int y = std::max(0, y0 - r); y <= std::min(h - 1, y0 + r); ++y) {
        std::uint16_t* sums = sumsOf(y);
        rowSums(image.data + y * image.stride, w, r, sums);
        for (std::size_t x = 0; x < width; ++x)
            columns[x] += sums[x];
    }
    for (int y = y0; y < y1; ++y) {
        if (y > y0) {
            const int in = y + r, out = y - r - 1;
            if (in < h) {
                std::uint16_t* sums = sumsOf(in);
                rowSums(image.data + in * image.stride, w, r, sums);
                for (std::size_t x = 0; x < width; ++x)
                    columns[x] += sums[x];
            }
            if (out >= 0) {
                const std::uint16_t* sums = sumsOf(out);
                for (std::size_t x = 0; x < width; ++x)
                    columns[x] -= sums[x];
            }
        }
        const std::uint32_t rows = static_cast<std::uint32_t>(std::min(h - 1, y + r) - std::max(0, y - r) + 1);
        const std::uint8_t* row = image.data + y * image.stride;
        int start = -1;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t n = counts[static_cast<std::size_t>(x)] * rows;
            const bool dark = (static_cast<std::uint32_t>(row[x]) + static_cast<std::uint32_t>(offset)) * n <
                              columns[static_cast<std::size_t>(x)];
            if (dark && start < 0)
                start = x;
            else if (!dark && start >= 0) {
                runs.push_back({start, x - 1, y});
                start = -1;
            }
        }
        if (start >= 0)
            runs.push_back({start, w - 1, y});
    }
}

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

void unite(std::vector<int>& parent, int a, int b)
{
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b)
        parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
}

double cross(const std::array<double, 2>& o, const std::array<double, 2>& a, const std::array<double, 2>& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

double distanceToSegment(const std::array<double, 2>& p, const std::array<double, 2>& a, const std::array<double, 2>& b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

} // namespace

MarkerQuadFinder::MarkerQuadFinder(const MarkerImageView& image, double minSide) : mImage(image), mMinSide(minSide) {}

bool MarkerQuadFinder::fitQuad(const std::vector<std::array<double, 2>>& hull, double minSide, MarkerQuad& quad)
{
    const std::size_t n = hull.size();
    if (n < 4 || n > 4000)
        return false;
    // The longest diagonal, then the points farthest from it on either side.
    std::size_t a = 0, c = 0;
    double longest = -1.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const double dx = hull[i][0] - hull[j][0], dy = hull[i][1] - hull[j][1];
            const double d = dx * dx + dy * dy;
            if (d > longest) {
                longest = d;
                a = i;
                c = j;
            }
        }
    std::size_t b = n, d = n;
    double left = 0.0, right = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = cross(hull[a], hull[c], hull[i]);
        if (s > left) {
            left = s;
            b = i;
        } else if (s < right) {
            right = s;
            d = i;
        }
    }
    if (b == n || d == n)
        return false;
    std::array<std::array<double, 2>, 4> q{hull[a], hull[b], hull[c], hull[d]};
    // Clockwise as seen with y down: a positive shoelace sum.
    double area = 0.0;
    for (int i = 0; i < 4; ++i)
        area += q[static_cast<std::size_t>(i)][0] * q[static_cast<std::size_t>((i + 1) % 4)][1] -
                q[static_cast<std::size_t>((i + 1) % 4)][0] * q[static_cast<std::size_t>(i)][1];
    if (area < 0.0)
        std::swap(q[1], q[3]);
    double shortest = 1e300, longestSide = 0.0;
    for (int i = 0; i < 4; ++i) {
        const auto& p = q[static_cast<std::size_t>(i)];
        const auto& s = q[static_cast<std::size_t>((i + 1) % 4)];
        const double len = std::hypot(s[0] - p[0], s[1] - p[1]);
        shortest = std::min(shortest, len);
        longestSide = std::max(longestSide, len);
        // Convex with no corner near a straight angle or a spike.
        const auto& t = q[static_cast<std::size_t>((i + 2) % 4)];
        const double ux = s[0] - p[0], uy = s[1] - p[1], vx = t[0] - s[0], vy = t[1] - s[1];
        const double sine = (ux * vy - uy * vx) / (std::hypot(ux, uy) * std::hypot(vx, vy) + 1e-300);
        if (!(sine > 0.2))
            return false;
    }
    if (!(shortest >= minSide) || shortest < 0.15 * longestSide)
        return false;
    // Every outline point near a side: the region is a quadrilateral.
    // A corner seen at a sharp angle ends in a flat row of a few pixels.
    const double tolerance = std::max(2.5, 0.08 * shortest);
    for (const auto& p : hull) {
        double nearest = 1e300;
        for (int i = 0; i < 4; ++i)
            nearest = std::min(nearest, distanceToSegment(p, q[static_cast<std::size_t>(i)],
                                                          q[static_cast<std::size_t>((i + 1) % 4)]));
        if (nearest > tolerance)
            return false;
    }
    quad.corners = q;
    return true;
}

namespace {

// The dark runs of one threshold window, in row order, and of them the
// regions of a marker's size: their runs grouped, region by region.
struct Regions {
    std::vector<Run> runs;
    std::vector<int> start;   // region k's runs are members[start[k] .. start[k + 1])
    std::vector<int> members;
};

void groupRegions(Regions& r, int w, int h, double minSide, bool diagonal)
{
    const int touch = diagonal ? 1 : 0;
    const int count = static_cast<int>(r.runs.size());
    const std::vector<Run>& runs = r.runs;
    // Connected regions: a run joins the runs of the row above that share a
    // column with it, or with diagonal also those touching it at a corner.
    std::vector<int> parent(static_cast<std::size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    int above = 0, aboveEnd = 0, current = 0;
    while (current < count) {
        const int y = runs[static_cast<std::size_t>(current)].y;
        int end = current;
        while (end < count && runs[static_cast<std::size_t>(end)].y == y)
            ++end;
        if (aboveEnd > above && runs[static_cast<std::size_t>(above)].y == y - 1) {
            int j = above;
            for (int i = current; i < end; ++i) {
                const Run& run = runs[static_cast<std::size_t>(i)];
                while (j < aboveEnd && runs[static_cast<std::size_t>(j)].x1 < run.x0 - touch)
                    ++j;
                for (int k = j; k < aboveEnd && runs[static_cast<std::size_t>(k)].x0 <= run.x1 + touch; ++k)
                    unite(parent, i, k);
            }
        }
        above = current;
        aboveEnd = end;
        current = end;
    }

    // Bounding boxes of the regions; those of a marker's size, off the
    // photo's edge, go on.
    struct Box {
        int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    };
    std::vector<int> label(static_cast<std::size_t>(count));
    std::vector<Box> boxes;
    {
        std::vector<int> rootLabel(static_cast<std::size_t>(count), -1);
        for (int i = 0; i < count; ++i) {
            int& l = rootLabel[static_cast<std::size_t>(findRoot(parent, i))];
            if (l < 0) {
                l = static_cast<int>(boxes.size());
                boxes.emplace_back();
            }
            label[static_cast<std::size_t>(i)] = l;
            Box& b = boxes[static_cast<std::size_t>(l)];
            const Run& run = runs[static_cast<std::size_t>(i)];
            b.x0 = std::min(b.x0, run.x0);
            b.x1 = std::max(b.x1, run.x1);
            b.y0 = std::min(b.y0, run.y);
            b.y1 = std::max(b.y1, run.y);
        }
    }
    std::vector<int>().swap(parent);
    // The outline's shortest side is at least minSide, so either extent of
    // the box is at least minSide / sqrt(2).
    const double least = minSide / std::sqrt(2.0);
    std::vector<int> keep(boxes.size(), -1);
    int kept = 0;
    for (std::size_t l = 0; l < boxes.size(); ++l) {
        const Box& b = boxes[l];
        if (b.x1 - b.x0 + 1 < least || b.y1 - b.y0 + 1 < least || b.x0 == 0 || b.y0 == 0 || b.x1 == w - 1 ||
            b.y1 == h - 1)
            continue;
        keep[l] = kept++;
    }
    r.start.assign(static_cast<std::size_t>(kept) + 1, 0);
    for (int i = 0; i < count; ++i) {
        const int k = keep[static_cast<std::size_t>(label[static_cast<std::size_t>(i)])];
        if (k >= 0)
            ++r.start[static_cast<std::size_t>(k) + 1];
    }
    std::partial_sum(r.start.begin(), r.start.end(), r.start.begin());
    r.members.resize(static_cast<std::size_t>(r.start.back()));
    std::vector<int> fill(r.start.begin(), r.start.end() - 1);
    for (int i = 0; i < count; ++i) {
        const int k = keep[static_cast<std::size_t>(label[static_cast<std::size_t>(i)])];
        if (k >= 0)
            r.members[static_cast<std::size_t>(fill[static_cast<std::size_t>(k)]++)] = i;
    }
}

// The outline of one region: the convex hull of its rows' outer pixel corners.
bool regionQuad(const Regions& r, int k, double minSide, MarkerQuad& quad)
{
    const int first = r.start[static_cast<std::size_t>(k)], last = r.start[static_cast<std::size_t>(k) + 1];
    std::vector<std::array<int, 3>> rows; // y, left, right
    for (int m = first; m < last; ++m) {
        const Run& run = r.runs[static_cast<std::size_t>(r.members[static_cast<std::size_t>(m)])];
        if (rows.empty() || rows.back()[0] != run.y)
            rows.push_back({run.y, run.x0, run.x1});
        else {
            rows.back()[1] = std::min(rows.back()[1], run.x0);
            rows.back()[2] = std::max(rows.back()[2], run.x1);
        }
    }
    // The outer corners of the first and last rows; of the rows between,
    // the middles of their outer pixel edges (the sides are refined later).
    Eigen::MatrixXd points(static_cast<Eigen::Index>(rows.size() * 2 + 4), 2);
    Eigen::Index p = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const double left = row[1] - 0.5, right = row[2] + 0.5;
        if (i == 0 || i + 1 == rows.size()) {
            const double edge = i == 0 ? row[0] - 0.5 : row[0] + 0.5;
            points.row(p++) << left, edge;
            points.row(p++) << right, edge;
        }
        points.row(p++) << left, row[0];
        points.row(p++) << right, row[0];
    }
    points.conservativeResize(p, 2);
    const VeskCore::ConvexHull2D convex(points, false);
    std::vector<std::array<double, 2>> hull;
    hull.reserve(convex.indices().size());
    for (Eigen::Index i : convex.indices())
        hull.push_back({points(i, 0), points(i, 1)});
    return MarkerQuadFinder::fitQuad(hull, minSide, quad);
}

// Work below these sizes runs on the calling thread: waking the pool costs
// more than it saves.
constexpr long kParallelPixels = 1 << 20;
constexpr int kParallelRegions = 256;

} // namespace

std::vector<MarkerQuad> MarkerQuadFinder::find(const std::vector<int>& radii, int offset, long& regions) const
{
    regions = 0;
    const int w = mImage.width, h = mImage.height;
    offset = std::clamp(offset, 0, 255);
    if (w < 3 || h < 3 || radii.empty())
        return {};
    const int windows = static_cast<int>(radii.size());

    // Dark runs of every window, in bands of rows.
    const bool large = static_cast<long>(w) * h >= kParallelPixels;
    const int bands = large ? std::max(1, std::min(h / 16, 2 * VeskCore::Threads::workerThreads())) : 1;
    std::vector<std::vector<Run>> bandRuns(static_cast<std::size_t>(bands * windows));
    auto runsOf = [&](int task) {
        const int window = task / bands, b = task % bands;
        const int radius = std::clamp(radii[static_cast<std::size_t>(window)], 1, 127);
        const int y0 = static_cast<int>(static_cast<long long>(h) * b / bands);
        const int y1 = static_cast<int>(static_cast<long long>(h) * (b + 1) / bands);
        darkRuns(mImage, radius, offset, y0, y1, bandRuns[static_cast<std::size_t>(task)]);
    };
    // The regions of each window.
    std::vector<Regions> all(static_cast<std::size_t>(windows));
    auto regionsOf = [&](int window) {
        Regions& r = all[static_cast<std::size_t>(window)];
        std::size_t total = 0;
        for (int b = 0; b < bands; ++b)
            total += bandRuns[static_cast<std::size_t>(window * bands + b)].size();
        r.runs.reserve(total);
        for (int b = 0; b < bands; ++b) {
            std::vector<Run>& part = bandRuns[static_cast<std::size_t>(window * bands + b)];
            r.runs.insert(r.runs.end(), part.begin(), part.end());
            std::vector<Run>().swap(part);
        }
        // The narrowest window marks thin bands along edges, which stay
        // whole only 8-connected; wider windows mark bands wide enough to be
        // 4-connected, which keeps a thin white ring from joining a marker
        // to its surroundings at a diagonal touch.
        groupRegions(r, w, h, mMinSide, radii[static_cast<std::size_t>(window)] <= 1);
    };
    if (large) {
        MarkerParallel::run(bands * windows, runsOf);
        MarkerParallel::run(windows, regionsOf);
    } else {
        for (int task = 0; task < bands * windows; ++task)
            runsOf(task);
        for (int window = 0; window < windows; ++window)
            regionsOf(window);
    }

    // Their outlines.
    std::vector<std::pair<int, int>> todo; // window, region
    for (int window = 0; window < windows; ++window)
        for (int k = 0; k + 1 < static_cast<int>(all[static_cast<std::size_t>(window)].start.size()); ++k)
            todo.emplace_back(window, k);
    regions = static_cast<long>(todo.size());
    const int n = static_cast<int>(todo.size());
    std::vector<MarkerQuad> quads(todo.size());
    std::vector<char> found(todo.size(), 0);
    const int chunks = n >= kParallelRegions ? std::min(n / 64, 4 * VeskCore::Threads::workerThreads()) : 1;
    auto outline = [&](int c) {
        for (int i = c; i < n; i += chunks) {
            const auto& [window, k] = todo[static_cast<std::size_t>(i)];
            found[static_cast<std::size_t>(i)] =
                regionQuad(all[static_cast<std::size_t>(window)], k, mMinSide, quads[static_cast<std::size_t>(i)]);
        }
    };
    if (chunks > 1)
        MarkerParallel::run(chunks, outline);
    else
        outline(0);
    std::vector<MarkerQuad> out;
    for (int i = 0; i < n; ++i)
        if (found[static_cast<std::size_t>(i)])
            out.push_back(quads[static_cast<std::size_t>(i)]);
    return out;
}
