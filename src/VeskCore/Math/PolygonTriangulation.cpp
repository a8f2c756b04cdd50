/*
 * Splits a polygon into triangles by ear clipping. triangulatePolygon walks a shrinking list of
 * corner indices, asks isEar about three neighbours and appends each ear to result as three
 * points. The sign of polygonArea decides the list's direction, because the ear and inside tests
 * expect counter-clockwise corners.
 */
#include "VeskCore/Math/PolygonTriangulation.h"

namespace VeskCore {

namespace {

float cross(const Point2f& a, const Point2f& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

float polygonArea(const std::vector<Point2f>& contour)
{
    const std::size_t n = contour.size();
    float area = 0.0f;
    // Starting p at the last corner includes the closing edge; an empty contour skips the loop, so
    // the wrapped n - 1 is not used.
    for (std::size_t p = n - 1, q = 0; q < n; p = q++)
        area += contour[p].x() * contour[q].y() - contour[q].x() * contour[p].y();
    return area * 0.5f;
}

bool isInsideTriangle(const Point2f& t1, const Point2f& t2, const Point2f& t3, const Point2f& q)
{
    // Points on an edge or corner count as inside.
    return cross(t3 - t2, q - t2) >= 0.0f && cross(t1 - t3, q - t3) >= 0.0f && cross(t2 - t1, q - t1) >= 0.0f;
}

bool isEar(int u, int v, int w, int n, const std::vector<std::uint32_t>& indices, const std::vector<Point2f>& contour)
{
    const Point2f& t1 = contour[indices[static_cast<std::size_t>(u)]];
    const Point2f& t2 = contour[indices[static_cast<std::size_t>(v)]];
    const Point2f& t3 = contour[indices[static_cast<std::size_t>(w)]];
    // Reflex and nearly flat corners have a cross product below this bound and cannot be ears.
    if (cross(t2 - t1, t3 - t1) < 1e-10f)
        return false;
    for (int p = 0; p < n; ++p) {
        // Corners are skipped by list position, so another corner with equal coordinates still
        // blocks the ear.
        if (p == u || p == v || p == w)
            continue;
        if (isInsideTriangle(t1, t2, t3, contour[indices[static_cast<std::size_t>(p)]]))
            return false;
    }
    return true;
}

bool triangulatePolygon(const std::vector<Point2f>& contour, std::vector<Point2f>& result)
{
    const int n = static_cast<int>(contour.size());
    if (n < 3)
        return false;
    std::vector<std::uint32_t> list(static_cast<std::size_t>(n));
    const bool counterClockwise = polygonArea(contour) > 0.0f;
    for (int i = 0; i < n; ++i)
        list[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(counterClockwise ? i : n - 1 - i);

    int m = n;
    // Two rounds without an ear end the search with false; triangles already appended stay in
    // result.
    int budget = 2 * m;
    for (int v = m - 1; m > 2;) {
        if (budget < 1)
            return false;
        // After an erase v may equal the new m, hence the wrap to 0.
        int u = v;
        if (u >= m)
            u = 0;
        v = u + 1;
        if (v >= m)
            v = 0;
        int w = v + 1;
        if (w >= m)
            w = 0;
        if (isEar(u, v, w, m, list, contour)) {
            result.push_back(contour[list[static_cast<std::size_t>(u)]]);
            result.push_back(contour[list[static_cast<std::size_t>(v)]]);
            result.push_back(contour[list[static_cast<std::size_t>(w)]]);
            list.erase(list.begin() + v);
            --m;
            budget = 2 * m;
        } else {
            --budget;
        }
    }
    return true;
}

} // namespace VeskCore
