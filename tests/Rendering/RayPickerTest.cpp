/*
 * Checks the picks of RayPicker against slow reference geometry written here, then against small
 * scenes whose answers can be worked out by hand. The two randomized tests draw clouds and meshes
 * from a fixed seed, find the answer by testing each point or triangle, and compare within
 * rounding tolerances. The edge-case tests pin down exact results: ties, empty input, misses,
 * degenerate triangles, bad indices and matrix shapes. Geometry is handed over as flat arrays,
 * three coordinates per point and three indices per triangle. Within a test one picker is reused
 * across calls, so results left from an earlier call must not leak into the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "Rendering/RayPicker.h"

namespace {

using Index = RayPicker::Index;

// Uniform in [lo, hi) from the generator's bits, the same on every platform.
class RayPickerRandom {
public:
    explicit RayPickerRandom(std::uint64_t seed) : mEngine(seed) {}
    // The shift keeps the top 53 of 64 bits, which a double holds exactly, and the factor 2^-53
    // scales them into [0, 1).
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(mEngine() >> 11) * 0x1.0p-53; }
    Eigen::Vector3d point(double extent)
    {
        // x and y are drawn in separate declarators, and z after them, because the evaluation
        // order of function arguments is unspecified. Three draws inside the constructor call
        // could swap coordinates between compilers.
        const double x = uniform(-extent, extent), y = uniform(-extent, extent);
        return Eigen::Vector3d(x, y, uniform(-extent, extent));
    }

private:
    // The standard fixes this engine's output sequence for a given seed, but not that of its
    // distributions, hence the hand-written uniform().
    std::mt19937_64 mEngine;
};

std::vector<double> rayPickerFlatten(const std::vector<Eigen::Vector3d>& points)
{
    std::vector<double> flat;
    for (const Eigen::Vector3d& p : points)
        flat.insert(flat.end(), {p.x(), p.y(), p.z()});
    return flat;
}

// Squared distance from p to the infinite line through origin and target: the cross product with a
// unit direction has the length of the perpendicular. For p = (0, 2, 3) and the z axis it is (2,
// 0, 0), giving 4. With origin equal to target the direction stays zero and so does the result, so
// that case can't be checked with this function.
double squaredDistanceToLine(const Eigen::Vector3d& p, const Eigen::Vector3d& origin, const Eigen::Vector3d& target)
{
    const Eigen::Vector3d d = (target - origin).normalized();
    return (p - origin).cross(d).squaredNorm();
}

// Moeller-Trumbore against the whole line: the line parameter t of the hit
// (origin + t (target - origin)) when the barycentric weights are within
// [-slack, 1 + slack].
bool lineHitsTriangle(const Eigen::Vector3d& origin, const Eigen::Vector3d& target, const Eigen::Vector3d& a,
                      const Eigen::Vector3d& b, const Eigen::Vector3d& c, double slack, double& t)
{
    // Left unnormalized, so that t is 0 at the origin and 1 at the target; negative t, behind the
    // origin, is accepted too.
    const Eigen::Vector3d dir = target - origin;
    const Eigen::Vector3d e1 = b - a, e2 = c - a;
    const Eigen::Vector3d p = dir.cross(e2);
    const double det = e1.dot(p);
    // A determinant near zero means the line is parallel to the triangle's plane or the triangle
    // has no area. t is not written on this path, so callers initialize it.
    if (std::abs(det) < 1e-14)
        return false;
    const Eigen::Vector3d s = origin - a;
    // Here u weighs b and v weighs c. The picker reports its weights the other way round, u for
    // the third vertex and v for the second, so the two pairs must not be compared directly.
    const double u = s.dot(p) / det;
    const Eigen::Vector3d q = s.cross(e1);
    const double v = dir.dot(q) / det;
    t = e2.dot(q) / det;
    // A negative slack shrinks the triangle and a positive one grows it: -1e-9 demands u >= 1e-9,
    // while 1e-9 still accepts a hit just across an edge.
    return u >= -slack && v >= -slack && u + v <= 1.0 + slack;
}

// Indexed mesh in the flat layout the picker takes: vertex k occupies entries 3k to 3k + 2, and
// triangle i uses the same scheme in its index array. vertex() does no range check.
struct RandomMesh {
    std::vector<double> vertices;
    std::vector<std::uint32_t> triangles;
    Index vertexCount() const { return Index(vertices.size() / 3); }
    Index triangleCount() const { return Index(triangles.size() / 3); }
    Eigen::Vector3d vertex(std::uint32_t k) const
    {
        return Eigen::Vector3d(vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2]);
    }
};

RandomMesh randomMesh(RayPickerRandom& random, int vertexCount, int triangleCount)
{
    RandomMesh mesh;
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < vertexCount; ++i)
        points.push_back(random.point(10.0));
    mesh.vertices = rayPickerFlatten(points);
    // Truncation gives indices from 0 to vertexCount - 1. The three corners are drawn
    // independently, so a triangle can repeat a vertex and have no area; the reference loop has to
    // skip those.
    for (int i = 0; i < 3 * triangleCount; ++i)
        mesh.triangles.push_back(std::uint32_t(random.uniform(0, vertexCount)));
    return mesh;
}

TEST(RayPicker, NearestPointMatchesBruteForceOnRandomClouds)
{
    RayPickerRandom random(20261218);
    RayPicker picker;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Eigen::Vector3d> cloud;
        // Between 1 and 400 points, so a pick must exist in each trial and the reused picker sees
        // its input grow and shrink.
        const int n = 1 + int(random.uniform(0, 400));
        for (int i = 0; i < n; ++i)
            cloud.push_back(random.point(50.0));
        const std::vector<double> flat = rayPickerFlatten(cloud);
        const Eigen::Vector3d origin = random.point(100.0), target = random.point(100.0);

        double best = std::numeric_limits<double>::infinity();
        for (const Eigen::Vector3d& p : cloud)
            best = std::min(best, squaredDistanceToLine(p, origin, target));
        const Index picked = picker.nearestPointToRay(flat.data(), n, origin, target);
        ASSERT_GE(picked, 0);
        // Compares distances instead of indices, since two points almost equally near may be
        // ranked differently by rounding. The tolerance is absolute for small values and relative
        // for large ones.
        EXPECT_NEAR(squaredDistanceToLine(cloud[std::size_t(picked)], origin, target), best, 1e-9 * (1 + best));
        // The distance buffer must match the current cloud, with entry i belonging to point i,
        // even after a larger cloud in the previous trial.
        ASSERT_EQ(picker.squaredDistances().size(), std::size_t(n));
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(picker.squaredDistances()[std::size_t(i)], squaredDistanceToLine(cloud[std::size_t(i)], origin, target),
                        1e-9 * (1 + picker.squaredDistances()[std::size_t(i)]));

        // Along the ray: within the radius, not behind the origin, nearest
        // to the origin.
        const double radius = 5.0;
        const Eigen::Vector3d d = (target - origin).normalized();
        Index expected = -1;
        double along = 0.0;
        for (int i = 0; i < n; ++i) {
            // Signed distance along the unit direction, negative for points behind the origin.
            const double s = (cloud[std::size_t(i)] - origin).dot(d);
            // The strict s < along keeps the lower index on a tie. If no point qualifies, expected
            // stays -1, which is also what the picker must return.
            if (squaredDistanceToLine(cloud[std::size_t(i)], origin, target) <= radius * radius && s >= 0 &&
                (expected < 0 || s < along)) {
                expected = i;
                along = s;
            }
        }
        EXPECT_EQ(picker.pickNearestPointAlongRay(flat.data(), n, origin, target, radius), expected);
    }
}

TEST(RayPicker, TriangleHitsMatchBruteForceOnRandomMeshes)
{
    RayPickerRandom random(7);
    RayPicker picker;
    int hits = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const RandomMesh mesh = randomMesh(random, 60, 80);
        // The target lies in a smaller box than the vertices, which reach 10 in each coordinate,
        // so that many lines pass through the mesh.
        const Eigen::Vector3d origin = random.point(30.0), target = random.point(5.0);

        // Triangles hit for sure (strictly inside) and possibly (on an edge
        // within rounding).
        double surest = std::numeric_limits<double>::infinity();
        std::vector<bool> possible(std::size_t(mesh.triangleCount()));
        for (Index i = 0; i < mesh.triangleCount(); ++i) {
            const Eigen::Vector3d a = mesh.vertex(mesh.triangles[3 * i]), b = mesh.vertex(mesh.triangles[3 * i + 1]),
                                  c = mesh.vertex(mesh.triangles[3 * i + 2]);
            // Nearly flat triangles keep possible[i] false, so the test fails if the picker
            // chooses one.
            if ((b - a).cross(c - a).norm() < 1e-9)
                continue;
            double t = 0;
            // Squared distance from the origin to the hit. The sign of t drops out, so hits behind
            // the origin compete equally with those in front.
            if (lineHitsTriangle(origin, target, a, b, c, -1e-9, t))
                surest = std::min(surest, (t * (target - origin)).squaredNorm());
            possible[std::size_t(i)] = lineHitsTriangle(origin, target, a, b, c, 1e-9, t);
        }

        // -1 differs from the 0 expected on a miss, which shows that the picker really writes the
        // weights.
        double u = -1, v = -1;
        const Index picked = picker.pickTriangle(mesh.vertices.data(), mesh.vertexCount(), mesh.triangles.data(),
                                                 mesh.triangleCount(), origin, target, &u, &v);
        // Without a sure hit a miss is acceptable. A pick is acceptable as well, but then it must
        // pass the check for a possible hit below.
        if (std::isinf(surest) && picked < 0) {
            EXPECT_EQ(u, 0.0);
            EXPECT_EQ(v, 0.0);
            continue;
        }
        ASSERT_GE(picked, 0) << "trial " << trial;
        ++hits;
        EXPECT_TRUE(possible[std::size_t(picked)]) << "trial " << trial;

        double x, y, z;
        Index triangle = -2;
        const Index vertex = picker.pickTriangleVertex(mesh.vertices.data(), mesh.vertexCount(),
                                                       mesh.triangles.data(), mesh.triangleCount(), origin, target,
                                                       &triangle);
        EXPECT_EQ(triangle, picked);
        EXPECT_EQ(picker.pickMeshPoint(mesh.vertices.data(), mesh.vertexCount(), mesh.triangles.data(),
                                       mesh.triangleCount(), origin, target, x, y, z),
                  vertex);
        const Eigen::Vector3d hit(x, y, z);
        // One-sided on purpose: an edge hit that is merely possible may lie nearer than the
        // nearest sure one, but the pick must not lie farther away.
        EXPECT_LE((hit - origin).squaredNorm(), surest + 1e-6 * (1 + surest)) << "trial " << trial;
        EXPECT_LT(squaredDistanceToLine(hit, origin, target), 1e-12 * (1 + hit.squaredNorm()));

        // The chosen vertex is the triangle's nearest to the line.
        const std::uint32_t* k = &mesh.triangles[std::size_t(3 * picked)];
        double nearest = std::numeric_limits<double>::infinity();
        for (int j = 0; j < 3; ++j)
            nearest = std::min(nearest, squaredDistanceToLine(mesh.vertex(k[j]), origin, target));
        // Distances are compared because two corners may be equally near the line within rounding.
        EXPECT_NEAR(squaredDistanceToLine(mesh.vertex(std::uint32_t(vertex)), origin, target), nearest,
                    1e-9 * (1 + nearest));
        // The barycentric weights rebuild the hit.
        const Eigen::Vector3d rebuilt =
            u * mesh.vertex(k[2]) + v * mesh.vertex(k[1]) + (1 - u - v) * mesh.vertex(k[0]);
        EXPECT_LT((rebuilt - hit).norm(), 1e-12);
    }
    // Guards against the loop passing mostly through its early continue, where nearly nothing is
    // checked.
    EXPECT_GT(hits, 50) << "the scenes should hit often enough to mean something";
}

// Two triangles of the plane z = 0 sharing the edge from (1, 0) to (0, 1),
// a line along z through points of the plane.
const std::vector<double> kSquareVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
// Vertices 0 to 3 are (0, 0), (1, 0), (0, 1) and (1, 1). Both lists hold the same two triangles,
// so swapping them shows whether the order in the list decides a tie.
const std::vector<std::uint32_t> kLowerThenUpper = {0, 1, 2, 1, 3, 2};
const std::vector<std::uint32_t> kUpperThenLower = {1, 3, 2, 0, 1, 2};

Index pickSquare(RayPicker& picker, const std::vector<std::uint32_t>& triangles, const Eigen::Vector3d& origin,
                 const Eigen::Vector3d& target, double* u = nullptr, double* v = nullptr)
{
    return picker.pickTriangle(kSquareVertices.data(), 4, triangles.data(), Index(triangles.size() / 3), origin,
                               target, u, v);
}

TEST(RayPicker, PointEdgeCases)
{
    RayPicker picker;
    const std::vector<double> one = {1e6, -3e5, 42};
    // The nearest-point query has no radius, so even a point this far from the line is picked.
    EXPECT_EQ(picker.nearestPointToRay(one.data(), 1, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()), 0);
    EXPECT_EQ(picker.nearestPointToRay(one.data(), 0, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()), -1);

    // Equal distances (2 from the z axis): the lower index; the point
    // behind the origin counts the same.
    const std::vector<double> mirrored = {5, 0, 0, 0, 2, 3, 0, -2, -3, 2, 0, 7};
    // The squared distances are 25, 4, 4 and 4, so index 1 wins.
    EXPECT_EQ(picker.nearestPointToRay(mirrored.data(), 4, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()), 1);
    // Starting at the third point, indices count from the pointer passed in, so 0 is the point (0,
    // -2, -3) behind the origin.
    EXPECT_EQ(picker.nearestPointToRay(mirrored.data() + 6, 2, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()), 0);
    // Along the ray, the point behind the origin does not count.
    EXPECT_EQ(picker.pickNearestPointAlongRay(mirrored.data(), 4, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(9, 0, 0),
                                              0.5),
              0);
    // Moving the origin to x = 6 puts the point (5, 0, 0) at -1 along the ray. It still lies on
    // the line, yet no longer qualifies.
    EXPECT_EQ(picker.pickNearestPointAlongRay(mirrored.data(), 4, Eigen::Vector3d(6, 0, 0), Eigen::Vector3d(9, 0, 0),
                                              0.5),
              -1);

    // An origin on the target: distances to that point.
    EXPECT_EQ(picker.nearestPointToRay(mirrored.data(), 4, Eigen::Vector3d(2, 0, 6), Eigen::Vector3d(2, 0, 6)), 3);
    EXPECT_DOUBLE_EQ(picker.squaredDistances()[0], 9 + 36);

    // Matrix forms check their shapes before computing anything.
    RayPicker fresh;
    // Points are columns, so a matrix needs three rows; the next calls give an origin with two
    // entries and then one with two columns.
    EXPECT_EQ(fresh.nearestPointToRayFromMatrix(Eigen::MatrixXd::Ones(4, 5), Eigen::VectorXd::Zero(3),
                                                Eigen::VectorXd::Ones(3)),
              -1);
    EXPECT_EQ(fresh.nearestPointToRayFromMatrix(Eigen::MatrixXd::Ones(3, 5), Eigen::VectorXd::Zero(2),
                                                Eigen::VectorXd::Ones(3)),
              -1);
    EXPECT_EQ(fresh.pickNearestPointAlongRay(Eigen::MatrixXd::Ones(3, 5), Eigen::MatrixXd::Zero(3, 2),
                                             Eigen::MatrixXd::Ones(3, 1), 1.0),
              -1);
    // Needs the fresh picker, as the other one already holds distances from earlier calls.
    EXPECT_TRUE(fresh.squaredDistances().empty());
    // Eigen stores matrices by column by default, so each flat triple becomes one column.
    Eigen::MatrixXd points = Eigen::Map<const Eigen::MatrixXd>(mirrored.data(), 3, 4);
    EXPECT_EQ(fresh.nearestPointToRayFromMatrix(points, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()), 1);
    EXPECT_EQ(fresh.pickNearestPointAlongRay(points, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(9, 0, 0), 0.5), 0);
}

TEST(RayPicker, TriangleEdgeCases)
{
    RayPicker picker;
    const Eigen::Vector3d up = Eigen::Vector3d::UnitZ();

    // Through the shared edge: the triangle listed first.
    const Eigen::Vector3d onEdge(0.5, 0.5, 5);
    EXPECT_EQ(pickSquare(picker, kLowerThenUpper, onEdge, onEdge - up), 0);
    EXPECT_EQ(pickSquare(picker, kUpperThenLower, onEdge, onEdge - up), 0);

    // Inside one triangle: its weights of the third and second vertex.
    double u = -1, v = -1;
    EXPECT_EQ(pickSquare(picker, kLowerThenUpper, Eigen::Vector3d(0.25, 0.5, 2), Eigen::Vector3d(0.25, 0.5, 1), &u, &v),
              0);
    // The point (0.25, 0.5) is 0.5 of the third vertex (0, 1) plus 0.25 of the second (1, 0); the
    // remaining 0.25 belongs to the first.
    EXPECT_DOUBLE_EQ(u, 0.5);
    EXPECT_DOUBLE_EQ(v, 0.25);
    EXPECT_EQ(pickSquare(picker, kLowerThenUpper, Eigen::Vector3d(0.75, 0.75, 2), Eigen::Vector3d(0.75, 0.75, 1)), 1);

    // Parallel to the plane, even inside it, and a miss beside it: no hit,
    // the weights set to 0.
    u = v = -1;
    // This line runs through the lower triangle within its own plane, so there is no single
    // crossing point to report.
    EXPECT_EQ(pickSquare(picker, kLowerThenUpper, Eigen::Vector3d(-1, 0.25, 0), Eigen::Vector3d(2, 0.25, 0), &u, &v),
              -1);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(pickSquare(picker, kLowerThenUpper, Eigen::Vector3d(2, 2, 1), Eigen::Vector3d(2, 2, -1)), -1);
    EXPECT_EQ(picker.pickTriangle(kSquareVertices.data(), 4, kLowerThenUpper.data(), 0, onEdge, onEdge - up), -1);

    // Behind the origin counts like in front; only the distance decides.
    const std::vector<double> stacked = {0, 0, -10, 1, 0, -10, 0, 1, -10, 0, 0, 3, 1, 0, 3, 0, 1, 3};
    // Triangle 0 lies at z = -10 and triangle 1 at z = 3.
    const std::vector<std::uint32_t> farThenNear = {0, 1, 2, 3, 4, 5};
    const Eigen::Vector3d at(0.2, 0.2, 0);
    // From z = 0 the distances are 10 and 3. From z = 4 they are 14 and 1, with the nearer hit
    // behind the origin. From z = -8 they are 2 and 11, so triangle 0 wins.
    EXPECT_EQ(picker.pickTriangle(stacked.data(), 6, farThenNear.data(), 2, at, at + up), 1);
    EXPECT_EQ(picker.pickTriangle(stacked.data(), 6, farThenNear.data(), 2, at + 4 * up, at + 5 * up), 1);
    EXPECT_EQ(picker.pickTriangle(stacked.data(), 6, farThenNear.data(), 2, at - 8 * up, at - 9 * up), 0);

    // Collinear vertices, and indices outside the vertices, are never hit.
    const std::vector<double> line = {0, 0, 0, 1, 1, 0, 2, 2, 0};
    const std::vector<std::uint32_t> degenerate = {0, 1, 2};
    // The line passes exactly through the middle vertex, and still a triangle without area gives
    // no hit.
    EXPECT_EQ(picker.pickTriangle(line.data(), 3, degenerate.data(), 1, Eigen::Vector3d(1, 1, 1),
                                  Eigen::Vector3d(1, 1, -1)),
              -1);
    // Index 4 is one past the last of the four vertices. That triangle is skipped but keeps its
    // place in the count, so the second one is still reported as 1.
    const std::vector<std::uint32_t> outside = {0, 1, 4, 1, 3, 2};
    EXPECT_EQ(pickSquare(picker, outside, Eigen::Vector3d(0.2, 0.2, 1), Eigen::Vector3d(0.2, 0.2, 0)), -1);
    EXPECT_EQ(pickSquare(picker, outside, Eigen::Vector3d(0.8, 0.8, 1), Eigen::Vector3d(0.8, 0.8, 0)), 1);
}

TEST(RayPicker, MeshPointAndVertex)
{
    RayPicker picker;
    double x = 7, y = 7, z = 7;
    Index triangle = -2;
    // Near the second vertex of the first triangle.
    const Eigen::Vector3d at(0.7, 0.1, 3);
    // Squared distances from (0.7, 0.1) to the corners are 0.5, 0.1 and 1.3. The result is an
    // index into the mesh's vertices, not a corner number from 0 to 2.
    EXPECT_EQ(picker.pickTriangleVertex(kSquareVertices.data(), 4, kLowerThenUpper.data(), 2, at,
                                        at - Eigen::Vector3d::UnitZ(), &triangle),
              1);
    EXPECT_EQ(triangle, 0);
    EXPECT_EQ(picker.pickMeshPoint(kSquareVertices.data(), 4, kLowerThenUpper.data(), 2, at,
                                   at - Eigen::Vector3d::UnitZ(), x, y, z),
              1);
    EXPECT_NEAR(x, 0.7, 1e-15);
    EXPECT_NEAR(y, 0.1, 1e-15);
    EXPECT_NEAR(z, 0.0, 1e-15);

    // A miss: -1, the position zeroed.
    x = y = z = 7;
    EXPECT_EQ(picker.pickMeshPoint(kSquareVertices.data(), 4, kLowerThenUpper.data(), 2, Eigen::Vector3d(3, 3, 1),
                                   Eigen::Vector3d(3, 3, 0), x, y, z),
              -1);
    EXPECT_EQ(Eigen::Vector3d(x, y, z), Eigen::Vector3d::Zero());
    // Neither a valid triangle here nor -1, so the check below proves that a miss overwrites it.
    triangle = 5;
    EXPECT_EQ(picker.pickTriangleVertex(kSquareVertices.data(), 4, kLowerThenUpper.data(), 2, Eigen::Vector3d(3, 3, 1),
                                        Eigen::Vector3d(3, 3, 0), &triangle),
              -1);
    EXPECT_EQ(triangle, -1);

    // Matrix form, and its shape checks.
    const Eigen::MatrixXd vertices = Eigen::Map<const Eigen::MatrixXd>(kSquareVertices.data(), 3, 4);
    const RayPicker::TriangleMatrix triangles =
        Eigen::Map<const RayPicker::TriangleMatrix>(kLowerThenUpper.data(), 3, 2);
    // Starts empty; the call has to size it to three. That is asserted before the subtraction,
    // which needs equal sizes.
    Eigen::VectorXd hit;
    // The line comes from below the plane and crosses the upper triangle at (0.9, 0.8), nearest to
    // vertex 3 at (1, 1).
    EXPECT_EQ(picker.pickMeshPointFromMatrices(vertices, triangles, Eigen::Vector3d(0.9, 0.8, -1),
                                               Eigen::Vector3d(0.9, 0.8, 1), hit),
              3);
    ASSERT_EQ(hit.size(), 3);
    EXPECT_LT((hit - Eigen::Vector3d(0.9, 0.8, 0)).norm(), 1e-15);
    EXPECT_EQ(picker.pickMeshPointFromMatrices(vertices.topRows(2), triangles, Eigen::Vector3d(0.9, 0.8, -1),
                                               Eigen::Vector3d(0.9, 0.8, 1), hit),
              -1);
    // hit still held the previous position, so a failed shape check must reset it to zero just as
    // a miss does.
    EXPECT_EQ(hit, Eigen::VectorXd::Zero(3));
    EXPECT_EQ(picker.pickMeshPointFromMatrices(vertices, triangles.topRows(2), Eigen::Vector3d(0.9, 0.8, -1),
                                               Eigen::Vector3d(0.9, 0.8, 1), hit),
              -1);
}

} // namespace
