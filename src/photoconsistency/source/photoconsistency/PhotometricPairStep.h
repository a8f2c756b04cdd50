#pragma once
// One ordered camera pair of the refinement: renders the mesh into both
// views, warps the neighbour photograph into the reference view through the
// mesh, compares the two by windowed ZNCC and adds to a per-vertex
// accumulator (columns 0-2: gradient sum, column 3: pairs that contributed)
// the gradient of the photometric error. Host path on MobImage, device
// path on MobDeviceImage, with the same stages and arithmetic; the host
// stages work only where the mesh covers the views (and the windows around
// those pixels), with the same result.
#include <cstdint>
#include <string>
#include <vector>

#include "MobCuda/MobDeviceImage.h"
#include "MobCuda/MobImage.h"
#include "VeskCore/Utils/Timer.h"
#include "photoconsistency/ZBufferData.h"

class PhotometricMesh;
template <template <class> class Image>
struct MobImageMeshWarperInputOf;
namespace MeshWarper {
template <class F>
struct Parameters;
}

class PhotometricPairStep {
public:
    struct Options {
        float varianceThreshold = 0.0001f;
        float maxSimilarityError = 0.2f;
        float minPairAngle = 1.0f;
        float maxPairAngle = 160.0f;
        float maxViewAngle = 80.0f;
        int gradientWindowSize = 5;
        int meanWindowSize = 7;
        int blurWindowSize = 0;
        bool computeScore = false;
        std::string debugFolder;
    };

    // What one photograph gives all its pairs, over its whole image: its
    // gradients, read where it is the neighbour, and its local means and
    // variances, read where it is the reference.
    struct ImageTerms {
        MobImage<float> gradientX, gradientY, statistics;
    };
    static ImageTerms imageTerms(const MobImage<float>& image, const Options& options);

    // What one pair adds to the accumulator: the gradient sums of the
    // vertices it saw, ascending in the order of the mesh's stored tables
    // (PhotometricMesh::tableVertexOrder), three per vertex.
    struct VertexGradients {
        std::vector<std::uint32_t> vertices;
        std::vector<float> sums;
        // Adds the sums and one to the pair counts of those vertices, as
        // the host step adds into its accumulator.
        void addTo(MobImage<double>& accumulator) const;
    };

    // What one view gives every pair of a pass, while the mesh does not
    // move: its z-buffer, the mean depth of the pixels it covers and, for a
    // view that is a pair's reference, its normal and barycentric maps
    // within those pixels.
    struct ViewMaps {
        ZBufferData::Output depths;
        MobImage<float> normalMap, barycentricMap;
        float meanDepth = 0.0f;
        bool measured = false; // meanDepth holds the depths' mean
    };
    // The maps of a view from its z-buffer and the mesh's stored tables
    // (vertices, triangles, face normals) and camera record; the normal
    // and barycentric maps only when asReference.
    static ViewMaps viewMaps(const ZBufferData::Output& depths, const MobImage<int>& triangles,
                             const MobImage<float>& vertices, const MobImage<float>& normals,
                             const MobImage<double>& camera, bool asReference);

    explicit PhotometricPairStep(PhotometricMesh* mesh);

    void setVerboseLevel(int level) { mVerboseLevel = level; }
    // The host path takes these depth and triangle maps of the reference and
    // the neighbour instead of rendering the mesh into both views; they must
    // be the host z-buffers of the mesh's stored tables.
    void useDepths(const ZBufferData::Output& reference, const ZBufferData::Output& neighbour)
    {
        mViewR = ViewMaps();
        mViewN = ViewMaps();
        mViewR.depths = reference;
        mViewN.depths = neighbour;
    }
    // The same with the views' maps of the pass (PhotometricPairStep::viewMaps);
    // the reference's normal and barycentric maps are computed when empty.
    void useViews(const ViewMaps& reference, const ViewMaps& neighbour)
    {
        mViewR = reference;
        mViewN = neighbour;
    }
    // The host path takes these terms of the reference and the neighbour
    // photographs instead of computing them (empty images: computed).
    void useImageTerms(const ImageTerms& reference, const ImageTerms& neighbour)
    {
        mTermsR = reference;
        mTermsN = neighbour;
    }
    void compute(int reference, int neighbour, const Options& options, MobDeviceImage<double> accumulator);
    void compute(int reference, int neighbour, const Options& options, MobImage<double> accumulator);
    // The host step into the pair's own record (cleared first), which
    // VertexGradients::addTo adds as compute adds into an accumulator.
    void compute(int reference, int neighbour, const Options& options, VertexGradients& gradients);
    double getScore() const { return mScore; }

    // Host form of the per-vertex accumulation from the reference view's
    // face map, normal map, warp and ZNCC images.
    static void accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                   const MobImage<float>& normalMap, const MobImage<float>& warp,
                                   const MobImage<float>& zncc, MobImage<double> accumulator);
    // The same from the pixels of the region only.
    static void accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                   const MobImage<float>& normalMap, const MobImage<float>& warp,
                                   const MobImage<float>& zncc, MobImage<double> accumulator,
                                   const PixelRegion& region);
    // The same into a pair's record (cleared first).
    static void accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                   const MobImage<float>& normalMap, const MobImage<float>& warp,
                                   const MobImage<float>& zncc, unsigned int vertexCount,
                                   const PixelRegion& region, VertexGradients& gradients);

private:
    template <template <class> class Image>
    void run(int reference, int neighbour, const Options& options, Image<double> accumulator);
    void endStage(const char* name);
    // Whether a parallel region the step starts would run on one thread.
    static bool oneThread();
    // The host warp, ZNCC and gradient of a pair, fused by bands of rows;
    // the values of the separate stages.
    void hostBands(const MobImageMeshWarperInputOf<MobImage>& win, const MeshWarper::Parameters<double>& params,
                   const Options& o, const MobImage<float>& imageR, const MobImage<int>& triangles,
                   const MobImage<int>& faceMap, const MobImage<float>& normalMap, unsigned int vertexCount,
                   MobImage<double> accumulator, const PixelRegion& regionR, const PixelRegion& scoredR,
                   const PixelRegion& readR);

    PhotometricMesh* mMesh;
    ViewMaps mViewR, mViewN;
    ImageTerms mTermsR, mTermsN;
    VertexGradients* mGradients = nullptr;
    VeskCore::Timer mStageTimer;
    double mScore = 0.0;
    int mVerboseLevel = 0;
};
