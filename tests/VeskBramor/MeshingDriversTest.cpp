// The engine's meshing drivers on small sampled spheres: the surface they
// return, abort, a failed extraction, and the scene put back by the box
// frame around a driver.
#include "CloudTestSupport.h"

#include "DozuViD/PointCloud.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/PoissonMeshingContext.h"
#include "VeskBramor/SharpMeshingContext.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <stdexcept>

using namespace CloudTest;

namespace {

// `n` points on a sphere of radius `radius` about the origin with outward
// normals, fourteen cameras on a sphere four times as large, and per point the
// cameras its side faces, with weight `weight` (0: a weight varying from
// point to point). `noise` moves the points along the radius by up to that
// fraction.
Pointer0<StereoPointCloud> sampledSphere(int n, double radius, std::uint8_t weight = 255, double noise = 0.0)
{
    Pointer0<StereoPointCloud> cloud(new StereoPointCloud);
    cloud->positions() = spherePoints(n, radius);
    for (int i = 0; i < n; ++i)
        cloud->positions().col(i) *= 1.0 + noise * std::sin(12.9898 * i);
    cloud->normals() = (cloud->positions() / radius).cast<float>();
    const Eigen::Matrix3Xd centres = spherePoints(14, 4 * radius);
    for (Eigen::Index c = 0; c < centres.cols(); ++c)
        cloud->cameras().push_back(lookAt(centres.col(c), Eigen::Vector3d::Zero()));
    cloud->visibility().resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        for (Eigen::Index c = 0; c < centres.cols(); ++c) {
            const Eigen::Vector3d to = (centres.col(c) - cloud->positions().col(i)).normalized();
            if (to.dot(cloud->normals().col(i).cast<double>()) > 0.1)
                cloud->visibility()[std::size_t(i)].push_back(
                    {std::uint16_t(c), weight ? weight : std::uint8_t(1 + (37 * i + 11 * c) % 255)});
        }
    return cloud;
}

double maxRadialError(const Eigen::MatrixXd& vertices, double radius)
{
    double e = 0.0;
    for (Eigen::Index j = 0; j < vertices.cols(); ++j)
        e = std::max(e, std::abs(vertices.col(j).norm() - radius));
    return e;
}

void expectValidIndices(const Eigen::VectorXi& triangles, Eigen::Index vertexCount)
{
    ASSERT_EQ(triangles.size() % 3, 0);
    ASSERT_GT(triangles.size(), 0);
    EXPECT_GE(triangles.minCoeff(), 0);
    EXPECT_LT(triangles.maxCoeff(), vertexCount);
}

class ThrowingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char* text) override
    {
        EXPECT_STREQ(text, "Mesh Computation");
        if (++updates == throwAt)
            throw std::runtime_error("stopped by the interface");
    }
    void updateGlobal(const char*) override {}
    int updates = 0;
    int throwAt = 0;
};

} // namespace

TEST(MeshingDrivers, ScreenedPoissonMeshesTheCloud)
{
    const Pointer0<StereoPointCloud> cloud = sampledSphere(4000, 1.0);
    VeskCore::SettingsXml settings;
    settings.setValue("Surface", "OctreeDepth", 6);
    const VeskBramor::PoissonMeshingContext context(&settings, cloud);
    Eigen::MatrixXd vertices;
    Eigen::VectorXi triangles;
    ThrowingProgress progress;
    ASSERT_TRUE(BramorEngine::runScreenedPoisson(context, vertices, triangles, nullptr, nullptr, &progress));
    EXPECT_EQ(progress.updates, 5);
    EXPECT_GT(vertices.cols(), 100);
    expectValidIndices(triangles, vertices.cols());
    EXPECT_LT(maxRadialError(vertices, 1.0), 0.02);

    // A set abort flag, and no cloud at all: false, outputs untouched.
    const Eigen::MatrixXd v0 = vertices;
    const Eigen::VectorXi t0 = triangles;
    std::atomic<bool> aborted{true};
    EXPECT_FALSE(BramorEngine::runScreenedPoisson(context, vertices, triangles, &aborted, nullptr, nullptr));
    const VeskBramor::PoissonMeshingContext empty(&settings, Pointer0<StereoPointCloud>());
    EXPECT_FALSE(BramorEngine::runScreenedPoisson(empty, vertices, triangles, nullptr, nullptr, nullptr));
    EXPECT_EQ(vertices, v0);
    EXPECT_EQ(triangles, t0);
}

