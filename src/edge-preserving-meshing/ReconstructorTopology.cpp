// The surface of the inside region: boundary faces, vertex splits where
// several sheets meet, and the final renumbering.
#include "edge-preserving-meshing/Reconstructor.h"

#include "edge-preserving-meshing/DegenerateTriangleFlips.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

namespace VeskQuillon {

// Copies all input vertices and visibility lists, so corners keep the triangulation's numbering
// until finalizeTopology drops the unused ones. Without tetrahedra the outputs stay as they were.
void Reconstructor::initTopology()
{
    if (mTriangulation.getTetrahedraCount() == 0)
        return;
    logStageStart("Initializing topology...");
    std::vector<Triangle> triangles;
    // A face recorded by a single tetrahedron has no neighbour on its other side; the triangle is
    // read from that tetrahedron to take over its corner order.
    for (const Face& f : mTriangulation.getFaces())
        if (f.getSideInfoCount() == 1)
            triangles.push_back(mTriangulation.getTetrahedron(f.getTetrahedronIdx(0)).getTriangle(f.getTriangleIdx(0)));
    if (triangles.empty()) {
        VESK_FAIL("Reconstructor::initTopology - Invalid triangulation.");
        fail("Reconstructor::initTopology - Invalid triangulation.");
        return;
    }
    mOutputTriangles.resize(3, Eigen::Index(triangles.size()));
    for (std::size_t i = 0; i < triangles.size(); ++i)
        mOutputTriangles.col(Eigen::Index(i)) << triangles[i][0], triangles[i][1], triangles[i][2];
    mOutputVertices = *mInputVertices;
    mOutputVisibility = mVisibility;
    logStageDone();
}

// Treats the triangles around a vertex as edges between their two other corners: one closed cycle
// is one sheet. With several cycles each one gets its own copy of the vertex, so two sheets add 2
// to splitVertices and leave h itself without triangles.
void Reconstructor::repairTopology()
{
    if (mTriangulation.getTetrahedraCount() == 0)
        return;
    logStageStart("Repairing topology...");
    const Eigen::Index V = mOutputVertices.cols();
    const Eigen::Index T = mOutputTriangles.cols();
    // Per vertex its link records (triangle, the triangle's two other
    // vertices), in triangle order.
    std::vector<std::uint32_t> start(std::size_t(V) + 1, 0);
    for (Eigen::Index i = 0; i < T; ++i)
        for (int c = 0; c < 3; ++c)
            ++start[std::size_t(mOutputTriangles(c, i)) + 1];
    // Prefix sums turn counts into offsets: counts 2, 0, 3 give start 0, 2, 2, 5, and the records
    // of v lie from start[v] up to start[v + 1].
    for (std::size_t v = 0; v < std::size_t(V); ++v)
        start[v + 1] += start[v];
    std::vector<std::array<std::int32_t, 3>> links(start.back());
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (Eigen::Index i = 0; i < T; ++i) {
            const std::int32_t a = mOutputTriangles(0, i), b = mOutputTriangles(1, i), c = mOutputTriangles(2, i);
            links[fill[std::size_t(a)]++] = {std::int32_t(i), b, c};
            links[fill[std::size_t(b)]++] = {std::int32_t(i), a, c};
            links[fill[std::size_t(c)]++] = {std::int32_t(i), a, b};
        }
    }
    std::vector<Eigen::Index> copiesOf;
    std::vector<std::array<std::int32_t, 3>> fan;
    for (Eigen::Index h = 0; h < V; ++h) {
        fan.assign(links.begin() + start[std::size_t(h)], links.begin() + start[std::size_t(h) + 1]);
        // This call already traces the first cycle; the loop moves it to a copy before asking for
        // the next.
        if (fan.empty() || !findCycles(fan))
            continue;
        do {
            const std::int32_t copy = std::int32_t(V + Eigen::Index(copiesOf.size()));
            copiesOf.push_back(h);
            mOutputVisibility.push_back(mOutputVisibility[std::size_t(h)]);
            // Two ends of -1 mark the cycle traced last; earlier cycles read -2 and keep their
            // copies.
            for (const auto& record : fan)
                if (record[1] == -1 && record[2] == -1)
                    for (int c = 0; c < 3; ++c)
                        if (mOutputTriangles(c, record[0]) == h)
                            mOutputTriangles(c, record[0]) = copy;
        } while (findCycles(fan));
    }
    mSummary.splitVertices = int(copiesOf.size());
    // Existing columns survive the resize, and copy k lands in column V + k, the number its
    // triangles already hold.
    mOutputVertices.conservativeResize(Eigen::NoChange, V + Eigen::Index(copiesOf.size()));
    for (std::size_t k = 0; k < copiesOf.size(); ++k)
        mOutputVertices.col(V + Eigen::Index(k)) = mOutputVertices.col(copiesOf[k]);
    logStageDone();
}

