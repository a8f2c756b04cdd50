// The dense mesh on the mesh core's working mesh: the normalised round trip,
// smoothing and resampling with their attributes carried over and pruned,
// remeshing of the rendered object ring.
#include "MeshTestSupport.h"
#include "StereoSceneSupport.h"

#include <map>
#include <numeric>

#include "VeskCore/DataTypes/Mesh.h"
#include "support/LogCapture.h"
#include "support/MeshShapes.h"
#include "support/RenderedScene.h"

using namespace CloudTest;
using namespace MeshTest;

namespace {

// A closed box mesh with colours, seen by the six axis cameras.
StereoMesh seenBox(int n)
{
    const BoxMesh box = boxMesh(n, 1.0);
    StereoMesh::CameraList cams;
    for (int face = 0; face < 6; ++face) {
        Eigen::Vector3d c = Eigen::Vector3d::Zero();
        c(face / 2) = face % 2 == 0 ? 5 : -5;
        cams.push_back(lookAt(c, Eigen::Vector3d::Zero()));
    }
    StereoMesh mesh(box.vertices, box.triangles, cams, nullptr, true, false, false, true);
    StereoMesh::ByteMatrix colours(3, box.vertices.cols());
    for (Eigen::Index i = 0; i < colours.cols(); ++i)
        colours.col(i).setConstant(static_cast<std::uint8_t>(40 * box.vertexFace[static_cast<std::size_t>(i)] + 40));
    mesh.setColors(colours);
    return mesh;
}

} // namespace

TEST(StereoMeshFilters, WorkingMeshRoundTripKeepsGeometryAndOrientation)
{
    StereoMesh mesh = seenBox(3);
    const StereoMesh before = mesh;
    VeskCore::Mesh working;
    Eigen::Vector3d c;
    double s = 0;
    mesh.toWorkingMesh(working, c, s);
    EXPECT_TRUE(c.isZero(1e-12));
    const Eigen::MatrixXf p = VeskCore::meshVertices(working);
    EXPECT_NEAR(std::sqrt(p.colwise().squaredNorm().mean()), 1.0, 1e-5); // unit RMS distance
    mesh.fromWorkingMesh(working, s, c);
    EXPECT_LT((mesh.vertices() - before.vertices()).cwiseAbs().maxCoeff(), 1e-6);
    ASSERT_EQ(mesh.triangles().size(), before.triangles().size());
    for (Eigen::Index k = 0; k < mesh.triangles().size(); k += 3) {
        // Same corners in the same cyclic order.
        const Eigen::Matrix<std::uint32_t, 3, 1> a = mesh.triangles().segment<3>(k), b = before.triangles().segment<3>(k);
        const bool rotated = (a(0) == b(0) && a(1) == b(1) && a(2) == b(2)) ||
                             (a(0) == b(1) && a(1) == b(2) && a(2) == b(0)) ||
                             (a(0) == b(2) && a(1) == b(0) && a(2) == b(1));
        EXPECT_TRUE(rotated) << k;
    }
}

TEST(StereoMeshFilters, SmoothingCarriesVisibilityAndColoursOver)
{
    StereoMesh mesh = seenBox(6);
    ASSERT_TRUE(mesh.hasVisibility());
    const std::size_t groups = mesh.visibilityGroups().size();
    mesh.filterLaplacian(2, false);
    ASSERT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    EXPECT_EQ(mesh.normals().cols(), mesh.vertices().cols());
    EXPECT_LE(mesh.visibilityGroups().size(), groups + 1);
    // A face's middle vertex keeps its face's camera and colour.
    const BoxMesh box = boxMesh(6, 1.0);
    for (Eigen::Index i = 0; i < box.vertices.cols(); ++i)
        if (box.vertexFace[static_cast<std::size_t>(i)] == 2 && box.vertices.col(i).cwiseAbs().maxCoeff() == 1.0 &&
            std::abs(box.vertices(0, i)) < 0.01 && std::abs(box.vertices(2, i)) < 0.01) {
            EXPECT_EQ(mesh.getVertexVisibility(static_cast<std::uint32_t>(i)), StereoMesh::VisibilityGroup{2});
            EXPECT_EQ(mesh.colors()(0, i), 120);
        }
}

TEST(StereoMeshFilters, CarryOverDropsCamerasThatNoLongerSeeAVertex)
{
    // A wide and a narrow camera above a small patch; after the move,
    // vertex 0 lies outside the narrow camera's picture only.
    Eigen::MatrixXd v(3, 3);
    v << 3, 3.1, 3, 0, 0, 0.1, 0, 0, 0;
    StereoMesh::IndexVector t(3);
    t << 0, 1, 2;
    const StereoMesh::CameraList cams = {lookAt({0, 0, 5}, {0, 0, 0}, 100), lookAt({3, 0, 5}, {3, 0, 0}, 1000)};
    Pointer0<StereoMesh> before(new StereoMesh(v, t, cams, nullptr, false, false, false, false));
    before->visibilityGroups() = {{0, 1}};
    before->vertexGroups() = {0, 0, 0};
    StereoMesh after(*before);
    after.vertices()(0, 0) = 1.0;
    after.transferAttributes(before);
    EXPECT_EQ(after.getVertexVisibility(0), StereoMesh::VisibilityGroup{0});
    EXPECT_EQ(after.getVertexVisibility(1), (StereoMesh::VisibilityGroup{0, 1}));

    // From a mesh without colours and with stale normals: neither is carried.
    before->colors().resize(3, 0);
    before->normals().resize(3, 2);
    StereoMesh bare(*before);
    bare.transferAttributes(before);
    EXPECT_EQ(bare.colors().cols(), 0);
    EXPECT_EQ(bare.normals().cols(), 0);
}

