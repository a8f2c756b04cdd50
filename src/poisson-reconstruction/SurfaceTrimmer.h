#pragma once
// Trims the extracted surface where the per-vertex sample depth falls to a
// trim value: the part above it stays, small fragments at the cut change
// side, and optionally only the largest connected piece is kept.
#include "poisson-reconstruction/CoredVectorMeshData.h"
#include "poisson-reconstruction/PolygonList.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Poisson {

using TrimVertex = PlyValueVertex<float>;

void trimSurface(std::vector<TrimVertex>& vertices, PolygonList& polygons, double trimValue, bool forceConnected,
                 int smoothIterations);

void smoothVertexValues(std::vector<TrimVertex>& vertices, const PolygonList& polygons);
void splitPolygon(const int* polygon, int count, std::vector<TrimVertex>& vertices, PolygonList& low,
                  PolygonList& high, std::vector<char>& lowFlags, std::vector<char>& highFlags,
                  std::unordered_map<std::uint64_t, int>& splitMap, double trimValue);
double polygonArea(const int* polygon, int count, const std::vector<TrimVertex>& vertices);
double triangleArea(const TrimVertex& a, const TrimVertex& b, const TrimVertex& c);
PolygonList triangulatePolygons(const PolygonList& polygons, const std::vector<TrimVertex>& vertices);
void removeUnreferencedVertices(std::vector<TrimVertex>& vertices, PolygonList& polygons);
TrimVertex interpolateAtValue(const TrimVertex& a, const TrimVertex& b, double value);

} // namespace Poisson
