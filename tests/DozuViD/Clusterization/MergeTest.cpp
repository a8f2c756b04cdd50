#include <gtest/gtest.h>

#include <memory>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "ClusterScene.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::CameraModel;
using ClusterTest::ClusterScene;

namespace {

// Twelve cameras 20 degrees apart around a cylinder of points, 0.5 px noise
// and 20 % of the observations moved 20 to 60 px (wrong links). The
// cameras do not all look at one point: two views fixating the same point
// do not determine their focal length.
ClusterTest::SceneOptions sceneOptions(CameraModel model)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 12;
    o.dataset.cameraAngleStep = 0.35;
    o.dataset.cameraHeightWave = 1.5;
    o.dataset.numPoints = 4000;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    o.dataset.maxViewAngle = 1.2;
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 3;
    o.dataset.worldRotation = 0.5;
    o.dataset.targetJitter = 1.5;
    o.noise.pixelSigma = 0.5;
    o.noise.outlierFraction = 0.2;
    o.model = model;
    return o;
}

const char* name(CameraModel m)
{
    return m == CameraModel::Euclidean ? "Euclidean" : m == CameraModel::Varying ? "varying" : "projective";
}

// A cluster over the given scene cameras at their true poses (moved by the
// similarity), with the positions of its tracks triangulated from the truth.
std::unique_ptr<ViewCluster> trueCluster(ClusterScene& scene, const std::vector<std::size_t>& members,
                                         const VeskCore::Settings* settings,
                                         const Eigen::Matrix4d& similarity = Eigen::Matrix4d::Identity())
{
    ViewCluster::CameraVector cameras;
    for (std::size_t i : members) {
        scene.poseFromTruth(i, similarity);
        cameras.push_back(scene.cameras[i]);
    }
    auto cluster = std::make_unique<ViewCluster>(scene.matches, cameras, 0, settings);
    for (std::size_t p = 0; p < scene.tracks.size(); ++p) {
        Point* t = scene.tracks[p];
        if (!t)
            continue;
        int seen = 0;
        for (const auto& c : cameras)
            seen += t->hasObservation(c.get());
        if (seen < 2)
            continue;
        const Eigen::Vector4d X = similarity * scene.truth.points[p].homogeneous();
        t->setClusterPosition(cluster.get(), Eigen::Vector3d(X.head<3>() / X(3)));
    }
    return cluster;
}

// Rotation (degrees) and translation direction (degrees) of camera b
// relative to camera a, against the truth.
void relativeErrors(const ClusterScene& scene, std::size_t a, std::size_t b, double& rotation, double& direction)
{
    const Eigen::Matrix3d Ra = scene.cameras[a]->getRotation(), Rb = scene.cameras[b]->getRotation();
    const Eigen::Vector3d ta = scene.cameras[a]->getTranslation(), tb = scene.cameras[b]->getTranslation();
    const VeskTest::SyntheticCamera& A = scene.trueCamera(a);
    const VeskTest::SyntheticCamera& B = scene.trueCamera(b);
    rotation = VeskTest::rotationErrorDegrees(Rb * Ra.transpose(), B.R * A.R.transpose());
    const Eigen::Vector3d t = tb - Rb * Ra.transpose() * ta;
    const Eigen::Vector3d tt = B.t - B.R * A.R.transpose() * A.t;
    direction = std::acos(std::min(1.0, t.normalized().dot(tt.normalized()))) * 180.0 / M_PI;
}

} // namespace

TEST(ViewViewMerge, RecoversTheRelativePoseInEachModel)
{
    for (CameraModel model : {CameraModel::Euclidean, CameraModel::Varying, CameraModel::Projective}) {
        ClusterScene scene(sceneOptions(model));
        VeskCore::SettingsXml settings;
        ViewCluster a(scene.matches, scene.cameras[3], 3, &settings);
        ViewCluster b(scene.matches, scene.cameras[4], 4, &settings);
        VeskTest::LogCapture log;
        ASSERT_TRUE(a.merge(b)) << name(model) << "\n" << log.text();
        EXPECT_TRUE(log.contains("Merge Successful - Points: ")) << name(model);
        EXPECT_EQ(a.size(), 2u);
        double rotation = 0, direction = 0;
        relativeErrors(scene, 3, 4, rotation, direction);
        // The projective merge also finds the focal length from the pair
        // alone, a poorly conditioned estimate.
        EXPECT_LT(rotation, model == CameraModel::Projective ? 0.6 : 0.1) << name(model);
        EXPECT_LT(direction, 1.0) << name(model);
        if (model == CameraModel::Projective) {
            EXPECT_TRUE(a.isEuclidean()) << "upgraded at two views";
            EXPECT_NEAR(scene.cameras[3]->getK()(0, 0), 1000.0, 60.0);
        }
        int positioned = 0;
        for (Point* t : a.getPoints())
            positioned += t->hasClusterPosition(&a);
        EXPECT_GT(positioned, 50) << name(model);
    }
}

