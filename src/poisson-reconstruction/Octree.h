#pragma once
// The screened Poisson reconstruction over an adaptive octree: set-up from
// oriented points with sample densities and splatted normals, finalisation,
// divergence constraints, the cascadic multigrid solve, the iso-value and
// the slab-wise iso-surface extraction.
#include "poisson-reconstruction/CoredVectorMeshData.h"
#include "poisson-reconstruction/MinimalAreaTriangulator.h"
#include "poisson-reconstruction/NeighbourKey.h"
#include "poisson-reconstruction/NodeDataTable.h"
#include "poisson-reconstruction/NodeSlices.h"
#include "poisson-reconstruction/OrientedPointStream.h"

#include <memory>
#include <vector>

namespace Poisson {

class EvaluationStencils;
class PieceTable;
class SparseRowMatrix;
struct ScreeningValues;

struct PointSample {
    float position[3] = {0, 0, 0}; // sum of weighted positions, then their mean
    float value = 0;
    float weight = 0;
};

struct Colour4f {
    float rgbw[4] = {0, 0, 0, 0};
};

using DensityTable = NodeDataTable<float>;
using NormalTable = NodeDataTable<Point3f>;
using SampleTable = NodeDataTable<PointSample>;
using ColourTable = NodeDataTable<Colour4f>;
using IsoMesh = CoredVectorMeshData<PlyValueVertex<float>>;

class Octree {
public:
    Octree();
    ~Octree();
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    OctNode root;
    OctNode* spaceRoot = nullptr;
    NodeSlices sortedNodes;
    int densityDepth = 0;
    int deepestDepth = 0;
    int coarsestDepth = 1;
    int completeDepth = 0;
    bool hasPointSamples = false;
    bool dirichletBoundary = false;
    float cubeWidth = 1.0f;
    float cubeCorner[3] = {0, 0, 0};
    int finalisationState = 0;
    int threadCount = 1;

    // --- set-up -------------------------------------------------------------
    // Returns the number of points that passed the normal pass.
    int buildFromPoints(OrientedPointStream<float>& points, int minDepth, int maxDepth, int completeDepth,
                        int densityDepth, float samplesPerNode, float scaleFactor, bool useConfidence,
                        bool useNormalWeights, float pointWeight, int adaptiveExponent, DensityTable& density,
                        SampleTable& samples, NormalTable& normals, DensityTable& centreWeights, ColourTable* colours,
                        float transform[16], bool dirichletBoundary, bool completeTree);
    void completeToDepth(int localDepth);
    double completeWholeTree();
    double pruneEmptyBranches(const NormalTable& normals);
    static bool hasNonZeroNormal(const OctNode* node, const NormalTable& normals);

    // Density and splatting (creating-mode keys).
    void addDensity(NeighbourKey3& key, OctNode* node, const float p[3], float weight, DensityTable& density);
    float densityAt(NeighbourKey3& key, OctNode* node, const float p[3], const DensityTable& density, bool creating);
    void sampleDepthAndWeight(NeighbourKey3& key, OctNode* node, const float p[3], const DensityTable& density,
                              bool creating, float& depth, float& weight);
    float SplatPointData(const DensityTable& density, const float p[3], const float n[3], NormalTable& normals,
                         NeighbourKey3& densityKey, NeighbourKey3& normalKey, int minDepth, int maxDepth, int exponent);
    void splatNormalAtNode(NeighbourKey3& key, OctNode* node, const float p[3], const float n[3], NormalTable& normals);
    void splatColourAdaptive(const DensityTable* density, const float p[3], const float colour[3], ColourTable& colours,
                             NeighbourKey3& densityKey, NeighbourKey2& colourKey, int depthLimit, int exponent);
    void splatColourAtNode(NeighbourKey2& key, OctNode* node, const float p[3], const Colour4f& colour,
                           ColourTable& colours);

    // --- finalisation ---------------------------------------------------------
    void balanceNeighbourhoods(std::vector<int>& indexMap);
    void buildSortedNodes(std::vector<int>* indexMap);
    void setNodeFlags();

    // --- constraints and transfers -----------------------------------------
    std::vector<float> computeConstraints(const NormalTable& normals);
    void restrictValues(int depth, float* values) const;
    void prolongValues(int depth, float* values) const;
    void prolongVectors(int depth, Point3f* vectors) const;

    // --- solve ----------------------------------------------------------------
    std::vector<float> solveSystem(SampleTable& samples, std::vector<float>& b, bool showResidual, int iterations,
                                   int maxSolveDepth, int cgDepth, float accuracy);
    int solveDepthCG(SampleTable& samples, int d, float* x, float* b, float* m, int iterations, double accuracy,
                     const PieceTable& values);
    int solveDepthGS(SampleTable& samples, int d, float* x, float* b, float* m, int iterations,
                     const PieceTable& values);
    void colourSlice(int begin, int end, std::vector<std::vector<int>>& groups) const;
    void getDepthMatrix(SampleTable& samples, int d, SparseRowMatrix& matrix, float* b, const float* m,
                        const PieceTable& values);
    void getSliceMatrix(SampleTable& samples, int d, int s, SparseRowMatrix& matrix, float* b, const float* m,
                        const PieceTable& values);
    void updateSampleValues(SampleTable& samples, int d, const PieceTable& values, const float* m);

