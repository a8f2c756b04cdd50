// The z-buffer: a box seen head-on against its analytic depth at every
// pixel centre, visibility of points, mesh numbering and the input checks.
#include <gtest/gtest.h>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/ZBuffer.h"
#include "support/LogCapture.h"

using VeskCore::Mesh;
using VeskCore::ZBuffer;

namespace {

constexpr double kF = 200, kCx = 80, kCy = 60;
constexpr std::uint32_t kW = 160, kH = 120;

// Camera at (0, 0, 5) looking down -z, image y downwards: depth = 5 - z.
Eigen::MatrixXd camera()
{
    Eigen::Matrix3d K;
    K << kF, 0, kCx, 0, kF, kCy, 0, 0, 1;
    Eigen::Matrix<double, 3, 4> Rt;
    Rt << 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 5;
    return K * Rt;
}

// The unit box centred at the origin, as the exporters pass meshes.
struct BoxSoup {
    Eigen::MatrixXd vertices;
    Eigen::VectorXi indices;
    Eigen::MatrixXf normals;
};
BoxSoup centredBox(int n)
{
    VeskTest::Shape s = VeskTest::box(Eigen::Vector3f(1, 1, 1), n);
    s.vertices.array() -= 0.5f;
    BoxSoup out;
    out.vertices = s.vertices.cast<double>();
    out.indices = Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>>(s.triangles.data(), s.triangles.size()).cast<int>();
    out.normals.resize(3, s.triangles.cols());
    for (Eigen::Index j = 0; j < s.triangles.cols(); ++j)
        out.normals.col(j) = VeskTest::faceNormal(s, j).cast<float>();
    return out;
}

} // namespace

TEST(ZBufferTest, BoxSeenHeadOnMatchesTheAnalyticDepth)
{
    const BoxSoup box = centredBox(4);
    ZBuffer buffer(camera(), kW, kH);
    buffer.renderMesh(box.vertices, box.indices, box.normals, false);
    // The front face z = 0.5 at depth 4.5 covers |u - cx|, |v - cy| <= f / 9.
    const double half = kF * 0.5 / 4.5;
    int inside = 0;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const double d = std::max(std::fabs(x - kCx), std::fabs(y - kCy)) - half; // pixels from the outline
            const std::size_t at = x + kW * y;
            if (d < -1.5) {
                ++inside;
                ASSERT_NEAR(buffer.getDepthBuffer()[at], 4.5, 4.5e-6) << x << "," << y;
                EXPECT_EQ(buffer.getMeshBuffer()[at], 0);
                const int t = buffer.getTriangleBuffer()[at];
                ASSERT_GE(t, 0);
                EXPECT_GT(box.normals(2, t), 0.99f) << "a front-face triangle won the pixel";
            } else if (d > 1.5) {
                EXPECT_EQ(buffer.getDepthBuffer()[at], ZBuffer::kEmptyDepth) << x << "," << y;
                EXPECT_EQ(buffer.getTriangleBuffer()[at], -1);
                EXPECT_EQ(buffer.getMeshBuffer()[at], 255);
            }
        }
    EXPECT_GT(inside, 1500);
    EXPECT_NEAR(buffer.getDepthTolerance(), 0.0, 1e-12) << "only the front face is seen";

    // The same through the core mesh.
    VeskTest::Shape s = VeskTest::box(Eigen::Vector3f(1, 1, 1), 4);
    s.vertices.array() -= 0.5f;
    Mesh mesh = VeskTest::meshOf(s);
    mesh.request_face_normals();
    mesh.update_face_normals();
    ZBuffer fromMesh(camera(), kW, kH);
    fromMesh.renderMesh(mesh, true);
    EXPECT_EQ(fromMesh.getDepthBuffer(), buffer.getDepthBuffer());
}

