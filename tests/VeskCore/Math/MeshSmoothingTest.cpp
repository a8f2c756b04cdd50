// Bilateral and Laplacian smoothing on noisy spheres and boxes with sharp
// edges: noise goes down, sharp edges stay (bilateral), held vertices do not
// move (Laplacian), results do not depend on vertex order.
#include <gtest/gtest.h>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/MeshBilateralFilter.h"
#include "VeskCore/Math/MeshLaplacianFilter.h"
#include "support/LogCapture.h"

#include <numeric>
#include <omp.h>

using VeskCore::Mesh;
using VeskTest::Shape;

namespace {

// Spread of the vertices' distances to the centre (noise, not shrinkage).
double radiusSpread(const Shape& s)
{
    // Population standard deviation of the distances to the origin, so it measures noise only on
    // shapes centred there. Radii 0.99 and 1.01 give 0.01; a sphere shrunk evenly to radius 0.98
    // gives 0.
    const Eigen::ArrayXd r = s.vertices.cast<double>().colwise().norm().transpose().array();
    return std::sqrt((r - r.mean()).square().mean());
}

// The same shape with its vertices listed in reverse order.
Shape reversed(const Shape& s)
{
    Shape r = s;
    const Eigen::Index n = s.vertices.cols();
    for (Eigen::Index i = 0; i < n; ++i)
        r.vertices.col(n - 1 - i) = s.vertices.col(i);
    // Corners follow their vertices: with 5 vertices, index 1 becomes 3. Triangle order, corner
    // order and winding stay the same, and a second call restores the original shape.
    for (Eigen::Index j = 0; j < s.triangles.cols(); ++j)
        for (int k = 0; k < 3; ++k)
            r.triangles(k, j) = static_cast<std::uint32_t>(n - 1 - s.triangles(k, j));
    return r;
}

Shape flatGrid(int n)
{
    // The top of a box is a flat, open grid.
    Shape box = VeskTest::box(Eigen::Vector3f(1, 1, 1), n);
    Shape top;
    std::vector<Eigen::Index> keep;
    // The box is axis-aligned, so 0.99 picks exactly the faces pointing along +z.
    for (Eigen::Index j = 0; j < box.triangles.cols(); ++j)
        if (VeskTest::faceNormal(box, j).z() > 0.99)
            keep.push_back(j);
    // All the box's vertices are kept so that the triangle indices stay valid without renumbering.
    // Those used only by the dropped sides become isolated, which is why tests on this grid have
    // to allow for isolated vertices.
    top.vertices = box.vertices;
    top.triangles.resize(3, static_cast<Eigen::Index>(keep.size()));
    for (std::size_t j = 0; j < keep.size(); ++j)
        top.triangles.col(static_cast<Eigen::Index>(j)) = box.triangles.col(keep[j]);
    return top;
}

} // namespace

TEST(MeshSmoothingTest, NoIterationsOnlyCollectsAndAddsNormals)
{
    const Shape s = VeskTest::icosphere(1);
    for (int filter = 0; filter < 2; ++filter) {
        Mesh mesh = VeskTest::meshOf(s);
        // This only marks the face; it still counts in n_faces() until garbage collection runs.
        // Passing false keeps vertices that become isolated, so the vertex comparison below still
        // has matching columns.
        mesh.delete_face(Mesh::FaceHandle(0), false);
        VeskTest::LogCapture log;
        if (filter == 0)
            VeskCore::MeshBilateralFilter(mesh).apply(0, 10, 10, 1, 0.2f);
        else
            VeskCore::MeshLaplacianFilter(mesh).apply(0, 180.0f);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(mesh.n_faces(), static_cast<std::size_t>(s.triangles.cols() - 1)) << "collected";
        EXPECT_TRUE(mesh.has_face_normals() && mesh.has_vertex_normals());
        EXPECT_EQ(VeskCore::meshVertices(mesh), s.vertices);
        // The handles serve only to look the properties up by name: a hit would mean that the
        // filter left its working data on the mesh.
        OpenMesh::FPropHandleT<float> area;
        OpenMesh::VPropHandleT<bool> candidate;
        EXPECT_FALSE(mesh.get_property_handle(area, "area") || mesh.get_property_handle(candidate, "candidate"));
    }
}

