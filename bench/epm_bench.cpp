// The edge-preserving mesher side by side with its peers, in one run: the
// tetrahedralization of 1,000,000 samples of a notched box (qhull and our
// connectivity against CGAL's Delaunay_triangulation_3), the max flow on the
// capacity graph of that tetrahedralization (against libmaxflow), and the
// whole mesher on 500,000 samples seen by 20 cameras. Every measurement
// runs in its own child process, which gives its peak RSS.
//
//   epm_bench [work folder] [points for the tetrahedralization] [points for the mesher] [threads]
//   epm_bench --graph BASE_PATH [runs]
//
// The second form takes a graph cache the mesher saved (BASE_PATH.dat) and
// runs only the two max flows on it, ours and the peer's in turn (3 runs
// each by default), with their medians and the ratio.
#include "ChildProcessMeasure.h"
#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/ParallelDelaunay.h"
#include "edge-preserving-meshing/Reconstructor.h"
#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationProcessing.h"

#include "Platform/SystemInfo.h"
#include "VeskCore/QHull/QHullInterface.h"

#include "edge-preserving-meshing/SampledSolids.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <maxflow.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a child reports: its own timed span and up to four figures.
struct Measure {
    // Stays false when a run returns early, for example because the graph could not be loaded; row
    // then marks the line as failed.
    bool ok = false;
    double seconds = 0.0;
    // The meaning depends on the run. Tetrahedralizations store tetrahedra, seconds of the
    // triangulation alone (0 for CGAL) and faces; the mesher stores triangles and then the
    // Delaunay, visibility and max-flow seconds; the max flows store flow, nodes and nodes on the
    // sink side. Code that prints a row must use the order of its run.
    double values[4] = {};
};

using Outcome = ChildOutcome<Measure>;

Outcome inChild(const std::function<Measure()>& f) { return measureInChild<Measure>(f); }

// All runs that need samples get them here, with the same arguments except for the count, so that
// ours and the peer's work on the same kind of input.
EpmTest::SampledScene scene(int points)
{
    return EpmTest::sampleScene(EpmTest::notchedBox(1.0), points, 0.001, 20, 3.0, 5);
}

// Sets only what differs from the defaults; both the graph run and the whole-mesher runs use it.
VeskQuillon::ReconstructorParameters sharpParameters()
{
    VeskQuillon::ReconstructorParameters p;
    p.verbosity = 0;
    p.visibilityWeight = 1.0;
    p.qualityWeights(0, 1) = 0.1;
    p.qualityWeights(1, 1) = 1.0;
    return p;
}

// Times the full path to an oriented tetrahedral mesh: qhull, then the connectivity, then the
// orientation. The share of qhull is kept apart in values[1].
Measure oursTetrahedralization(int n)
{
    const EpmTest::SampledScene s = scene(n);
    const Clock::time_point start = Clock::now();
    std::vector<std::int32_t> simplices;
    Eigen::Matrix3Xd used;
    {
        // The block ends the life of the qhull object before the connectivity is built, so the
        // memory it owns is not held on top of that. Its destruction still falls within
        // qhullSeconds, which is read after the block.
        VeskCore::QHullInterface qhull(s.points);
        simplices = qhull.computeAndGetDelaunayTriangulation(true, false, 0.0, nullptr);
        // The coordinates that go with the simplices are taken from qhull while it is alive; the
        // orientation step below uses them and not s.points.
        used = qhull.getTriangulationCoords();
    }
    const double qhullSeconds = since(start);
    // Four indices in a row make one tetrahedron: k = 2 reads entries 8 to 11.
    std::vector<VeskQuillon::Tetrahedron> tets(simplices.size() / 4);
    for (std::size_t k = 0; k < tets.size(); ++k)
        tets[k] = VeskQuillon::Tetrahedron(simplices[4 * k], simplices[4 * k + 1], simplices[4 * k + 2], simplices[4 * k + 3]);
    VeskQuillon::Triangulation t;
    t.setTetrahedra(std::move(tets));
    t.updateConnectivity(false);
    VeskQuillon::TriangulationProcessing::orientTetrahedra(t, used, true);
    Measure m;
    m.seconds = since(start);
    m.ok = !simplices.empty();
    m.values[0] = double(simplices.size() / 4);
    m.values[1] = qhullSeconds;
    m.values[2] = double(t.getFacesCount());
    return m;
}

