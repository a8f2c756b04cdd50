// The volume of a closed mesh of about 10 M triangles (a UV sphere of
// radius 1) as the measurement tools compute it, beside CGAL's
// Polygon_mesh_processing::volume, in one run, each side in its own child
// process, which gives its peak RSS. Ours runs on --threads T threads (1
// by default, as CGAL's volume and is_closed run on one); run it under
// taskset to pin it. Ours is StereoMesh::closedVolume, which the volume command and
// the report run first: the check of its edges (each directed edge once, its
// reverse once) and the signed sum of its tetrahedra, in a child of its own
// holding the mesh alone, as CGAL's child holds its Surface_mesh;
// computeVolume, which also copies the mesh out as its own volume mesh and
// needs the vertices' visibility for its fallback, is timed beside it in a
// third child.
// CGAL's is the signed sum over the triangles, after building its
// Surface_mesh from the arrays (timed apart, as is its CGAL::is_closed,
// which PMP::volume takes as a precondition). Five rounds of a child for
// each side in turn, the side that goes first alternating, five runs in
// each child; every run is printed. A user computes a volume once, in a
// fresh process: the verdict is on the median of the first run of each
// child (ours: its first closedVolume; CGAL: its first is_closed and first
// volume), the repeat runs' medians are printed beside it. The tool starts
// as the programs do (VeskCore::startWithPassiveWaitPolicy).
//
// --ours runs ours alone, in this process, for a profiler.
//
//   mesh_volume_bench [rings] [--threads T] [--ours]
#include "ChildProcessMeasure.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <omp.h>
#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr int kRuns = 5;
constexpr int kRounds = 5;

struct VolumeMeasure {
    bool ok = false;
    double buildSeconds = 0.0;
    double closedSeconds = 0.0;
    double seconds = 0.0;
    double fullSeconds = 0.0; // ours: computeVolume, the copy included
    double volume = 0.0;
    // Each run's time: the volume (ours: closedVolume) and CGAL's
    // is_closed.
    double runs[kRuns] = {};
    double closedRuns[kRuns] = {};
};

// The median time of kRuns calls of f; each run's time into `runs` when
// given.
template <class F>
double median(F&& f, double* runs = nullptr)
{
    double t[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        f();
        t[i] = since(start);
        if (runs)
            runs[i] = t[i];
    }
    std::sort(t, t + kRuns);
    return t[kRuns / 2];
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The cores this process may run on, and the load average over a minute.
int coresAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

double loadAverage()
{
    double load = -1.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1.0;
        std::fclose(f);
    }
    return load;
}

struct Sphere {
    Eigen::MatrixXd vertices;
    std::vector<std::uint32_t> triangles;
};

// rings x rings vertices between the poles, counter-clockwise from outside.
Sphere sphere(int rings)
{
    const int segments = rings;
    Sphere s;
    s.vertices.resize(3, 2 + static_cast<Eigen::Index>(rings) * segments);
    s.vertices.col(0) << 0, 0, 1;
    s.vertices.col(1) << 0, 0, -1;
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            const double theta = M_PI * (r + 1) / (rings + 1), phi = 2 * M_PI * k / segments;
            s.vertices.col(2 + static_cast<Eigen::Index>(r) * segments + k)
                << std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta);
        }
    const auto at = [&](int r, int k) { return static_cast<std::uint32_t>(2 + r * segments + k % segments); };
    s.triangles.reserve(std::size_t(6) * rings * segments);
    for (int k = 0; k < segments; ++k) {
        s.triangles.insert(s.triangles.end(), {0u, at(0, k), at(0, k + 1)});
        s.triangles.insert(s.triangles.end(), {1u, at(rings - 1, k + 1), at(rings - 1, k)});
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < segments; ++k)
            s.triangles.insert(s.triangles.end(),
                               {at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k), at(r + 1, k + 1), at(r, k + 1)});
    return s;
}

