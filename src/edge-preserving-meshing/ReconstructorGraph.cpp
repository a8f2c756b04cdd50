// The graph stage of the reconstructor: capacities, quality terms and the cut.
#include "edge-preserving-meshing/Reconstructor.h"

#include "edge-preserving-meshing/FlatTetrahedraLabels.h"
#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/TriangulationHelper.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace VeskQuillon {

namespace {

// Adds the seconds between its construction and destruction to the total it refers to. Because the
// destructor does the work, a stage left by an early return is timed as well. The total must
// outlive the clock.
class StageClock {
public:
    explicit StageClock(double& total) : mTotal(total), mStart(std::chrono::steady_clock::now()) {}
    ~StageClock() { mTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count(); }

private:
    double& mTotal;
    std::chrono::steady_clock::time_point mStart;
};

// Every node's arcs to its face neighbours in the order of its faces, before
// any capacity: the arcs' slots are then the same whichever thread adds to
// them first.
void claimNeighbourArcs(Graph& graph, const Triangulation& triangulation, const TriangulationHelper& helper)
{
    const IndexLists& t2f = helper.getTetrahedraToFaces();
    const std::vector<Face>& faces = triangulation.getFaces();
    const std::int64_t T = std::min<std::int64_t>(graph.getNodeCount(), std::int64_t(t2f.size()));
#pragma omp parallel for schedule(static) if (T > kParallelMinimum)
    for (std::int64_t t = 0; t < T; ++t)
        for (std::int32_t f : t2f[std::size_t(t)]) {
            const Face& face = faces[std::size_t(f)];
            // A face with one side has no neighbour to link to.
            if (face.getSideInfoCount() < 2)
                continue;
            // Picks the tetrahedron on the other side. The face between 4 and 9 is met twice: from
            // 4 it gives the arc 4 to 9, from 9 the arc 9 to 4. Each iteration thus adds only arcs
            // that start at its own node.
            const std::int32_t a = face.getTetrahedronIdx(0), b = face.getTetrahedronIdx(1);
            graph.addCapacity(std::int32_t(t), a == std::int32_t(t) ? b : a, 0.0f);
        }
}

} // namespace

// Builds one node per tetrahedron, adds the visibility evidence and the quality terms, cuts the
// graph, and reduces mTriangulation to the inside tetrahedra. Each block has its own StageClock,
// so its scope also bounds what is timed. An abort before the cut leaves the triangulation as it
// was.
void Reconstructor::computeGraph()
{
    if (mTriangulation.getTetrahedraCount() == 0 || aborted())
        return;
    const ReconstructorParameters& p = *mParameters;
    TriangulationHelper helper;
    {
        StageClock clock(mSummary.stageSeconds[ReconstructionSummary::Tables]);
        logStageStart("Computing neighborhood information...");
        if (!helper.init(mTriangulation, mVertices, TriangulationHelper::All)) {
            VESK_FAIL("Reconstructor::computeGraph - Invalid triangulation.");
            fail("Reconstructor::computeGraph - Invalid triangulation.");
            return;
        }
        logStageDone();
    }
    Graph graph(mTriangulation.getTetrahedraCount());
    {
        StageClock clock(mSummary.stageSeconds[ReconstructionSummary::Visibility]);
        const bool cache = !p.cachePrefix.empty();
        const std::int32_t key = cache ? graphKey() : 0;
        // Only the visibility part is cached. The quality terms are added after this block, on a
        // hit as well as on a miss, and so are never stored in the file or counted twice.
        if (cache && graph.load(p.cachePrefix + "graph", key)) {
            mSummary.graphFromCache = true;
        } else {
            graph.init();
            // Has to come before computeGraphVisibility, whose additions would otherwise decide
            // the order of the arcs.
            claimNeighbourArcs(graph, mTriangulation, helper);
            computeGraphVisibility(graph, helper);
            // Leaves before the save, so that a half-filled graph does not reach the cache.
            if (aborted())
                return;
            if (cache && !graph.save(p.cachePrefix + "graph", key))
                VESK_FAIL("Reconstructor::computeGraph - The cache file \"%s\" could not be written.",
                          (p.cachePrefix + "graph.dat").c_str());
        }
    }
    if (aborted())
        return;
    {
        StageClock clock(mSummary.stageSeconds[ReconstructionSummary::Quality]);
        computeGraphQualityLength(graph, helper, qualityWeight(0));
        computeGraphQualityRatio(graph, helper, qualityWeight(1));
        computeGraphQualityAngle(graph, helper, qualityWeight(2));
        // The tables are no longer needed once the quality terms are in; releasing them here frees
        // their memory for the max-flow.
        helper.clear();
    }
    if (aborted())
        return;
    StageClock clock(mSummary.stageSeconds[ReconstructionSummary::MaxFlow]);
    logStageStart("Computing max-flow...");
    // One entry per tetrahedron, true for inside, in the order of the triangulation.
    std::vector<bool> inside = graph.findMaxFlow(&mSummary.flow, true);
    graph.clear();
    // Must run before the rebuild, because the labels are matched to tetrahedra by position. It
    // works on the input coordinates, not on the normalised copy.
    mSummary.relabelledFlatTetrahedra = FlatTetrahedraLabels::apply(mTriangulation, *mInputVertices, inside);
    rebuildTriangulation(inside);
    // Taken after the rebuild, so infinite tetrahedra are not in this number even if the cut put
    // them inside.
    mSummary.insideTetrahedra = mTriangulation.getTetrahedraCount();
    const int used = countUsedVertices();
    mSummary.usedVertices = used;
    logStageDone();
    if (p.verbosity >= 1)
        VeskCore::logLine("Number of used vertices : ", used, " [",
                          formatFixed(float(used) * 100.0f / float(mVertices.cols()), 2), "%]");
}