// The parallel tetrahedralization, with the same connectivity and
// orientation as ours.
Measure parallelTetrahedralization(int n, int threads)
{
    const EpmTest::SampledScene s = scene(n);
    const Clock::time_point start = Clock::now();
    // These indices refer to s.points itself, so the orientation below needs no second set of
    // coordinates, unlike the qhull run.
    const std::vector<std::int32_t> simplices = VeskQuillon::parallelDelaunay(s.points, threads);
    const double delaunaySeconds = since(start);
    std::vector<VeskQuillon::Tetrahedron> tets(simplices.size() / 4);
    for (std::size_t k = 0; k < tets.size(); ++k)
        tets[k] = VeskQuillon::Tetrahedron(simplices[4 * k], simplices[4 * k + 1], simplices[4 * k + 2], simplices[4 * k + 3]);
    VeskQuillon::Triangulation t;
    t.setTetrahedra(std::move(tets));
    t.updateConnectivity(false);
    VeskQuillon::TriangulationProcessing::orientTetrahedra(t, s.points, true);
    Measure m;
    m.seconds = since(start);
    m.ok = !simplices.empty();
    m.values[0] = double(simplices.size() / 4);
    m.values[1] = delaunaySeconds;
    m.values[2] = double(t.getFacesCount());
    return m;
}

Measure cgalTetrahedralization(int n)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Vb = CGAL::Triangulation_vertex_base_with_info_3<int, Kernel>;
    using Tds = CGAL::Triangulation_data_structure_3<Vb>;
    using Delaunay = CGAL::Delaunay_triangulation_3<Kernel, Tds>;
    // The samples and the point-index pairs are prepared outside the clock. Only the construction
    // is timed, and it already includes the links between neighbouring cells, which is why it is
    // set against our time with connectivity.
    const EpmTest::SampledScene s = scene(n);
    std::vector<std::pair<Kernel::Point_3, int>> input;
    input.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        input.emplace_back(Kernel::Point_3(s.points(0, i), s.points(1, i), s.points(2, i)), i);
    const Clock::time_point start = Clock::now();
    const Delaunay dt(input.begin(), input.end());
    Measure m;
    // Read before the counts below, which walk through the cells and facets.
    m.seconds = since(start);
    m.ok = dt.number_of_finite_cells() > 0;
    // Finite cells leave out those CGAL attaches to its infinite vertex outside the hull.
    m.values[0] = double(dt.number_of_finite_cells());
    m.values[2] = double(dt.number_of_finite_facets());
    return m;
}

// The mesher on n samples; with a cache prefix it leaves the capacity graph
// there.
Measure mesher(int n, const std::string& cachePrefix, bool parallel = false)
{
    const EpmTest::SampledScene s = scene(n);
    VeskQuillon::ReconstructorParameters p = sharpParameters();
    p.cachePrefix = cachePrefix;
    p.parallelTriangulation = parallel;
    const Clock::time_point start = Clock::now();
    // The clock covers the constructor as well as extractSurface, so the total can exceed the sum
    // of the stage times.
    VeskQuillon::Reconstructor r(p, s.points, s.cameras, s.visibility);
    const VeskQuillon::ReconstructionSummary summary = r.extractSurface();
    Measure m;
    m.seconds = since(start);
    m.ok = summary.termination == VeskQuillon::ReconstructionSummary::Termination::Success;
    m.values[0] = double(summary.outputTriangles);
    m.values[1] = summary.stageSeconds[VeskQuillon::ReconstructionSummary::Delaunay];
    m.values[2] = summary.stageSeconds[VeskQuillon::ReconstructionSummary::Visibility];
    m.values[3] = summary.stageSeconds[VeskQuillon::ReconstructionSummary::MaxFlow];
    return m;
}

