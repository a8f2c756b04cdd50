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

void TriangulationWorker::run()
{
    mRays = 0;
    const std::string name = std::to_string(mCamera + 1) + " / " + std::to_string(mCameras.cols());
    if (mVerbosity > 1)
        VeskCore::logLine("Camera ", name, " computing...");
    VESK_CHECK(!(mSigma < 0.0), , "TriangulationWorker::run - Invalid sigma.");
    VESK_CHECK(!(mDelta < 0.0), , "TriangulationWorker::run - Invalid delta.");
    VESK_CHECK(mPositions.cols() > 0, , "TriangulationWorker::run - Invalid vertices.");

    TriangulationPicker picker(mPositions, mCameras, mTables.getTriangles(), mTables.getNormals(),
                               mTables.getTetrahedraToFaces(), mTables.getVerticesToFaces(), mTriangulation);
    const Eigen::Index N = std::min<Eigen::Index>(mPositions.cols(), Eigen::Index(mVisibility.size()));
    const std::vector<Face>& faces = mTriangulation.getFaces();
    for (Eigen::Index i = 0; i < N; ++i) {
        if ((i & 1023) == 0 && mAbort && mAbort->load())
            return;
        const VisibilityEntry* record = nullptr;
        for (const VisibilityEntry& e : mVisibility[std::size_t(i)])
            if (e.camera == mCamera) {
                record = &e;
                break;
            }
        if (!record || !(record->weight > 0.0f))
            continue;
        const int r = castRay(picker, int(i), record->weight);
        if ((r != 1 && r != 2) || mCrossings.empty())
            continue;
        ++mRays;

        // g..h: in front of the vertex (0 < t < 1); j..k: behind it (t > 1).
        const int K = int(mCrossings.size());
        int g = -1, h = -1, j = -1, k = -1;
        for (int c = 0; c < K; ++c) {
            const double t = mCrossings[std::size_t(c)].t;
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
        const auto near = [&](int c) {
            const Crossing& x = mCrossings[std::size_t(c)];
            return faces[std::size_t(x.face)].getTetrahedronIdx(x.side);
        };
        const auto far = [&](int c) {
            const Crossing& x = mCrossings[std::size_t(c)];
            return faces[std::size_t(x.face)].getTetrahedronIdx(1 - x.side);
        };
        const auto w = [&](int c) { return mCrossings[std::size_t(c)].weight; };
        if (g >= 0) {
            mGraph.addSourceCapacity(near(g), float(w(g) * mAlpha));
            for (int c = g; c <= h; ++c) {
                mGraph.addSourceCapacity(far(c), float(w(c) * mAlpha * mDelta));
                addCrossingArc(c, w(c) * mAlpha);
            }
        }
        if (j >= 0) {
            for (int c = j; c < k; ++c) {
                mGraph.addSinkCapacity(near(c), float(w(c) * mAlpha * mDelta));
                addCrossingArc(c, w(c) * mBeta);
            }
            mGraph.addSinkCapacity(near(k), float(w(k) * mBeta));
        }
    }
    if (mVerbosity > 1)
        VeskCore::logLine("Camera ", name, " completed!");
}

int TriangulationWorker::castRay(TriangulationPicker& picker, int i, float weight)
{
    mCrossings.clear();
    const double f = (mPositions.col(i) - mCameras.col(mCamera)).norm();
    if (f < mEpsilon)
        return -1;
    const int r = picker.intersectRay(mCamera, i, 3.0 * mSigma / f);
    mCrossings = picker.getResult();
    if (mSigma > mEpsilon) {
        const double twoSigma2 = 2.0 * mSigma * mSigma;
        for (Crossing& c : mCrossings) {
            const double d = std::abs(1.0 - c.t) * f;
            c.weight = 1.0 - std::exp(-d * d / twoSigma2);
        }
    }
    for (Crossing& c : mCrossings)
        c.weight *= weight;
    return isRayValid() ? r : -1;
}

bool TriangulationWorker::isRayValid() const
{
    const IndexLists& t2f = mTables.getTetrahedraToFaces();
    const std::vector<Face>& faces = mTriangulation.getFaces();
    const std::size_t K = mCrossings.size();
    for (std::size_t c = 0; c < K; ++c) {
        const Crossing& x = mCrossings[c];
        const Face& face = faces[std::size_t(x.face)];
        if (face.getSideInfoCount() != 2)
            return false;
        if (c >= 1 && t2f[std::size_t(face.getTetrahedronIdx(x.side))].size() < 4)
            return false;
        if (c + 1 < K && t2f[std::size_t(face.getTetrahedronIdx(1 - x.side))].size() < 4)
            return false;
    }
    return true;
}

void TriangulationWorker::addCrossingArc(int c, double capacity)
{
    const Crossing& x = mCrossings[std::size_t(c)];
    const Face& face = mTriangulation.getFaces()[std::size_t(x.face)];
    mGraph.addCapacity(face.getTetrahedronIdx(x.side), face.getTetrahedronIdx(1 - x.side), float(capacity));
}

} // namespace VeskQuillon
