// Hole filling: listing loops, ear filling to closed manifold surfaces,
// the clean-up of loops meeting at a vertex, and the self-intersection
// guard, with Möller's triangle test checked on its own.
#include <gtest/gtest.h>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/MeshHoleFillerEx.h"
#include "VeskCore/Math/TriangleIntersection.h"
#include "support/LogCapture.h"

#include <set>

using VeskCore::Mesh;
using VeskCore::MeshHoleFillerEx;
using VeskTest::Shape;

namespace {

// The shape without the triangles for which `cut` holds.
template <class Cut>
Shape without(const Shape& s, Cut cut)
{
    std::vector<Eigen::Index> keep;
    for (Eigen::Index j = 0; j < s.triangles.cols(); ++j)
        if (!cut(j))
            keep.push_back(j);
    // All vertices are kept, even those without a face, so indices in the result mean the same as
    // in the input. Several tests below compare the two directly.
    Shape out{s.vertices, VeskTest::Triangles(3, static_cast<Eigen::Index>(keep.size()))};
    for (std::size_t j = 0; j < keep.size(); ++j)
        out.triangles.col(static_cast<Eigen::Index>(j)) = s.triangles.col(keep[j]);
    return out;
}

Eigen::Vector3f centroid(const Shape& s, Eigen::Index j)
{
    return (s.vertices.col(s.triangles(0, j)) + s.vertices.col(s.triangles(1, j)) + s.vertices.col(s.triangles(2, j))) / 3.0f;
}

// Pairs of faces that share no vertex and intersect.
int selfIntersections(const Shape& s)
{
    int count = 0;
    for (Eigen::Index a = 0; a < s.triangles.cols(); ++a)
        for (Eigen::Index b = a + 1; b < s.triangles.cols(); ++b) {
            bool shared = false;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    shared = shared || s.triangles(i, a) == s.triangles(j, b);
            if (shared)
                continue;
            // trianglesIntersect also reports triangles that merely touch, so neighbours sharing a
            // vertex would always count; that is why they are skipped above. Every remaining pair
            // is tested, which is quadratic in the number of faces and suits only small meshes.
            count += VeskCore::trianglesIntersect(s.vertices.col(s.triangles(0, a)), s.vertices.col(s.triangles(1, a)),
                                                  s.vertices.col(s.triangles(2, a)), s.vertices.col(s.triangles(0, b)),
                                                  s.vertices.col(s.triangles(1, b)), s.vertices.col(s.triangles(2, b)));
        }
    return count;
}

// Appends shape b to shape a (b's indices shifted).
Shape joined(const Shape& a, const Shape& b)
{
    Shape out;
    out.vertices.resize(3, a.vertices.cols() + b.vertices.cols());
    out.vertices << a.vertices, b.vertices;
    out.triangles.resize(3, a.triangles.cols() + b.triangles.cols());
    // With 10 vertices in a, the index 0 of b becomes 10.
    out.triangles << a.triangles, (b.triangles.array() + static_cast<std::uint32_t>(a.vertices.cols())).matrix();
    return out;
}

} // namespace

TEST(TriangleIntersectionTest, Cases)
{
    using V = Eigen::Vector3f;
    // The fixed triangle lies in the plane z = 0 with its long side on x + y = 2. Each case is
    // tested in both argument orders, because the answer must not depend on which triangle comes
    // first.
    const V a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    const struct {
        const char* what;
        V u0, u1, u2;
        bool expected;
    } cases[] = {
        {"above", V(0, 0, 1), V(1, 0, 1), V(0, 1, 1), false},
        {"piercing", V(0.5f, 0.5f, -1), V(0.5f, 0.5f, 1), V(1.5f, 0.5f, 1), true},
        {"crossing line outside", V(3, 3, -1), V(3, 3, 1), V(4, 3, 1), false},
        {"touching at a vertex", V(2, 0, 0), V(3, 0, 1), V(3, 1, 1), true},
        {"touching along an edge", V(0, 0, 0), V(2, 0, 0), V(1, 0, 1), true},
        {"coplanar overlapping", V(0.5f, 0.5f, 0), V(3, 0.5f, 0), V(0.5f, 3, 0), true},
        {"coplanar inside", V(0.2f, 0.2f, 0), V(0.6f, 0.2f, 0), V(0.2f, 0.6f, 0), true},
        {"coplanar apart", V(3, 3, 0), V(4, 3, 0), V(3, 4, 0), false},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(VeskCore::trianglesIntersect(a, b, c, t.u0, t.u1, t.u2), t.expected) << t.what;
        EXPECT_EQ(VeskCore::trianglesIntersect(t.u0, t.u1, t.u2, a, b, c), t.expected) << t.what << " swapped";
    }
}