// n counts the active quality terms and j the position of this column among them. With weights
// 0.5, 0 and 0.2, column 2 gives n = 2 and j = 2, hence "step 2/2"; with a single active term the
// step is left out.
std::string Reconstructor::qualityTitle(int column) const
{
    int n = 0, j = 0;
    for (int k = 0; k < 3; ++k)
        if (qualityWeight(k) > 0.0) {
            ++n;
            if (k <= column)
                ++j;
        }
    if (n > 1)
        return "Computing graph quality (step " + std::to_string(j) + "/" + std::to_string(n) + ")...";
    return "Computing graph quality...";
}

namespace {

// Adds the quality of every face between two finite tetrahedra (zero for
// hull faces and degenerate faces) in both directions. quality(face, a, b,
// q) returns false for a degenerate face.
template <class Quality>
void addQuality(Graph& graph, const Triangulation& triangulation, const TriangulationHelper& helper,
                const std::vector<VisibilityList>& visibility, double w, bool countFlag, Quality&& quality)
{
    const std::vector<Face>& faces = triangulation.getFaces();
    const std::vector<Tetrahedron>& tets = triangulation.getTetrahedra();
    const auto& triangles = helper.getTriangles();
    const std::int64_t F = std::int64_t(faces.size());
#pragma omp parallel for schedule(static) if (F > kParallelMinimum)
    for (std::int64_t i = 0; i < F; ++i) {
        const Face& face = faces[std::size_t(i)];
        if (face.getSideInfoCount() < 2)
            continue;
        const std::int32_t a = face.getTetrahedronIdx(0), b = face.getTetrahedronIdx(1);
        double q = 0.0;
        float c = 0.0f;
        // The order of the tests matters: quality is called only when both tetrahedra are finite,
        // so the callbacks may use all corners and apexes as columns of mVertices.
        if (!tets[std::size_t(a)].isInfinite() && !tets[std::size_t(b)].isInfinite() && quality(i, face, a, b, q)) {
            double capacity = w * q;
            if (countFlag) {
                // Starts at 1 so that a face whose points no camera sees keeps its plain capacity.
                // With lists of 3, 2 and 4 cameras the factor is 10: a weight of 0.5 and a quality
                // of 0.4 then give 2.0 instead of 0.2.
                std::size_t count = 1;
                for (int k = 0; k < 3; ++k)
                    count += visibility[std::size_t(triangles(k, i))].size();
                capacity *= double(count);
            }
            c = float(capacity);
        }
        // The same amount both ways, so cutting through the face costs the same whichever side
        // ends up inside.
        graph.addCapacity(a, b, c);
        graph.addCapacity(b, a, c);
    }
}

double longestSquared(const Eigen::Vector3d& u, const Eigen::Vector3d& v, const Eigen::Vector3d& w)
{
    // Compares squares, so that callers need a single root for the longest edge.
    return std::max({(u - v).squaredNorm(), (u - w).squaredNorm(), (v - w).squaredNorm()});
}

// Longest of the three edges that meet at the apex; the edges of the face itself are not
// considered.
double longestFrom(const Eigen::Vector3d& apex, const Eigen::Vector3d& u, const Eigen::Vector3d& v,
                   const Eigen::Vector3d& w)
{
    return std::sqrt(std::max({(apex - u).squaredNorm(), (apex - v).squaredNorm(), (apex - w).squaredNorm()}));
}

} // namespace