TEST(ZBufferTest, VisibilityOfPoints)
{
    ZBuffer fresh(camera(), kW, kH);
    EXPECT_TRUE(fresh.isVisible(0, 0, 0, 0)) << "an empty pixel accepts";
    EXPECT_FALSE(fresh.isVisible(0, 0, 6, 0)) << "behind the camera";
    // Margin 0 acts as 1: column 0 and the last column are outside.
    const auto atPixel = [](double u, double v, double depth) {
        return Eigen::Vector3d((u - kCx) * depth / kF, -(v - kCy) * depth / kF, 5 - depth);
    };
    for (const auto& c : {std::make_pair(0.5, 60.0), std::make_pair(159.5, 60.0), std::make_pair(80.0, 0.5),
                          std::make_pair(80.0, 119.5)}) {
        const Eigen::Vector3d p = atPixel(c.first, c.second, 3.0);
        EXPECT_FALSE(fresh.isVisible(p.x(), p.y(), p.z(), 0)) << c.first << "," << c.second;
    }
    const Eigen::Vector3d edge = atPixel(1.5, 60.0, 3.0);
    EXPECT_TRUE(fresh.isVisible(edge.x(), edge.y(), edge.z(), 0));
    EXPECT_FALSE(fresh.isVisible(edge.x(), edge.y(), edge.z(), 2));

    // A box and a second box farther away, drawn in turn.
    ZBuffer two(camera(), kW, kH);
    const BoxSoup near = centredBox(2);
    BoxSoup far = centredBox(2);
    far.vertices.row(2).array() -= 2.0;
    far.vertices.row(0).array() += 0.8;
    two.renderMesh(near.vertices, near.indices, near.normals, false);
    two.renderMesh(far.vertices, far.indices, far.normals, false);
    EXPECT_TRUE(two.isVisible(0, 0, 0.5, 0)) << "on the near front face";
    EXPECT_FALSE(two.isVisible(0, 0, -0.5, 0)) << "on the near back face, hidden";
    EXPECT_FALSE(two.isVisible(0.3, 0.2, -2.5, 0)) << "the far box behind the near one";
    const Eigen::Vector3d farFront(1.2, 0.0, -1.5);
    EXPECT_TRUE(two.isVisible(farFront.x(), farFront.y(), farFront.z(), 0)) << "the part of the far box beside it";
    std::set<int> meshes(two.getMeshBuffer().begin(), two.getMeshBuffer().end());
    EXPECT_EQ(meshes, (std::set<int>{0, 1, 255}));
    // The depth test is strict: the same surface again does not overwrite.
    two.renderMesh(near.vertices, near.indices, near.normals, false);
    EXPECT_EQ(std::count(two.getMeshBuffer().begin(), two.getMeshBuffer().end(), 2), 0);
}

TEST(ZBufferTest, SkippedTrianglesAndChecks)
{
    Eigen::MatrixXd v(3, 3);
    Eigen::VectorXi idx(3);
    idx << 0, 1, 2;
    Eigen::MatrixXf n(3, 1);
    n << 0, 0, 1;
    // A corner one pixel outside the image: nothing is drawn.
    const auto world = [](double u, double vv) { return Eigen::Vector3d((u - kCx) * 4 / kF, -(vv - kCy) * 4 / kF, 1); };
    v.col(0) = world(-1, 10);
    v.col(1) = world(50, 100);
    v.col(2) = world(50, 10);
    ZBuffer out(camera(), kW, kH);
    out.renderMesh(v, idx, n, false);
    EXPECT_EQ(std::count(out.getTriangleBuffer().begin(), out.getTriangleBuffer().end(), 0), 0);
    // Inside, but wound the wrong way on screen: skipped even without cull.
    v.col(0) = world(5, 10);
    Eigen::VectorXi reversed(3);
    reversed << 0, 2, 1;
    ZBuffer wrong(camera(), kW, kH);
    wrong.renderMesh(v, reversed, n, false);
    EXPECT_EQ(std::count(wrong.getTriangleBuffer().begin(), wrong.getTriangleBuffer().end(), 0), 0);
    ZBuffer right(camera(), kW, kH);
    right.renderMesh(v, idx, n, false);
    EXPECT_GT(std::count(right.getTriangleBuffer().begin(), right.getTriangleBuffer().end(), 0), 100);

    VeskTest::LogCapture log;
    ZBuffer bad(Eigen::MatrixXd::Zero(3, 3), kW, kH);
    EXPECT_TRUE(log.contains("Wrong ZBuffer input!"));
    log.clear();
    right.renderMesh(v, idx, Eigen::MatrixXf::Zero(3, 2), false);
    EXPECT_TRUE(log.contains("Wrong ZBuffer input!"));

    // 256 meshes without clearing: one overflow report, the 256th marks 255.
    ZBuffer many(camera(), kW, kH);
    log.clear();
    for (int m = 0; m < 256; ++m) {
        // Each nearer than the last along the same rays: same pixels.
        const Eigen::Vector3d centre(0, 0, 5);
        const Eigen::MatrixXd step = ((v.colwise() - centre) * (1.0 - 0.0005 * m)).colwise() + centre;
        many.renderMesh(step, idx, n, false);
    }
    EXPECT_EQ(log.count("Mesh index overflow!"), 1);
    const auto won = std::count(many.getMeshBuffer().begin(), many.getMeshBuffer().end(), 255);
    EXPECT_EQ(won, static_cast<long>(kW * kH)) << "every pixel is 255: empty or won by the 256th mesh";
    EXPECT_GT(std::count(many.getTriangleBuffer().begin(), many.getTriangleBuffer().end(), 0), 100);
}
