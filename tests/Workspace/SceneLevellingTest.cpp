/*
 * Checks how a scene is turned upright, scaled to the grid and set on the ground, using made-up
 * cameras and points whose right answer is known. The first two tests look at an axis and an angle
 * alone, taken from the cameras' image directions or from a plane through their centres. The
 * others run the whole alignment, on a document, where a flag chooses between changing the
 * reference system for display and moving the data, or directly on engine cameras and a cloud.
 * Expected sizes rest on the grid of 50 that the fixture stores.
 */
#include "WorkspaceTestSupport.h"

#include "support/TempFolder.h"

#include "DozuViD/Point.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <random>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

// A point X maps to R * X + t, so a camera centred at C needs t = -R * C. The projection is
// refreshed last because it depends on both.
VeskCore::Pointer0<DozuViD::Camera> cameraAt(const Eigen::Vector3d& centre, const Eigen::Matrix3d& R)
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setRotation(Eigen::MatrixXd(R));
    camera->setTranslation(Eigen::VectorXd(-R * centre));
    camera->refreshProjection();
    return camera;
}

double degreesBetween(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
    // so it is clamped first.
    return std::acos(std::max(-1.0, std::min(1.0, a.normalized().dot(b.normalized())))) * 180.0 / M_PI;
}

class Levelling_ : public ::testing::Test {
protected:
    // The settings are built from the folder's path, so dir has to stay declared before settings:
    // members are initialised in declaration order.
    Levelling_() : dir("levelling"), settings(dir.dir().string())
    {
        settings.store.setValue("Rendering", "GridSize", 50.0);
        settings.store.setValue("Application", "UpAxis", std::string("Y"));
    }
    TempFolder dir;
    ScopedSettings settings;
};

TEST_F(Levelling_, CameraAxesTurnTheMeanImageDownOntoDown)
{
    Eigen::Matrix3d R;
    R << 1, 0, 0, 0, -1, 0, 0, 0, -1; // image down (0, -1, 0)
    const EngineCameraList cameras{cameraAt({0, 0, 5}, R), cameraAt({1, 0, 5}, R)};
    // Starts away from zero, so the zero expected below must have been written by the call.
    double angle = 1.0;
    Eigen::Vector3d axis = upRotationFromCameras(cameras, Eigen::Vector3d::UnitY(), angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_TRUE(axis.isZero());

    axis = upRotationFromCameras(cameras, Eigen::Vector3d::UnitZ(), angle);
    // Down has to go from (0, -1, 0) to (0, 0, -1), a quarter turn about x. Angle and axis may
    // both flip sign for the same rotation, so each is compared by magnitude and the rotation they
    // form is checked afterwards.
    EXPECT_NEAR(std::abs(angle), M_PI / 2, 1e-12);
    EXPECT_NEAR(std::abs(axis.x()), 1.0, 1e-12);
    EXPECT_TRUE((Eigen::AngleAxisd(angle, axis) * Eigen::Vector3d(0, -1, 0)).isApprox(Eigen::Vector3d(0, 0, -1)));

    // Image down equal to the up vector: antiparallel to -up, no rotation.
    axis = upRotationFromCameras({cameras[0]}, Eigen::Vector3d(0, -1, 0), angle);
    EXPECT_EQ(angle, 0.0);
    EXPECT_TRUE(axis.allFinite());
}

TEST_F(Levelling_, CameraPlaneWithFortyPercentOutliersLevelsWithinATenthOfADegree)
{
    const Eigen::Vector3d normal = Eigen::Vector3d(0.25, 0.9, -0.3).normalized();
    const Eigen::Vector3d u = normal.unitOrthogonal(), v = normal.cross(u);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(-20.0, 20.0);
    std::normal_distribution<double> noise(0.0, 0.005);
    EngineCameraList cameras;
    for (int i = 0; i < 100; ++i) {
        // True for 40 of the 100 cameras, which are scattered through a cube; the other 60 lie 30
        // units along the normal with a spread of 0.005.
        const bool outlier = i % 5 < 2;
        const Eigen::Vector3d c = outlier ? Eigen::Vector3d(uniform(random), uniform(random), uniform(random))
                                          : Eigen::Vector3d(u * uniform(random) + v * uniform(random) +
                                                            normal * (30.0 + noise(random)));
        cameras.push_back(cameraAt(c, Eigen::Matrix3d::Identity()));
    }
    // The scene lies below the cameras' plane, towards the origin.
    DozuViD::PointCloud cloud;
    for (int j = 0; j < 20; ++j) {
        auto* p = new DozuViD::Point;
        // The points run from the origin to (1.9, 0, -1.9), far from the plane at 30, which
        // settles which of its two normals faces the scene.
        p->setPosition(0.1 * j, 0.0, -0.1 * j);
        cloud.addPoint(p);
    }
    double angle = 0.0;
    const Eigen::Vector3d axis = upRotationFromCameraPlane(cameras, cloud, Eigen::Vector3d::UnitY(), angle);
    // The normal towards the scene becomes the view's down direction.
    const Eigen::Vector3d turned = Eigen::AngleAxisd(angle, axis) * (-normal);
    EXPECT_LT(degreesBetween(turned, -Eigen::Vector3d::UnitY()), 0.1);

    // Three cameras: the fit fails and the camera axes decide (identity
    // rotations look along +Z with image down +Y).
    const EngineCameraList few(cameras.begin(), cameras.begin() + 3);
    double fallback = 0.0, direct = 0.0;
    upRotationFromCameraPlane(few, cloud, Eigen::Vector3d::UnitY(), fallback);
    upRotationFromCameras(few, Eigen::Vector3d::UnitY(), direct);
    EXPECT_EQ(fallback, direct);
}

TEST_F(Levelling_, RenderingOnlyAlignmentSetsTheReferenceSystem)
{
    // The quaternions are ordered x, y, z, w. Turning Z onto Y is -90 degrees about x, so x =
    // sin(-45) = -h and w = cos(-45) = h; Y onto Y is the identity.
    const double h = std::sqrt(0.5);
    struct Case {
        Eigen::Vector3d up;
        Eigen::Vector4d q;
    } cases[] = {{Eigen::Vector3d::UnitZ(), {-h, 0, 0, h}}, {Eigen::Vector3d::UnitY(), {0, 0, 0, 1}}};
    for (const Case& c : cases) {
        WorkspaceDocument document{settings.context};
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        auto* p = new DozuViD::Point;
        p->setPosition(1, 2, 3);
        cloud->addPoint(p);
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud)));
        // Cleared after the cloud is added, so the check at the end sees only what the alignment
        // does to the flag.
        document.setChanged(false);
        alignToUpVector(document, c.up, Eigen::Vector3d::UnitY(), true);
        EXPECT_TRUE(document.renderingReferenceRotation().isApprox(c.q, 1e-12)) << c.up.transpose();
        // One point: extent 0 becomes 1.
        EXPECT_NEAR(document.renderingReferenceScale(), 50.0 / 1.5, 1e-12);
        EXPECT_FALSE(document.isChanged());
    }
}

