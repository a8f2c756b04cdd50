// The 3-D Delaunay tetrahedralization beside CGAL's on the same samples of
// a notched box (the fusion's kind of input), at equal threads: ours on one
// thread beside CGAL's sequential Delaunay_triangulation_3, and ours on the
// given threads beside CGAL's parallel one (Parallel_tag over TBB, limited
// to the same threads). The four runs alternate each round; prints the
// threads, the cores this process may use, the load, each run, the medians,
// ours / CGAL for each pair, and whether the tetrahedra are the same. Pin
// it with taskset.
//
//   delaunay_bench [points] [threads] [rounds]
#include "edge-preserving-meshing/ParallelDelaunay.h"
#include "edge-preserving-meshing/SampledSolids.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>
#include <tbb/global_control.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_3<std::int32_t, Kernel>;
using SequentialTds = CGAL::Triangulation_data_structure_3<Vb>;
using Sequential = CGAL::Delaunay_triangulation_3<Kernel, SequentialTds>;
using ParallelCb = CGAL::Delaunay_triangulation_cell_base_3<Kernel>;
using ParallelTds = CGAL::Triangulation_data_structure_3<Vb, ParallelCb, CGAL::Parallel_tag>;
using Parallel = CGAL::Delaunay_triangulation_3<Kernel, ParallelTds>;
using Input = std::vector<std::pair<Kernel::Point_3, std::int32_t>>;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// CGAL's finite cells in our canonical form.
template <class Triangulation>
std::vector<std::int32_t> cgalTetrahedra(const Triangulation& dt)
{
    std::vector<std::int32_t> t;
    t.reserve(4 * dt.number_of_finite_cells());
    for (auto c = dt.finite_cells_begin(); c != dt.finite_cells_end(); ++c) {
        // CGAL's cells are positively oriented; ours the other way.
        t.insert(t.end(), {c->vertex(0)->info(), c->vertex(2)->info(), c->vertex(1)->info(), c->vertex(3)->info()});
    }
    VeskQuillon::canonicalTetrahedra(t);
    return t;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one.empty() ? "?" : one;
}

int allowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

// One timed run of each side; the first round also compares the tetrahedra.
struct Pair {
    std::vector<double> ours, peer;
    bool same = true;
};

void runOurs(const Eigen::Matrix3Xd& points, int threads, Pair& pair, std::vector<std::int32_t>& tetrahedra)
{
    const Clock::time_point start = Clock::now();
    tetrahedra = VeskQuillon::parallelDelaunay(points, threads);
    pair.ours.push_back(since(start));
}

template <class Triangulation, class... Extra>
std::size_t runCgal(const Input& input, Pair& pair, const std::vector<std::int32_t>& ours, bool compare,
                    Extra... extra)
{
    const Clock::time_point start = Clock::now();
    const Triangulation dt(input.begin(), input.end(), extra...);
    pair.peer.push_back(since(start));
    if (compare)
        pair.same = cgalTetrahedra(dt) == ours;
    return std::size_t(dt.number_of_finite_cells());
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 539000;
    const int threads = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1);
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const EpmTest::SampledScene s = EpmTest::sampleScene(EpmTest::notchedBox(1.0), n, 0.001, 20, 3.0, 5);
    Input input;
    input.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        input.emplace_back(Kernel::Point_3(s.points(0, i), s.points(1, i), s.points(2, i)), i);
    const Eigen::Vector3d lo = s.points.rowwise().minCoeff(), hi = s.points.rowwise().maxCoeff();
    const CGAL::Bbox_3 box(lo(0), lo(1), lo(2), hi(0), hi(1), hi(2));

    std::printf("%d points; %d threads, %d cores allowed (of %d), load %s at the start\n", n, threads,
                allowedCores(), int(sysconf(_SC_NPROCESSORS_ONLN)), loadAverage().c_str());
    // CGAL's parallel insertion uses at most `threads` of TBB's workers.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    Pair one, many;
    std::vector<std::int32_t> t;
    for (int r = 0; r < rounds; ++r) {
        // Each round alternates which side goes first.
        std::size_t sequentialCells = 0, parallelCells = 0;
        const auto ourOne = [&] { runOurs(s.points, 1, one, t); };
        const auto cgalOne = [&] { sequentialCells = runCgal<Sequential>(input, one, t, r == 0); };
        if (r % 2 == 0) {
            ourOne();
            cgalOne();
        } else {
            cgalOne();
            ourOne();
        }
        const std::size_t oursOne = t.size() / 4;
        const auto ourMany = [&] { runOurs(s.points, threads, many, t); };
        const auto cgalMany = [&] {
            Parallel::Lock_data_structure locks(box, 50);
            parallelCells = runCgal<Parallel>(input, many, t, r == 0, &locks);
        };
        if (r % 2 == 0) {
            cgalMany();
            ourMany();
        } else {
            ourMany();
            cgalMany();
        }
        std::printf("round %d: 1 thread: ours %.3f s (%zu tetrahedra), CGAL sequential %.3f s (%zu); %d threads: "
                    "ours %.3f s (%zu), CGAL parallel %.3f s (%zu); load %s\n",
                    r + 1, one.ours.back(), oursOne, one.peer.back(), sequentialCells, threads, many.ours.back(),
                    t.size() / 4, many.peer.back(), parallelCells, loadAverage().c_str());
    }
    std::printf("median, 1 thread: ours %.3f s, CGAL sequential %.3f s, ours / CGAL %.2f, same tetrahedra: %s\n",
                median(one.ours), median(one.peer), median(one.ours) / median(one.peer), one.same ? "yes" : "no");
    std::printf("median, %d threads: ours %.3f s, CGAL parallel %.3f s, ours / CGAL %.2f, same tetrahedra: %s\n",
                threads, median(many.ours), median(many.peer), median(many.ours) / median(many.peer),
                many.same ? "yes" : "no");
    return one.same && many.same ? 0 : 1;
}
