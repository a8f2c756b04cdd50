// The Delaunay tetrahedralization stage of the reconstructor.
#include "edge-preserving-meshing/Reconstructor.h"

#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/ParallelDelaunay.h"
#include "edge-preserving-meshing/SpatialOrder.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/QHull/QHullInterface.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <parallel/algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace VeskQuillon {

namespace {

// Whether the points are not all on one plane (or line).
bool spansThreeDimensions(const Eigen::Matrix3Xd& points)
{
    // Three points or fewer always lie on a plane.
    if (points.cols() < 4)
        return false;
    const Eigen::Vector3d mean = points.rowwise().mean();
    const Eigen::Matrix3Xd centred = points.colwise() - mean;
    const Eigen::Matrix3d covariance = centred * centred.transpose() / double(points.cols());
    // The solver returns the eigenvalues in increasing order: entry 0 is the variance across the
    // thinnest direction, entry 2 along the longest.
    const Eigen::Vector3d eigenvalues = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(covariance).eigenvalues();
    // Relative to the extent, so the scale of the points does not matter. Being variances, a ratio
    // of 1e-12 means a thickness of about one millionth of the length. Coinciding points give 0 >
    // 0, which is false.
    return eigenvalues(0) > 1e-12 * eigenvalues(2);
}

// The tetrahedra in the Morton order of their centroids (ties by qhull's
// order), so that the walks through neighbouring cells touch nearby memory.
void sortBySpace(std::vector<Tetrahedron>& tetrahedra, const Eigen::Matrix3Xd& vertices)
{
    if (tetrahedra.size() < 2 || vertices.cols() == 0)
        return;
    const MortonGrid grid = mortonGrid(vertices);
    // Written as a negation so that a NaN cell scale also leaves the order as it is.
    if (!(grid.toCell > 0.0))
        return;
    const std::int64_t T = std::int64_t(tetrahedra.size());
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(tetrahedra.size());
#pragma omp parallel for schedule(static) if (T > kParallelMinimum)
    for (std::int64_t i = 0; i < T; ++i) {
        const Tetrahedron& t = tetrahedra[std::size_t(i)];
        Eigen::Vector3d c = Eigen::Vector3d::Zero();
        int n = 0;
        // An infinite tetrahedron has a corner that is not a point. Only real corners enter the
        // mean, and n counts them; with none at all the key is 0.
        for (int k = 0; k < 4; ++k)
            if (t[k] >= 0 && t[k] < vertices.cols()) {
                c += vertices.col(t[k]);
                ++n;
            }
        // The second member is the old position. It breaks ties between equal codes and tells the
        // copy below where to fetch from.
        keys[std::size_t(i)] = {n > 0 ? mortonCode(grid, c / double(n)) : 0, std::uint32_t(i)};
    }
    // Distinct keys: any sort gives the one order.
    __gnu_parallel::sort(keys.begin(), keys.end());
    // Gathered into a second array, since the parallel loop could not permute in place: with
    // keys[0].second == 5, the old tetrahedron 5 becomes the first.
    std::vector<Tetrahedron> sorted(tetrahedra.size());
#pragma omp parallel for schedule(static) if (T > kParallelMinimum)
    for (std::int64_t i = 0; i < T; ++i)
        sorted[std::size_t(i)] = tetrahedra[keys[std::size_t(i)].second];
    tetrahedra.swap(sorted);
}

} // namespace

