// Fitting a template mesh to target points by per-vertex affine transforms:
// input errors, fixed vertices, nearest correspondences and normal limits,
// and a sphere pulled onto a larger one.
#include <gtest/gtest.h>

#include "MeshModuleSupport.h"
#include "VeskCore/Math/MeshTemplateFitter.h"
#include "support/LogCapture.h"

using VeskCore::Mesh;
using VeskCore::MeshTemplateFitter;
using VeskTest::Shape;

TEST(MeshTemplateFitterTest, ReportsBadInput)
{
    Mesh empty;
    VeskTest::LogCapture log;
    MeshTemplateFitter(empty, Eigen::MatrixXd::Zero(3, 4), 1, 45, 1, 1).run();
    EXPECT_TRUE(log.contains("Template error!"));

    Mesh sphere = VeskTest::meshOf(VeskTest::icosphere(1));
    log.clear();
    MeshPointsOptimizer(sphere, Eigen::MatrixXd::Zero(4, 10), 1, 45, 1, 1).run();
    EXPECT_TRUE(log.contains("Data error!"));
    EXPECT_EQ(VeskTest::shapeOf(sphere).vertices, VeskTest::icosphere(1).vertices);
}

TEST(MeshTemplateFitterTest, FixedVerticesAndZeroEnergyLeaveTheMeshAsItIs)
{
    // A single triangle with a fixed boundary: every vertex is fixed.
    Shape tri;
    tri.vertices.resize(3, 3);
    tri.vertices << 0, 1, 0, 0, 0, 1, 0, 0, 0;
    tri.triangles.resize(3, 1);
    tri.triangles << 0, 1, 2;
    Mesh mesh = VeskTest::meshOf(tri);
    MeshTemplateFitter(mesh, Eigen::MatrixXd::Constant(3, 5, 3.0), 1, 45, 1, 1).run();
    EXPECT_LT((VeskTest::shapeOf(mesh).vertices - tri.vertices).cwiseAbs().maxCoeff(), 1e-6f);

    // Targets on the template itself: identity transforms cost nothing.
    const Shape sphere = VeskTest::icosphere(2);
    Mesh on = VeskTest::meshOf(sphere);
    MeshTemplateFitter fitter(on, sphere.vertices.cast<double>(), 0, 45, 1, 1);
    fitter.run();
    EXPECT_LT((VeskTest::shapeOf(on).vertices - sphere.vertices).cwiseAbs().maxCoeff(), 1e-5f);
    std::vector<double> identity(12 * static_cast<std::size_t>(sphere.vertices.cols()), 0.0), gradient(identity.size());
    for (std::size_t i = 0; i < identity.size(); i += 12)
        identity[i] = identity[i + 5] = identity[i + 10] = 1.0;
    EXPECT_NEAR(fitter.evaluate(identity.data(), gradient.data()), 0.0, 1e-20);
    for (double g : gradient)
        EXPECT_NEAR(g, 0.0, 1e-6);
}

TEST(MeshTemplateFitterTest, EachVertexFollowsItsNearestTargetWithinTheNormalLimit)
{
    const Shape sphere = VeskTest::icosphere(1);
    const Eigen::Vector3d v0 = sphere.vertices.col(0).cast<double>();
    // Targets 0 and 1 both choose vertex 0; 1 is nearer. Target 2 chooses
    // vertex 0 too but is farther than 1.
    Eigen::MatrixXd targets(6, 3);
    targets.col(0) << 1.06 * v0, v0;
    targets.col(1) << 1.02 * v0, v0;
    targets.col(2) << 1.04 * v0, v0;
    Mesh mesh = VeskTest::meshOf(sphere);
    MeshTemplateFitter fitter(mesh, targets, 0, 45, 1, 1);
    fitter.run();
    EXPECT_EQ(fitter.correspondences()[0], 1);
    for (std::size_t v = 1; v < fitter.correspondences().size(); ++v)
        EXPECT_EQ(fitter.correspondences()[v], -1);

    // A target whose normal is turned away from the vertex normal is ignored.
    Eigen::MatrixXd turned = targets;
    turned.block<3, 1>(3, 1) = -v0;
    Mesh other = VeskTest::meshOf(sphere);
    MeshTemplateFitter limited(other, turned, 0, 45, 1, 1);
    limited.run();
    EXPECT_EQ(limited.correspondences()[0], 2);
}

TEST(MeshTemplateFitterTest, PullsASphereOntoALargerOne)
{
    const Shape sphere = VeskTest::icosphere(2);
    const Shape target = VeskTest::icosphere(3, 1.2f);
    Mesh mesh = VeskTest::meshOf(sphere);
    VeskTest::LogCapture log;
    MeshTemplateFitter(mesh, target.vertices.cast<double>(), 0, 45, 1, 1).run();
    EXPECT_TRUE(log.contains("Initializing..."));
    EXPECT_TRUE(log.contains("Computing..."));
    EXPECT_TRUE(log.contains("Iteration: 1 (fx = "));
    const Shape out = VeskTest::shapeOf(mesh);
    const Eigen::ArrayXf radius = out.vertices.colwise().norm().transpose().array();
    EXPECT_NEAR(radius.mean(), 1.2f, 0.02f);
    EXPECT_LT(VeskTest::oneSidedDistance(out, target), 0.05);

    // With a fixed boundary, the rim of an open cap stays where it was.
    Shape cap = sphere;
    std::vector<Eigen::Index> keep;
    for (Eigen::Index j = 0; j < sphere.triangles.cols(); ++j)
        if (sphere.vertices(2, sphere.triangles(0, j)) + sphere.vertices(2, sphere.triangles(1, j)) +
                sphere.vertices(2, sphere.triangles(2, j)) < 1.5f)
            keep.push_back(j);
    cap.triangles.resize(3, static_cast<Eigen::Index>(keep.size()));
    for (std::size_t j = 0; j < keep.size(); ++j)
        cap.triangles.col(static_cast<Eigen::Index>(j)) = sphere.triangles.col(keep[j]);
    Mesh open = VeskTest::meshOf(cap);
    std::vector<std::pair<int, Mesh::Point>> rim;
    for (auto v : open.vertices())
        if (open.is_boundary(v))
            rim.emplace_back(v.idx(), open.point(v));
    MeshTemplateFitter(open, target.vertices.cast<double>(), 1, 45, 1, 1).run();
    for (const auto& r : rim)
        EXPECT_LT((open.point(Mesh::VertexHandle(r.first)) - r.second).norm(), 1e-5f);
}
