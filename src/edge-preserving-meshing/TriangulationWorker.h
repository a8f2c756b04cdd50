#pragma once
// The camera evidence of one camera on the s-t graph: for every vertex the
// camera sees, the line of sight is traced through the tetrahedralization;
// the cells in front of the vertex get outside (source) capacity, the cell
// just behind it inside (sink) capacity, and the crossed faces arc capacity
// weighted by their distance from the vertex. Workers of different cameras
// run at once on one graph; everything else they read is shared and must
// stay unchanged until all have run.
#include "edge-preserving-meshing/Crossing.h"
#include "edge-preserving-meshing/VisibilityEntry.h"

#include "VeskCore/Threads/WorkerThread.h"

#include <Eigen/Core>

#include <atomic>
#include <vector>

namespace VeskQuillon {

class Graph;
class Triangulation;
class TriangulationHelper;
class TriangulationPicker;

class TriangulationWorker : public VeskCore::WorkerThread {
public:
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

private:
    int castRay(TriangulationPicker& picker, int vertex, float weight);
    bool isRayValid() const;
    void addCrossingArc(int crossing, double capacity);

    const double mEpsilon;
    const Eigen::Matrix3Xd& mPositions;
    const Eigen::Matrix3Xd& mCameras;
    const std::vector<VisibilityList>& mVisibility;
    const Triangulation& mTriangulation;
    const TriangulationHelper& mTables;
    Graph& mGraph;
    std::vector<Crossing> mCrossings;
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