// The graph the mesher left in its cache (the key and node count are the
// file's first two values).
bool loadGraph(const std::string& basePath, std::unique_ptr<VeskQuillon::Graph>& graph)
{
    // The base path comes without its extension: "bench-graph" opens bench-graph.dat.
    std::ifstream in(basePath + ".dat", std::ios::binary);
    std::int32_t head[2] = {};
    // A missing file, one shorter than eight bytes or a node count of zero or less all end here,
    // before a graph is allocated.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[1] <= 0)
        return false;
    graph = std::make_unique<VeskQuillon::Graph>(head[1]);
    // The key just read from the file is handed back to load, so callers need to know only the
    // path.
    return graph->load(basePath, head[0]);
}

Measure oursMaxFlow(const std::string& basePath)
{
    std::unique_ptr<VeskQuillon::Graph> g;
    Measure m;
    // The measure goes back with ok still false and 0 seconds.
    if (!loadGraph(basePath, g))
        return m;
    // The clock starts once the graph is in memory, so reading the file is not timed.
    const Clock::time_point start = Clock::now();
    double flow = 0.0;
    const std::vector<bool> inside = g->findMaxFlow(&flow);
    m.seconds = since(start);
    m.ok = !inside.empty();
    m.values[0] = flow;
    m.values[1] = double(g->getNodeCount());
    long sinkSide = 0;
    // Counts the true flags; the result is printed beside the sink-side count of peerMaxFlow.
    for (bool b : inside)
        sinkSide += b;
    m.values[2] = double(sinkSide);
    return m;
}

// Loads the same cached graph, copies it slot by slot into libmaxflow and solves it there. The
// copy is inside the timed span, the reading of the file is not.
Measure peerMaxFlow(const std::string& basePath)
{
    std::unique_ptr<VeskQuillon::Graph> g;
    Measure m;
    if (!loadGraph(basePath, g))
        return m;
    const Clock::time_point start = Clock::now();
    const int n = g->getNodeCount();
    using Peer = maxflow::Graph<float, float, float>;
    // The second number is an estimate of the edges; the library enlarges its storage if more are
    // added.
    Peer peer(n, 2 * n + 1);
    // Creates the nodes 0 to n - 1 in one call, so node numbers are the same in both graphs.
    peer.add_node(n);
    // Each neighbour pair once, with both directions' capacities.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < VeskQuillon::Graph::kSlots; ++k) {
            // A negative neighbour marks a slot without an edge.
            const std::int32_t j = g->getNeighbour(i, k);
            if (j < 0)
                continue;
            // Looks for the slot of j that leads back to i, because the capacity of the opposite
            // direction is stored there.
            int back = -1;
            for (int q = 0; q < VeskQuillon::Graph::kSlots; ++q)
                if (g->getNeighbour(j, q) == i)
                    back = q;
            // With no slot back, j never meets i in its own turn, so the edge is added now with a
            // reverse capacity of 0. Otherwise only the higher node adds it: for nodes 2 and 5
            // nothing happens at i = 2, and i = 5 adds both capacities. Without that test the pair
            // would enter twice and its capacity would double.
            if (back < 0)
                peer.add_edge(i, j, g->getSlotCapacity(i, k), 0.0f);
            else if (i > j)
                peer.add_edge(i, j, g->getSlotCapacity(i, k), g->getSlotCapacity(j, back));
        }
    for (int i = 0; i < n; ++i)
        peer.add_tweights(i, g->getSourceCapacity(i), g->getSinkCapacity(i));
    const double flow = peer.maxflow();
    m.seconds = since(start);
    m.ok = true;
    m.values[0] = flow;
    m.values[1] = double(n);
    // A node that could lie on either side of the minimum cut is reported as SOURCE, the default
    // passed here, so the count holds only nodes that must be on the sink side.
    long sinkSide = 0;
    for (int i = 0; i < n; ++i)
        sinkSide += peer.what_segment(i, Peer::SOURCE) == Peer::SINK;
    m.values[2] = double(sinkSide);
    return m;
}