TEST(MeshSmoothingTest, BothFiltersReduceNoiseOnASphere)
{
    const Shape clean = VeskTest::icosphere(4);
    const Shape noisy = VeskTest::withNoise(clean, 0.005f, 7);
    for (int filter = 0; filter < 2; ++filter) {
        SCOPED_TRACE(filter == 0 ? "bilateral" : "laplacian");
        Mesh mesh = VeskTest::meshOf(noisy);
        VeskTest::LogCapture log;
        if (filter == 0)
            VeskCore::MeshBilateralFilter(mesh).apply(3, 10, 10, 0, 0.2f);
        else
            VeskCore::MeshLaplacianFilter(mesh).apply(3, 180.0f);
        // One progress line is expected per iteration, numbered from 1.
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(lines[static_cast<std::size_t>(i)].find("Iteration : " + std::to_string(i + 1) + " / 3"),
                      std::string::npos);
        const Shape out = VeskTest::shapeOf(mesh);
        // Smoothing may move vertices but not change connectivity, so the triangles must match
        // exactly.
        ASSERT_EQ(out.triangles, noisy.triangles);
        EXPECT_LT(radiusSpread(out), 0.5 * radiusSpread(noisy));
        // Laplacian smoothing also shrinks the sphere a little.
        EXPECT_LT(VeskTest::hausdorff(out, clean), 0.012);
        EXPECT_TRUE(VeskTest::isManifold(out.triangles, out.vertices.cols(), true));
    }
}

TEST(MeshSmoothingTest, BilateralFilterKeepsTheEdgesOfABox)
{
    const Shape clean = VeskTest::box(Eigen::Vector3f(1, 1, 1), 8);
    const Shape noisy = VeskTest::withNoise(clean, 0.005f, 3);
    // Both neighbourhood settings have to meet the same bounds.
    for (int neighbourhood : {1, 0}) {
        SCOPED_TRACE(neighbourhood);
        Mesh mesh = VeskTest::meshOf(noisy);
        VeskCore::MeshBilateralFilter(mesh).apply(5, 10, 10, neighbourhood, 0.2f);
        const Shape out = VeskTest::shapeOf(mesh);
        // Every pair of faces is either coplanar or meets at a box edge.
        int sharp = 0;
        for (double angle : VeskTest::normalAnglesAtEdges(out)) {
            // The angles must fall into two groups: below 2 degrees within a side, or 88 to 92
            // degrees across a box edge. A rounded edge, say one split into two 45-degree bends,
            // fails the lower bound.
            if (angle > 45.0) {
                EXPECT_NEAR(angle, 90.0, 2.0);
                ++sharp;
            } else {
                EXPECT_LT(angle, 2.0);
            }
        }
        // Each of the 12 box edges is divided into 8 segments, so 96 mesh edges must stay sharp.
        // The count catches creases that were flattened completely, which the angle checks alone
        // would accept.
        EXPECT_EQ(sharp, 12 * 8);
        EXPECT_LT(VeskTest::hausdorff(out, clean), 0.006);
    }
    // A clean box is left exactly as it is.
    Mesh exact = VeskTest::meshOf(clean);
    VeskCore::MeshBilateralFilter(exact).apply(3, 10, 10, 1, 0.2f);
    EXPECT_LT(VeskTest::hausdorff(VeskTest::shapeOf(exact), clean), 1e-6);
}