TEST_F(Levelling_, AppliedAlignmentMovesTheDataAsTheReferenceSystemWouldShowThem)
{
    WorkspaceDocument document{settings.context};
    FakeDocument scene{&settings.context};
    buildProject(scene, dir.dir().string(), 8, 40);
    for (auto& c : scene.cameras)
        addCamera(document, c);
    addPointCloud(document, scene.clouds[0]);
    const Eigen::Matrix3Xd before = pointPositions(*scene.clouds[0]->getPointCloud());

    alignToUpVector(document, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY(), true);
    const Eigen::Vector3d t = document.renderingReferenceTranslation();
    const Eigen::Vector4d q = document.renderingReferenceRotation();
    // Eigen's constructor takes w first, while the document's vector holds it last.
    const Eigen::Quaterniond rotation(q(3), q(0), q(1), q(2));
    const double s = document.renderingReferenceScale();

    // The same vectors, but false moves the points themselves: each p must land at s * (R * p) +
    // t, with the values read above.
    alignToUpVector(document, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY(), false);
    const Eigen::Matrix3Xd after = pointPositions(*scene.clouds[0]->getPointCloud());
    for (Eigen::Index i = 0; i < before.cols(); ++i)
        EXPECT_LT((after.col(i) - (s * (rotation * before.col(i)) + t)).norm(), 1e-9);

    // Grid fit and ground: the largest extent two thirds of the grid, the
    // lowest point or centre at height 0.
    const EngineCameraList cameras = [&] {
        EngineCameraList list;
        for (auto& c : scene.cameras)
            list.push_back(c->getCamera());
        return list;
    }();
    const Eigen::Matrix3Xd centres = cameraCentres(cameras);
    PointSelection all(static_cast<std::size_t>(after.cols()));
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::int32_t>(i);
    EXPECT_NEAR(sceneExtent(centres, after, all), 50.0 / 1.5, 1e-9);
    EXPECT_NEAR(std::min(after.row(1).minCoeff(), centres.row(1).minCoeff()), 0.0, 1e-9);
}

TEST_F(Levelling_, AppliedToEngineObjectsCentresTheReliablePoints)
{
    FakeDocument scene{&settings.context};
    buildProject(scene, dir.dir().string(), 6, 30);
    EngineCameraList cameras;
    for (auto& c : scene.cameras)
        cameras.push_back(c->getCamera());
    const auto cloud = scene.clouds[0]->getPointCloud();
    autoAlignReconstruction(cameras, cloud, Eigen::Vector3d::UnitY(), false, true);
    const Eigen::Matrix3Xd points = pointPositions(*cloud);
    const Eigen::Matrix3Xd centres = cameraCentres(cameras);
    // Every point is seen by one camera only, so all of them count.
    const Eigen::Vector3d mean = points.rowwise().mean();
    // Only x and z are centred. The height is set by the lowest point or camera centre instead, so
    // the mean of y is not expected to be 0.
    EXPECT_NEAR(mean.x(), 0.0, 1e-9);
    EXPECT_NEAR(mean.z(), 0.0, 1e-9);
    EXPECT_NEAR(std::min(points.row(1).minCoeff(), centres.row(1).minCoeff()), 0.0, 1e-9);
    PointSelection all(30);
    for (int i = 0; i < 30; ++i)
        all[static_cast<std::size_t>(i)] = i;
    EXPECT_NEAR(sceneExtent(centres, points, all), 50.0 / 1.5, 1e-9);
}

} // namespace