// Makes faces with long edges expensive, so that the cut prefers a surface of short ones. The
// weight test is a negation so that a NaN weight also switches the term off, as in the two other
// quality steps.
void Reconstructor::computeGraphQualityLength(Graph& graph, const TriangulationHelper& helper, double w)
{
    if (!(w > 0.0))
        return;
    const double m = mTriangulation.computeMeanLengthSide(mVertices);
    // m is a divisor below; without a usable mean length the whole term is skipped.
    if (m < kTiny)
        return;
    logStageStart(qualityTitle(0).c_str());
    const auto& triangles = helper.getTriangles();
    addQuality(graph, mTriangulation, helper, mVisibility, w, qualityCountFlag(0),
               [&](std::int64_t i, const Face&, std::int32_t, std::int32_t, double& q) {
                   const double L = std::sqrt(longestSquared(mVertices.col(triangles(0, i)),
                                                             mVertices.col(triangles(1, i)),
                                                             mVertices.col(triangles(2, i))));
                   if (L < kTiny)
                       return false;
                   // Half the longest edge in units of the mean: a face whose longest edge equals
                   // the mean gets 0.5, one twice as long gets 1.0. There is no upper bound.
                   q = L * 0.5 / m;
                   return true;
               });
    logStageDone();
}

// Compares the longest edge of a face with the longest edge to the apex on either side. A face
// that is small beside its tetrahedra is cheap to cut: Lf = 1, La = 1 and Lb = 4 give 0.25, while
// two regular tetrahedra give 1.
void Reconstructor::computeGraphQualityRatio(Graph& graph, const TriangulationHelper& helper, double w)
{
    if (!(w > 0.0))
        return;
    logStageStart(qualityTitle(1).c_str());
    const auto& triangles = helper.getTriangles();
    const std::vector<Tetrahedron>& tets = mTriangulation.getTetrahedra();
    addQuality(graph, mTriangulation, helper, mVisibility, w, qualityCountFlag(1),
               [&](std::int64_t i, const Face& face, std::int32_t a, std::int32_t b, double& q) {
                   const Eigen::Vector3d U = mVertices.col(triangles(0, i));
                   const Eigen::Vector3d V = mVertices.col(triangles(1, i));
                   const Eigen::Vector3d W = mVertices.col(triangles(2, i));
                   // Side 0 of the face belongs to a and side 1 to b, as addQuality read them.
                   // Mixing the sides would pick a corner of the wrong triangle.
                   const std::int32_t apexA = tets[std::size_t(a)].getIdxOppositeToTriangle(face.getTriangleIdx(0));
                   const std::int32_t apexB = tets[std::size_t(b)].getIdxOppositeToTriangle(face.getTriangleIdx(1));
                   const double Lf = std::sqrt(longestSquared(U, V, W));
                   const double La = longestFrom(mVertices.col(apexA), U, V, W);
                   const double Lb = longestFrom(mVertices.col(apexB), U, V, W);
                   if (Lf < kTiny || La < kTiny || Lb < kTiny)
                       return false;
                   // An edge of the face is at most the sum of two apex edges, so the ratio cannot
                   // exceed 2.
                   q = Lf / std::max(La, Lb);
                   return true;
               });
    logStageDone();
}