TEST(MeshSmoothingTest, BilateralFilterKeepsAPlaneFlat)
{
    Shape grid = flatGrid(6);
    VeskCore::Random random(5);
    // Shifting along x only makes the triangles uneven while z stays at 1, so any later change in
    // z comes from the filter.
    for (Eigen::Index i = 0; i < grid.vertices.cols(); ++i)
        grid.vertices.block<2, 1>(0, i) += Eigen::Vector2f(0.03f * static_cast<float>(random.nextUnit()), 0.0f);
    Mesh mesh = VeskTest::meshOf(grid);
    VeskCore::MeshBilateralFilter(mesh).apply(2, 5, 5, 0, 0.2f);
    for (auto v : mesh.vertices())
        if (!mesh.is_isolated(v)) {
            EXPECT_NEAR(mesh.point(v)[2], 1.0f, 1e-6f);
        }
}

TEST(MeshSmoothingTest, LaplacianFilterHoldsBoundaryCreaseAndLargeFaceVertices)
{
    // Boundary: an open grid with its vertices lifted at random.
    const Shape grid = VeskTest::withNoise(flatGrid(4), 0.05f, 2);
    Mesh open = VeskTest::meshOf(grid);
    std::vector<Mesh::Point> before;
    // No vertex is deleted here, so the position in this list equals the vertex index used for the
    // lookups below.
    for (auto v : open.vertices())
        before.push_back(open.point(v));
    // The angle between two normals cannot exceed 180 degrees, so this limit rules out creases and
    // leaves the boundary rule to be tested.
    VeskCore::MeshLaplacianFilter(open).apply(2, 180.0f);
    int moved = 0;
    for (auto v : open.vertices()) {
        if (open.is_boundary(v) || open.is_isolated(v)) {
            // Exact equality: a held vertex must keep its coordinates bit for bit, not just
            // approximately.
            EXPECT_EQ(open.point(v), before[static_cast<std::size_t>(v.idx())]);
        }
        moved += open.point(v) != before[static_cast<std::size_t>(v.idx())];
    }
    // Without this check, a filter that moved nothing at all would pass.
    EXPECT_GT(moved, 0);

    // Creases: with a 30-degree limit the box keeps its corners and edges.
    const Shape box = VeskTest::box(Eigen::Vector3f(1, 1, 1), 4);
    Mesh held = VeskTest::meshOf(box);
    VeskCore::MeshLaplacianFilter(held).apply(3, 30.0f);
    // Vertices inside a flat side may still slide within its plane, so the surfaces are compared
    // rather than the vertex positions.
    EXPECT_LT(VeskTest::hausdorff(VeskTest::shapeOf(held), box), 1e-6);

    // Large faces: a single huge triangle among small ones holds its corners.
    Shape sphere = VeskTest::icosphere(3);
    // Pulling one corner of face 0 out to 60 times its distance stretches every face around that
    // corner. All three corners of face 0 therefore touch a very large face and must stay put.
    sphere.vertices.col(sphere.triangles(0, 0)) *= 60.0f;
    Mesh spiky = VeskTest::meshOf(sphere);
    VeskCore::MeshLaplacianFilter(spiky).apply(1, 180.0f);
    for (int k = 0; k < 3; ++k) {
        const Mesh::VertexHandle v(static_cast<int>(sphere.triangles(k, 0)));
        const Eigen::Vector3f p(spiky.point(v)[0], spiky.point(v)[1], spiky.point(v)[2]);
        EXPECT_EQ(p, sphere.vertices.col(sphere.triangles(k, 0))) << k;
    }
}

TEST(MeshSmoothingTest, ResultsDoNotDependOnVertexOrder)
{
    const Shape noisy = VeskTest::withNoise(VeskTest::icosphere(2), 0.02f, 11);
    for (int filter = 0; filter < 2; ++filter) {
        SCOPED_TRACE(filter);
        Mesh a = VeskTest::meshOf(noisy), b = VeskTest::meshOf(reversed(noisy));
        if (filter == 0) {
            VeskCore::MeshBilateralFilter(a).apply(2, 3, 3, 1, 0.3f);
            VeskCore::MeshBilateralFilter(b).apply(2, 3, 3, 1, 0.3f);
        } else {
            VeskCore::MeshLaplacianFilter(a).apply(2, 180.0f);
            VeskCore::MeshLaplacianFilter(b).apply(2, 180.0f);
        }
        // Reversing the second result lines its vertices up with the first. The tolerance is
        // needed because neighbours may be summed in a different order, which changes the
        // rounding.
        const Shape sa = VeskTest::shapeOf(a), sb = reversed(VeskTest::shapeOf(b));
        EXPECT_LT((sa.vertices - sb.vertices).cwiseAbs().maxCoeff(), 1e-5f);
    }
}

