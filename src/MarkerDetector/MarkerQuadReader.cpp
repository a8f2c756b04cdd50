/*
 * Turns a rough outline into a 16-bit code in two steps: one sharpens the corners in place, the
 * other samples the cells through them. Reading does no sharpening of its own, so its result
 * depends on corners that already sit on the printed edge. Both steps take greys from the photo
 * with sub-pixel sampling, drop or reject points that fall outside it, and scale their contrast
 * tests by the same option. Each gives up at the first test that fails.
 */
#include "MarkerDetector/MarkerQuadReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include "MarkerDetector/MarkerDetectorOptions.h"
#include "VeskCore/Math/Homography2D.h"

namespace {

using Point = std::array<double, 2>;

struct Line {
    Point point;
    Point direction; // unit
};

// Fits by perpendicular distance through the centroid, so steep sides work as well as flat ones.
// For an upright side sxx and sxy are 0 and syy is positive: atan2 gives 180 degrees, half of it
// 90, and the direction is (0, 1). The direction may point either way along the side. Coordinates
// that are not finite end in false.
bool fitLine(const std::vector<Point>& points, Line& line)
{
    if (points.size() < 3)
        return false;
    double mx = 0.0, my = 0.0;
    for (const Point& p : points) {
        mx += p[0];
        my += p[1];
    }
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (const Point& p : points) {
        const double dx = p[0] - mx, dy = p[1] - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    // The principal direction of the scatter.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    line.point = {mx, my};
    line.direction = {std::cos(angle), std::sin(angle)};
    return std::isfinite(angle);
}

bool intersect(const Line& a, const Line& b, Point& p)
{
    // With unit directions this is the sine of the angle between the lines, so the limit below
    // does not depend on the length of the sides.
    const double det = a.direction[0] * b.direction[1] - a.direction[1] * b.direction[0];
    if (std::fabs(det) < 0.05) // sides within 3 degrees of parallel
        return false;
    const double dx = b.point[0] - a.point[0], dy = b.point[1] - a.point[1];
    // Distance along a from its point to the crossing, found by taking the cross product with b's
    // direction, which removes b's unknown.
    const double t = (dx * b.direction[1] - dy * b.direction[0]) / det;
    p = {a.point[0] + t * a.direction[0], a.point[1] + t * a.direction[1]};
    return std::isfinite(p[0]) && std::isfinite(p[1]);
}

double shortestSide(const MarkerQuad& q)
{
    double s = 1e300;
    for (int i = 0; i < 4; ++i) {
        const Point& a = q.corners[static_cast<std::size_t>(i)];
        const Point& b = q.corners[static_cast<std::size_t>((i + 1) % 4)];
        s = std::min(s, std::hypot(b[0] - a[0], b[1] - a[1]));
    }
    return s;
}

} // namespace

// The image and options are kept by reference and must outlive the reader.
MarkerQuadReader::MarkerQuadReader(const MarkerImageView& image, const MarkerDetectorOptions& options)
    : mImage(image), mOptions(options)
{
}

// Works in two passes, the second starting from the corners of the first and searching a band no
// wider. The quad is replaced only after a whole pass succeeds, so when the second pass fails it
// already holds the first pass's corners although the result is false.
bool MarkerQuadReader::refine(MarkerQuad& quad) const
{
    constexpr double step = 0.5;
    for (int pass = 0; pass < 2; ++pass) {
        // The outline spans six cells, so this is the smallest cell width. Tying the reach to it
        // keeps the search, above its floor of 1.5 pixels, within the black border cell and the
        // white ring. A shortest side of 60 gives a cell of 10 and a reach of 4, sampled at 17
        // points; the second pass is capped at 3, or 13 points.
        const double cell = shortestSide(quad) / 6.0;
        const double reach = pass == 0 ? std::clamp(0.4 * cell, 1.5, 5.0) : std::clamp(0.35 * cell, 1.5, 3.0);
        const int steps = static_cast<int>(std::ceil(reach / step));
        std::array<Line, 4> lines;
        std::vector<double> profile(static_cast<std::size_t>(2 * steps + 1));
        std::vector<Point> edge;
        for (int i = 0; i < 4; ++i) {
            const Point& p = quad.corners[static_cast<std::size_t>(i)];
            const Point& q = quad.corners[static_cast<std::size_t>((i + 1) % 4)];
            const double dx = q[0] - p[0], dy = q[1] - p[1];
            const double length = std::hypot(dx, dy);
            if (!(length > 1.0))
                return false;
            // Outward normal of a clockwise outline (y down).
            const double nx = dy / length, ny = -dx / length;
            // About one sample for every two pixels: a side of 60 gets 30.
            const int samples = std::clamp(static_cast<int>(length / 2.0), 6, 48);
            edge.clear();
            for (int k = 0; k < samples; ++k) {
                // Samples lie between 12 % and 88 % of the side, away from the corners, where the
                // neighbouring side would disturb the profile.
                const double t = 0.12 + 0.76 * (k + 0.5) / samples;
                const double bx = p[0] + t * dx, by = p[1] + t * dy;
                bool inside = true;
                for (int j = -steps; j <= steps && inside; ++j)
                    inside = mImage.sample(bx + j * step * nx, by + j * step * ny,
                                           profile[static_cast<std::size_t>(j + steps)]);
                if (!inside)
                    continue;
                // The strongest rise from dark (inside) to bright (outside).
                int best = -1;
                // The rise is taken over two steps, one pixel. It only decides whether the sample
                // has an edge at all; the position comes from the area further down.
                double strongest = 0.0;
                for (int j = 1; j < 2 * steps; ++j) {
                    const double g = profile[static_cast<std::size_t>(j + 1)] - profile[static_cast<std::size_t>(j - 1)];
                    if (g > strongest) {
                        strongest = g;
                        best = j;
                    }
                }
                if (best < 0 || strongest < 0.25 * mOptions.minContrast)
                    continue;
                // The edge from the area of the profile between its dark and
                // bright ends: unbiased for a blurred step sampled by pixel
                // area, wherever the step lies within a pixel.
                const int last = 2 * steps;
                // Averaging two samples at each end steadies the levels that the area is divided
                // by.
                const double lo = 0.5 * (profile[0] + profile[1]);
                const double hi = 0.5 * (profile[static_cast<std::size_t>(last)] + profile[static_cast<std::size_t>(last - 1)]);
                if (!(hi - lo >= 0.5 * mOptions.minContrast))
                    continue;
                double bright = 0.0;
                for (int j = 0; j < last; ++j)
                    bright += 0.5 * (profile[static_cast<std::size_t>(j)] + profile[static_cast<std::size_t>(j + 1)]) - lo;
                bright *= step / (hi - lo);
                // The bright area, divided by the full step, is the length of the profile's bright
                // part. With 8 steps the profile ends 4 pixels out; a bright length of 3 puts the
                // edge at s = 1, one pixel outside the old side.
                const double s = steps * step - bright;
                if (!(std::fabs(s) <= reach))
                    continue;
                edge.push_back({bx + s * nx, by + s * ny});
            }
            // At least half the samples must give an edge, and never fewer than 4: 15 of 30. After
            // the outliers go, a third is enough.
            if (static_cast<int>(edge.size()) < std::max(4, samples / 2))
                return false;
            Line line;
            if (!fitLine(edge, line))
                return false;
            // Once more without the points off the line (a dent, a speck).
            std::vector<Point> near;
            for (const Point& e : edge) {
                // The direction is a unit vector, so this cross product is the signed distance
                // from the line in pixels.
                const double off = (e[0] - line.point[0]) * line.direction[1] - (e[1] - line.point[1]) * line.direction[0];
                if (std::fabs(off) <= 0.75)
                    near.push_back(e);
            }
            if (static_cast<int>(near.size()) < std::max(4, samples / 3) || !fitLine(near, line))
                return false;
            lines[static_cast<std::size_t>(i)] = line;
        }
        MarkerQuad moved;
        // Line i runs from corner i to corner i + 1, so corner i is where the side before it, (i +
        // 3) % 4, meets side i. This keeps the corner order.
        for (int i = 0; i < 4; ++i) {
            Point& c = moved.corners[static_cast<std::size_t>(i)];
            if (!intersect(lines[static_cast<std::size_t>((i + 3) % 4)], lines[static_cast<std::size_t>(i)], c))
                return false;
            const Point& old = quad.corners[static_cast<std::size_t>(i)];
            // A corner may move further than the sides do, but a jump beyond this, 9 pixels for a
            // reach of 4, means a line has locked on to something else.
            if (std::hypot(c[0] - old[0], c[1] - old[1]) > 2.0 * reach + 1.0)
                return false;
            if (!(c[0] >= 0.0 && c[1] >= 0.0 && c[0] <= mImage.width - 1.0 && c[1] <= mImage.height - 1.0))
                return false;
        }
        quad = moved;
    }
    return true;
}

// Writes code only once every test has passed; an unreadable outline leaves the caller's value as
// it was.
MarkerQuadReader::Outcome MarkerQuadReader::read(const MarkerQuad& quad, std::uint16_t& code) const
{
    // The homography of the framed square, 6 x 6 cells, onto the outline.
    Eigen::MatrixXd data(4, 4);
    static const double square[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    for (int i = 0; i < 4; ++i)
        data.col(i) << square[i][0], square[i][1], quad.corners[static_cast<std::size_t>(i)][0],
            quad.corners[static_cast<std::size_t>(i)][1];
    VeskCore::Homography2D estimate;
    estimate.computeExact(data);
    const Eigen::MatrixXd& H = estimate.getMatrix();
    if (H.rows() != 3 || H.cols() != 3 || !H.allFinite())
        return Outcome::Unreadable;
    // Maps the square's corners back and wants them within a thousandth of a pixel, which catches
    // a degenerate outline whose matrix is finite but useless.
    for (int i = 0; i < 4; ++i) {
        const Eigen::Vector3d x = H * Eigen::Vector3d(square[i][0], square[i][1], 1.0);
        if (!(std::fabs(x(2)) > 1e-12) || std::hypot(x(0) / x(2) - data(2, i), x(1) / x(2) - data(3, i)) > 1e-3)
            return Outcome::Unreadable;
    }

    // Mean grey of the middle of every cell, the white ring around the
    // border (-1 and 6) included where it lies in the photo.
    std::array<double, 64> value{};
    std::array<char, 64> seen{};
    // Nine points in the middle of the cell, at least 0.3 of a cell from its edges, so that blur
    // from the neighbours has little effect.
    static const double at[3] = {0.3, 0.5, 0.7};
    for (int j = -1; j <= 6; ++j)
        for (int i = -1; i <= 6; ++i) {
            double sum = 0.0;
            bool inside = true;
            for (int b = 0; b < 3 && inside; ++b)
                for (int a = 0; a < 3 && inside; ++a) {
                    const Eigen::Vector3d x = H * Eigen::Vector3d(i + at[a], j + at[b], 1.0);
                    double v = 0.0;
                    // The sign test comes first: it guards the division and turns down points
                    // beyond the homography's horizon.
                    inside = x(2) > 0.0 && mImage.sample(x(0) / x(2), x(1) / x(2), v);
                    sum += v;
                }
            // The grid is 8 x 8 with the ring at index 0 and 7, so cell (0, 0) is stored at 9.
            const int k = (j + 1) * 8 + (i + 1);
            seen[static_cast<std::size_t>(k)] = inside;
            // For a cell partly outside the photo this is an incomplete sum, so its value counts
            // only where seen is set.
            value[static_cast<std::size_t>(k)] = sum / 9.0;
        }
    auto cell = [&](int i, int j) { return value[static_cast<std::size_t>((j + 1) * 8 + (i + 1))]; };
    auto known = [&](int i, int j) { return seen[static_cast<std::size_t>((j + 1) * 8 + (i + 1))] != 0; };

    // Two grey levels among the 36 cells of the framed square.
    double lo = 255.0, hi = 0.0;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            if (!known(i, j))
                return Outcome::Unreadable;
            lo = std::min(lo, cell(i, j));
            hi = std::max(hi, cell(i, j));
        }
    // Starts halfway between the extremes, then moves to halfway between the means of the two
    // groups, so one odd cell does not set the level. Means of 50 and 180 give 115. In a uniform
    // patch no cell is below the threshold, and the empty dark group ends the reading.
    double threshold = 0.5 * (lo + hi);
    for (int iteration = 0; iteration < 8; ++iteration) {
        double dark = 0.0, bright = 0.0;
        int darkCount = 0, brightCount = 0;
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i) {
                if (cell(i, j) < threshold) {
                    dark += cell(i, j);
                    ++darkCount;
                } else {
                    bright += cell(i, j);
                    ++brightCount;
                }
            }
        if (darkCount == 0 || brightCount == 0)
            return Outcome::Unreadable;
        lo = dark / darkCount;
        hi = bright / brightCount;
        threshold = 0.5 * (lo + hi);
    }
    // Printed black is far darker than the page, in light or shade; texture
    // that reads like a code has a grey "black".
    if (hi - lo < mOptions.minContrast || lo > 0.6 * hi)
        return Outcome::Unreadable;

