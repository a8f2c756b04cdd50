/*
 * Splits a lasso outline into simple sub-polygons and cuts each into triangles, returned as a flat
 * list of corners. Qt's fill polygon joins the sub-polygons into one point sequence, which the
 * loop in triangulate takes apart again before appendEars handles each piece.
 */
#include "Interface/Tools/PolygonTriangles.h"

#include <cmath>

#include <QPainterPath>
#include <QTransform>

#include "VeskCore/Math/PolygonTriangulation.h"

namespace {

bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) <= 1e-12 && std::abs(a.y() - b.y()) <= 1e-12;
}

void appendEars(const std::vector<QPointF>& contour, std::vector<QPointF>& out)
{
    std::vector<VeskCore::Point2f> points, triangles;
    for (const QPointF& p : contour)
        points.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
    // What clipping found is used even when it stalls.
    VeskCore::triangulatePolygon(points, triangles);
    // Takes complete triples only, so leftover corners are dropped.
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
        for (std::size_t k = 0; k < 3; ++k)
            out.emplace_back(triangles[i + k].x(), triangles[i + k].y());
}

} // namespace

std::vector<QPointF> PolygonTriangles::triangulate(const QPolygonF& outline)
{
    std::vector<QPointF> out;
    QPainterPath path;
    path.addPolygon(outline);
    path.setFillRule(Qt::WindingFill);
    const QPolygonF fill = path.simplified().toFillPolygon(QTransform());
    const int size = fill.size();
    if (size < 2)
        return out;
    // Each sub-polygon ends with its first point again; after the first,
    // that closing point is followed by the first polygon's first point,
    // which is skipped.
    QPointF first = fill[0];
    std::vector<QPointF> current{first};
    bool firstSub = true;
    // For a0 a1 a2 a0 b0 b1 b2 b0 a0, index 3 closes the first triangle and moves on to b0 at 4.
    // Index 7 closes the second with no jump, as 7 is not below 9 - 2; the last a0 lands in
    // current, which is never cut.
    for (int i = 1; i < size; ++i) {
        if (samePoint(fill[i], first)) {
            if (firstSub) {
                if (i < size - 1) {
                    ++i;
                    first = fill[i];
                }
                firstSub = false;
            } else if (i < size - 2) {
                i += 2;
                first = fill[i];
            }
            appendEars(current, out);
            current = {first};
        } else {
            current.push_back(fill[i]);
        }
    }
    return out;
}
