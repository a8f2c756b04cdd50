// Edge-midpoint densification: exact target counts, kept vertices, carried
// labels and the edge-length form.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <vector>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/MeshDensifier.h"

using VeskCore::Mesh;
using VeskTest::Shape;

namespace {

// A 2 by 1 rectangle in the plane z = 0, with the faces (0, 1, 2) and (0, 2, 3) sharing the
// diagonal 0-2. At about 2.236 the diagonal is longer than any side.
Shape rectangle()
{
    Shape s;
    s.vertices.resize(3, 4);
    s.vertices << 0, 2, 2, 0, 0, 0, 1, 1, 0, 0, 0, 0;
    s.triangles.resize(3, 2);
    s.triangles << 0, 0, 1, 2, 2, 3;
    return s;
}

// The edge-length form's rule with every length measured afresh in every
// pass: the densifier keeps its lengths through the splits instead.
void densifyMeasuringEveryPass(Mesh& mesh, float maxEdgeLength, std::uint32_t maxVertexCount)
{
    const auto longest = [&] {
        float l = 0.0f;
        for (auto e : mesh.edges())
            l = std::max(l, mesh.calc_edge_length(e));
        return l;
    };
    while (longest() > maxEdgeLength && mesh.n_vertices() < maxVertexCount) {
        // Holds the longest edge of each face, measured before the pass splits anything. The
        // vector is rebuilt in each pass because splits add faces.
        std::vector<float> faceMax(mesh.n_faces(), 0.0f);
        for (auto f : mesh.faces())
            for (auto h : mesh.fh_range(f))
                faceMax[static_cast<std::size_t>(f.idx())] =
                    std::max(faceMax[static_cast<std::size_t>(f.idx())], mesh.calc_edge_length(h));
        std::vector<Mesh::EdgeHandle> candidates;
        for (auto e : mesh.edges()) {
            const float length = mesh.calc_edge_length(e);
            float m = 0.0f;
            for (int side = 0; side < 2; ++side) {
                const Mesh::FaceHandle f = mesh.face_handle(mesh.halfedge_handle(e, side));
                // A boundary edge has a face on one side only; the invalid handle on the other
                // side must not be used as an index.
                if (f.is_valid())
                    m = std::max(m, faceMax[static_cast<std::size_t>(f.idx())]);
            }
            // An edge qualifies only if it is the longest in both faces beside it. The rectangle's
            // diagonal passes at 2.236, while its side of length 2 fails because of the diagonal.
            // Edges tied for longest in a face can both qualify.
            if (length >= maxEdgeLength && length >= m)
                candidates.push_back(e);
        }
        // Another pass over an unchanged mesh would find the same result, so an empty list has to
        // end the loop.
        if (candidates.empty())
            return;
        // The candidates are gathered first and split afterwards, so a split does not influence
        // the choice within the same pass. Splitting only appends elements, which keeps the
        // remaining edge handles valid. The order here also decides the indices of the new
        // vertices, which the exact comparison relies on.
        for (const Mesh::EdgeHandle e : candidates) {
            const Mesh::HalfedgeHandle h = mesh.halfedge_handle(e, 0);
            const Mesh::VertexHandle v =
                mesh.add_vertex((mesh.point(mesh.from_vertex_handle(h)) + mesh.point(mesh.to_vertex_handle(h))) * 0.5f);
            // split_copy hands the properties of the split edge on to the new one, which a plain
            // split would not do.
            mesh.split_copy(e, v);
            // Checked after every single split, so the count lands exactly on the cap even in the
            // middle of a pass.
            if (mesh.n_vertices() == maxVertexCount)
                return;
        }
    }
}

} // namespace

TEST(MeshDensifierTest, SplitsTheLongestEdgesFirst)
{
    // One triangle with one clearly longest edge (0-1): split at its midpoint.
    Shape tri;
    tri.vertices.resize(3, 3);
    // The corners (0, 0), (4, 0) and (1, 1) give edge lengths of 4, about 3.16 and about 1.41.
    tri.vertices << 0, 4, 1, 0, 0, 1, 0, 0, 0;
    tri.triangles.resize(3, 1);
    tri.triangles << 0, 1, 2;
    Mesh one = VeskTest::meshOf(tri);
    VeskCore::MeshDensifier(one).apply(4, 0.05f);
    EXPECT_EQ(one.n_vertices(), 4u);
    EXPECT_EQ(one.n_faces(), 2u);
    // New vertices are appended, so the midpoint takes the next free index, 3.
    EXPECT_EQ(one.point(Mesh::VertexHandle(3)), Mesh::Point(2, 0, 0));

    // The rectangle's diagonal is the only candidate.
    Mesh rect = VeskTest::meshOf(rectangle());
    VeskCore::MeshDensifier(rect).apply(5, 0.05f);
    EXPECT_EQ(rect.n_vertices(), 5u);
    // The diagonal belongs to both triangles, so one split turns two faces into four.
    EXPECT_EQ(rect.n_faces(), 4u);
    EXPECT_EQ(rect.point(Mesh::VertexHandle(4)), Mesh::Point(1, 0.5f, 0));

    // A target not above the count changes nothing.
    Mesh same = VeskTest::meshOf(rectangle());
    VeskCore::MeshDensifier(same).apply(4, 0.05f);
    EXPECT_EQ(same.n_vertices(), 4u);
    EXPECT_EQ(same.n_faces(), 2u);
}

