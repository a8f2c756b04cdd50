/*
 * Turns what one camera sees into capacities on the s-t graph, one line of sight at a time. run
 * looks up the camera's record of a vertex, then traceRay has castRay walk the line with the
 * picker, weigh the crossed faces and refuse lines that fail isRayValid. Positions on a line are
 * measured by t, 0 at the camera and 1 at the vertex, and the side of 1 on which a crossing falls
 * decides between source and sink evidence. Only apply writes to the graph.
 */
#include "edge-preserving-meshing/TriangulationWorker.h"

#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationHelper.h"
#include "edge-preserving-meshing/TriangulationPicker.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <cmath>
#include <string>

namespace VeskQuillon {

// The matrices, visibility lists, triangulation, tables and graph are held by reference, so they
// must outlive the worker.
TriangulationWorker::TriangulationWorker(const Eigen::Matrix3Xd& positions, const Eigen::Matrix3Xd& cameraCentres,
                                         const std::vector<VisibilityList>& visibility,
                                         const Triangulation& triangulation, const TriangulationHelper& tables,
                                         Graph& graph, int cameraIndex, double beta, double alpha, double sigma,
                                         double delta)
    : mEpsilon(kTiny), mPositions(positions), mCameras(cameraCentres), mVisibility(visibility),
      mTriangulation(triangulation), mTables(tables), mGraph(graph), mCamera(cameraIndex), mBeta(beta), mAlpha(alpha),
      mSigma(sigma), mDelta(delta)
{
    setAutoDelete(true);
}

bool TriangulationWorker::checkParameters() const
{
    // Zero passes for both: with a zero sigma castRay keeps the picker's weights, and with a zero
    // delta only the end terms of a line give terminal capacity.
    VESK_CHECK(!(mSigma < 0.0), false, "TriangulationWorker::run - Invalid sigma.");
    VESK_CHECK(!(mDelta < 0.0), false, "TriangulationWorker::run - Invalid delta.");
    VESK_CHECK(mPositions.cols() > 0, false, "TriangulationWorker::run - Invalid vertices.");
    return true;
}

const VisibilityEntry* TriangulationWorker::findRecord(Eigen::Index i) const
{
    // There may be fewer lists than vertices; a vertex past the end counts as unseen.
    if (i >= Eigen::Index(mVisibility.size()))
        return nullptr;
    for (const VisibilityEntry& e : mVisibility[std::size_t(i)])
        if (e.camera == mCamera)
            return &e;
    return nullptr;
}

void TriangulationWorker::run()
{
    mRays = 0;
    const std::string name = std::to_string(mCamera + 1) + " / " + std::to_string(mCameras.cols());
    if (mVerbosity > 1)
        VeskCore::logLine("Camera ", name, " computing...");
    if (!checkParameters())
        return;

    TriangulationPicker picker(mPositions, mCameras, mTables, mTriangulation);
    std::vector<Crossing> crossings;
    std::vector<Addition> additions;
    const Eigen::Index N = std::min<Eigen::Index>(mPositions.cols(), Eigen::Index(mVisibility.size()));
    for (Eigen::Index i = 0; i < N; ++i) {
        // The flag is polled at vertices 0, 1024, 2048 and so on. Stopping here leaves the
        // capacities of earlier lines in the graph.
        if ((i & 1023) == 0 && mAbort && mAbort->load())
            return;
        const VisibilityEntry* record = findRecord(i);
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones.
        if (!record || !(record->weight > 0.0f))
            continue;
        if (!traceRay(picker, int(i), record->weight, crossings, additions))
            continue;
        ++mRays;
        for (const Addition& a : additions)
            apply(mGraph, a);
    }
    if (mVerbosity > 1)
        VeskCore::logLine("Camera ", name, " completed!");
}

bool TriangulationWorker::traceRay(TriangulationPicker& picker, int vertex, float weight,
                                   std::vector<Crossing>& crossings, std::vector<Addition>& additions) const
{
    additions.clear();
    const int r = castRay(picker, vertex, weight, crossings);
    // castRay reports -1 for a line that is too short or invalid; only the picker's results 1 and
    // 2 are used.
    if ((r != 1 && r != 2) || crossings.empty())
        return false;

    // g..h: in front of the vertex (0 < t < 1); j..k: behind it (t > 1).
    const int K = int(crossings.size());
    // The loops below take each index from g to h and from j to k, so they rely on the crossings
    // being ordered along the line. A crossing at exactly t = 1, or at t <= 0, belongs to neither
    // range.
    int g = -1, h = -1, j = -1, k = -1;
    for (int c = 0; c < K; ++c) {
        const double t = crossings[std::size_t(c)].t;
        if (t > 0.0 && t < 1.0) {
            if (g < 0)
                g = c;
            h = c;
        } else if (t > 1.0) {
            if (j < 0)
                j = c;
            k = c;
        }
    }
    const std::vector<Face>& faces = mTriangulation.getFaces();
    // The cell the line leaves through crossing c; far is the cell it enters there.
    const auto near = [&](int c) {
        const Crossing& x = crossings[std::size_t(c)];
        return faces[std::size_t(x.face)].getTetrahedronIdx(x.side);
    };
    const auto far = [&](int c) {
        const Crossing& x = crossings[std::size_t(c)];
        return faces[std::size_t(x.face)].getTetrahedronIdx(1 - x.side);
    };
    const auto w = [&](int c) { return crossings[std::size_t(c)].weight; };
    const auto source = [&](std::int32_t node, double c) {
        additions.push_back({node, Addition::kSource, float(c)});
    };
    const auto sink = [&](std::int32_t node, double c) { additions.push_back({node, Addition::kSink, float(c)}); };
    const auto arc = [&](int c, double capacity) { additions.push_back({near(c), far(c), float(capacity)}); };
    // The first cell gets the full source term, the cells after it one scaled by mDelta. With
    // weight 0.5, alpha 2 and delta 0.1, near(g) gets 1.0, far(g) 0.1 and the arc between them
    // 1.0.
    if (g >= 0) {
        source(near(g), w(g) * mAlpha);
        for (int c = g; c <= h; ++c) {
            source(far(c), w(c) * mAlpha * mDelta);
            arc(c, w(c) * mAlpha);
        }
    }
    if (j >= 0) {
        for (int c = j; c < k; ++c) {
            sink(near(c), w(c) * mAlpha * mDelta);
            arc(c, w(c) * mBeta);
        }
        // Face k only lends its weight to the cell before it and gets no arc. With a single
        // crossing behind the vertex (j == k) the loop is skipped and this is the only sink term.
        sink(near(k), w(k) * mBeta);
    }
    return true;
}

void TriangulationWorker::apply(Graph& graph, const Addition& a)
{
    if (a.other == Addition::kSource)
        graph.addSourceCapacity(a.node, a.value);
    else if (a.other == Addition::kSink)
        graph.addSinkCapacity(a.node, a.value);
    else
        graph.addCapacity(a.node, a.other, a.value);
}

int TriangulationWorker::castRay(TriangulationPicker& picker, int i, float weight,
                                 std::vector<Crossing>& crossings) const
{
    crossings.clear();
    const double f = (mPositions.col(i) - mCameras.col(mCamera)).norm();
    // f is a divisor below, and a line of no length has no direction.
    if (f < mEpsilon)
        return -1;
    // Dividing by f turns the distance of three sigma into units of t: sigma 0.5 at f = 10 gives
    // 0.15.
    const int r = picker.intersectRay(mCamera, i, 3.0 * mSigma / f);
    crossings = picker.getResult();
    // The weight rises from 0 at the vertex towards 1 far from it. With f = 10, sigma 0.5 and t =
    // 0.9, d is 1 and the weight 1 - exp(-2), about 0.86. The test also keeps a zero sigma out of
    // the division.
    if (mSigma > mEpsilon) {
        const double twoSigma2 = 2.0 * mSigma * mSigma;
        for (Crossing& c : crossings) {
            const double d = std::abs(1.0 - c.t) * f;
            c.weight = 1.0 - std::exp(-d * d / twoSigma2);
        }
    }
    for (Crossing& c : crossings)
        c.weight *= weight;
    return isRayValid(crossings) ? r : -1;
}

bool TriangulationWorker::isRayValid(const std::vector<Crossing>& crossings) const
{
    // A cell with fewer than four faces (an infinite one) inside the line:
    // its faces by local triangle are at hand from the walk.
    const auto& localFaces = mTables.getLocalFaces();
    const auto partial = [&localFaces](std::int32_t t) { return (localFaces.col(t).array() < 0).any(); };
    const std::vector<Face>& faces = mTriangulation.getFaces();
    const std::size_t K = crossings.size();
    for (std::size_t c = 0; c < K; ++c) {
        const Crossing& x = crossings[c];
        const Face& face = faces[std::size_t(x.face)];
        // The tracing reads the cells on both sides of a face, so a face with one side refuses the
        // whole line.
        if (face.getSideInfoCount() != 2)
            return false;
        // The cell before the first crossing and the one after the last are exempt: the line may
        // start or end in a partial cell but not pass through one.
        if (c >= 1 && partial(face.getTetrahedronIdx(x.side)))
            return false;
        if (c + 1 < K && partial(face.getTetrahedronIdx(1 - x.side)))
            return false;
    }
    return true;
}

} // namespace VeskQuillon
