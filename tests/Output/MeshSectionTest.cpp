// Sections and level curves of meshes with known truth (a sphere, a
// paraboloid) and the hit and chaining rules on small fixtures.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <omp.h>

#include <Eigen/Geometry>

#include "Output/MeshSection.h"
#include "Output/SectionPlane.h"

namespace {

// Flat mesh in the layout the section functions take: x, y, z per vertex and three vertex indices
// per triangle.
struct SectionMesh {
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;

    // Returns the index of the vertex just appended, so the first call gives 0 and the next 1. The
    // generators below rely on this numbering when they compute indices instead of storing them.
    std::uint32_t add(double x, double y, double z)
    {
        vertices.insert(vertices.end(), {x, y, z});
        return static_cast<std::uint32_t>(vertices.size() / 3 - 1);
    }
    void face(std::uint32_t a, std::uint32_t b, std::uint32_t c) { triangles.insert(triangles.end(), {a, b, c}); }
};

// Latitude-longitude sphere about the origin; poles are single vertices.
SectionMesh sectionSphere(double radius, int rings, int segments)
{
    SectionMesh mesh;
    const double pi = std::acos(-1.0);
    const std::uint32_t north = mesh.add(0, 0, radius);
    for (int i = 1; i < rings; ++i) {
        const double theta = pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double phi = 2 * pi * j / segments;
            mesh.add(radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                     radius * std::cos(theta));
        }
    }
    const std::uint32_t south = mesh.add(0, 0, -radius);
    // Index of vertex j on ring i, with i from 1 to rings - 1; the leading 1 skips the north pole.
    // The modulo joins the last segment to the first without a seam of doubled vertices. With 120
    // segments, ring(6, 6) = 1 + 5 * 120 + 6 = 607.
    auto ring = [&](int i, int j) { return static_cast<std::uint32_t>(1 + (i - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) {
        mesh.face(north, ring(1, j), ring(1, j + 1));
        // The south cap takes its ring vertices in the opposite order to the north cap, so that
        // both wind counterclockwise seen from outside, as the quads between the rings do.
        mesh.face(south, ring(rings - 1, j + 1), ring(rings - 1, j));
        for (int i = 1; i + 1 < rings; ++i) {
            mesh.face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            mesh.face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    }
    return mesh;
}

// z = x^2 + y^2 over [-extent, extent]^2, grid step `step`.
SectionMesh sectionParaboloid(double extent, double step)
{
    SectionMesh mesh;
    // Rounded, not truncated: the quotient can land just below a whole number, and truncation
    // would then lose the last row and column. For extent 2 and step 0.05, n is 80.
    const int n = static_cast<int>(std::lround(2 * extent / step));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double x = -extent + j * step, y = -extent + i * step;
            mesh.add(x, y, x * x + y * y);
        }
    // Must match the order of the loops above: i counts rows along y, j counts columns along x,
    // with n + 1 vertices to a row.
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1). Each is
            // right-angled with legs of one step, which gives the squared circumradius the level
            // curve test uses.
            mesh.face(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            mesh.face(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    return mesh;
}

// Square section plane with a right-handed orthonormal frame; the normal may have any non-zero
// length. Eigen picks the direction of the u axis, so the tests should not count on how the square
// is turned about its normal.
SectionPlane sectionPlaneAt(const Eigen::Vector3d& centre, const Eigen::Vector3d& normal, double size)
{
    SectionPlane plane;
    plane.centre = centre;
    plane.normal = normal.normalized();
    plane.uAxis = plane.normal.unitOrthogonal();
    plane.vAxis = plane.normal.cross(plane.uAxis);
    plane.width = plane.height = size;
    return plane;
}

// Every point in the plane, at a distance in [minRadius, maxRadius] from
// its centre; the first point repeated at the end.
void expectClosedCircle(const Polyline3& line, const SectionPlane& plane, double minRadius, double maxRadius)
{
    // The shortest closed chain is a triangle: three points and the first one again.
    ASSERT_GE(line.size(), 4u);
    EXPECT_EQ(line.front(), line.back());
    for (const Eigen::Vector3d& p : line) {
        const Eigen::Vector3d offset = p - plane.centre;
        EXPECT_NEAR(offset.dot(plane.normal), 0.0, 1e-12);
        EXPECT_GE(offset.norm(), minRadius - 1e-12);
        EXPECT_LE(offset.norm(), maxRadius + 1e-12);
    }
}

TEST(MeshSection, SphereCutsAreClosedCirclesWithinTheChordError)
{
    const double R = 2.0;
    const int rings = 60, segments = 120;
    const SectionMesh sphere = sectionSphere(R, rings, segments);
    // Points on edges lie inside the sphere, by at most the sagitta of the
    // widest edge (a diagonal spans one ring and one segment).
    const double pi = std::acos(-1.0);
    // The two angles added bound the arc any edge spans. Here each is pi / 60, so the widest arc
    // is 6 degrees and the sagitta is 2 * (1 - cos 3°), about 0.0027.
    const double sagitta = R * (1.0 - std::cos((pi / rings + 2 * pi / segments) / 2));
    struct Cut {
        Eigen::Vector3d normal;
        double distance;
    };
    // The distance is signed and measured from the origin along the normal, which is normalised
    // before use.
    for (const Cut& cut : {Cut{{0, 0, 1}, 0.3}, Cut{{0, 0, 1}, -1.7}, Cut{{1, 1, 1}, 1.1}, Cut{{0.2, -1, 0}, 0.05}}) {
        SCOPED_TRACE(cut.distance);
        const SectionPlane plane = sectionPlaneAt(cut.normal.normalized() * cut.distance, cut.normal, 10.0);
        const std::vector<Polyline3> lines = computeMeshSection(plane, sphere.vertices, sphere.triangles);
        ASSERT_EQ(lines.size(), 1u);
        // The plane's centre is the foot of the perpendicular from the origin, so a point at
        // distance r from the origin lies sqrt(r^2 - d^2) from that centre. For d = 0.3 the radii
        // allowed run from about 1.9746 to 1.9774.
        const double d2 = cut.distance * cut.distance;
        expectClosedCircle(lines[0], plane, std::sqrt((R - sagitta) * (R - sagitta) - d2), std::sqrt(R * R - d2));
    }
    // A tilted plane through a mesh vertex passes it once.
    const Eigen::Vector3d vertex(sphere.vertices[3 * 607], sphere.vertices[3 * 607 + 1], sphere.vertices[3 * 607 + 2]);
    // Vertex 607 is on ring 6, away from the poles, where six triangles meet. The plane takes its
    // exact coordinates as centre, so several edges that end there could each report the same
    // point.
    const std::vector<Polyline3> throughVertex =
        computeMeshSection(sectionPlaneAt(vertex, {0.3, -0.5, 0.8}, 10.0), sphere.vertices, sphere.triangles);
    ASSERT_EQ(throughVertex.size(), 1u);
    EXPECT_EQ(throughVertex[0].front(), throughVertex[0].back());
    int atVertex = 0;
    // Stops before the closing point; otherwise a chain that starts at the vertex would count it
    // twice.
    for (std::size_t i = 0; i + 1 < throughVertex[0].size(); ++i) {
        EXPECT_NE(throughVertex[0][i], throughVertex[0][i + 1]) << i;
        // Compared exactly: a hit at a vertex has to carry that vertex's own coordinates, not
        // interpolated ones that are merely close.
        atVertex += throughVertex[0][i] == vertex;
    }
    EXPECT_EQ(atVertex, 1);
    // A plane that misses the sphere, and one whose rectangle lies beside it.
    EXPECT_TRUE(computeMeshSection(sectionPlaneAt({0, 0, 2.5}, {0, 0, 1}, 10.0), sphere.vertices, sphere.triangles)
                    .empty());
    // The infinite plane z = 0 does cut the sphere, but the unit square around (5, 5, 0) stays
    // more than 6 from the origin, so only the limit of the rectangle can make the result empty.
    SectionPlane beside = sectionPlaneAt({0, 0, 0}, {0, 0, 1}, 1.0);
    beside.centre = {5, 5, 0};
    EXPECT_TRUE(computeMeshSection(beside, sphere.vertices, sphere.triangles).empty());
}

// A mesh stored with three vertices per triangle (as STL has it) cuts into
// the polylines of its welded form: one closed chain per circle, the same
// points, a vertex on the plane passed once.
TEST(MeshSection, SplitVerticesCutAsTheWeldedMesh)
{
    const SectionMesh sphere = sectionSphere(2.0, 30, 60);
    SectionMesh soup;
    // Each corner gets a vertex of its own, so neighbouring triangles share positions but no
    // indices. The cut can link them only by comparing coordinates.
    for (std::uint32_t corner : sphere.triangles)
        soup.triangles.push_back(soup.add(sphere.vertices[3 * corner], sphere.vertices[3 * corner + 1],
                                          sphere.vertices[3 * corner + 2]));
    // Puts the points of a closed chain in an order that does not depend on where it starts or
    // which way it runs, as both may differ once the vertices are numbered differently. The
    // closing point has to go first, since it repeats whichever point the chain starts at.
    const auto sorted = [](Polyline3 line) {
        line.pop_back(); // the repeated first point
        std::sort(line.begin(), line.end(), [](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
            return std::lexicographical_compare(a.data(), a.data() + 3, b.data(), b.data() + 3);
        });
        return line;
    };
    // Vertex 200 lies on ring 4 of this sphere; in the split mesh it exists once for each triangle
    // around it.
    const Eigen::Vector3d vertex(sphere.vertices[3 * 200], sphere.vertices[3 * 200 + 1], sphere.vertices[3 * 200 + 2]);
    for (const SectionPlane& plane : {sectionPlaneAt({0, 0, 0.3}, {0, 0, 1}, 10.0),
                                      sectionPlaneAt({0.2, 0.1, 0.4}, {1, 1, 1}, 10.0),
                                      sectionPlaneAt(vertex, {0.3, -0.5, 0.8}, 10.0)}) {
        const std::vector<Polyline3> welded = computeMeshSection(plane, sphere.vertices, sphere.triangles);
        const std::vector<Polyline3> split = computeMeshSection(plane, soup.vertices, soup.triangles);
        ASSERT_EQ(welded.size(), 1u);
        ASSERT_EQ(split.size(), 1u);
        EXPECT_EQ(split[0].front(), split[0].back());
        EXPECT_EQ(sorted(split[0]), sorted(welded[0]));
    }
}

TEST(MeshSection, ParaboloidLevelCurvesAreCirclesOfRadiusSqrtH)
{
    const double step = 0.05;
    const SectionMesh surface = sectionParaboloid(2.0, step);
    // The highest level has radius sqrt(3.9), about 1.975, which is below both the mesh extent and
    // the half side of the square, so every level curve stays whole.
    std::vector<SectionPlane> levels;
    for (double h : {0.013, 0.5, 1.0, 2.25, 3.9})
        levels.push_back(sectionPlaneAt({0, 0, h}, {0, 0, 1}, 4.0));
    const MeshSections sections = computeMeshSections(levels, surface.vertices, surface.triangles);
    ASSERT_EQ(sections.polylines.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // For h = 0.013 the radius may lie between sqrt(0.01175), about 0.108, and sqrt(0.013),
        // about 0.114. A level below step^2 / 2 = 0.00125 would put a negative number under the
        // first root.
        const double h = levels[i].centre.z();
        SCOPED_TRACE(h);
        ASSERT_EQ(sections.polylines[i].size(), 1u);
        // The linear interpolant lies above the surface by at most the
        // squared circumradius of a triangle, step^2 / 2.
        expectClosedCircle(sections.polylines[i][0], levels[i], std::sqrt(h - step * step / 2), std::sqrt(h));
    }
}

TEST(MeshSection, BatchEqualsPlaneByPlaneCutsInThePlanesOrder)
{
    const SectionMesh surface = sectionParaboloid(1.0, 0.1);
    std::vector<SectionPlane> planes;
    // The heights fall from 1.9 to 0.25. Above 1 the circle is wider than the grid and leaves
    // separate open arcs in the corners, so these planes also compare the order of several
    // polylines.
    for (int k = 0; k < 12; ++k)
        planes.push_back(sectionPlaneAt({0, 0, 1.9 - 0.15 * k}, {0, 0, 1}, 3.0));
    planes.push_back(sectionPlaneAt({0.1, 0, 0.5}, {1, 0, 0}, 3.0));
    planes.push_back(sectionPlaneAt({0, 0, 5}, {0, 0, 1}, 3.0)); // misses
    planes.push_back(sectionPlaneAt({-0.3, 0, 0.5}, {1, 0, 0}, 3.0));
    planes.push_back(sectionPlaneAt({0.2, 0.1, 0.6}, {1, 2, 3}, 0.7));
    const MeshSections batch = computeMeshSections(planes, surface.vertices, surface.triangles);
    ASSERT_EQ(batch.polylines.size(), planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batch.polylines[i], computeMeshSection(planes[i], surface.vertices, surface.triangles));
    }
    // The level planes take indices 0 to 11, so 13 is the plane at z = 5 and 15 the small tilted
    // one. The second check keeps the comparison above from passing on two empty results there.
    EXPECT_TRUE(batch.polylines[13].empty());
    EXPECT_FALSE(batch.polylines[15].empty());
}

TEST(MeshSection, EachPlaneHandedOverOnceAsCutEqualsTheBatch)
{
    const SectionMesh surface = sectionParaboloid(1.0, 0.02);
    std::vector<SectionPlane> planes;
    for (int k = 0; k < 30; ++k)
        planes.push_back(sectionPlaneAt({0, 0, 0.05 + 0.06 * k}, {0, 0, 1}, 3.0));
    planes.push_back(sectionPlaneAt({0.1, 0, 0.5}, {1, 0, 0}, 3.0));
    // A copy of a plane that does cut, made invalid by its normal alone. Inserted at index 3, it
    // moves the later planes up by one, so a callback index that skipped invalid planes would
    // show.
    SectionPlane flat = planes.front();
    flat.normal = Eigen::Vector3d::Zero();
    planes.insert(planes.begin() + 3, flat);
    const MeshSections batch = computeMeshSections(planes, surface.vertices, surface.triangles);
    std::vector<std::vector<Polyline3>> handed(planes.size());
    std::vector<int> times(planes.size(), 0);
    // Guards both vectors, so the callback may run on several threads at once.
    std::mutex lock;
    const MeshSections rest = computeMeshSections(planes, surface.vertices, surface.triangles,
                                                  [&](std::size_t plane, std::vector<Polyline3>&& lines) {
                                                      std::lock_guard<std::mutex> hold(lock);
                                                      handed.at(plane) = std::move(lines);
                                                      ++times.at(plane);
                                                  });
    // Planes that cut nothing are handed over too: the one with the zero normal is counted once
    // like the rest.
    EXPECT_EQ(times, std::vector<int>(planes.size(), 1));
    EXPECT_EQ(handed, batch.polylines);
    EXPECT_TRUE(handed[3].empty());
    EXPECT_FALSE(handed[4].empty());
    // With a callback the returned value keeps one entry per plane, but each is empty, because the
    // polylines went to the callback.
    EXPECT_EQ(rest.polylines, std::vector<std::vector<Polyline3>>(planes.size()));
}

TEST(MeshSection, TheCutsDoNotDependOnTheNumberOfThreads)
{
    // 2 M triangles: many blocks of the triangle pass.
    const SectionMesh surface = sectionParaboloid(2.0, 0.004);
    // The grid has 1000 by 1000 cells, so 2,000,000 triangles against a bound of 1,048,576. A
    // coarser mesh would stop here instead of passing with too little work to split.
    ASSERT_GT(surface.triangles.size() / 3, std::size_t(1) << 20);
    std::vector<SectionPlane> planes;
    for (int k = 0; k < 40; ++k)
        planes.push_back(sectionPlaneAt({0, 0, 0.05 + 0.1 * k}, {0, 0, 1}, 4.0));
    planes.push_back(sectionPlaneAt({0.3, 0, 1}, {1, 0, 0}, 4.0));
    // The thread count is a setting that outlasts this test, so it is kept and put back before the
    // results are compared.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const MeshSections one = computeMeshSections(planes, surface.vertices, surface.triangles);
    // Asks for at least four threads, so that a machine with fewer cores still compares different
    // counts.
    omp_set_num_threads(std::max(4, threads));
    const MeshSections many = computeMeshSections(planes, surface.vertices, surface.triangles);
    omp_set_num_threads(threads);
    EXPECT_EQ(one.polylines, many.polylines);
    EXPECT_EQ(one.polylines[10].size(), 1u);
}

TEST(MeshSection, HitAndChainRules)
{
    // One cut and the polylines expected from it. Points are compared position by position, so
    // each list also fixes where a chain starts and which way it runs.
    struct Case {
        std::string name;
        std::vector<Eigen::Vector3d> vertices;
        std::vector<std::uint32_t> triangles;
        SectionPlane plane;
        std::vector<Polyline3> expected;
    };
    // The normal and axes keep their defaults; the expected points need these to give a horizontal
    // plane whose width runs along x.
    SectionPlane level;
    level.centre = {0.5, 0, 0.5};
    level.width = level.height = 10.0;
    SectionPlane atZero = level;
    atZero.centre.z() = 0.0;
    SectionPlane border = level;
    border.width = 0.5; // hits at x = 0.25 and 0.75 lie on the border
    // Covers x from 0.25005 to 0.74995, so both hits of the tent fall just outside.
    SectionPlane narrow = level;
    narrow.width = 0.4999;
    // Covers x from 0.2 to 0.3, which takes in the hit at 0.25 and leaves out the one at 0.75.
    SectionPlane oneHit = level;
    oneHit.centre.x() = 0.25;
    oneHit.width = 0.1;
    SectionPlane zeroNormal = level;
    zeroNormal.normal = Eigen::Vector3d::Zero();
    const std::vector<Eigen::Vector3d> tent = {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 1}};
    const std::vector<Eigen::Vector3d> square = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // At z = 0.5 only the four faces around vertex 4 are cut. Their ring has four edge midpoints,
    // five points with the closing one.
    const std::vector<Eigen::Vector3d> octahedron = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const std::vector<std::uint32_t> octahedronFaces = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4,
                                                        1, 0, 5, 2, 1, 5, 3, 2, 5, 0, 3, 5};
    const std::vector<Case> cases = {
        {"edge in the plane: only its neighbours hit, at its ends", tent, {0, 1, 2}, atZero, {{{1, 0, 0}, {0, 0, 0}}}},
        {"a vertex in the plane is one hit", {{0, 0, 0}, {1, 0, 1}, {1, 0, -1}}, {0, 1, 2}, atZero,
         {{{1, 0, 0}, {0, 0, 0}}}},
        {"a vertex touching the plane alone gives nothing", {{0, 0, 0}, {1, 0, 1}, {-1, 0, 1}}, {0, 1, 2}, atZero, {}},
        {"a line through a vertex of a fan passes it once",
         {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {-1, 0, -1}, {0, -1, -1}},
         {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1},
         atZero,
         {{{0.5, -0.5, 0}, {0, 0, 0}, {-0.5, 0.5, 0}}}},
        {"hits on the rectangle's border are kept", tent, {0, 1, 2}, border, {{{0.75, 0, 0.5}, {0.25, 0, 0.5}}}},
        {"hits just outside it are not", tent, {0, 1, 2}, narrow, {}},
        {"one isolated hit gives nothing", tent, {0, 1, 2}, oneHit, {}},
        {"a shared edge gives one hit; ties go to the smaller key",
         square,
         {0, 1, 2, 0, 2, 3},
         level,
         {{{0, 0, 0.5}, {0.5, 0, 0.5}, {1, 0, 0.5}}}},
        {"a ring of a closed mesh is closed",
         octahedron,
         octahedronFaces,
         level,
         {{{0, -0.5, 0.5}, {-0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0, -0.5, 0.5}}}},
        {"a zero normal cuts nothing", tent, {0, 1, 2}, zeroNormal, {}},
        {"indices that are no vertex are left out, an incomplete triple ignored", tent, {0, 1, 7, 0, 1}, level, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> vertices;
        for (const Eigen::Vector3d& v : c.vertices)
            vertices.insert(vertices.end(), {v.x(), v.y(), v.z()});
        const std::vector<Polyline3> lines = computeMeshSection(c.plane, vertices, c.triangles);
        // The sizes are asserted, not just expected, because the loops below index the expected
        // lists with the counts of the result.
        ASSERT_EQ(lines.size(), c.expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), c.expected[i].size());
            // The tolerance can be this tight because the expected coordinates are whole numbers,
            // halves and quarters, which doubles hold exactly.
            for (std::size_t k = 0; k < lines[i].size(); ++k)
                EXPECT_LT((lines[i][k] - c.expected[i][k]).norm(), 1e-15) << "point " << k;
        }
    }
}

TEST(MeshSection, BadTrianglesAreCountedAndBadPlanesCutNothing)
{
    const SectionMesh sphere = sectionSphere(1.0, 8, 8);
    std::vector<std::uint32_t> triangles = sphere.triangles;
    // The sphere has 2 + 7 * 8 = 58 vertices, so 999 is out of range; one such index is enough to
    // make the triangle invalid.
    triangles.insert(triangles.end(), {0, 1, 999});
    SectionPlane nan = sectionPlaneAt({0, 0, 0}, {0, 0, 1}, 4.0);
    // Set after the plane is built, so that only this component is NaN; normalising would have
    // spread it to the whole frame.
    nan.normal.x() = std::nan("");
    const MeshSections sections =
        computeMeshSections({nan, sectionPlaneAt({0, 0, 0.1}, {0, 0, 1}, 4.0)}, sphere.vertices, triangles);
    // One bad triangle counts once for the call, although two planes were passed.
    EXPECT_EQ(sections.invalidTriangles, 1u);
    EXPECT_TRUE(sections.polylines[0].empty());
    EXPECT_EQ(sections.polylines[1].size(), 1u);
}

} // namespace
