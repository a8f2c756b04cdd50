// Pinhole geometry of cameras on synthetic scenes, and the ownership rules
// between cameras, points and keypoints.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "VeskCore/Random.h"

#include <Eigen/Geometry>

#include <cmath>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// The vertical focal length is 1.02 times the horizontal one, so code that swaps the two fails: f
// = 1000 gives 1000 and 1020.
Eigen::MatrixXd makeK(double f, double cx, double cy, double skew = 0)
{
    Eigen::MatrixXd K(3, 3);
    K << f, skew, cx, 0, 1.02 * f, cy, 0, 0, 1;
    return K;
}

Pointer0<Camera> calibratedCamera(const Pointer0<CameraCalibration>& c, const Eigen::Matrix3d& R,
                                  const Eigen::Vector3d& t)
{
    Pointer0<Camera> cam(new Camera);
    // The file does not exist, so the result is ignored. The call is here for the size, 1000 x
    // 800, which bounds what projectPoint accepts as visible.
    cam->setImagePath("/none", 1000, 800);
    cam->setCalibration(c);
    cam->setRotation(R);
    cam->setTranslation(t);
    return cam;
}

// Maps 0 to lo and 32767 to hi, linearly in between.
double uniform(VeskCore::Random& r, double lo, double hi) { return lo + (hi - lo) * r.next() / 32767.0; }

} // namespace

TEST(CameraGeometry, ProjectionFrameTests)
{
    Pointer0<CameraCalibration> c(new CameraCalibration);
    c->setK(makeK(1000, 500, 400) * 1.0);
    // Both focal lengths become 1000. At depth 5 one pixel is then 0.005 in X, which is how the
    // cases below turn a wanted x into a world coordinate: (998.5 - 500) * 5 / 1000.
    c->setFocals(1000, 1000);
    auto cam = calibratedCamera(c, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 5));
    // The world origin has depth 5 and lands on the principal point (500, 400). The point at z =
    // -10 has depth -5 and would land on the same pixel, so the sign of the depth alone rules it
    // out.
    struct Case {
        Eigen::Vector3d X;
        bool visible;
    } cases[] = {
        {{0, 0, 0}, true},
        {{0, 0, -10}, false},                     // behind the camera
        {{(0.6 - 500) * 5 / 1000, 0, 0}, false},  // x = 0.6
        {{(999.0 - 500) * 5 / 1000, 0, 0}, false}, // x = width - 1
        {{(998.5 - 500) * 5 / 1000, 0, 0}, true},
    };
    for (const Case& k : cases) {
        Eigen::Vector2d x;
        EXPECT_EQ(cam->projectPoint(k.X, x, false), k.visible) << k.X.transpose();
    }
    Eigen::Vector2d x;
    ASSERT_TRUE(cam->projectPoint(Eigen::Vector3d(0, 0, 0), x, false));
    EXPECT_TRUE(x.isApprox(Eigen::Vector2d(500, 400)));

    // A mask of the camera's size hides what it clears.
    VeskCore::BitArray2d mask(1000, 800);
    // The mask is passed as constructed, with no bit set, and the point that was visible above is
    // now hidden. hasMask stays false, so it does not report this mask.
    cam->setUndistortedMask(mask);
    EXPECT_FALSE(cam->projectPoint(Eigen::Vector3d(0, 0, 0), x, false));
    EXPECT_FALSE(cam->hasMask());
}

