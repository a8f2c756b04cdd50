/*
 * Stores extracted vertices and polygons in growing lists and reads them back in order through two
 * cursors. The locked appends may be called from several OpenMP threads; the reads and the plain
 * append take no lock.
 */
#include "poisson-reconstruction/CoredVectorMeshData.h"

namespace Poisson {

// Rewinds both cursors; the stored data stays.
template <class Vertex>
void CoredVectorMeshData<Vertex>::restartIteration()
{
    polygonCursor = 0;
    vertexCursor = 0;
}

template <class Vertex>
int CoredVectorMeshData<Vertex>::appendOutOfCoreVertex(const Vertex& v)
{
    outOfCoreVertices.push_back(v);
    return int(outOfCoreVertices.size()) - 1;
}

template <class Vertex>
int CoredVectorMeshData<Vertex>::appendOutOfCoreVertexLocked(const Vertex& v)
{
    int index;
#pragma omp critical(CoredVectorMeshData_vertex)
    {
        // The index is taken in the same critical section as the append, so no other locked append
        // can come between them.
        index = int(outOfCoreVertices.size());
        outOfCoreVertices.push_back(v);
    }
    return index;
}

template <class Vertex>
int CoredVectorMeshData<Vertex>::appendPolygonLocked(const std::vector<int>& polygon)
{
#pragma omp critical(CoredVectorMeshData_polygon)
    polygons.add(polygon);
    // The result is the corner count, not the polygon's index.
    return int(polygon.size());
}

template <class Vertex>
int CoredVectorMeshData<Vertex>::appendPolygonLocked(const std::vector<MeshVertexRef>& vertices)
{
    std::vector<int> polygon(vertices.size());
    // The complement keeps out-of-core vertex 0 distinct from in-core vertex 0: it is stored as
    // -1.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        polygon[i] = vertices[i].inCore ? vertices[i].index : ~vertices[i].index;
    return this->appendPolygonLocked(polygon);
}

template <class Vertex>
int CoredVectorMeshData<Vertex>::readNextOutOfCoreVertex(Vertex& out)
{
    // At the end the result is 0 and out keeps its old content.
    if (vertexCursor >= int(outOfCoreVertices.size()))
        return 0;
    out = outOfCoreVertices[vertexCursor++];
    return 1;
}

template <class Vertex>
int CoredVectorMeshData<Vertex>::readNextPolygon(std::vector<MeshVertexRef>& out)
{
    if (polygonCursor >= polygons.size())
        return 0;
    const int* p = polygons[polygonCursor];
    const int n = polygons.count(polygonCursor++);
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        if (p[i] < 0) {
            out[i].index = ~p[i];
            out[i].inCore = 0;
        } else {
            out[i].index = p[i];
            out[i].inCore = 1;
        }
    }
    return 1;
}

// The member bodies are visible only here, so another vertex type needs its own instantiation.
template class CoredVectorMeshData<PlyValueVertex<float>>;

} // namespace Poisson