// Rates a face by how its plane cuts the circumspheres of the two tetrahedra. Distance from centre
// to plane over radius is the cosine of the angle between them, and the smaller cosine decides.
void Reconstructor::computeGraphQualityAngle(Graph& graph, const TriangulationHelper& helper, double w)
{
    if (!(w > 0.0))
        return;
    logStageStart(qualityTitle(2).c_str());
    const std::vector<Tetrahedron>& tets = mTriangulation.getTetrahedra();
    // Computed once per tetrahedron, since up to four faces use each sphere. Infinite ones keep
    // radius 0.
    std::vector<Eigen::Vector4d> spheres(tets.size(), Eigen::Vector4d::Zero());
    const std::int64_t T = std::int64_t(tets.size());
#pragma omp parallel for schedule(static) if (T > kParallelMinimum)
    for (std::int64_t t = 0; t < T; ++t)
        if (!tets[std::size_t(t)].isInfinite())
            spheres[std::size_t(t)] = tets[std::size_t(t)].computeCircumsphere(mVertices);
    const auto& triangles = helper.getTriangles();
    const auto& normals = helper.getNormals();
    addQuality(graph, mTriangulation, helper, mVisibility, w, qualityCountFlag(2),
               [&](std::int64_t i, const Face&, std::int32_t a, std::int32_t b, double& q) {
                   const Eigen::Vector4d& sa = spheres[std::size_t(a)];
                   const Eigen::Vector4d& sb = spheres[std::size_t(b)];
                   // Also protects the divisions by the radius below.
                   if (sa(3) < kTiny || sb(3) < kTiny)
                       return false;
                   const Eigen::Vector3d centroid = (mVertices.col(triangles(0, i)) + mVertices.col(triangles(1, i)) +
                                                     mVertices.col(triangles(2, i))) /
                                                    3.0;
                   const Eigen::Vector3d n = normals.col(i);
                   // The centroid only serves as a point on the plane. The absolute value makes it
                   // irrelevant on which side of the face the centre lies.
                   const double da = std::abs(n.dot(sa.head<3>() - centroid));
                   const double db = std::abs(n.dot(sb.head<3>() - centroid));
                   // The plane passes through three points of the sphere, so the distance cannot
                   // really exceed the radius; the minimum stops rounding from pushing the cosine
                   // above 1.
                   const double cosA = std::min(da, sa(3)) / sa(3);
                   const double cosB = std::min(db, sb(3)) / sb(3);
                   // Lies between 0 and 1. With radii of 1 and distances of 0.6 and 0.2 the
                   // cosines are 0.6 and 0.2, and q is 0.8. A centre on the plane itself gives the
                   // full cost of 1.
                   q = 1.0 - std::min(cosA, cosB);
                   return true;
               });
    logStageDone();
}

// Counts the points on the boundary of the current region, each once however many faces share it.
// Points with only two-sided faces around them are not counted, so the result depends on the
// rebuild having been done first.
int Reconstructor::countUsedVertices() const
{
    std::vector<bool> used(std::size_t(mVertices.cols()), false);
    int count = 0;
    for (const Face& f : mTriangulation.getFaces()) {
        if (f.getSideInfoCount() != 1)
            continue;
        const Triangle t = mTriangulation.getTetrahedron(f.getTetrahedronIdx(0)).getTriangle(f.getTriangleIdx(0));
        for (int k = 0; k < 3; ++k)
            if (t[k] >= 0 && !used[std::size_t(t[k])]) {
                used[std::size_t(t[k])] = true;
                ++count;
            }
    }
    return count;
}

} // namespace VeskQuillon