TEST(ViewViewMerge, TooFewMatchesLeaveBothClustersAlone)
{
    ClusterTest::SceneOptions o = sceneOptions(CameraModel::Euclidean);
    o.cameraSubset = {0, 4};
    o.dataset.maxViewAngle = 0.6; // almost nothing in common
    o.minSharedTracks = 1;
    ClusterScene scene(o);
    VeskCore::SettingsXml settings;
    ViewCluster a(scene.matches, scene.cameras[0], 0, &settings);
    ViewCluster b(scene.matches, scene.cameras[1], 1, &settings);
    const Eigen::MatrixXd P = scene.cameras[1]->getProjectionMatrix();
    VeskTest::LogCapture log;
    EXPECT_FALSE(a.merge(b));
    EXPECT_TRUE(log.contains("View-View merge rejected: too few matches (")) << log.text();
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(scene.cameras[1]->getProjectionMatrix(), P);
}

TEST(ViewClusterMerge, PlacesAHeldOutCameraInEachModel)
{
    for (CameraModel model : {CameraModel::Euclidean, CameraModel::Varying, CameraModel::Projective}) {
        ClusterScene scene(sceneOptions(model));
        VeskCore::SettingsXml settings;
        // The cluster's first camera is near the new one: the self-calibration
        // tests the focal of the first two cameras of the merge.
        std::unique_ptr<ViewCluster> multi = trueCluster(scene, {4, 6, 3, 7, 2}, &settings);
        multi->setEuclidean(model != CameraModel::Projective);
        multi->setVaryingIntrinsics(model != CameraModel::Euclidean);
        ViewCluster single(scene.matches, scene.cameras[5], 5, &settings);
        VeskTest::LogCapture log;
        ASSERT_TRUE(multi->merge(single)) << name(model) << "\n" << log.text();
        EXPECT_EQ(multi->size(), 6u);
        EXPECT_EQ(multi->getCameras().front().get(), scene.cameras[5].get()) << "the absorbed camera comes first";
        // The projective merge upgrades the frame: compare after alignment.
        std::vector<Camera*> cams;
        std::vector<VeskTest::SyntheticCamera> truth;
        for (std::size_t i : {2, 3, 4, 5, 6, 7}) {
            cams.push_back(scene.cameras[i].get());
            truth.push_back(scene.trueCamera(i));
        }
        const ClusterTest::Alignment a = ClusterTest::alignToTruth(cams, truth);
        EXPECT_LT(a.rotationDegrees[3], model == CameraModel::Projective ? 0.25 : 0.1) << name(model);
        EXPECT_LT(a.maxCentreError, 0.005 * a.sceneSize) << name(model);
    }
}

