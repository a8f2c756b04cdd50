// Edge-collapse decimation: exact vertex targets on spheres, sharp boxes
// kept by the candidate angle, boundaries, fold-overs, reproducibility and
// the two bounded forms.
#include <gtest/gtest.h>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/MeshDecimator.h"

#include <set>

using VeskCore::Mesh;
using VeskTest::Shape;

namespace {

// Positions are compared as exact floats, which works only as long as surviving vertices are never
// recomputed. Vertices at the same position collapse into one entry.
std::set<std::array<float, 3>> positions(const Shape& s)
{
    std::set<std::array<float, 3>> out;
    for (Eigen::Index i = 0; i < s.vertices.cols(); ++i)
        out.insert({s.vertices(0, i), s.vertices(1, i), s.vertices(2, i)});
    return out;
}

// std::includes needs both ranges sorted by the same order, which iterating over a std::set
// provides.
bool subset(const std::set<std::array<float, 3>>& a, const std::set<std::array<float, 3>>& b)
{
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// Icosphere without the faces whose centroids lie above z = 0.7: an open
// cap with one boundary loop.
Shape openSphere(int levels)
{
    const Shape s = VeskTest::icosphere(levels);
    std::vector<Eigen::Index> keep;
    for (Eigen::Index j = 0; j < s.triangles.cols(); ++j) {
        float z = 0;
        for (int k = 0; k < 3; ++k)
            z += s.vertices(2, s.triangles(k, j)) / 3.0f;
        if (z < 0.7f)
            keep.push_back(j);
    }
    // The vertices are copied whole so that the triangle indices stay valid. Those above the cut
    // lose their faces and remain as isolated vertices.
    Shape out{s.vertices, VeskTest::Triangles(3, static_cast<Eigen::Index>(keep.size()))};
    for (std::size_t j = 0; j < keep.size(); ++j)
        out.triangles.col(static_cast<Eigen::Index>(j)) = s.triangles.col(keep[j]);
    return out;
}

} // namespace

TEST(MeshDecimatorTest, ReachesExactTargetsOnASphere)
{
    const Shape sphere = VeskTest::icosphere(4); // 2562 vertices
    const auto input = positions(sphere);
    // The allowed distance grows as the target shrinks, because fewer flat faces follow the sphere
    // less closely.
    const struct {
        std::uint32_t target;
        double hausdorff;
    } cases[] = {{2000, 0.01}, {500, 0.06}, {100, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Mesh mesh = VeskTest::meshOf(sphere);
        VeskCore::MeshDecimator(mesh).apply(c.target, 180.0f, 60.0f);
        const Shape out = VeskTest::shapeOf(mesh);
        EXPECT_EQ(out.vertices.cols(), c.target);
        // On a closed triangle mesh 3F = 2E, so V - E + F = 2 gives F = 2V - 4: a target of 500
        // leaves 996 faces.
        EXPECT_EQ(out.triangles.cols(), 2 * static_cast<Eigen::Index>(c.target) - 4) << "closed genus 0";
        EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
        EXPECT_TRUE(subset(positions(out), input)) << "surviving vertices never move";
        EXPECT_LT(VeskTest::hausdorff(out, sphere), c.hausdorff);
        // No face folds over: every normal still points outwards.
        for (Eigen::Index j = 0; j < out.triangles.cols(); ++j)
            EXPECT_GT(VeskTest::faceNormal(out, j).dot(out.vertices.col(out.triangles(0, j)).cast<double>()), 0.0);
        // The vertex property named "angle" is working data and must not stay behind in the
        // caller's mesh.
        OpenMesh::VPropHandleT<float> angle;
        EXPECT_FALSE(mesh.get_property_handle(angle, "angle"));
        EXPECT_FALSE(mesh.has_face_normals()) << "normals requested by the decimator are released";
    }
}

TEST(MeshDecimatorTest, CandidateAngleKeepsTheEdgesOfABox)
{
    // 386 vertices, of which the 150 at least two edges inside a face have
    // flat neighbourhoods (the vertex normals along the edges are tilted).
    const Shape box = VeskTest::box(Eigen::Vector3f(1, 2, 3), 8);
    Mesh flatOnly = VeskTest::meshOf(box);
    VeskCore::MeshDecimator(flatOnly).apply(250, 30.0f, 60.0f);
    const Shape kept = VeskTest::shapeOf(flatOnly);
    // Only 136 of the 386 vertices have to go, fewer than the 150 flat ones, so the target is met
    // exactly.
    EXPECT_EQ(kept.vertices.cols(), 250);
    Mesh floor = VeskTest::meshOf(box);
    // A target of 100 would need 286 removals, but only the 150 flat vertices qualify, so the run
    // has to end by itself at 236 rather than search on for candidates.
    VeskCore::MeshDecimator(floor).apply(100, 30.0f, 60.0f);
    EXPECT_EQ(floor.n_vertices(), 386u - 150u) << "stops above the target when nothing is left to collapse";
    EXPECT_TRUE(VeskTest::isManifold(kept.triangles, kept.vertices.cols(), true));
    EXPECT_LT(VeskTest::hausdorff(kept, box), 1e-5);
    // Edges between coplanar faces have an angle of about 0 and are not counted. Each side of the
    // box needs at least one sharp mesh edge, hence the lower bound of 12.
    int sharp = 0;
    for (double a : VeskTest::normalAnglesAtEdges(kept))
        sharp += a > 1e-3;
    EXPECT_GE(sharp, 12) << "the box's twelve edges are still there";

    // With every vertex eligible the corners go too, and the box rounds off.
    Mesh all = VeskTest::meshOf(box);
    VeskCore::MeshDecimator(all).apply(20, 180.0f, 180.0f);
    EXPECT_EQ(all.n_vertices(), 20u);
    EXPECT_GT(VeskTest::hausdorff(VeskTest::shapeOf(all), box), 0.05);

    // A zero candidate angle only takes vertices whose neighbours' normals
    // equal their own: the flat inside of the box's faces.
    Mesh zero = VeskTest::meshOf(box);
    VeskCore::MeshDecimator(zero).apply(100, 0.0f, 60.0f);
    // Taking vertices from the inside of a flat face leaves the surface where it was, so the
    // distance is only rounding.
    EXPECT_LT(VeskTest::hausdorff(VeskTest::shapeOf(zero), box), 1e-5);
}

TEST(MeshDecimatorTest, TargetAtOrAboveTheCountAndBoundaries)
{
    const Shape cap = openSphere(3);
    Mesh same = VeskTest::meshOf(cap);
    OpenMesh::VPropHandleT<float> label;
    same.add_property(label, "visibility_label");
    for (auto v : same.vertices())
        same.property(label, v) = 5.0f;
    // OpenMesh only marks the face as deleted here, and the false keeps vertices that lose their
    // last face. n_faces() still counts the face until garbage collection, so the count below
    // shows that apply collects even when there is nothing to decimate.
    same.delete_face(Mesh::FaceHandle(3), false);
    const std::size_t count = same.n_vertices();
    VeskCore::MeshDecimator(same).apply(static_cast<std::uint32_t>(count), 180.0f, 60.0f);
    EXPECT_EQ(same.n_vertices(), count);
    EXPECT_EQ(same.n_faces(), static_cast<std::size_t>(cap.triangles.cols() - 1)) << "garbage collected";
    // Without a collapse the labels keep their values; the run further down, which does decimate,
    // sets them to -1.
    for (auto v : same.vertices())
        EXPECT_EQ(same.property(label, v), 5.0f);

    Mesh mesh = VeskTest::meshOf(cap);
    std::set<std::array<float, 3>> boundary;
    // OpenMesh reports an isolated vertex as a boundary vertex too. The ones left over from
    // cutting the cap have to be excluded, since they belong to no loop that must be kept.
    for (auto v : mesh.vertices())
        if (mesh.is_boundary(v) && !mesh.is_isolated(v))
            boundary.insert({mesh.point(v)[0], mesh.point(v)[1], mesh.point(v)[2]});
    // The handle is bound anew to this mesh. No label is written before apply, so the -1 found
    // afterwards comes from the decimation.
    mesh.add_property(label, "visibility_label");
    VeskCore::MeshDecimator(mesh).apply(60, 180.0f, 60.0f);
    EXPECT_TRUE(subset(boundary, positions(VeskTest::shapeOf(mesh)))) << "boundary vertices are never removed";
    for (auto v : mesh.vertices())
        EXPECT_EQ(mesh.property(label, v), -1.0f);
}

TEST(MeshDecimatorTest, ReproducibleAndContinuesItsRandomSequence)
{
    const Shape sphere = VeskTest::withNoise(VeskTest::icosphere(3), 0.01f, 4);
    Mesh a = VeskTest::meshOf(sphere), b = VeskTest::meshOf(sphere);
    // Each decimator holds its own generator, and both start from the same state, so equal calls
    // on equal meshes must match down to the last bit.
    VeskCore::MeshDecimator da(a), db(b);
    da.apply(400, 180.0f, 60.0f);
    db.apply(400, 180.0f, 60.0f);
    const Shape first = VeskTest::shapeOf(a);
    EXPECT_EQ(first.vertices, VeskTest::shapeOf(b).vertices);
    EXPECT_EQ(first.triangles, VeskTest::shapeOf(b).triangles);

    // The same object goes on with its generator; a new one starts over.
    Mesh c = VeskTest::meshOf(first);
    // Both meshes hold the same vertices and triangles at this point. The generator in da has
    // already advanced through the first run while the new object's starts from the beginning, so
    // a different choice of vertices is expected.
    da.apply(200, 180.0f, 60.0f);
    VeskCore::MeshDecimator(c).apply(200, 180.0f, 60.0f);
    EXPECT_EQ(a.n_vertices(), 200u);
    EXPECT_EQ(c.n_vertices(), 200u);
    EXPECT_NE(VeskTest::shapeOf(a).vertices, VeskTest::shapeOf(c).vertices);
}

TEST(MeshDecimatorTest, EdgeLengthAndReprojectionSizeForms)
{
    const Shape sphere = VeskTest::icosphere(3);
    double meanEdge = 0;
    int edges = 0;
    // Each edge of the closed sphere is visited twice, once from each of its faces. As this holds
    // for every edge, the mean is not affected.
    for (Eigen::Index j = 0; j < sphere.triangles.cols(); ++j)
        for (int k = 0; k < 3; ++k, ++edges)
            meanEdge += (sphere.vertices.col(sphere.triangles(k, j)) - sphere.vertices.col(sphere.triangles((k + 1) % 3, j))).norm();
    meanEdge /= edges;

    Mesh none = VeskTest::meshOf(sphere);
    // The first argument is a factor on the mean edge length, not a length: 0.5 lies below every
    // edge, and 1.5 above enough of them to let collapses happen.
    VeskCore::MeshDecimator(none).applyByEdgeLength(0.5f, 180.0f, 60.0f);
    EXPECT_EQ(none.n_vertices(), 642u) << "every edge is longer than half the mean";
    Mesh some = VeskTest::meshOf(sphere);
    VeskCore::MeshDecimator(some).applyByEdgeLength(1.5f, 180.0f, 60.0f);
    const Shape out = VeskTest::shapeOf(some);
    EXPECT_LT(out.vertices.cols(), 642);
    EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    EXPECT_LT(VeskTest::hausdorff(out, sphere), 3 * meanEdge);

    // Face sizes: the removed faces' share goes to the faces around, so the
    // total stays (every vertex of a closed sphere has faces left over).
    Mesh sized = VeskTest::meshOf(sphere);
    VeskCore::MeshDecimator(sized).applyByReprojectionSize(1.0f, 180.0f, 60.0f);
    EXPECT_EQ(sized.n_vertices(), 642u) << "without \"reprojection_size\" nothing happens";
    OpenMesh::FPropHandleT<float> size;
    sized.add_property(size, "reprojection_size");
    double before = 0;
    for (auto f : sized.faces()) {
        // The sizes run from 1.000 to 1.006 by index, so the faces are not all equal but still
        // close to one another.
        sized.property(size, f) = 1.0f + 0.001f * static_cast<float>(f.idx() % 7);
        before += sized.property(size, f);
    }
    VeskCore::MeshDecimator(sized).applyByReprojectionSize(1.5f, 180.0f, 60.0f);
    EXPECT_LT(sized.n_vertices(), 642u);
    double after = 0, largest = 0;
    for (auto f : sized.faces()) {
        after += sized.property(size, f);
        largest = std::max(largest, static_cast<double>(sized.property(size, f)));
    }
    // The shares are added up in float, so the total is compared with a relative tolerance of one
    // in a thousand.
    EXPECT_NEAR(after, before, 1e-3 * before);
    OpenMesh::VPropHandleT<float> vertexSize;
    // This property stays in the mesh after the run, unlike the working data of the plain form.
    EXPECT_TRUE(sized.get_property_handle(vertexSize, "reprojection_size_vertex"));
    EXPECT_TRUE(VeskTest::isManifold(VeskTest::shapeOf(sized).triangles, static_cast<Eigen::Index>(sized.n_vertices()), true));
}