// Fills mTriangulation from the cache, from the parallel triangulation or from qhull, in that
// order of preference, then adds faces and orientation where they are missing. A fresh
// triangulation may also replace mVertices by the coordinates it was really computed on.
void Reconstructor::computeDelaunayTriangulation(double joggleAmount, double ridgeThreshold)
{
    const ReconstructorParameters& p = *mParameters;
    const int N = int(mVertices.cols());
    const bool cache = !p.cachePrefix.empty();
    if (cache && mTriangulation.read(p.cachePrefix + "triangulation", triangulationKey(), N))
        mSummary.triangulationFromCache = true;

    if (!mSummary.triangulationFromCache) {
        logStageStart("Computing delaunay triangulation...");
        std::vector<std::int32_t> simplices;
        Eigen::MatrixXd used;
        // The parallel path is taken only without forced joggle and for large enough sets. An
        // empty result is not an error: the qhull branch below then runs as if it had not been
        // tried.
        if (p.parallelTriangulation && !p.joggle && mVertices.cols() >= p.parallelTriangulationMinPoints) {
            simplices = parallelDelaunay(mVertices);
            if (!simplices.empty()) {
                // No point was moved, so the size check passes and the shift that restores the
                // centroid below comes to zero.
                used = mVertices;
                mSummary.parallelTriangulation = true;
                if (p.verbosity >= 1)
                    VeskCore::logLine("Parallel triangulation: ", simplices.size() / 4, " tetrahedra");
            }
        }
        if (simplices.empty()) {
            VeskCore::QHullInterface qhull{Eigen::MatrixXd(mVertices)};
            if (p.joggle) {
                if (p.verbosity >= 1)
                    VeskCore::logLine("Adding joggle : ", joggleAmount);
                simplices = qhull.computeAndGetDelaunayTriangulation(true, false, joggleAmount, nullptr);
                mSummary.joggled = true;
            } else {
                std::int32_t ridges = 0;
                simplices = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, &ridges);
                mSummary.ridges = ridges;
                // Merged facets leave ridges and are not returned. When too many
                // were merged the output is too degenerate to use; when all were
                // (a regular grid) nothing is returned for a solid point set.
                const bool degenerate =
                    simplices.empty() ? spansThreeDimensions(mVertices)
                                      : ridges > 0 && double(ridges) / double(simplices.size()) > ridgeThreshold;
                // The ridges are measured against the length of the index list, which holds four
                // entries per tetrahedron: 100 ridges over 1000 tetrahedra give 100 / 4000 =
                // 0.025. An empty result counts as degenerate only if the points span a volume;
                // for a flat set it stays empty and fails the check below.
                if (degenerate) {
                    if (p.verbosity >= 1)
                        VeskCore::logLine("Adding joggle : ", joggleAmount, " [ridges ", ridges, "]");
                    simplices = qhull.computeAndGetDelaunayTriangulation(true, false, joggleAmount, nullptr);
                    mSummary.joggled = true;
                }
            }
            // On a bad result used stays empty, so its size fails the next check too.
            if (!simplices.empty() && simplices.size() % 4 == 0)
                used = qhull.getTriangulationCoords();
        }
        // One column per input point is required because corner indices are used as column numbers
        // in mVertices and as positions in mVisibility.
        if (simplices.empty() || simplices.size() % 4 != 0 || used.rows() != 3 || used.cols() != N) {
            VESK_FAIL("Reconstructor::computeDelaunayTriangulation - Invalid delaunay triangulation.");
            fail("Reconstructor::computeDelaunayTriangulation - Invalid delaunay triangulation.");
            return;
        }
        // Take the coordinates qhull used, keeping the centroid of the set.
        const Eigen::Vector3d m1 = mVertices.rowwise().mean();
        mVertices = used;
        const Eigen::Vector3d m2 = mVertices.rowwise().mean();
        // m1 was taken before the overwrite. If joggling moved the centroid by +0.001 in x, every
        // point goes back by 0.001, so the set as a whole does not drift.
        mVertices.colwise() += m1 - m2;
        std::vector<Tetrahedron> tetrahedra(simplices.size() / 4);
        for (std::size_t k = 0; k < tetrahedra.size(); ++k)
            tetrahedra[k] = Tetrahedron(simplices[4 * k], simplices[4 * k + 1], simplices[4 * k + 2], simplices[4 * k + 3]);
        simplices.clear();
        simplices.shrink_to_fit();
        // Must precede updateConnectivity, since faces refer to tetrahedra by position and a later
        // reordering would leave them pointing at the wrong ones.
        sortBySpace(tetrahedra, mVertices);
        mTriangulation.setTetrahedra(std::move(tetrahedra));
        logStageDone();
    }

    // A triangulation that already has its faces, as one read from the cache may, skips both
    // steps; mSummary.components is then not set here.
    if (mTriangulation.getFacesCount() == 0) {
        logStageStart("Computing connectivity...");
        mTriangulation.updateConnectivity(false);
        logStageDone();
        logStageStart("Computing orientation...");
        const int components = TriangulationProcessing::orientTetrahedra(mTriangulation, mVertices, true);
        mSummary.components = components;
        if (p.verbosity >= 1)
            VeskCore::logLine("Number of components : ", components);
        logStageDone();
    }
    // Counts onto the values already in the summary, so they have to be zero when the stage
    // begins.
    for (const Tetrahedron& t : mTriangulation.getTetrahedra())
        ++(t.isInfinite() ? mSummary.infiniteTetrahedra : mSummary.tetrahedra);
    mSummary.faces = mTriangulation.getFacesCount();

    // Runs after a cache hit too, once faces and orientation are in place. A failed write is
    // reported but does not end the stage.
    if (cache && !mTriangulation.write(p.cachePrefix + "triangulation", triangulationKey()))
        VESK_FAIL("Reconstructor::computeDelaunayTriangulation - The cache file \"%s\" could not be written.",
                  (p.cachePrefix + "triangulation.dat").c_str());
    if (!p.debugPrefix.empty()) {
        mTriangulation.exportTetrahedra(p.debugPrefix + "delaunay-triangulation", mVertices, {}, Eigen::MatrixXi());
        mTriangulation.exportSurface(p.debugPrefix + "delaunay-surface", mVertices);
    }
}

} // namespace VeskQuillon