TEST(MeshingDrivers, SharpReconstructionMeshesTheCloudWithUnitWeights)
{
    VeskCore::SettingsXml settings;
    Eigen::MatrixXd reference;
    Eigen::VectorXi referenceTriangles;
    // Stored weights below 255, uniform or varying, mesh exactly like full
    // weights on a noisy sphere; the cloud's own weights stay as they are.
    // Both outlier settings give a closed surface.
    const struct {
        std::uint8_t weight;
        bool outlierRejection;
    } cases[] = {{255, true}, {40, true}, {0, true}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.weight));
        settings.setValue("Surface", "SharpAdditionalOutlierRejection", c.outlierRejection);
        const Pointer0<StereoPointCloud> cloud = sampledSphere(600, 1.0, c.weight, 0.03);
        const std::vector<StereoPointCloud::VisibilityList> stored = cloud->visibility();
        const VeskBramor::SharpMeshingContext context(&settings, cloud);
        EXPECT_EQ(context.cameras.size(), 14u);
        Eigen::MatrixXd vertices;
        Eigen::VectorXi triangles;
        ThrowingProgress progress;
        ASSERT_TRUE(BramorEngine::runSharpReconstruction(context, vertices, triangles, false, nullptr, nullptr,
                                                         &progress));
        EXPECT_EQ(progress.updates, 3);
        EXPECT_EQ(cloud->visibility(), stored);
        ASSERT_EQ(vertices.rows(), 3);
        expectValidIndices(triangles, vertices.cols());
        // A closed triangle surface of a sphere: T = 2V - 4.
        EXPECT_EQ(triangles.size() / 3, 2 * vertices.cols() - 4);
        EXPECT_LT(maxRadialError(vertices, 1.0), 0.03 + 1e-9);
        if (c.outlierRejection && c.weight == 255) {
            reference = vertices;
            referenceTriangles = triangles;
        } else if (c.outlierRejection) {
            EXPECT_TRUE(vertices == reference);
            EXPECT_TRUE(triangles == referenceTriangles);
        }
    }
}

TEST(MeshingDrivers, SharpReconstructionAbortAndFailureLeaveTheOutputs)
{
    VeskCore::SettingsXml settings;
    const Eigen::MatrixXd v0 = Eigen::MatrixXd::Constant(3, 2, 7.0);
    const Eigen::VectorXi t0 = Eigen::VectorXi::Constant(3, 1);
    Eigen::MatrixXd vertices = v0;
    Eigen::VectorXi triangles = t0;
    // Abort set before the run.
    std::atomic<bool> aborted{true};
    const VeskBramor::SharpMeshingContext sphere(&settings, sampledSphere(300, 1.0));
    EXPECT_FALSE(BramorEngine::runSharpReconstruction(sphere, vertices, triangles, false, &aborted, nullptr, nullptr));
    // A cloud the reconstructor cannot mesh (three points, no cameras): a
    // failed extraction, not an empty success.
    Pointer0<StereoPointCloud> tiny(new StereoPointCloud);
    tiny->positions() = spherePoints(3);
    tiny->visibility().resize(3);
    const VeskBramor::SharpMeshingContext few(&settings, tiny);
    EXPECT_EQ(few.cameras.size(), 0u);
    EXPECT_FALSE(BramorEngine::runSharpReconstruction(few, vertices, triangles, false, nullptr, nullptr, nullptr));
    const VeskBramor::SharpMeshingContext none(&settings, Pointer0<StereoPointCloud>());
    EXPECT_FALSE(BramorEngine::runSharpReconstruction(none, vertices, triangles, false, nullptr, nullptr, nullptr));
    EXPECT_EQ(vertices, v0);
    EXPECT_EQ(triangles, t0);
}