TEST(ClusterClusterMerge, RecoversTheSimilarityOfTheMovedHalfInEachModel)
{
    VeskTest::SyntheticRandom draw(11);
    for (CameraModel model : {CameraModel::Euclidean, CameraModel::Varying, CameraModel::Projective}) {
        ClusterScene scene(sceneOptions(model));
        VeskCore::SettingsXml settings;
        Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
        moved.block<3, 3>(0, 0) = 1.7 * draw.rotation(3.0);
        moved.block<3, 1>(0, 3) = draw.gaussian3(5.0);
        std::unique_ptr<ViewCluster> first = trueCluster(scene, {0, 1, 2, 3, 4, 5, 6}, &settings);
        std::unique_ptr<ViewCluster> second = trueCluster(scene, {7, 8, 9, 10, 11}, &settings, moved);
        // Both halves share tracks near their seam.
        for (ViewCluster* c : {first.get(), second.get()}) {
            c->setEuclidean(model != CameraModel::Projective);
            c->setVaryingIntrinsics(model != CameraModel::Euclidean);
        }
        VeskTest::LogCapture log;
        ASSERT_TRUE(first->merge(*second)) << name(model) << "\n" << log.text();
        EXPECT_EQ(first->size(), 12u);
        // Each half aligned to the truth on its own: the two similarities
        // differ by what the merge got wrong (the adjustment moves the
        // whole frame as well).
        auto halfAlignment = [&](std::size_t begin, std::size_t end) {
            std::vector<Camera*> cams;
            std::vector<VeskTest::SyntheticCamera> truth;
            for (std::size_t i = begin; i < end; ++i) {
                cams.push_back(scene.cameras[i].get());
                truth.push_back(scene.trueCamera(i));
            }
            return Eigen::Matrix4d(ClusterTest::alignToTruth(cams, truth).similarity);
        };
        const Eigen::Matrix4d relative = halfAlignment(0, 7).inverse() * halfAlignment(7, 12);
        const double scale = std::cbrt(relative.block<3, 3>(0, 0).determinant());
        const Eigen::Matrix3d R = relative.block<3, 3>(0, 0) / scale;
        EXPECT_NEAR(scale, 1.0, 1e-3) << name(model);
        // The projective merge refines the focal length of its new frame too.
        EXPECT_LT(VeskTest::rotationErrorDegrees(R, Eigen::Matrix3d::Identity()),
                  model == CameraModel::Projective ? 0.1 : 0.05)
            << name(model);
    }
}

// With the local adjustment the cameras far from the merge are held and
// their tracks stay out of its working set; those tracks keep their
// positions in the joined cluster (the held cameras did not move). Both
// call orders of a view-cluster merge, and a cluster-cluster merge.
TEST(LocalMerges, TracksSeenOnlyByHeldCamerasKeepTheirPositions)
{
    enum class Case { ClusterTakesView, ViewTakesCluster, ClusterTakesCluster };
    for (Case c : {Case::ClusterTakesView, Case::ViewTakesCluster, Case::ClusterTakesCluster}) {
        const char* label = c == Case::ClusterTakesView   ? "cluster takes view"
                            : c == Case::ViewTakesCluster ? "view takes cluster"
                                                          : "cluster takes cluster";
        // Points seen over at most about 90 degrees: the first cameras see
        // nothing of camera 7.
        ClusterTest::SceneOptions o = sceneOptions(CameraModel::Euclidean);
        o.dataset.maxViewAngle = 0.8;
        ClusterScene scene(o);
        VeskCore::SettingsXml settings;
        std::unique_ptr<ViewCluster> first = trueCluster(scene, {0, 1, 2, 3, 4, 5, 6}, &settings);
        std::unique_ptr<ViewCluster> second;
        if (c == Case::ClusterTakesCluster)
            second = trueCluster(scene, {7, 8, 9}, &settings);
        else
            second = std::make_unique<ViewCluster>(scene.matches, scene.cameras[7], 7, &settings);
        // The tracks of the first cluster that only its cameras sharing no
        // track with the second cluster see, with their positions.
        std::vector<std::pair<Point*, Eigen::MatrixXd>> far;
        for (Point* t : first->getPoints()) {
            Eigen::MatrixXd X;
            if (!t->getClusterPosition(first.get(), X))
                continue;
            bool held = true;
            for (const auto& a : first->getCameras())
                for (const auto& b : second->getCameras())
                    if (t->hasObservation(b.get()) || (t->hasObservation(a.get()) && a->sharesTracksWith(b.get())))
                        held = false;
            if (held)
                far.emplace_back(t, X);
        }
        ASSERT_GT(far.size(), 50u) << label;
        ViewCluster& joined = c == Case::ViewTakesCluster ? *second : *first;
        ViewCluster& other = &joined == first.get() ? *second : *first;
        VeskTest::LogCapture log;
        ASSERT_TRUE(joined.merge(other)) << label << "\n" << log.text();
        std::size_t kept = 0;
        for (const auto& [t, before] : far) {
            Eigen::MatrixXd X;
            if (t->getClusterPosition(&joined, X) && (X - before).norm() < 1e-12)
                ++kept;
        }
        EXPECT_EQ(kept, far.size()) << label;
    }
}