TEST(MeshDensifierTest, ReachesTheExactTargetKeepingOldVerticesAndTheSurface)
{
    const Shape sphere = VeskTest::icosphere(1);
    // The sphere starts with 42 vertices: 43 needs a single split, while the larger targets need
    // several rounds over edges that earlier splits created.
    for (std::uint32_t target : {43u, 200u, 1001u}) {
        SCOPED_TRACE(target);
        Mesh mesh = VeskTest::meshOf(sphere);
        OpenMesh::VPropHandleT<float> label;
        mesh.add_property(label, "visibility_label");
        for (auto v : mesh.vertices())
            mesh.property(label, v) = static_cast<float>(v.idx());
        VeskCore::MeshDensifier(mesh).apply(target, 0.05f);
        ASSERT_EQ(mesh.n_vertices(), target);
        const Shape out = VeskTest::shapeOf(mesh);
        // The original vertices must keep both their positions and their indices, so the first
        // columns are compared exactly.
        EXPECT_EQ(out.vertices.leftCols(sphere.vertices.cols()), sphere.vertices);
        EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
        // Midpoints lie on the edges of the coarse sphere, so the refined surface stays on its
        // flat faces and is not pulled out to the round shape.
        EXPECT_LT(VeskTest::oneSidedDistance(out, sphere), 1e-6);
        // Every new vertex carries the label of an end of its split edge,
        // so it always keeps a neighbour with its own label (later splits
        // of that edge carry the same label).
        for (auto v : mesh.vertices()) {
            // Each original vertex got its own index as label, which makes it possible to tell
            // where a copied label came from. An averaged label would in general match no
            // neighbour.
            const float l = mesh.property(label, v);
            if (v.idx() < sphere.vertices.cols()) {
                EXPECT_EQ(l, static_cast<float>(v.idx()));
                continue;
            }
            bool neighbour = false;
            for (auto u : mesh.vv_range(v))
                neighbour = neighbour || mesh.property(label, u) == l;
            EXPECT_TRUE(neighbour) << v.idx();
        }
    }
}

TEST(MeshDensifierTest, MaxEdgeLengthForm)
{
    const Shape sphere = VeskTest::icosphere(1);
    const auto longest = [](const Mesh& m) {
        float l = 0;
        for (auto e : m.edges())
            l = std::max(l, m.calc_edge_length(e));
        return l;
    };
    Mesh untouched = VeskTest::meshOf(sphere);
    const float initial = longest(untouched);
    VeskCore::MeshDensifier(untouched).applyMaxEdgeLength(initial * 1.01f, 100000);
    EXPECT_EQ(untouched.n_vertices(), 42u);
    // The edges are too long for this limit, but the cap equals the current count, so the cap has
    // to win before the first split.
    VeskCore::MeshDensifier(untouched).applyMaxEdgeLength(initial * 0.3f, 42);
    EXPECT_EQ(untouched.n_vertices(), 42u);

    Mesh fine = VeskTest::meshOf(sphere);
    VeskCore::MeshDensifier(fine).applyMaxEdgeLength(initial * 0.3f, 100000);
    EXPECT_LE(longest(fine), initial * 0.3f);
    EXPECT_GT(fine.n_vertices(), 42u);

    Mesh capped = VeskTest::meshOf(sphere);
    VeskCore::MeshDensifier(capped).applyMaxEdgeLength(initial * 0.1f, 300);
    EXPECT_EQ(capped.n_vertices(), 300u);
}

TEST(MeshDensifierTest, KeptLengthsGiveTheSplitsOfAFreshMeasureOnAnyThreadCount)
{
    // Uneven edges on an open and a closed mesh, each large enough for the
    // parallel loops; the cap stops one run in the middle of a pass.
    Shape open = VeskTest::withNoise(VeskTest::box(Eigen::Vector3f(2, 1, 1), 40), 0.004f, 3);
    // conservativeResize keeps the leading columns, so the last 500 triangles are dropped and the
    // box gets an opening. The vertices are left as they are.
    open.triangles.conservativeResize(3, open.triangles.cols() - 500);
    const struct {
        const char* name;
        Shape shape;
        float factor;
        std::uint32_t cap;
    } cases[] = {
        {"closed sphere", VeskTest::withNoise(VeskTest::icosphere(4), 0.003f, 7), 0.45f, 1000000},
        {"open box, capped", open, 0.6f, 30001},
    };
    const int threadsBefore = omp_get_max_threads();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh reference = VeskTest::meshOf(c.shape);
        float initial = 0.0f;
        for (auto e : reference.edges())
            initial = std::max(initial, reference.calc_edge_length(e));
        const float maxEdge = initial * c.factor;
        densifyMeasuringEveryPass(reference, maxEdge, c.cap);
        // Asks for at least half as many vertices again, so that the comparison below does not
        // pass on a mesh that was hardly split.
        ASSERT_GT(reference.n_vertices(), static_cast<std::size_t>(c.shape.vertices.cols()) * 3 / 2);
        const Shape expected = VeskTest::shapeOf(reference);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            omp_set_num_threads(threads);
            Mesh mesh = VeskTest::meshOf(c.shape);
            int passes = 0;
            VeskCore::MeshDensifier densifier(mesh);
            // The counter is captured by reference and counts the passes. More than one is
            // required, since lengths carried from one pass to the next are used only from the
            // second pass on.
            densifier.setPassCallback([&] { ++passes; });
            densifier.applyMaxEdgeLength(maxEdge, c.cap);
            EXPECT_GT(passes, 1);
            const Shape out = VeskTest::shapeOf(mesh);
            // Equality is exact in positions and in order: a different split order on several
            // threads would already change the vertex indices.
            EXPECT_EQ(out.vertices, expected.vertices);
            EXPECT_EQ(out.triangles, expected.triangles);
        }
    }
    // The thread count set in the loop would otherwise stay in force for the tests that run
    // afterwards.
    omp_set_num_threads(threadsBefore);
}