    // --- evaluation -------------------------------------------------------------
    float getIsoValue(const std::vector<float>& x, const DensityTable& centreWeights);
    // With point samples: the mean of the implicit function at the sample
    // positions of the leaves, which stays on the data when the tree is
    // finer than the sampling; without any, the weighted centre mean above.
    float getIsoValue(const std::vector<float>& x, const DensityTable& centreWeights, const SampleTable* samples);
    // F at the centre of a leaf; the key's levels of the node and its parent
    // hold their neighbourhoods.
    float getCenterValue(const EvaluationStencils& tables, NeighbourKey3& key, OctNode* node, const float* x,
                         const float* c, bool interior) const;
    float getCornerValue(const EvaluationStencils& tables, NeighbourKey3& key, OctNode* node, int corner,
                         const float* x, const float* c, bool interior) const;
    void getCornerValueAndGradient(const EvaluationStencils& tables, NeighbourKey3& key, OctNode* node, int corner,
                                   const float* x, const float* c, bool interior, float& value, float gradient[3]) const;
    // The solution of depths coarsestDepth .. d in the functions of depth d,
    // for every node of depths below the deepest.
    std::vector<float> coarserAccumulation(const std::vector<float>& x) const;

    // --- extraction -------------------------------------------------------------
    void extractIsoSurface(const DensityTable* density, const ColourTable* colours, const std::vector<float>& x,
                           float isoValue, IsoMesh& mesh, bool nonLinearFit, bool addBarycenter, bool polygonMesh);

    int nodeCount() const { return sortedNodes.nodeCount(); }

private:
    // Sample values of the depth whose slice matrices are being built.
    std::shared_ptr<ScreeningValues> mScreening;
    int mScreeningDepth = -1;
    struct Extraction;
    friend struct Extraction;
    void unitToInput(const float p[3], float out[3]) const;

    // The oriented-point set-up (OctreeSetup.cpp): buildFromPoints's
    // arguments as options and tables, its neighbour keys, and its steps.
    struct PointSetup {
        int minDepth = 0, maxDepth = 0, completeDepth = 0, densityDepth = 0;
        float samplesPerNode = 0, scaleFactor = 1;
        bool useConfidence = false, useNormalWeights = false;
        float pointWeight = 0;
        int adaptiveExponent = 1;
        bool dirichletBoundary = false, completeTree = false;
    };
    struct SetupTables {
        DensityTable& density;
        SampleTable& samples;
        NormalTable& normals;
        DensityTable& centreWeights;
        ColourTable* colours; // none when null
    };
    struct SetupKeys {
        explicit SetupKeys(int levels) : density(levels), normal(levels), colour(levels) {}
        NeighbourKey3 density, normal;
        NeighbourKey2 colour;
    };
    int buildFromPoints(OrientedPointStream<float>& points, const PointSetup& options, const SetupTables& tables,
                        float transform[16]);
    // The bounding pass and the data cube, composed into the transform.
    void fitDataCube(OrientedPointStream<float>& points, float scaleFactor, float transform[16]);
    void densityPass(OrientedPointStream<float>& points, const PointSetup& o, const float transform[16],
                     const float normalMatrix[9], SetupKeys& keys, const SetupTables& tables);
    // The points that pass; weightSum adds each one's splatting weight.
    int normalPass(OrientedPointStream<float>& points, const PointSetup& o, const float transform[16],
                   const float normalMatrix[9], SetupKeys& keys, const SetupTables& tables, double& weightSum);
    // The normal n (scaled by the returned weight) splatted at the finest
    // depth, weighted by the density at the density depth.
    float splatAtFixedDepth(const float p[3], float n[3], int maxDepth, SetupKeys& keys, const SetupTables& tables);
    void addPointSample(SampleTable& samples, const float p[3], float weight);
    // Mean positions and depth-scaled screening weights of the samples.
    void weighSamples(SampleTable& samples, float scale, int adaptiveExponent, int maxDepth);
    // The Neumann boundary: normal components across the cube's faces are 0.
    void zeroBoundaryNormals(NormalTable& normals);
    void computeCentreWeights(const NormalTable& normals, DensityTable& centreWeights);
};

// Splits a loop of vertices into triangles (or keeps it as one polygon) and
// adds it to the mesh; returns the number of polygons added.
int addPolygon(IsoMesh& mesh, const std::vector<std::pair<int, PlyValueVertex<float>>>& polygon, bool polygonMesh,
               bool addBarycenter, int& vertexCounter);

} // namespace Poisson
