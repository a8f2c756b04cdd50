#pragma once
// Iso-surface crossings that lie within rounding of a grid corner are
// stored at the corner itself, one vertex per crossed edge: several
// vertices at one position, and triangles between them with two or three
// corners there. weldCoincidentVertices makes each position one vertex
// and drops the triangles that collapse (and a triangle beside its own
// reverse, a fold welded flat), so that the surface's topology is the one
// its positions show.
#include "poisson-reconstruction/PolygonList.h"
#include "poisson-reconstruction/SurfaceTrimmer.h"

#include <vector>

namespace Poisson {

// Triangles in `polygons`; vertices no triangle uses any longer are
// removed. Returns the number of vertices merged into another.
int weldCoincidentVertices(std::vector<TrimVertex>& vertices, PolygonList& polygons);

} // namespace Poisson