TEST(CameraGeometry, DecompositionAndSharedCalibrations)
{
    // The fixed seed makes each run test the same twenty cameras.
    VeskCore::Random random(7);
    for (int trial = 0; trial < 20; ++trial) {
        Pointer0<CameraCalibration> shared(new CameraCalibration);
        shared->setK(makeK(900, 480, 390));
        const Eigen::Matrix3d R0 = Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()).toRotationMatrix();
        auto a = calibratedCamera(shared, R0, Eigen::Vector3d(0, 0, 4));
        auto b = calibratedCamera(shared, Eigen::Matrix3d::Identity(), Eigen::Vector3d(1, 0, 6));

        const Eigen::Vector3d axis = Eigen::Vector3d(uniform(random, -1, 1), uniform(random, -1, 1), 1).normalized();
        const Eigen::Matrix3d R = Eigen::AngleAxisd(uniform(random, -3, 3), axis).toRotationMatrix();
        const Eigen::Vector3d t(uniform(random, -5, 5), uniform(random, -5, 5), uniform(random, 2, 9));
        const Eigen::MatrixXd K = makeK(uniform(random, 500, 3000), uniform(random, 300, 700),
                                        uniform(random, 200, 600), uniform(random, -2, 2));
        Eigen::MatrixXd Rt(3, 4);
        Rt << R, t;
        const Eigen::MatrixXd P = K * Rt;
        // The setter has to split P back into K, R and t. K has a positive diagonal and a last
        // element of 1, and R is a proper rotation, so the split is unique and can be compared
        // directly. The result goes into the shared calibration, not a private copy.
        a->setProjectionMatrix(P);
        EXPECT_TRUE(a->getRotation().isApprox(R, 1e-9));
        EXPECT_TRUE(a->getTranslation().isApprox(t, 1e-9));
        EXPECT_TRUE(shared->getK().isApprox(K, 1e-9));
        // The centre is the point that R * X + t sends to zero, hence -R^T * t.
        EXPECT_TRUE(a->getCenter().isApprox(-R.transpose() * t, 1e-9));
        // The other camera of the calibration follows the new K.
        Eigen::MatrixXd Rtb(3, 4);
        // Camera b keeps its own rotation and translation; K alone has changed under it. Its
        // projection matrix and the inverse of K * R must both be up to date without a call on b.
        Rtb << b->getRotation(), b->getTranslation();
        EXPECT_TRUE(b->getProjectionMatrix().isApprox(K * Rtb, 1e-9));
        EXPECT_TRUE((b->getInverseKR() * b->getProjectionMatrix().leftCols(3)).isIdentity(1e-9));
    }
}

TEST(CameraGeometry, WorldMotionsKeepProjections)
{
    VeskCore::Random random(11);
    Pointer0<CameraCalibration> c(new CameraCalibration);
    c->setK(makeK(1200, 500, 400));
    const Eigen::Matrix3d R0 = Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    // The points lie within about 1.74 of the world origin, so a translation of 6 in depth keeps
    // them in front of the camera whatever the rotation.
    auto cam = calibratedCamera(c, R0, Eigen::Vector3d(0.5, -0.2, 6));
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < 200; ++i)
        points.emplace_back(uniform(random, -1, 1), uniform(random, -1, 1), uniform(random, -1, 1));
    auto project = [](const Camera& k, const Eigen::Vector3d& X) {
        Eigen::Vector2d x;
        k.projectPoint(X, x, false);
        return x;
    };
    std::vector<Eigen::Vector2d> before;
    for (const auto& X : points)
        before.push_back(project(*cam, X));

    // A similarity of the world: the camera gets T = S^-1 and projects the
    // moved points where it projected the old ones.
    Eigen::Matrix4d S = Eigen::Matrix4d::Identity();
    S.topLeftCorner<3, 3>() = 2.5 * Eigen::AngleAxisd(1.1, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    S.topRightCorner<3, 1>() = Eigen::Vector3d(3, -1, 2);
    // P * S^-1 applied to S * X equals P * X, so the pixels stay. S^-1 carries a scale of 1/2.5,
    // which must be divided out of the camera's rotation; that does not move pixels, because a
    // projection matrix is defined up to scale.
    cam->applyTransform(Eigen::MatrixXd(S.inverse()));
    EXPECT_TRUE(cam->getRotation().isUnitary(1e-9));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d moved = (S * points[i].homogeneous()).hnormalized();
        EXPECT_LT((project(*cam, moved) - before[i]).norm(), 1e-6);
    }

    // Rotations, translations and scalings of the world.
    const Eigen::Vector3d centre = cam->getCenter();
    cam->translate(1, 2, 3);
    EXPECT_TRUE(cam->getCenter().isApprox(centre + Eigen::Vector3d(1, 2, 3), 1e-9));
    const Eigen::Vector3d c1 = cam->getCenter();
    const Eigen::MatrixXd R1 = cam->getRotation();
    // A turn about the camera's own centre leaves the centre in place but must change the
    // orientation, hence the second check with its loose tolerance.
    cam->rotateAboutPoint(c1(0), c1(1), c1(2), 0, 0, 1, 0.7);
    EXPECT_TRUE(cam->getCenter().isApprox(c1, 1e-9));
    EXPECT_FALSE(cam->getRotation().isApprox(R1, 1e-3));

    Camera unit;
    unit.setRotation(Eigen::MatrixXd::Identity(3, 3));
    // With an identity rotation the centre is -t = (1, 0, 0). A quarter turn about z takes it to
    // (0, 1, 0), and doubling the world takes it to (0, 2, 0).
    unit.setTranslation(Eigen::Vector3d(-1, 0, 0));
    unit.rotate(0, 0, 1, M_PI / 2);
    EXPECT_TRUE(unit.getCenter().isApprox(Eigen::Vector3d(0, 1, 0), 1e-12));
    unit.scale(2, 2, 2);
    EXPECT_TRUE(unit.getCenter().isApprox(Eigen::Vector3d(0, 2, 0), 1e-12));

    VeskTest::LogCapture log;
    // Bad calls are logged and leave the pose alone: a pose taken from the identity matrix would
    // put the centre at the origin, yet it stays at (0, 2, 0). Without a calibration getK gives a
    // zero matrix.
    unit.setRotation(Eigen::MatrixXd::Identity(2, 2));
    unit.setCalibratedProjectionMatrix(Eigen::MatrixXd::Identity(3, 4)); // uncalibrated
    EXPECT_TRUE(log.contains("Invalid input."));
    EXPECT_TRUE(unit.getCenter().isApprox(Eigen::Vector3d(0, 2, 0), 1e-12));
    EXPECT_TRUE(unit.getK().isZero());
    EXPECT_TRUE(log.contains("Invalid pointer."));
}

