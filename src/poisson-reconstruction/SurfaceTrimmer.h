#pragma once
// Trims the extracted surface where the per-vertex sample depth falls to a
// trim value: the part above it stays, small fragments at the cut change
// side, and optionally only the largest connected piece is kept.
#include "poisson-reconstruction/CoredVectorMeshData.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Poisson {

using TrimVertex = PlyValueVertex<float>;

void trimSurface(std::vector<TrimVertex>& vertices, std::vector<std::vector<int>>& polygons, double trimValue,
                 bool forceConnected, int smoothIterations);

void smoothVertexValues(std::vector<TrimVertex>& vertices, const std::vector<std::vector<int>>& polygons);
void splitPolygon(const std::vector<int>& polygon, std::vector<TrimVertex>& vertices,
                  std::vector<std::vector<int>>& low, std::vector<std::vector<int>>& high, std::vector<char>& lowFlags,
                  std::vector<char>& highFlags, std::unordered_map<std::uint64_t, int>& splitMap, double trimValue);
double polygonArea(const std::vector<int>& polygon, const std::vector<TrimVertex>& vertices);
double triangleArea(const TrimVertex& a, const TrimVertex& b, const TrimVertex& c);
std::vector<std::vector<int>> triangulatePolygons(const std::vector<std::vector<int>>& polygons,
                                                  const std::vector<TrimVertex>& vertices);
void removeUnreferencedVertices(std::vector<TrimVertex>& vertices, std::vector<std::vector<int>>& polygons);
TrimVertex interpolateAtValue(const TrimVertex& a, const TrimVertex& b, double value);

} // namespace Poisson