TEST(MeshingDrivers, BoxFrameRestoresTheCamerasAroundASharpRun)
{
    // The drivers run inside the box frame; whether the run ends normally
    // or by a throw of the progress interface, the cameras come back.
    const Pointer0<StereoPointCloud> cloud = sampledSphere(400, 1.0);
    Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    BramorEngine engine(nullptr, cloud->getCameras(), sparse, cloud, false);
    std::vector<Eigen::MatrixXd> before;
    for (const auto& camera : cloud->getCameras())
        before.push_back(camera->getProjectionMatrix());
    VeskCore::OrientedBox box;
    box.center = Eigen::Vector3d(0.3, -0.2, 0.1);
    box.size = Eigen::Vector3d(2, 2, 2);
    box.rotation = Eigen::Vector4d(0, 0.6, 0.8, 0.4);
    VeskCore::SettingsXml settings;
    for (int throwAt : {0, 1}) {
        SCOPED_TRACE(throwAt);
        ThrowingProgress progress;
        progress.throwAt = throwAt;
        Eigen::MatrixXd vertices;
        Eigen::VectorXi triangles;
        auto run = [&] {
            BramorEngine::BoxFrame frame(engine, box);
            const StereoPointCloud::Matrix3Xd world = cloud->positions();
            for (Eigen::Index i = 0; i < world.cols(); ++i)
                cloud->positions().col(i) = BramorEngine::toBoxFrame(box, world.col(i));
            const VeskBramor::SharpMeshingContext context(&settings, cloud);
            const bool ok = BramorEngine::runSharpReconstruction(context, vertices, triangles, false,
                                                                 engine.abortFlag(), engine.pauseFlag(), &progress);
            cloud->positions() = world;
            return ok;
        };
        if (throwAt == 0) {
            EXPECT_TRUE(run());
            EXPECT_GT(vertices.cols(), 100);
        } else {
            EXPECT_THROW(run(), std::runtime_error);
        }
        for (std::size_t k = 0; k < before.size(); ++k)
            EXPECT_LT((cloud->getCameras()[k]->getProjectionMatrix() - before[k]).cwiseAbs().maxCoeff(), 1e-12);
    }
}

TEST(MeshingStage, BuildsTheDenseMeshAndCropsItToTheSparseBox)
{
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    Pointer0<StereoPointCloud> cloud = sampledSphere(400, 1.0);
    Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    // Everything but the cap above z = 0.8 lies inside the sparse box.
    sparse->getBoundingBox() = VeskCore::AABB(Eigen::Vector3d(-2, -2, -2), Eigen::Vector3d(2, 2, 0.8));
    BramorEngine engine(&settings, cloud->getCameras(), sparse, cloud, false);
    ASSERT_TRUE(engine.runMeshing(VeskCore::OrientedBox(), nullptr, false, false));
    const Pointer0<VeskBramor::StereoMesh> mesh = engine.getStereoMesh();
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->getNumVertices(), 300u);
    EXPECT_LT(mesh->vertices().row(2).maxCoeff(), 0.8);
    EXPECT_TRUE(mesh->hasVisibility());
    EXPECT_EQ(mesh->normals().cols(), mesh->vertices().cols());
    EXPECT_EQ(mesh->getCameras().size(), 14u);

    // No cloud: no mesh.
    BramorEngine empty(&settings, cloud->getCameras(), sparse, nullptr, false);
    EXPECT_FALSE(empty.runMeshing(VeskCore::OrientedBox(), nullptr, true, false));
    EXPECT_FALSE(empty.getStereoMesh());
}

TEST(MeshingStage, PoissonTakesNormalsFromTheNeighboursAndLeavesTheCloudsOwn)
{
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    settings.setValue("Surface", "OctreeDepth", 6);
    settings.setValue("Surface", "KNNormal", 40);
    Pointer0<StereoPointCloud> cloud = sampledSphere(4000, 1.0);
    // Every other stored normal points inwards: a surface on those normals
    // folds through the sphere; normals from the neighbours, turned towards
    // the cameras that see each point, give the sphere.
    for (Eigen::Index i = 1; i < cloud->normals().cols(); i += 2)
        cloud->normals().col(i) *= -1.0f;
    const StereoPointCloud::Matrix3Xf stored = cloud->normals();
    Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    sparse->getBoundingBox() = VeskCore::AABB(Eigen::Vector3d(-3, -3, -3), Eigen::Vector3d(3, 3, 3));
    BramorEngine engine(&settings, cloud->getCameras(), sparse, cloud, false);
    ASSERT_TRUE(engine.runMeshing(VeskCore::OrientedBox(), nullptr, true, false));
    const Pointer0<VeskBramor::StereoMesh> mesh = engine.getStereoMesh();
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->getNumVertices(), 1000u);
    EXPECT_LT(maxRadialError(mesh->vertices(), 1.0), 0.03);
    EXPECT_TRUE(cloud->normals() == stored);
}