TEST(SceneOwnership, CamerasPointsAndKeypoints)
{
    Pointer0<Camera> a(new Camera), b(new Camera);
    EXPECT_EQ(b->getId(), a->getId() + 1);
    // Points are raw pointers that the test deletes itself; adding one to a camera does not hand
    // over ownership.
    Point* p = new Point;
    Point* q = new Point;
    EXPECT_EQ(q->getId(), p->getId() + 1);

    // A point without an observation in the camera gives NaN.
    a->addPoint(p);
    EXPECT_TRUE(std::isnan(a->getPoints().front().second(0)));
    Eigen::MatrixXd first(2, 1), second(2, 1);
    first << 1, 2;
    second << 3, 4;
    p->addObservation(a.get(), first);
    // A second observation for the same camera replaces the first.
    p->addObservation(a.get(), second);
    Eigen::Vector2d x;
    ASSERT_TRUE(p->getObservation(a.get(), x));
    EXPECT_EQ(x, Eigen::Vector2d(3, 4));
    p->addCamera(a.get());
    p->addCamera(b.get());
    b->addPoint(p, Eigen::Vector2d(5, 6));

    // Keypoints: one owner each; moving a keypoint moves its ownership.
    auto* fa = new FeaturePointFrame(a, 10, 11, 1, 0, nullptr, 0, true, 0);
    auto* fb = new FeaturePointFrame(b, 20, 21, 1, 0, nullptr, 0, true, 0);
    p->addFeaturePoint(fa);
    // Adding the same keypoint twice has no effect, so the count below is 2 and not 3.
    p->addFeaturePoint(fa);
    p->addFeaturePoint(fb);
    EXPECT_EQ(p->getFeaturePoints().size(), 2u);
    ASSERT_TRUE(p->getObservation(b.get(), x));
    EXPECT_EQ(x, Eigen::Vector2d(20, 21));
    // Adding fb to q takes it away from p, so one keypoint has one point that will delete it.
    q->addFeaturePoint(fb);
    EXPECT_EQ(p->getFeaturePoints().size(), 1u);
    EXPECT_EQ(fb->getPoint(), q);

    // A copy shares no keypoint; they move with takeFeaturePoints.
    Point* copy = new Point(*p);
    EXPECT_EQ(copy->getId(), p->getId());
    EXPECT_EQ(copy->getCameras().size(), 2u);
    EXPECT_TRUE(copy->getFeaturePoints().empty());
    copy->takeFeaturePoints(*p);
    EXPECT_TRUE(p->getFeaturePoints().empty());
    EXPECT_EQ(fa->getPoint(), copy);
    delete copy; // deletes fa once
    a->removePoint(copy);
    b->removePoint(copy);

    // Destroying a camera detaches it from its points.
    b = nullptr;
    EXPECT_EQ(p->getCameras().size(), 1u);
    EXPECT_EQ(p->getObservations().size(), 1u);
    // Destroying a point removes it from its cameras.
    delete p;
    EXPECT_TRUE(a->getPoints().empty());
    delete q;

    // Pruning drops keypoints of cameras outside the camera set.
    Point r;
    // The point r was never given camera a through addCamera, so its camera set is empty and the
    // keypoint has to go.
    r.addFeaturePoint(new FeaturePointFrame(a, 1, 1, 1, 0, nullptr, 0, true, 0));
    r.pruneFeaturePoints();
    EXPECT_TRUE(r.getFeaturePoints().empty());
    // The camera deletes the keypoints it holds.
    a->getFeaturePoints().push_back(new FeaturePointFrame(a, 1, 1, 1, 0, nullptr, 0, true, 0));
}
