// Level curves of a large height-field mesh beside CGAL's Polygon_mesh_slicer,
// in one run: the same mesh (a grid of about 10 M triangles over a rolling
// terrain) cut at the same 100 heights, each side in its own child process,
// which gives its peak RSS. Our side is computeMeshSections on the vertex and
// index arrays; CGAL's is building its Surface_mesh from those arrays (timed
// apart) and slicing it (its AABB tree included).
//
//   contour_bench [grid vertices per side] [levels]
#include "ChildProcessMeasure.h"
#include "Output/MeshSection.h"
#include "Output/SectionPlane.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_slicer.h>
#include <CGAL/Surface_mesh.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A fresh value reads as a failed run: ok turns true only on the last step of ours and cgal.
struct ContourMeasure {
    bool ok = false;
    // Set by cgal alone; for our side it stays 0 and the table prints a dash.
    double buildSeconds = 0.0;
    double seconds = 0.0;
    double polylines = 0.0;
    double points = 0.0;
    double length = 0.0;
};

using ContourOutcome = ChildOutcome<ContourMeasure>;

ContourOutcome inChild(const std::function<ContourMeasure()>& f) { return measureInChild<ContourMeasure>(f); }

struct Terrain {
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    double minZ = 0.0, maxZ = 0.0;
};

// n x n vertices one metre apart; hills, valleys and ripples.
Terrain terrain(int n)
{
    Terrain t;
    t.vertices.reserve(std::size_t(n) * n * 3);
    // Both bounds start far outside the terrain, whose three waves add up to at most 60 + 12 + 3 =
    // 75 either way, so the first vertex replaces them.
    t.minZ = 1e300;
    t.maxZ = -1e300;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // The inner loop runs along x, so vertex (x = j, y = i) gets the index i * n + j,
            // which the triangle loop below relies on.
            const double x = j, y = i;
            const double z = 60 * std::sin(x / 310.0) * std::cos(y / 270.0) + 12 * std::sin(x / 37.0 + y / 53.0) +
                             3 * std::cos(x / 11.0 - y / 7.0);
            t.vertices.insert(t.vertices.end(), {x, y, z});
            t.minZ = std::min(t.minZ, z);
            t.maxZ = std::max(t.maxZ, z);
        }
    t.triangles.reserve(std::size_t(n - 1) * (n - 1) * 6);
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            // With n = 3, the cell i = 1, j = 0 has a = 3, b = 4, c = 6, d = 7 and gives (3, 4, 7)
            // and (3, 7, 6). Both turn counter-clockwise seen from above and run along the shared
            // diagonal in opposite directions, which Surface_mesh needs to join them at one edge.
            const std::uint32_t a = i * n + j, b = a + 1, c = a + n, d = c + 1;
            t.triangles.insert(t.triangles.end(), {a, b, d, a, d, c});
        }
    return t;
}

// Splits the height range into equal bands and cuts at the middle of each, so no level lies on the
// lowest or highest point. A range of 0 to 10 with 5 levels gives 1, 3, 5, 7 and 9, each raised by
// 1e-7. Both sides call it on the same terrain and so cut at the same heights.
std::vector<double> levelHeights(const Terrain& t, int levels)
{
    std::vector<double> heights;
    for (int k = 0; k < levels; ++k)
        heights.push_back(t.minZ + (t.maxZ - t.minZ) * (k + 0.5) / levels + 1e-7);
    return heights;
}

// A line of fewer than two points has length 0. The step from the last point back to the first is
// not added, so a closed line counts in full only if it repeats its first point.
double polylineLength(const Polyline3& line)
{
    double length = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += (line[i] - line[i - 1]).norm();
    return length;
}

ContourMeasure ours(int n, int levels)
{
    // The terrain and the planes are made before the clock starts, but the terrain's arrays still
    // count in the child's peak memory.
    const Terrain t = terrain(n);
    std::vector<SectionPlane> planes;
    for (double h : levelHeights(t, levels)) {
        SectionPlane plane;
        // The grid spans 0 to n - 1 and the plane -n/2 to 3n/2 about its centre, so the whole
        // terrain falls within it. Only centre and size are set; the orientation stays at the
        // SectionPlane default.
        plane.centre = {n / 2.0, n / 2.0, h};
        plane.width = plane.height = 2.0 * n;
        planes.push_back(plane);
    }
    ContourMeasure m;
    const auto start = Clock::now();
    const MeshSections sections = computeMeshSections(planes, t.vertices, t.triangles);
    m.seconds = since(start);
    for (const auto& level : sections.polylines)
        for (const Polyline3& line : level) {
            m.polylines += 1;
            m.points += double(line.size());
            m.length += polylineLength(line);
        }
    m.ok = true;
    return m;
}

