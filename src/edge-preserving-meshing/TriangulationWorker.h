#pragma once
// The camera evidence of one camera on the s-t graph: for every vertex the
// camera sees, the line of sight is traced through the tetrahedralization;
// the cells in front of the vertex get outside (source) capacity, the cell
// just behind it inside (sink) capacity, and the crossed faces arc capacity
// weighted by their distance from the vertex. traceRay computes one line's
// additions without touching the graph, so lines can be traced on many
// threads and added in a fixed order; run traces and adds the camera's
// lines in vertex order. Everything it reads is shared and must stay
// unchanged while it is used.
#include "edge-preserving-meshing/Crossing.h"
#include "edge-preserving-meshing/VisibilityEntry.h"

#include "VeskCore/Threads/WorkerThread.h"

#include <Eigen/Core>

#include <atomic>
#include <cstdint>
#include <vector>

namespace VeskQuillon {

class Graph;
class Triangulation;
class TriangulationHelper;
class TriangulationPicker;

class TriangulationWorker : public VeskCore::WorkerThread {
public:
    // A capacity added to node: to the arc node -> other, or, with other
    // kSource or kSink, to its terminal capacity.
    struct Addition {
        static constexpr std::int32_t kSource = -1;
        static constexpr std::int32_t kSink = -2;
        std::int32_t node;
        std::int32_t other;
        float value;
    };

    // beta weighs the evidence behind the vertex, alpha the evidence in
    // front of it; sigma is the distance scale of the face weights (in the
    // units of the positions) and delta the factor of the terminal
    // capacities along the ray. The worker deletes itself after its pool
    // has run it.
    TriangulationWorker(const Eigen::Matrix3Xd& positions, const Eigen::Matrix3Xd& cameraCentres,
                        const std::vector<VisibilityList>& visibility, const Triangulation& triangulation,
                        const TriangulationHelper& tables, Graph& graph, int cameraIndex, double beta, double alpha,
                        double sigma, double delta);
    ~TriangulationWorker() override = default;

    // Messages only when above 1.
    void setVerbosity(int verbosity) { mVerbosity = verbosity; }
    // Stops the vertex loop early when the flag is set (may be null).
    void setAbortFlag(const std::atomic<bool>* abortFlag) { mAbort = abortFlag; }
    void run() override;

    // Rays traced and capacities added by the last run.
    long getRayCount() const { return mRays; }

    // False when the parameters cannot be used (logged).
    bool checkParameters() const;
    // The camera's record of the vertex (its first), null without one.
    const VisibilityEntry* findRecord(Eigen::Index vertex) const;
    // Replaces additions by those of the line through vertex seen with
    // weight; false (and none) when the line was not traced or crossed
    // nothing. crossings is scratch space.
    bool traceRay(TriangulationPicker& picker, int vertex, float weight, std::vector<Crossing>& crossings,
                  std::vector<Addition>& additions) const;
    static void apply(Graph& graph, const Addition& addition);

private:
    int castRay(TriangulationPicker& picker, int vertex, float weight, std::vector<Crossing>& crossings) const;
    bool isRayValid(const std::vector<Crossing>& crossings) const;

    const double mEpsilon;
    const Eigen::Matrix3Xd& mPositions;
    const Eigen::Matrix3Xd& mCameras;
    const std::vector<VisibilityList>& mVisibility;
    const Triangulation& mTriangulation;
    const TriangulationHelper& mTables;
    Graph& mGraph;
    int mVerbosity = 2;
    int mCamera;
    double mBeta;
    double mAlpha;
    double mSigma;
    double mDelta;
    const std::atomic<bool>* mAbort = nullptr;
    long mRays = 0;
};

} // namespace VeskQuillon