    // Counts the bright ones among the 20 outer cells of the square.
    int borderErrors = 0;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i)
            if ((i == 0 || j == 0 || i == 5 || j == 5) && cell(i, j) >= threshold)
                ++borderErrors;
    if (borderErrors > mOptions.maxBorderErrors)
        return Outcome::Unreadable;
    // The ring is the page's white, as bright as the white cells.
    int ring = 0, brightRing = 0;
    double ringSum = 0.0;
    for (int j = -1; j <= 6; ++j)
        for (int i = -1; i <= 6; ++i)
            if ((i == -1 || j == -1 || i == 6 || j == 6) && known(i, j)) {
                ++ring;
                brightRing += cell(i, j) >= threshold;
                ringSum += cell(i, j);
            }
    if (ring > 0) {
        // On this scale 0 is the mean dark level and 1 the mean bright one. With levels 40 and
        // 200, a ring mean of 180 gives 0.875 and passes; the limits are 152 and 248. With all 28
        // ring cells in view, at least 24 must be bright. A ring wholly outside the photo is not
        // tested.
        const double ringLevel = (ringSum / ring - lo) / (hi - lo);
        if (brightRing < 0.85 * ring || ringLevel < 0.7 || ringLevel > 1.3)
            return Outcome::Unreadable;
    }
    // Inner cells too near the threshold to tell: more than the match may
    // correct make the reading a guess.
    int unclear = 0;
    // With levels 40 and 200 the threshold is 120, and cells strictly between 88 and 152 count as
    // unclear.
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i)
            unclear += std::fabs(cell(i, j) - threshold) < 0.2 * (hi - lo);
    if (unclear > mOptions.maxCorrectedCells)
        return Outcome::Unreadable;

    code = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (cell(x + 1, y + 1) >= threshold)
                code = static_cast<std::uint16_t>(code | (1u << (y * 4 + x)));
    return Outcome::Read;
}
