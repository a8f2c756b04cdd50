#pragma once
// The container the iso-surface extraction writes into: vertices in an
// in-core list and an out-of-core list, polygons as lists of signed indices
// (i >= 0: in-core vertex i; -(j + 1): out-of-core vertex j). Flattened, the
// in-core vertices come first and out-of-core vertex j gets index
// (in-core count) + j.
#include "poisson-reconstruction/PolygonList.h"

#include <cstdint>
#include <vector>

namespace Poisson {

template <class Real>
struct PlyValueVertex {
    Real x = 0, y = 0, z = 0;
    Real value = 0;
};

struct MeshVertexRef {
    std::int32_t index = 0;
    std::uint8_t inCore = 0;
};

template <class Vertex>
class CoredMeshData {
public:
    std::vector<Vertex> inCoreVertices;

    virtual void restartIteration() = 0;
    virtual int appendOutOfCoreVertex(const Vertex& v) = 0;
    virtual int appendOutOfCoreVertexLocked(const Vertex& v) = 0;
    virtual int appendPolygonLocked(const std::vector<int>& polygon) = 0;
    virtual int appendPolygonLocked(const std::vector<MeshVertexRef>& vertices) = 0;
    virtual int readNextOutOfCoreVertex(Vertex& out) = 0;
    virtual int readNextPolygon(std::vector<MeshVertexRef>& out) = 0;
    virtual int getOutOfCoreVertexCount() const = 0;
    virtual int getPolygonCount() const = 0;

protected:
    ~CoredMeshData() = default;
};

template <class Vertex>
class CoredVectorMeshData : public CoredMeshData<Vertex> {
public:
    std::vector<Vertex> outOfCoreVertices;
    PolygonList polygons;
    int polygonCursor = 0;
    int vertexCursor = 0;

    void restartIteration() override;
    int appendOutOfCoreVertex(const Vertex& v) override;
    int appendOutOfCoreVertexLocked(const Vertex& v) override;
    int appendPolygonLocked(const std::vector<int>& polygon) override;
    int appendPolygonLocked(const std::vector<MeshVertexRef>& vertices) override;
    int readNextOutOfCoreVertex(Vertex& out) override;
    int readNextPolygon(std::vector<MeshVertexRef>& out) override;
    int getOutOfCoreVertexCount() const override { return int(outOfCoreVertices.size()); }
    int getPolygonCount() const override { return polygons.size(); }
};

extern template class CoredVectorMeshData<PlyValueVertex<float>>;

} // namespace Poisson