ContourMeasure cgal(int n, int levels)
{
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
    const Terrain t = terrain(n);
    ContourMeasure m;
    auto start = Clock::now();
    Mesh mesh;
    // The arguments are vertices, edges and faces. An inner edge belongs to two triangles, hence
    // half the index count for the edges; border edges come on top, as this is a hint and not a
    // limit.
    mesh.reserve(t.vertices.size() / 3, t.triangles.size() / 2, t.triangles.size() / 3);
    // Maps our vertex number to CGAL's handle, so the vertices must be added in array order before
    // any face.
    std::vector<Mesh::Vertex_index> index;
    index.reserve(t.vertices.size() / 3);
    for (std::size_t i = 0; i < t.vertices.size(); i += 3)
        index.push_back(mesh.add_vertex(Kernel::Point_3(t.vertices[i], t.vertices[i + 1], t.vertices[i + 2])));
    for (std::size_t i = 0; i < t.triangles.size(); i += 3)
        mesh.add_face(index[t.triangles[i]], index[t.triangles[i + 1]], index[t.triangles[i + 2]]);
    m.buildSeconds = since(start);

    start = Clock::now();
    CGAL::Polygon_mesh_slicer<Mesh, Kernel> slicer(mesh);
    std::vector<std::vector<std::vector<Kernel::Point_3>>> result;
    for (double h : levelHeights(t, levels)) {
        result.emplace_back();
        // Plane_3 holds the factors of ax + by + cz + d = 0, so (0, 0, 1, -h) is the level z = h.
        slicer(Kernel::Plane_3(0, 0, 1, -h), std::back_inserter(result.back()));
    }
    m.seconds = since(start);
    for (const auto& level : result)
        for (const auto& line : level) {
            m.polylines += 1;
            m.points += double(line.size());
            for (std::size_t i = 1; i < line.size(); ++i)
                m.length += std::sqrt(CGAL::squared_distance(line[i], line[i - 1]));
        }
    m.ok = true;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    // The default of 2237 gives 2 * 2236 * 2236 = 9,999,392 triangles.
    const int n = argc > 1 ? std::atoi(argv[1]) : 2237;
    const int levels = argc > 2 ? std::atoi(argv[2]) : 100;
    const double triangles = 2.0 * (n - 1) * (n - 1);
    // Three doubles per vertex and three 32-bit indices per triangle: about 229 MiB for the
    // default grid. The memory ratios at the end are taken against this figure.
    const double meshMiB = (double(n) * n * 3 * sizeof(double) + triangles * 3 * sizeof(std::uint32_t)) / 1048576.0;
    std::printf("contours of a %d x %d grid (%.2f M triangles, arrays %.0f MiB) at %d levels\n", n, n, triangles / 1e6,
                meshMiB, levels);
    const ContourOutcome a = inChild([&] { return ours(n, levels); });
    const ContourOutcome b = inChild([&] { return cgal(n, levels); });
    // Leaves before the table, so the ratios below are formed only from two finished runs.
    if (!a.measure.ok || !b.measure.ok) {
        std::printf("a run failed (ours %d, CGAL %d)\n", a.measure.ok, b.measure.ok);
        return 1;
    }
    std::printf("%-28s %10s %10s %10s %12s %12s %10s\n", "", "build s", "slice s", "polylines", "points", "length m",
                "peak MiB");
    std::printf("%-28s %10s %10.2f %10.0f %12.0f %12.1f %10.0f\n", "computeMeshSections", "-", a.measure.seconds,
                a.measure.polylines, a.measure.points, a.measure.length, a.peakMiB);
    std::printf("%-28s %10.2f %10.2f %10.0f %12.0f %12.1f %10.0f\n", "CGAL Polygon_mesh_slicer", b.measure.buildSeconds,
                b.measure.seconds, b.measure.polylines, b.measure.points, b.measure.length, b.peakMiB);
    // The time ratio leaves out CGAL's mesh build, which has its own column.
    std::printf("time ours / CGAL's slicing: %.2f; peak memory ours / mesh arrays: %.2f (CGAL's: %.2f)\n",
                a.measure.seconds / b.measure.seconds, a.peakMiB / meshMiB, b.peakMiB / meshMiB);
    return 0;
}