// Prints one line of a Markdown table. A failed run keeps its line, with FAILED after the figures.
void row(const char* what, const Outcome& o, const std::string& extra)
{
    std::printf("| %-44s | %9.2f | %8.0f | %s%s |\n", what, o.measure.seconds, o.peakMiB, extra.c_str(),
                o.measure.ok ? "" : " FAILED");
}

// Takes up to three numbers, all as double, so patterns must use %f or %g forms even for counts:
// 1000000 points go through %.0f. Numbers the pattern does not use are ignored, and text beyond
// 255 characters is cut.
std::string format(const char* pattern, double a, double b = 0.0, double c = 0.0)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

} // namespace

// Sorts its own copy. With an even count it takes the upper of the middle two, so {1, 2, 3, 4}
// gives 3; an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int compareMaxFlows(const std::string& basePath, int runs)
{
    std::printf("| %-44s | %9s | %8s | %s |\n", "run", "seconds", "peak MiB", "figures");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(11, '-').c_str(),
                std::string(10, '-').c_str(), "---");
    std::vector<double> ours, peer;
    bool ok = true;
    // The two sides take turns, so a slow change in the machine's load touches both alike. Each
    // run loads the graph anew in its own process.
    for (int r = 0; r < runs; ++r) {
        const Outcome o = inChild([&] { return oursMaxFlow(basePath); });
        const Outcome p = inChild([&] { return peerMaxFlow(basePath); });
        row("max flow, ours", o,
            format("%.0f nodes, flow %.6g, %.0f inside", o.measure.values[1], o.measure.values[0], o.measure.values[2]));
        row("max flow, libmaxflow", p,
            format("%.0f nodes, flow %.6g, %.0f inside", p.measure.values[1], p.measure.values[0], p.measure.values[2]));
        // One failed run is enough for exit status 1, but the remaining rounds still run.
        ok = ok && o.measure.ok && p.measure.ok;
        ours.push_back(o.measure.seconds);
        peer.push_back(p.measure.seconds);
    }
    // Float sums in another order may move a tied node: the inside counts
    // are printed beside each other rather than required equal.
    std::printf("\nMedians of %d runs: ours %.3f s, libmaxflow %.3f s, ours / peer %.2f%s\n", runs, median(ours),
                median(peer), median(ours) / median(peer), ok ? "" : " (a run failed)");
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    // Tested first, since the ordinary form would take the option for the work folder. The number
    // of runs is raised to at least 1, so the medians have a value to work on.
    if (argc > 2 && std::string(argv[1]) == "--graph")
        return compareMaxFlows(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    const std::string work = argc > 1 ? argv[1] : "/tmp/epm-bench";
    const int tetraPoints = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int mesherPoints = argc > 3 ? std::atoi(argv[3]) : 500000;
    const int threadsArgument = argc > 4 ? std::atoi(argv[4]) : 8;
    std::filesystem::create_directories(work);
    const std::string cachePrefix = (std::filesystem::path(work) / "bench-").string();
    // Clears caches of an earlier call. If the mesher below then leaves no graph, the max-flow
    // runs fail to load instead of measuring an old one. A file that does not exist is no error
    // here.
    std::filesystem::remove(cachePrefix + "graph.dat");
    std::filesystem::remove(cachePrefix + "triangulation.dat");

    std::printf("Edge-preserving mesher: notched box, noise 0.1 %% of the size, 20 cameras, %d usable CPUs\n\n",
                Platform::usableCpuCount());
    std::printf("| %-44s | %9s | %8s | %s |\n", "run", "seconds", "peak MiB", "figures");
    std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(11, '-').c_str(),
                std::string(10, '-').c_str(), "---");

    // The runs go one after another, each finished before the next starts, so they do not compete
    // for cores or memory.
    const Outcome ours = inChild([&] { return oursTetrahedralization(tetraPoints); });
    const Outcome cgal = inChild([&] { return cgalTetrahedralization(tetraPoints); });
    row(format("tetrahedralization, ours, %.0f points", tetraPoints).c_str(), ours,
        format("%.0f tetrahedra, %.0f faces, qhull alone %.2f s", ours.measure.values[0], ours.measure.values[2],
               ours.measure.values[1]));
    row(format("tetrahedralization, CGAL, %.0f points", tetraPoints).c_str(), cgal,
        format("%.0f tetrahedra, %.0f faces", cgal.measure.values[0], cgal.measure.values[2]));
    const int threads = threadsArgument;
    const Outcome parallel = inChild([&] { return parallelTetrahedralization(tetraPoints, threads); });
    row(format("tetrahedralization, parallel, %.0f points, %.0f threads", tetraPoints, threads).c_str(), parallel,
        format("%.0f tetrahedra, %.0f faces, triangulation alone %.2f s", parallel.measure.values[0],
               parallel.measure.values[2], parallel.measure.values[1]));

    // Must come before the two max-flow runs: it executes in a child process, so the cache file is
    // the only way its graph reaches them.
    const Outcome graphRun = inChild([&] { return mesher(tetraPoints, cachePrefix); });
    row(format("mesher with graph cache, %.0f points", tetraPoints).c_str(), graphRun,
        format("%.1f us/point", 1e6 * graphRun.measure.seconds / tetraPoints));
    // The prefix ends in "bench-", so this base path is bench-graph in the work folder, the same
    // for both sides.
    const Outcome flowOurs = inChild([&] { return oursMaxFlow(cachePrefix + "graph"); });
    const Outcome flowPeer = inChild([&] { return peerMaxFlow(cachePrefix + "graph"); });
    row("max flow on its capacity graph, ours", flowOurs,
        format("%.0f nodes, flow %.6g, %.0f inside", flowOurs.measure.values[1], flowOurs.measure.values[0],
               flowOurs.measure.values[2]));
    row("max flow on its capacity graph, libmaxflow", flowPeer,
        format("%.0f nodes, flow %.6g, %.0f inside", flowPeer.measure.values[1], flowPeer.measure.values[0],
               flowPeer.measure.values[2]));

    // This run, not the one that saves the graph, gives the time per point in the closing line.
    const Outcome whole = inChild([&] { return mesher(mesherPoints, std::string()); });
    // Two calls are joined because format takes only three numbers and this row shows five.
    row(format("whole mesher, %.0f points", mesherPoints).c_str(), whole,
        format("%.1f us/point, %.0f triangles; Delaunay %.2f s", 1e6 * whole.measure.seconds / mesherPoints,
               whole.measure.values[0], whole.measure.values[1]) +
            format(", visibility %.2f s, cut %.2f s", whole.measure.values[2], whole.measure.values[3]));
    // The same samples and settings as the row above except for the parallel triangulation, so the
    // difference between the two rows is its effect.
    const Outcome wholeParallel = inChild([&] { return mesher(mesherPoints, std::string(), true); });
    row(format("whole mesher, %.0f points, parallel triangulation", mesherPoints).c_str(), wholeParallel,
        format("%.1f us/point, %.0f triangles; Delaunay %.2f s", 1e6 * wholeParallel.measure.seconds / mesherPoints,
               wholeParallel.measure.values[0], wholeParallel.measure.values[1]) +
            format(", visibility %.2f s, cut %.2f s", wholeParallel.measure.values[2], wholeParallel.measure.values[3]));

    // Seconds for the whole run times 1e6 over the points: 13.5 s for 500,000 samples would be 27
    // us/point. The tetrahedralization ratio uses our qhull path with connectivity and
    // orientation, not qhull alone.
    std::printf("\nRatios (ours / peer): tetrahedralization %.2f, max flow %.2f; mesher %.1f us/point against the "
                "goal of 27 (published peer 54)\n",
                ours.measure.seconds / cgal.measure.seconds, flowOurs.measure.seconds / flowPeer.measure.seconds,
                1e6 * whole.measure.seconds / mesherPoints);
    // If one of these six runs fails the exit status is 1, after the table and the ratios have
    // been printed in full.
    const bool ok = ours.measure.ok && cgal.measure.ok && graphRun.measure.ok && flowOurs.measure.ok &&
                    flowPeer.measure.ok && whole.measure.ok;
    return ok ? 0 : 1;
}
