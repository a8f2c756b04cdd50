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
// which PMP::volume takes as a precondition). Each time is the median of
// five runs in the same process.
//
// --ours runs ours alone, in this process, for a profiler.
//
//   mesh_volume_bench [rings] [--threads T] [--ours]
#include "ChildProcessMeasure.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "VeskBramor/StereoMesh.h"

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

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct VolumeMeasure {
    bool ok = false;
    double buildSeconds = 0.0;
    double closedSeconds = 0.0;
    double seconds = 0.0;
    double fullSeconds = 0.0; // ours: computeVolume, the copy included
    double volume = 0.0;
};

constexpr int kRuns = 5;
constexpr int kRounds = 3;

// The median time of kRuns calls of f.
template <class F>
double median(F&& f)
{
    double t[kRuns];
    for (double& s : t) {
        const auto start = Clock::now();
        f();
        s = since(start);
    }
    std::sort(t, t + kRuns);
    return t[kRuns / 2];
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
    m.seconds = median([&] {
        const std::optional<double> v = mesh.closedVolume();
        closed = closed && v.has_value();
        m.volume = v.value_or(0.0);
    });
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
    m.closedSeconds = median([&] { closed = closed && CGAL::is_closed(mesh); });
    m.seconds = median([&] { m.volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(mesh)); });
    m.ok = closed && m.volume > 0;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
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
    std::printf("ours on %d thread%s, CGAL on 1; %d rounds of a child each, in turn, each the median of %d runs; the "
                "median round\n",
                threads, threads == 1 ? "" : "s", kRounds, kRuns);
    // Rounds of ours and CGAL in turn; the round of the median ratio is
    // shown.
    std::vector<ChildOutcome<VolumeMeasure>> oursRounds, cgalRounds;
    for (int r = 0; r < kRounds; ++r) {
        oursRounds.push_back(measureInChild<VolumeMeasure>([&] { return ours(rings, false); }));
        cgalRounds.push_back(measureInChild<VolumeMeasure>([&] { return cgal(rings); }));
    }
    const auto peerSeconds = [](const ChildOutcome<VolumeMeasure>& c) {
        return c.measure.closedSeconds + c.measure.seconds;
    };
    std::vector<int> order(kRounds);
    for (int r = 0; r < kRounds; ++r)
        order[std::size_t(r)] = r;
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        return oursRounds[std::size_t(x)].measure.seconds / peerSeconds(cgalRounds[std::size_t(x)]) <
               oursRounds[std::size_t(y)].measure.seconds / peerSeconds(cgalRounds[std::size_t(y)]);
    });
    const ChildOutcome<VolumeMeasure>& a = oursRounds[std::size_t(order[kRounds / 2])];
    const ChildOutcome<VolumeMeasure>& b = cgalRounds[std::size_t(order[kRounds / 2])];
    const ChildOutcome<VolumeMeasure> full = measureInChild<VolumeMeasure>([&] { return ours(rings, true); });
    bool allOk = true;
    for (int r = 0; r < kRounds; ++r) {
        allOk = allOk && oursRounds[std::size_t(r)].measure.ok && cgalRounds[std::size_t(r)].measure.ok;
        std::printf("round %d: ours %.3f s, CGAL %.3f s, ours / CGAL %.2f\n", r + 1,
                    oursRounds[std::size_t(r)].measure.seconds, peerSeconds(cgalRounds[std::size_t(r)]),
                    oursRounds[std::size_t(r)].measure.seconds / peerSeconds(cgalRounds[std::size_t(r)]));
    }
    std::printf("%-34s %10s %10s %10s %12s %10s\n", "", "build s", "closed s", "volume s", "volume", "peak MiB");
    std::printf("%-34s %10s %10s %10.3f %12.6f %10.0f\n", "StereoMesh::closedVolume", "-", "-", a.measure.seconds,
                a.measure.volume, a.peakMiB);
    std::printf("%-34s %10s %10s %10.3f %12s %10.0f\n", "StereoMesh::computeVolume (copy)", "-", "-",
                full.measure.fullSeconds, full.measure.volume == a.measure.volume ? "same" : "DIFFERS",
                full.peakMiB);
    std::printf("%-34s %10.2f %10.3f %10.3f %12.6f %10.0f\n", "CGAL PMP::volume", b.measure.buildSeconds,
                b.measure.closedSeconds, b.measure.seconds, b.measure.volume, b.peakMiB);
    if (!allOk || !full.measure.ok) {
        std::printf("a run failed (ours %d, computeVolume %d, CGAL %d)\n", a.measure.ok, full.measure.ok, b.measure.ok);
        return 1;
    }
    const double ratio = a.measure.seconds / (b.measure.closedSeconds + b.measure.seconds);
    const double memory = a.peakMiB / b.peakMiB;
    std::printf("ours / CGAL's is_closed and volume: time %.2f (goal at most 1.0: %s), peak memory %.2f (goal at most "
                "1.0: %s); time / CGAL's volume alone: %.2f\n",
                ratio, ratio <= 1.0 ? "met" : "NOT met", memory, memory <= 1.0 ? "met" : "NOT met",
                a.measure.seconds / b.measure.seconds);
    return 0;
}