// With `full`, the visibility computeVolume's fallback reads, and its time;
// else closedVolume alone.
VolumeMeasure ours(int rings, bool full)
{
    const Sphere s = sphere(rings);
    VeskBramor::StereoMesh::IndexVector triangles =
        Eigen::Map<const VeskBramor::StereoMesh::IndexVector>(s.triangles.data(), Eigen::Index(s.triangles.size()));
    // Cameras on a sphere of radius 4; a vertex is seen by those well in
    // front of it.
    std::vector<Eigen::Vector3d> eyes;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < 26; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / 26, r = std::sqrt(1 - z * z);
        eyes.emplace_back(4 * r * std::cos(golden * i), 4 * r * std::sin(golden * i), 4 * z);
    }
    VeskBramor::StereoMesh::CameraList cameras;
    for (const Eigen::Vector3d& eye : eyes) {
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        Eigen::MatrixXd K(3, 3);
        K << 500, 0, 320, 0, 500, 240, 0, 0, 1;
        calibration->setK(K);
        calibration->setWidth(640);
        calibration->setHeight(480);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setImagePath("/nonexistent/photo.jpg", 640, 480);
        camera->setCalibration(calibration);
        const Eigen::Vector3d z = (-eye).normalized();
        const Eigen::Vector3d up = std::abs(z.z()) < 0.9 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(0, 1, 0);
        const Eigen::Vector3d x = z.cross(up).normalized(), y = z.cross(x);
        Eigen::Matrix3d R;
        R.row(0) = x.transpose();
        R.row(1) = y.transpose();
        R.row(2) = z.transpose();
        camera->setRotation(Eigen::MatrixXd(R));
        camera->setTranslation(Eigen::VectorXd(-R * eye));
        cameras.push_back(camera);
    }
    VeskBramor::StereoMesh mesh(s.vertices, triangles, cameras, nullptr, false, false, false, false);
    mesh.visibilityGroups().clear();
    mesh.vertexGroups().assign(mesh.getNumVertices(), 0);
    for (std::uint32_t i = 0; full && i < mesh.getNumVertices(); ++i) {
        const Eigen::Vector3d p = s.vertices.col(i);
        VeskBramor::StereoMesh::VisibilityGroup group;
        for (std::size_t c = 0; c < eyes.size(); ++c)
            if ((eyes[c] - p).normalized().dot(p) > 0.3)
                group.push_back(static_cast<std::uint16_t>(c));
        mesh.visibilityGroups().push_back(group);
        mesh.vertexGroups()[i] = static_cast<std::int32_t>(i);
    }
    VolumeMeasure m;
    bool closed = true;
    m.seconds = median(
        [&] {
            const std::optional<double> v = mesh.closedVolume();
            closed = closed && v.has_value();
            m.volume = v.value_or(0.0);
        },
        m.runs);
    if (!full) {
        m.ok = closed && m.volume > 0;
        return m;
    }
    m.fullSeconds = median([&] {
        Eigen::MatrixXd outVertices;
        VeskBramor::StereoMesh::IndexVector outTriangles;
        std::vector<std::uint32_t> origins;
        closed = closed && mesh.computeVolume(outVertices, outTriangles, false, 200000, origins) == m.volume;
    });
    m.ok = closed && m.volume > 0;
    return m;
}