TEST(MeshSmoothingTest, LaplacianOnTrianglesMatchesTheHalfedgeMesh)
{
    Shape spiky = VeskTest::withNoise(VeskTest::icosphere(3), 0.01f, 4);
    spiky.vertices.col(spiky.triangles(0, 0)) *= 60.0f;
    const struct {
        const char* name;
        Shape shape;
        float angle;
    } cases[] = {
        {"closed sphere", VeskTest::withNoise(VeskTest::icosphere(3), 0.02f, 9), 180.0f},
        {"open grid with isolated vertices", VeskTest::withNoise(flatGrid(5), 0.05f, 2), 180.0f},
        {"box with creases held", VeskTest::withNoise(VeskTest::box(Eigen::Vector3f(1, 1, 1), 4), 0.01f, 5), 30.0f},
        {"one huge face", spiky, 180.0f},
    };
    // The thread count is a global OpenMP setting, so it is saved here and put back after the loop
    // to keep it from affecting later tests.
    const int threadsBefore = omp_get_max_threads();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = VeskTest::meshOf(c.shape);
        VeskCore::MeshLaplacianFilter(mesh).apply(3, c.angle);
        // The result on the halfedge mesh is the reference for the version that works on plain
        // triangle arrays.
        const Eigen::MatrixXf expected = VeskCore::meshVertices(mesh);
        Eigen::MatrixXf first;
        // The single-threaded run has to come first, since it fills the result that the run with 4
        // threads is compared with.
        for (const int threads : {1, 4}) {
            omp_set_num_threads(threads);
            // The points are smoothed in place, so each run starts from a fresh copy of the input.
            Eigen::MatrixXf p = c.shape.vertices;
            VeskTest::LogCapture log;
            ASSERT_TRUE(VeskCore::MeshLaplacianFilter::applyToTriangles(
                p, c.shape.triangles.data(), static_cast<std::size_t>(c.shape.triangles.cols()), 3, c.angle));
            EXPECT_EQ(log.lines().size(), 3u);
            // The two implementations may round differently and get a tolerance; runs of the same
            // one on different thread counts must agree exactly.
            EXPECT_LT((p - expected).cwiseAbs().maxCoeff(), 1e-5f);
            if (threads == 1)
                first = p;
            else
                EXPECT_EQ(p, first) << "the same on any thread count";
        }
    }
    omp_set_num_threads(threadsBefore);

    // What the halfedge mesh would not hold as given is refused untouched.
    const Eigen::MatrixXf points = Eigen::MatrixXf::Random(3, 5);
    const std::vector<std::vector<std::uint32_t>> refused = {
        {0, 1, 2, 1, 0, 3, 0, 1, 4}, // three faces on one edge
        {0, 1, 2, 0, 1, 3},          // an edge used twice the same way
        {0, 1, 1},                   // a repeated corner
        {0, 1, 5},                   // a corner out of range
        {0, 1, 2, 0, 3, 4},          // two fans through vertex 0
    };
    for (const auto& t : refused) {
        Eigen::MatrixXf p = points;
        EXPECT_FALSE(VeskCore::MeshLaplacianFilter::applyToTriangles(p, t.data(), t.size() / 3, 1, 180.0f));
        // Exact equality shows that a refused input leaves no partly smoothed points behind.
        EXPECT_EQ(p, points);
    }
}