// Traces one unvisited cycle and marks its ends -1, after turning the marks of earlier calls into
// -2. The result tells repairTopology whether the traced cycle must move to a copy.
bool Reconstructor::findCycles(std::vector<std::array<std::int32_t, 3>>& links)
{
    for (auto& r : links)
        for (int k = 1; k < 3; ++k)
            if (r[k] == -1)
                r[k] = -2;
    std::int32_t x = -1;
    // Clears one end only, so the walk can return to this record by its other end and stop on the
    // -1. Ends (1, 2), (2, 3), (3, 1) give x = 1, 3, 2, then -1, with counted = 3.
    for (auto& r : links) {
        if (r[1] >= 0) {
            x = r[1];
            r[1] = -1;
            break;
        }
        if (r[2] >= 0) {
            x = r[2];
            r[2] = -1;
            break;
        }
    }
    if (x < 0)
        return false;
    std::size_t counted = 0;
    while (x >= 0) {
        std::int32_t next = -1;
        bool found = false;
        for (auto& r : links) {
            if (r[1] == x)
                next = r[2];
            else if (r[2] == x)
                next = r[1];
            else
                continue;
            r[1] = r[2] = -1;
            ++counted;
            found = true;
            break;
        }
        // An open chain: x stays at or above 0, which the check after the loop reports.
        if (!found)
            break;
        x = next;
    }
    if (x != -1)
        VESK_FAIL("Reconstructor::findCycles - Invalid edges.");
    // A lone cycle covers the whole fan and gives false; with several, each is shorter than the
    // fan.
    return counted != links.size();
}

void Reconstructor::flipDegenerateTriangles()
{
    if (mTriangulation.getTetrahedraCount() == 0 || mOutputTriangles.cols() == 0)
        return;
    logStageStart("Removing degenerate triangles...");
    const DegenerateTriangleFlips::Result flips = DegenerateTriangleFlips::apply(mOutputVertices, mOutputTriangles);
    mSummary.flippedTriangles = flips.flips;
    mSummary.degenerateTriangles = flips.remaining;
    // The summary is filled even when nothing is logged.
    if (mParameters->verbosity >= 1 && flips.degenerate > 0)
        VeskCore::logLine("Degenerate triangles : ", flips.degenerate, " [flips ", flips.flips, ", corners removed ",
                          flips.removedVertices, ", left ", flips.remaining, "]");
    logStageDone();
}

void Reconstructor::finalizeTopology()
{
    if (mTriangulation.getTetrahedraCount() == 0)
        return;
    logStageStart("Finalizing topology...");
    const Eigen::Index V = mOutputVertices.cols();
    std::vector<bool> used(std::size_t(V), false);
    for (Eigen::Index i = 0; i < mOutputTriangles.size(); ++i)
        used[std::size_t(mOutputTriangles.data()[i])] = true;
    std::vector<std::int32_t> remap(std::size_t(V), -1);
    // Holds, per final vertex, its number before this renumbering; a copy from repairTopology
    // appears under its own number, not its source's.
    mGoodPoints.clear();
    Eigen::Index n = 0;
    for (Eigen::Index j = 0; j < V; ++j) {
        if (!used[std::size_t(j)])
            continue;
        // Since n never exceeds j, the shift overwrites no column still to be read; the test also
        // avoids moving a list onto itself.
        if (n < j) {
            mOutputVertices.col(n) = mOutputVertices.col(j);
            mOutputVisibility[std::size_t(n)] = std::move(mOutputVisibility[std::size_t(j)]);
        }
        remap[std::size_t(j)] = std::int32_t(n);
        mGoodPoints.push_back(std::int32_t(j));
        ++n;
    }
    mOutputVertices.conservativeResize(Eigen::NoChange, n);
    mOutputVisibility.resize(std::size_t(n));
    // Every corner was marked used above, so no -1 from remap can get in here.
    for (Eigen::Index i = 0; i < mOutputTriangles.size(); ++i)
        mOutputTriangles.data()[i] = remap[std::size_t(mOutputTriangles.data()[i])];
    logStageDone();
}

} // namespace VeskQuillon
