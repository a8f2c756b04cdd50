#pragma once
// Splits a closed polygon into the triangulation of least total area, and
// groups faces that share an edge into components.
#include "poisson-reconstruction/PolygonList.h"

#include <array>
#include <vector>

namespace Poisson {

struct Point3f {
    float coords[3] = {0, 0, 0};
    float& operator[](int i) { return coords[i]; }
    float operator[](int i) const { return coords[i]; }
};

using TriangleIndices = std::array<int, 3>;

class MinimalAreaTriangulator {
public:
    void triangulate(const std::vector<Point3f>& points, std::vector<TriangleIndices>& triangles);

private:
    float subPolygonArea(int i, int j);
    void emit(int i, int j, std::vector<TriangleIndices>& triangles);
    float weight(int i, int k, int j) const;

    const std::vector<Point3f>* mPoints = nullptr;
    int mCount = 0;
    std::vector<float> mBestArea;
    std::vector<int> mBestSplit;
};

// Faces sharing an edge (an unordered pair of consecutive vertices) fall
// into one component; components are numbered by their roots in increasing
// face order and list their faces in increasing order.
void edgeComponents(const PolygonList& faces, std::vector<std::vector<int>>& components);
void edgeComponents(const std::vector<std::vector<int>>& faces, std::vector<std::vector<int>>& components);

} // namespace Poisson