TEST(MeshHoleFillerExTest, ClosedMeshAndOneTriangularHole)
{
    Mesh closed = VeskTest::meshOf(VeskTest::icosphere(2));
    MeshHoleFillerEx none(closed);
    EXPECT_EQ(none.getNumberOfHoles(), 0);
    VeskTest::LogCapture log;
    // Without any hole even index 0 is out of range. The call must log this and return an empty
    // matrix.
    EXPECT_EQ(none.fillHole(0, false).size(), 0);
    EXPECT_TRUE(log.contains("Assert failed at src/VeskCore/Math/MeshHoleFillerEx("));
    EXPECT_TRUE(log.contains("invalid input"));

    const Shape sphere = VeskTest::icosphere(2);
    Mesh mesh = VeskTest::meshOf(without(sphere, [](Eigen::Index j) { return j == 5; }));
    MeshHoleFillerEx filler(mesh);
    ASSERT_EQ(filler.numberOfHoles(), 1);
    const auto boundary = filler.getHoleBoundary(0);
    ASSERT_EQ(boundary.size(), 3);
    // The loop may start at any of its vertices, so the corners are compared as sets.
    EXPECT_EQ(std::set<std::uint32_t>(boundary.data(), boundary.data() + 3),
              std::set<std::uint32_t>(sphere.triangles.col(5).data(), sphere.triangles.col(5).data() + 3));
    // The flag starts out true, so finding it false shows that fillHole wrote it on success.
    bool failed = true;
    const auto tris = filler.fillHole(0, false, &failed);
    EXPECT_FALSE(failed);
    ASSERT_EQ(tris.cols(), 1);
    // The new face is oriented like the one that was removed.
    const Shape out = VeskTest::shapeOf(mesh);
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));

    log.clear();
    // Filling does not renumber the holes. Index 0 still refers to the loop found at construction,
    // whose start edge now has faces on both sides, so the request is refused.
    EXPECT_EQ(filler.getHoleBoundary(0).size(), 0) << "the start edge is no longer on a boundary";
    EXPECT_TRUE(log.contains("invalid input"));
}

TEST(MeshHoleFillerExTest, HolesOfNVerticesTakeNMinusTwoTriangles)
{
    // A flat grid with its middle square cut out: two loops, the inner one
    // of 4 vertices closed by 2 triangles.
    Shape grid = VeskTest::box(Eigen::Vector3f(3, 3, 3), 3);
    // The lambda reads grid while the new shape is being built. This works because without()
    // collects its result in a separate object and the assignment happens only after it returns.
    grid = without(grid, [&](Eigen::Index j) {
        const Eigen::Vector3f c = centroid(grid, j);
        return VeskTest::faceNormal(grid, j).z() < 0.99 || (c.x() > 1 && c.x() < 2 && c.y() > 1 && c.y() < 2);
    });
    Mesh flat = VeskTest::meshOf(grid);
    MeshHoleFillerEx filler(flat);
    ASSERT_EQ(filler.getNumberOfHoles(), 2);
    // The order in which the loops are listed is not assumed; they are told apart by size. The
    // inner one has 4 vertices and the outline of the 3 by 3 square has 4 * 3 = 12.
    for (int i = 0; i < 2; ++i) {
        const auto boundary = filler.getHoleBoundary(i);
        if (boundary.size() == 4)
            EXPECT_EQ(filler.fillHole(i, false).cols(), 2);
        else
            EXPECT_EQ(boundary.size(), 12);
    }

    // Caps of a sphere: a hole of n vertices on a manifold rim takes n - 2.
    const Shape sphere = VeskTest::icosphere(3);
    for (float height : {0.95f, 0.8f, 0.5f}) {
        SCOPED_TRACE(height);
        Mesh mesh = VeskTest::meshOf(without(sphere, [&](Eigen::Index j) { return centroid(sphere, j).z() > height; }));
        MeshHoleFillerEx capFiller(mesh);
        ASSERT_EQ(capFiller.getNumberOfHoles(), 1);
        const Eigen::Index n = capFiller.getHoleBoundary(0).size();
        // Every triangle but the last closes off one vertex of the loop, and the last one covers
        // the remaining three. A loop of 4 therefore takes 2 triangles and a loop of 12 takes 10.
        EXPECT_EQ(capFiller.fillHole(0, false).cols(), n - 2);
        const Shape out = VeskTest::shapeOf(mesh);
        EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    }
}

