#pragma once
// A lasso outline in view pixels as triangles: self-intersections are
// resolved with the winding rule into simple sub-polygons, each cut into
// ears. Three corners per triangle.
#include <vector>

#include <QPointF>
#include <QPolygonF>

class PolygonTriangles {
public:
    static std::vector<QPointF> triangulate(const QPolygonF& outline);
};
