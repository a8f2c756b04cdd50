#pragma once
// Shared numbers of the corners, edges and faces that the nodes of one depth
// have on a plane of constant z (PlaneIndexTable) or in the layer between two
// planes (LayerIndexTable). Square numbering: corner x + 2y; edges 0: along x
// at y = 0, 1: along y at x = 1, 2: along x at y = 1, 3: along y at x = 0.
#include "poisson-reconstruction/NodeSlices.h"

#include <array>
#include <vector>

namespace Poisson {

class PlaneIndexTable {
public:
    // Covers the depth-d nodes with z offset plane - 1 (their top face) and
    // plane (their bottom face). A plane outside 0 .. 2^d changes nothing.
    void build(const NodeSlices& slices, int depth, int plane, int threads);

    std::vector<std::array<int, 4>> corners;
    std::vector<std::array<int, 4>> edges;
    std::vector<int> faces;
    int cornerCount = 0, edgeCount = 0, faceCount = 0;
    int nodeOffset = 0, nodeCount = 0;
    std::vector<std::array<int, 4>> cornerMarks, edgeMarks;
    std::vector<int> faceMarks;

    const std::array<int, 4>& cornersOf(int serial) const { return corners[serial - nodeOffset]; }
    const std::array<int, 4>& edgesOf(int serial) const { return edges[serial - nodeOffset]; }
    int faceOf(int serial) const { return faces[serial - nodeOffset]; }
};

class LayerIndexTable {
public:
    // Covers the depth-d nodes with z offset layer. A layer outside
    // 0 .. 2^d - 1 changes nothing.
    void build(const NodeSlices& slices, int depth, int layer, int threads);

    std::vector<std::array<int, 4>> edges; // z edges by square corner
    std::vector<std::array<int, 4>> faces; // side faces by square edge
    int faceCount = 0, edgeCount = 0;
    int nodeOffset = 0, nodeCount = 0;
    std::vector<std::array<int, 4>> edgeMarks, faceMarks;

    const std::array<int, 4>& edgesOf(int serial) const { return edges[serial - nodeOffset]; }
    const std::array<int, 4>& facesOf(int serial) const { return faces[serial - nodeOffset]; }
};

} // namespace Poisson