TEST(MeshHoleFillerExTest, SphereWithSeveralHolesBecomesClosedWithoutSelfIntersections)
{
    const Shape sphere = VeskTest::icosphere(3);
    const Eigen::Vector3f centres[] = {{0, 0, 1}, {1, 0, 0}, {0, -0.6f, -0.8f}};
    const float radii[] = {0.45f, 0.3f, 0.6f};
    const Shape holed = without(sphere, [&](Eigen::Index j) {
        for (int h = 0; h < 3; ++h)
            if ((centroid(sphere, j) - centres[h]).norm() < radii[h])
                return true;
        return false;
    });
    Mesh mesh = VeskTest::meshOf(holed);
    MeshHoleFillerEx filler(mesh);
    ASSERT_EQ(filler.getNumberOfHoles(), 3);
    // Starts at -1 so that the 0 below can only come from fillAllHoles.
    int unfilled = -1;
    const auto tris = filler.fillAllHoles(false, &unfilled);
    EXPECT_EQ(unfilled, 0);
    const Shape out = VeskTest::shapeOf(mesh);
    EXPECT_EQ(out.triangles.cols(), holed.triangles.cols() + tris.cols());
    // Vertices inside the holes lost all their faces but are still in the vertex matrix. The genus
    // formula F = 2V - 4 holds only for vertices in use, so these are counted from the triangles.
    std::set<std::uint32_t> used(out.triangles.data(), out.triangles.data() + out.triangles.size());
    EXPECT_EQ(out.triangles.cols(), 2 * static_cast<Eigen::Index>(used.size()) - 4) << "a closed surface of genus 0";
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    EXPECT_EQ(selfIntersections(out), 0);
    // The fillings are spanned between rim vertices and cut below the round surface, which is why
    // the bound is far looser than rounding.
    EXPECT_LT(VeskTest::oneSidedDistance(out, sphere), 0.2);
}

TEST(MeshHoleFillerExTest, LoopsMeetingAtAVertexAreMergedFirst)
{
    // Two faces that share only one vertex: cutting both makes two loops
    // through that vertex; the faces around it are deleted before listing.
    const Shape sphere = VeskTest::icosphere(2);
    Eigen::Index first = 0, second = -1;
    for (Eigen::Index j = 1; j < sphere.triangles.cols() && second < 0; ++j) {
        int shared = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                shared += sphere.triangles(a, first) == sphere.triangles(b, j);
        // One common vertex means the faces meet at a corner. Two would mean a common edge, and
        // cutting both would then open one single loop.
        if (shared == 1)
            second = j;
    }
    ASSERT_GE(second, 0);
    Mesh mesh = VeskTest::meshOf(without(sphere, [&](Eigen::Index j) { return j == first || j == second; }));
    MeshHoleFillerEx filler(mesh);
    // At the shared vertex a walk along the boundary could continue into either loop. Removing the
    // faces around it joins both cuts into one hole with a simple rim.
    EXPECT_EQ(filler.getNumberOfHoles(), 1);
    // The mesh is already changed by constructing the filler, before any fill is requested: it has
    // fewer faces than the two cuts left.
    EXPECT_LT(mesh.n_faces(), static_cast<std::size_t>(sphere.triangles.cols() - 2));
    filler.fillAllHoles(false);
    const Shape out = VeskTest::shapeOf(mesh);
    // The shared vertex lost all its faces and stays isolated; the rest is
    // closed.
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
}