TEST(StereoMeshFilters, ResamplingReachesTheTargetAndKeepsAttributes)
{
    StereoMesh mesh = seenBox(8);
    const std::uint32_t n = mesh.getNumVertices();
    mesh.resample(n / 2, -5, true, false);
    EXPECT_LE(mesh.getNumVertices(), n / 2 + n / 20);
    EXPECT_LT(mesh.getNumVertices(), n);
    EXPECT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    EXPECT_EQ(mesh.vertexGroups().size(), mesh.getNumVertices());

    StereoMesh same = seenBox(3);
    const StereoMesh copy = same;
    same.resample(same.getNumVertices(), 30, false, false);
    EXPECT_EQ(same.getNumVertices(), copy.getNumVertices());
    EXPECT_LT((same.vertices() - copy.vertices()).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_EQ(same.colors(), copy.colors());
}

namespace {

// The triangles of each connected component (vertices shared), as shapes.
std::vector<VeskTest::Shape> componentsOf(const StereoMesh& mesh)
{
    const Eigen::Index n = mesh.vertices().cols();
    std::vector<Eigen::Index> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](Eigen::Index x) {
        while (parent[static_cast<std::size_t>(x)] != x)
            x = parent[static_cast<std::size_t>(x)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
        return x;
    };
    const StereoMesh::IndexVector& t = mesh.triangles();
    for (Eigen::Index k = 0; k + 2 < t.size(); k += 3)
        for (int j = 1; j < 3; ++j)
            parent[static_cast<std::size_t>(root(t(k + j)))] = root(t(k));
    std::map<Eigen::Index, std::vector<Eigen::Index>> faces;
    for (Eigen::Index k = 0; k + 2 < t.size(); k += 3)
        faces[root(t(k))].push_back(k);
    std::vector<VeskTest::Shape> shapes;
    for (const auto& [r, list] : faces) {
        std::map<std::uint32_t, std::uint32_t> index;
        VeskTest::Shape s;
        s.triangles.resize(3, static_cast<Eigen::Index>(list.size()));
        for (std::size_t f = 0; f < list.size(); ++f)
            for (int j = 0; j < 3; ++j)
                s.triangles(j, static_cast<Eigen::Index>(f)) =
                    index.emplace(t(list[f] + j), static_cast<std::uint32_t>(index.size())).first->second;
        s.vertices.resize(3, static_cast<Eigen::Index>(index.size()));
        for (const auto& [from, to] : index)
            s.vertices.col(to) = mesh.vertices().col(from).cast<float>();
        shapes.push_back(std::move(s));
    }
    return shapes;
}

} // namespace

// Retopology with the dialog's defaults (factor 2, 5 iterations) on the
// rendered object ring: a large ground disc and small closed objects of
// much finer triangles. Every component stays, each within a few of its
// original triangles' sizes of its shape.
TEST(StereoMeshFilters, RenderedRingRemeshingKeepsEveryComponentAndItsShape)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh truth = StereoTest::readMesh(scene.meshPath);
    ASSERT_GT(truth.triangles.cols(), 0) << scene.meshPath;
    const StereoMesh::IndexVector triangles = truth.triangles.cast<std::uint32_t>().reshaped();
    StereoMesh mesh(truth.vertices, triangles, Eigen::MatrixXf(), StereoMesh::ByteMatrix());
    const std::vector<VeskTest::Shape> before = componentsOf(mesh);
    ASSERT_GT(before.size(), 5u);

    mesh.remesh(2.0, 5, true, true);
    const std::vector<VeskTest::Shape> after = componentsOf(mesh);
    ASSERT_EQ(after.size(), before.size()) << "a component went or split";
    // Each part is matched with the result's part of the nearest box and
    // keeps its shape: a part collapsed to a sliver or shrunk is far from
    // its original.
    const auto box = [](const VeskTest::Shape& s) {
        Eigen::Matrix<float, 6, 1> b;
        b << s.vertices.rowwise().minCoeff(), s.vertices.rowwise().maxCoeff();
        return b;
    };
    for (std::size_t c = 0; c < before.size(); ++c) {
        SCOPED_TRACE("part " + std::to_string(c) + " of " + std::to_string(before[c].triangles.cols()) + " triangles");
        const auto apart = [&](std::size_t k) { return (box(after[k]) - box(before[c])).cwiseAbs().sum(); };
        std::size_t match = 0;
        for (std::size_t k = 1; k < after.size(); ++k)
            if (apart(k) < apart(match))
                match = k;
        EXPECT_LT(VeskTest::hausdorff(before[c], after[match]), 0.01);
        EXPECT_GE(after[match].triangles.cols(), 8);
    }
}
