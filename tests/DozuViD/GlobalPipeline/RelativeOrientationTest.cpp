// The relative orientation of a view pair from its shared tracks, on
// synthetic tracks with known cameras.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../Clusterization/ClusterScene.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "support/SyntheticDataset.h"

using namespace DozuViD;

namespace {

// Eight cameras on a ring around a cylinder of points that at least three
// of them see.
ClusterTest::SceneOptions relativeRingOptions(double pixelSigma)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 8;
    o.dataset.numPoints = 800;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    o.dataset.maxViewAngle = 1.4;
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 3;
    o.dataset.cameraHeightWave = 1.0;
    o.dataset.worldRotation = 0.5;
    o.noise.pixelSigma = pixelSigma;
    return o;
}

struct RelativeTruth {
    Eigen::Matrix3d R;
    Eigen::Vector3d direction;
};

RelativeTruth relativeTruth(const ClusterTest::ClusterScene& scene, const ViewMatch& match)
{
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        if (scene.cameras[i].get() == match.firstCamera())
            a = i;
        if (scene.cameras[i].get() == match.secondCamera())
            b = i;
    }
    const VeskTest::SyntheticCamera& first = scene.trueCamera(a);
    const VeskTest::SyntheticCamera& second = scene.trueCamera(b);
    return {second.R * first.R.transpose(), (second.R * (first.center() - second.center())).normalized()};
}

double angleDegrees(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return std::acos(std::min(1.0, a.normalized().dot(b.normalized()))) * 180.0 / 3.141592653589793;
}

// The match of the scene's first two cameras.
const ViewMatch& firstPair(const ClusterTest::ClusterScene& scene)
{
    for (const auto& m : scene.matches)
        if ((m->firstCamera() == scene.cameras[0].get() && m->secondCamera() == scene.cameras[1].get()) ||
            (m->firstCamera() == scene.cameras[1].get() && m->secondCamera() == scene.cameras[0].get()))
            return *m;
    throw std::runtime_error("no match of cameras 0 and 1");
}

} // namespace

TEST(RelativeOrientation, RecoversThePoseOfTheSecondCamera)
{
    struct Case {
        double pixelSigma;
        double rotationDegrees;
        double directionDegrees;
    };
    for (const Case& c : {Case{0.0, 1e-6, 1e-5}, Case{0.5, 0.1, 1.0}}) {
        const ClusterTest::ClusterScene scene(relativeRingOptions(c.pixelSigma));
        const ViewMatch& match = firstPair(scene);
        const RelativeTruth truth = relativeTruth(scene, match);
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        const std::int32_t count = match.computeRelativeOrientation(R, t, 10, 2.0);
        EXPECT_GT(count, static_cast<std::int32_t>(match.getPoints().size()) / 2) << c.pixelSigma;
        EXPECT_LT(VeskTest::rotationErrorDegrees(R, truth.R), c.rotationDegrees) << c.pixelSigma;
        EXPECT_LT(angleDegrees(t, truth.direction), c.directionDegrees) << c.pixelSigma;
        EXPECT_NEAR(t.norm(), 1.0, 0.05) << "the adjustment keeps the length near 1";
    }
}

// A failure after the pose from the fundamental matrix leaves that pose;
// one before it leaves R and t untouched.
TEST(RelativeOrientation, FailuresReturnZero)
{
    ClusterTest::ClusterScene scene(relativeRingOptions(0.3));
    const ViewMatch& match = firstPair(scene);
    const RelativeTruth truth = relativeTruth(scene, match);
    const Eigen::Matrix3d untouched = Eigen::Matrix3d::Constant(7.0);

    Eigen::Matrix3d R = untouched;
    Eigen::Vector3d t;
    // No track is within a millionth of a pixel: the last filter fails.
    EXPECT_EQ(match.computeRelativeOrientation(R, t, 10, 1e-6), 0);
    EXPECT_LT(VeskTest::rotationErrorDegrees(R, truth.R), 0.5);
    EXPECT_NEAR(t.norm(), 1.0, 1e-12);

    R = untouched;
    EXPECT_EQ(match.computeRelativeOrientation(R, t, 100000, 2.0), 0) << "fewer tracks than asked";
    EXPECT_EQ(R, untouched);

    // Tracks that only the pair's two cameras see never count.
    std::vector<std::unique_ptr<Point>> twoView;
    ViewMatch onlyTwo(match.firstCamera(), match.secondCamera(), nullptr);
    for (const Point* p : match.getPoints()) {
        twoView.emplace_back(new Point());
        Eigen::MatrixXd uv;
        for (const Camera* c : {match.firstCamera(), match.secondCamera()}) {
            ASSERT_TRUE(p->getObservation(c, uv));
            twoView.back()->addObservation(const_cast<Camera*>(c), uv);
        }
        onlyTwo.addPoint(twoView.back().get());
    }
    EXPECT_EQ(onlyTwo.computeRelativeOrientation(R, t, 10, 2.0), 0);
    EXPECT_EQ(R, untouched);

    scene.calibrations[0]->setAutocalibrated(true);
    EXPECT_EQ(match.computeRelativeOrientation(R, t, 10, 2.0), 0) << "autocalibrated";
    EXPECT_EQ(R, untouched);
}

// Tracks on the ground below a ring of cameras (a flat disc, or one with a
// little relief), as on a ground-dominated scene: the linear fundamental
// matrix of all tracks is poorly determined there, and its motion was tens
// of degrees off or failed; the pose of the calibrated pair is not.
TEST(RelativeOrientation, RecoversThePoseOverFlatGround)
{
    struct Case {
        double angleStep;  // radians between neighbouring cameras
        double relief;     // half thickness of the ground
        double pixelSigma;
        double rotationDegrees;
        double directionDegrees;
    };
    for (const Case& c : {Case{0.5, 0.0, 0.0, 1e-5, 1e-5}, Case{1.0, 0.0, 0.0, 1e-5, 1e-5},
                          Case{0.5, 0.0, 0.5, 0.3, 1.0}, Case{1.0, 0.0, 0.5, 0.3, 1.0},
                          Case{2.6, 0.0, 0.5, 0.3, 1.0}, Case{1.0, 0.02, 0.5, 0.3, 1.0}}) {
        ClusterTest::SceneOptions o;
        o.dataset.numCameras = 4;
        o.dataset.numPoints = 400;
        o.dataset.cameraAngleStep = c.angleStep;
        o.dataset.pointCenter = Eigen::Vector3d(0.0, -2.0, 0.0);
        o.dataset.pointExtent = Eigen::Vector3d(4.0, c.relief, 4.0);
        o.dataset.onlyInImage = true;
        o.dataset.minViews = 3;
        o.dataset.worldRotation = 0.5;
        o.noise.pixelSigma = c.pixelSigma;
        const ClusterTest::ClusterScene scene(o);
        const ViewMatch& match = firstPair(scene);
        const RelativeTruth truth = relativeTruth(scene, match);
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        const std::int32_t count = match.computeRelativeOrientation(R, t, 10, 2.0);
        const std::string what = "step " + std::to_string(c.angleStep) + ", relief " + std::to_string(c.relief) +
                                 ", noise " + std::to_string(c.pixelSigma);
        EXPECT_GT(count, static_cast<std::int32_t>(match.getPoints().size()) / 2) << what;
        EXPECT_LT(VeskTest::rotationErrorDegrees(R, truth.R), c.rotationDegrees) << what;
        EXPECT_LT(angleDegrees(t, truth.direction), c.directionDegrees) << what;
    }
}