TEST(MeshHoleFillerExTest, AvoidsFillingsThatPierceTheMesh)
{
    // An open-topped fine box with a small sphere poking through its top:
    // the big triangles closing the top cut the sphere.
    const Shape box = VeskTest::box(Eigen::Vector3f(1, 1, 1), 16);
    const Shape open = without(box, [&](Eigen::Index j) { return VeskTest::faceNormal(box, j).z() > 0.99; });
    Shape ball = VeskTest::icosphere(2, 0.15f);
    // The ball of radius 0.15 is centred in the opening at height 1, so it reaches both above and
    // below the plane that the filling has to span.
    ball.vertices.colwise() += Eigen::Vector3f(0.5f, 0.5f, 1.0f);
    const Shape scene = joined(open, ball);

    Mesh guarded = VeskTest::meshOf(scene);
    MeshHoleFillerEx filler(guarded);
    // The ball is a closed surface of its own and adds no loop; the only hole is the rim of the
    // box.
    ASSERT_EQ(filler.getNumberOfHoles(), 1);
    bool failed = false;
    // The second argument turns the intersection check on. When no valid filling is found, the
    // call returns no triangles, raises the flag and leaves the mesh as it was.
    EXPECT_EQ(filler.fillHole(0, true, &failed).size(), 0);
    EXPECT_TRUE(failed);
    const Shape after = VeskTest::shapeOf(guarded);
    EXPECT_EQ(after.triangles, scene.triangles) << "the mesh is as before the call";
    EXPECT_EQ(after.vertices, scene.vertices);
    int unfilled = 0;
    // A refused hole is counted as unfilled and does not stop the call.
    EXPECT_EQ(filler.fillAllHoles(true, &unfilled).size(), 0);
    EXPECT_EQ(unfilled, 1);

    Mesh unguarded = VeskTest::meshOf(scene);
    MeshHoleFillerEx plain(unguarded);
    // The rim has 16 edges on each of its 4 sides, 64 vertices in all, so the unchecked filling
    // takes 62 triangles.
    EXPECT_EQ(plain.fillHole(0, false).cols(), 4 * 16 - 2);

    // Small triangles are never tested: a triangular hole of the sphere with
    // a sliver through it is filled anyway.
    const Shape sphere = VeskTest::icosphere(3);
    Shape holed = without(sphere, [](Eigen::Index j) { return j == 0; });
    const Eigen::Vector3f c = centroid(sphere, 0);
    Shape sliver;
    sliver.vertices.resize(3, 3);
    // The first two corners lie on the line from the origin through the face's centroid, one at
    // 0.9 and one at 1.1 times its distance, so the sliver passes through the hole. The small
    // shift in x on the third corner gives it an area.
    for (int k = 0; k < 3; ++k) {
        sliver.vertices(k, 0) = 0.9f * c[k];
        sliver.vertices(k, 1) = 1.1f * c[k];
        sliver.vertices(k, 2) = 1.1f * c[k] + (k == 0 ? 0.01f : 0.0f);
    }
    sliver.triangles.resize(3, 1);
    sliver.triangles << 0, 1, 2;
    Mesh small = VeskTest::meshOf(joined(holed, sliver));
    MeshHoleFillerEx smallFiller(small);
    int tri = -1;
    // The sliver is an open triangle, so its own outline is listed as a hole of 3 vertices as
    // well. joined() places its vertices after those of the sphere, so an index below
    // sphere.vertices.cols() identifies the hole that is wanted.
    for (int i = 0; i < smallFiller.getNumberOfHoles(); ++i)
        if (smallFiller.getHoleBoundary(i).size() == 3 && smallFiller.getHoleBoundary(i)(0) < sphere.vertices.cols())
            tri = i;
    ASSERT_GE(tri, 0);
    // The failure flag can also be passed as an int. It starts at 1, so the 0 below shows that
    // success was written.
    int failedFlag = 1;
    EXPECT_EQ(smallFiller.fillHole(tri, true, &failedFlag).cols(), 1);
    EXPECT_EQ(failedFlag, 0);
}