VolumeMeasure cgal(int rings)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
    const Sphere s = sphere(rings);
    VolumeMeasure m;
    auto start = Clock::now();
    Mesh mesh;
    mesh.reserve(Mesh::size_type(s.vertices.cols()), Mesh::size_type(s.triangles.size() * 3 / 6),
                 Mesh::size_type(s.triangles.size() / 3));
    std::vector<Mesh::Vertex_index> v;
    v.reserve(std::size_t(s.vertices.cols()));
    for (Eigen::Index i = 0; i < s.vertices.cols(); ++i)
        v.push_back(mesh.add_vertex(Kernel::Point_3(s.vertices(0, i), s.vertices(1, i), s.vertices(2, i))));
    for (std::size_t t = 0; t + 2 < s.triangles.size(); t += 3)
        mesh.add_face(v[s.triangles[t]], v[s.triangles[t + 1]], v[s.triangles[t + 2]]);
    m.buildSeconds = since(start);
    bool closed = true;
    m.closedSeconds = median([&] { closed = closed && CGAL::is_closed(mesh); }, m.closedRuns);
    m.seconds = median([&] { m.volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(mesh)); }, m.runs);
    m.ok = closed && m.volume > 0;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    int rings = 2236, threads = 1;
    bool oursAlone = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--ours")
            oursAlone = true;
        else
            rings = std::atoi(argv[i]);
    }
    if (rings < 2 || threads < 1) {
        std::fprintf(stderr, "usage: mesh_volume_bench [rings] [--threads T] [--ours]\n");
        return 2;
    }
    const double triangles = 2.0 * rings * rings;
    std::printf("volume of a UV sphere of %d x %d vertices (%.2f M triangles), truth %.5f\n", rings, rings,
                triangles / 1e6, 4.0 / 3.0 * M_PI);
    omp_set_num_threads(threads);
    if (oursAlone) {
        const VolumeMeasure m = ours(rings, false);
        std::printf("StereoMesh::closedVolume on %d thread%s: %.3f s, volume %.6f\n", threads, threads == 1 ? "" : "s",
                    m.seconds, m.volume);
        return m.ok ? 0 : 1;
    }
    std::printf("ours on %d thread%s, CGAL on 1 (its volume and is_closed are sequential); %d cores allowed, load "
                "%.2f; %d rounds of a child each, in turn, the first side alternating; %d runs a child; the verdict "
                "on the median of each child's first run\n",
                threads, threads == 1 ? "" : "s", coresAllowed(), loadAverage(), kRounds, kRuns);
    std::vector<ChildOutcome<VolumeMeasure>> oursRounds(kRounds), cgalRounds(kRounds);
    for (int r = 0; r < kRounds; ++r) {
        const auto runOurs = [&] { oursRounds[std::size_t(r)] = measureInChild<VolumeMeasure>([&] { return ours(rings, false); }); };
        const auto runCgal = [&] { cgalRounds[std::size_t(r)] = measureInChild<VolumeMeasure>([&] { return cgal(rings); }); };
        if (r % 2 == 0) {
            runOurs();
            runCgal();
        } else {
            runCgal();
            runOurs();
        }
    }
    // Every run: ours against CGAL's is_closed and volume of the same run
    // number in the same round.
    std::vector<double> oursAll, cgalAll, cgalVolumeAll, cgalClosedAll, oursFirst, cgalFirst;
    bool allOk = true;
    for (int r = 0; r < kRounds; ++r) {
        const VolumeMeasure& o = oursRounds[std::size_t(r)].measure;
        const VolumeMeasure& c = cgalRounds[std::size_t(r)].measure;
        allOk = allOk && o.ok && c.ok;
        std::printf("round %d (%s first):", r + 1, r % 2 == 0 ? "ours" : "CGAL");
        for (int i = 0; i < kRuns; ++i) {
            const double peer = c.closedRuns[i] + c.runs[i];
            std::printf(" %.3f/%.3f", o.runs[i], peer);
            if (i == 0) {
                oursFirst.push_back(o.runs[i]);
                cgalFirst.push_back(peer);
                continue;
            }
            oursAll.push_back(o.runs[i]);
            cgalAll.push_back(peer);
            cgalVolumeAll.push_back(c.runs[i]);
            cgalClosedAll.push_back(c.closedRuns[i]);
        }
        std::printf(" s (ours/CGAL)\n");
    }
    const ChildOutcome<VolumeMeasure>& a = oursRounds[0];
    const ChildOutcome<VolumeMeasure>& b = cgalRounds[0];
    const ChildOutcome<VolumeMeasure> full = measureInChild<VolumeMeasure>([&] { return ours(rings, true); });
    const double oursMedian = medianOf(oursAll), cgalMedian = medianOf(cgalAll);
    const double oursFirstMedian = medianOf(oursFirst), cgalFirstMedian = medianOf(cgalFirst);
    double oursPeak = 0, cgalPeak = 0;
    for (int r = 0; r < kRounds; ++r) {
        oursPeak = std::max(oursPeak, oursRounds[std::size_t(r)].peakMiB);
        cgalPeak = std::max(cgalPeak, cgalRounds[std::size_t(r)].peakMiB);
    }
    std::printf("%-34s %10s %10s %10s %10s %12s %10s\n", "", "build s", "closed s", "volume s", "first s", "volume",
                "peak MiB");
    std::printf("%-34s %10s %10s %10.3f %10.3f %12.6f %10.0f\n", "StereoMesh::closedVolume", "-", "-", oursMedian,
                oursFirstMedian, a.measure.volume, oursPeak);
    std::printf("%-34s %10s %10s %10.3f %10s %12s %10.0f\n", "StereoMesh::computeVolume (copy)", "-", "-",
                full.measure.fullSeconds, "-", full.measure.volume == a.measure.volume ? "same" : "DIFFERS",
                full.peakMiB);
    std::printf("%-34s %10.2f %10.3f %10.3f %10.3f %12.6f %10.0f\n", "CGAL PMP::volume", b.measure.buildSeconds,
                medianOf(cgalClosedAll), medianOf(cgalVolumeAll), cgalFirstMedian, b.measure.volume, cgalPeak);
    if (!allOk || !full.measure.ok) {
        std::printf("a run failed (ours %d, computeVolume %d, CGAL %d)\n", a.measure.ok, full.measure.ok, b.measure.ok);
        return 1;
    }
    const double ratio = oursFirstMedian / cgalFirstMedian;
    const double memory = oursPeak / cgalPeak;
    std::printf("ours / CGAL's is_closed and volume, the first call of each of %d fresh processes: time %.2f (goal at "
                "most 1.0: %s); peak memory %.2f (goal at most 1.0: %s); the %d repeat calls: time %.2f, and %.2f / "
                "CGAL's volume alone\n",
                kRounds, ratio, ratio <= 1.0 ? "met" : "NOT met", memory, memory <= 1.0 ? "met" : "NOT met",
                kRounds * (kRuns - 1), oursMedian / cgalMedian, oursMedian / medianOf(cgalVolumeAll));
    return 0;
}
