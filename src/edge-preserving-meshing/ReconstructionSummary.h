#pragma once
// What one extraction of the edge-preserving reconstructor did.
#include <string>

namespace VeskQuillon {

struct ReconstructionSummary {
    enum class Termination {
        Success,
        InvalidInput, // a check of the input failed; nothing was computed
        Failed,       // a stage found nothing to work on (see message)
        Aborted,      // the abort flag was set
    };
    enum Stage {
        Delaunay,    // tetrahedralization, connectivity and orientation
        Tables,      // adjacency tables of the graph stage
        Visibility,  // camera evidence on the graph
        Quality,     // surface-quality terms
        MaxFlow,     // the cut and the rebuild of the inside region
        Cleaning,    // largest component and complex edges
        Topology,    // surface, repair and renumbering
        StageCount
    };

    Termination termination = Termination::Failed;
    std::string message; // the failure's log text, empty on success

    int points = 0;
    int cameras = 0;
    int tetrahedra = 0;         // finite Delaunay tetrahedra
    int infiniteTetrahedra = 0; // one per hull face
    int faces = 0;
    int components = 0; // seeds of the orientation pass
    bool joggled = false;
    int ridges = 0; // qhull's explicit ridges of the first run
    bool parallelTriangulation = false; // parallelDelaunay made the tetrahedra
    bool triangulationFromCache = false;
    bool graphFromCache = false;
    long rays = 0; // lines of sight traced
    double flow = 0.0;
    int relabelledFlatTetrahedra = 0; // flat in the input's coordinates, moved inside
    int insideTetrahedra = 0;         // after the cut
    int usedVertices = 0;     // corners of the cut's boundary faces
    int removedByLargestComponent = 0;
    int removedByComplexEdges = 0;
    int splitVertices = 0; // copies made by the topology repair
    int flippedTriangles = 0;    // zero-area triangles flipped with a neighbour
    int degenerateTriangles = 0; // zero-area triangles left in the surface
    int outputVertices = 0;
    int outputTriangles = 0;
    double volume = 0.0;

    double stageSeconds[StageCount] = {};
    double seconds = 0.0;
};

} // namespace VeskQuillon
