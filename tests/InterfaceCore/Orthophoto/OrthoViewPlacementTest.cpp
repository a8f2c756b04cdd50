// The orthophoto page's placement on scenes of known geometry: an axis
// extent (alone and under a scaled, turned and moved scene) maps its pixel
// centres and border exactly, the camera placed from a tilted plane of
// control points stands on its normal and covers the view's window, and
// points that span no plane give no run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Geometry>

#include "InterfaceCore/Orthophoto/OrthoViewPlacement.h"

namespace {

// The view's camera where the page puts it: at the pose, its window as
// given (the 3-D view keeps its own aspect).
void viewAt(OrthoPlacementValues& values, const OrthoViewPlacement::Pose& pose, double windowWidth,
            double windowHeight)
{
    values.view.position = pose.position;
    values.view.orientation = pose.orientation;
    values.view.direction = pose.orientation * -Eigen::Vector3d::UnitZ();
    values.view.orthoWindowWidth = windowWidth;
    values.view.orthoWindowHeight = windowHeight;
}

// 200 x 100 pixels of 0.05 over x in [0, 10], y in [0, 5] at z = 1.
OrthoPlacementValues axisExtent(const Eigen::Matrix4d& worldTransform, const Eigen::Quaterniond& R, double scale)
{
    OrthoPlacementValues values;
    values.mode = OrthoPhotoReferenceMode::Axis;
    values.axis = OrthoPhotoAxis::PlusZ;
    values.extent = {0, 10, 0, 5, 1};
    values.outputWidth = 200;
    values.outputHeight = 100;
    values.worldTransform = worldTransform;
    values.worldOrientation = R;
    values.worldScale = scale;
    values.frame = *OrthoViewPlacement(values).planeFrame();
    const OrthoViewPlacement::Pose pose = OrthoViewPlacement(values).poseOnExtent();
    viewAt(values, pose, pose.window, pose.window);
    return values;
}

void expectNear(const Eigen::Vector3d& got, const Eigen::Vector3d& want, const char* what)
{
    EXPECT_LT((got - want).norm(), 1e-9) << what << ": " << got.transpose() << " instead of " << want.transpose();
}

} // namespace

TEST(OrthoViewPlacement, AnAxisExtentMapsItsPixelCentresAndBorderUnderAnyScene)
{
    Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
    const Eigen::Quaterniond R(Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, 1, 0).normalized()));
    moved.topLeftCorner<3, 3>() = 2.0 * R.toRotationMatrix();
    moved.topRightCorner<3, 1>() = Eigen::Vector3d(100, -20, 7);
    struct Scene {
        const char* name;
        Eigen::Matrix4d M;
        Eigen::Quaterniond R;
        double scale;
    };
    for (const Scene& scene : {Scene{"identity", Eigen::Matrix4d::Identity(), Eigen::Quaterniond::Identity(), 1.0},
                               Scene{"scaled, turned and moved", moved, R, 2.0}}) {
        SCOPED_TRACE(scene.name);
        const OrthoPlacementValues values = axisExtent(scene.M, scene.R, scene.scale);
        const OrthoViewPlacement placement(values);

        // The camera above the extent's centre at its larger side (world).
        const OrthoViewPlacement::Pose pose = placement.poseOnExtent();
        const Eigen::Vector3d up = scene.R * Eigen::Vector3d::UnitZ();
        const Eigen::Vector4d centre = scene.M * Eigen::Vector4d(5, 2.5, 1, 1);
        expectNear(pose.position, centre.head<3>() + 10 * scene.scale * up, "camera position");
        expectNear(pose.orientation * -Eigen::Vector3d::UnitZ(), -up, "viewing direction");
        EXPECT_DOUBLE_EQ(pose.window, 10 * scene.scale);

        const OrthoViewPlacement::Run run = placement.run();
        ASSERT_TRUE(run.ok()) << run.problem;
        // The plane's normal towards the viewer.
        expectNear(run.options.referencePlane.getNormal(), Eigen::Vector3d::UnitZ(), "plane normal");
        EXPECT_NEAR(run.options.referencePlane.getCoefficients()(3), -1, 1e-12);
        // Pixel (0, 0) is centred half a pixel inside the top-left corner;
        // columns go east and rows south by one pixel.
        const std::array<double, 6> affine = OrthoCameraPlacement::pixelToWorld(run.options);
        const std::array<double, 6> want = {0.05, 0, 0.025, 0, -0.05, 4.975};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(affine[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 1e-9) << "term " << i;
        expectNear(OrthoCameraPlacement::pixelOfPoint(run.options, run.viewProjection, {5, 2.5, 1}).head<2>().homogeneous(),
                   {99.5, 49.5, 1}, "pixel of the centre");
        // The ghost is the extent.
        const std::vector<Eigen::Vector3d> ghost = placement.ghostCorners();
        ASSERT_EQ(ghost.size(), 4u);
        expectNear(ghost[0], {0, 0, 1}, "bottom left");
        expectNear(ghost[1], {0, 5, 1}, "top left");
        expectNear(ghost[2], {10, 5, 1}, "top right");
        expectNear(ghost[3], {10, 0, 1}, "bottom right");
        const Eigen::Vector2d ad = placement.aspectAndDiagonal();
        EXPECT_DOUBLE_EQ(ad(0), 0.5);
        EXPECT_DOUBLE_EQ(ad(1), std::sqrt(125.0));
    }
}

TEST(OrthoViewPlacement, TheCameraPlacedFromATiltedPlaneStandsOnItsNormalAndCoversTheView)
{
    // Three control points on the plane through c with normal n, tilted by
    // 30 degrees about x.
    const Eigen::Vector3d c(1, 2, 3);
    const Eigen::Vector3d n(0, -std::sin(M_PI / 6), std::cos(M_PI / 6));
    const Eigen::Vector3d a = Eigen::Vector3d::UnitX(), b = n.cross(a);
    OrthoPlacementValues values;
    values.mode = OrthoPhotoReferenceMode::ControlPoints;
    values.referencePoints.resize(3, 3);
    values.referencePoints << c + 2 * a, c - a + b, c - a - b;
    values.outputWidth = 400;
    values.outputHeight = 300;
    values.windowWidth = 400;
    values.windowHeight = 300;

    for (const double side : {1.0, -1.0}) {
        SCOPED_TRACE(side > 0 ? "seen from above" : "seen from below");
        // The wizard opened with the view on that side, upright.
        values.savedCameraPosition = c + side * 50 * n;
        values.savedCameraOrientation = Eigen::Quaterniond::Identity();
        const std::optional<OrthoCameraPlacement::Frame> frame = OrthoViewPlacement(values).planeFrame();
        ASSERT_TRUE(frame);
        expectNear(frame->n, side * n, "normal towards the saved view");
        EXPECT_NEAR(frame->u.dot(frame->n), 0, 1e-12);
        expectNear(frame->u.cross(frame->v), frame->n, "right-handed frame");
        values.frame = *frame;
        expectNear(OrthoViewPlacement(values).planeOrigin(), c, "plane origin");

        // Ten units out on the normal, looking back along it.
        values.distance = 10;
        values.rotation = 0;
        values.x = values.y = 0;
        OrthoViewPlacement::Pose pose = OrthoViewPlacement(values).poseFromPlane();
        expectNear(pose.position, c + 10 * frame->n, "camera on the normal");
        expectNear(pose.orientation * -Eigen::Vector3d::UnitZ(), -frame->n, "looking at the plane");
        expectNear(pose.orientation * Eigen::Vector3d::UnitX(), frame->u, "right axis");
        EXPECT_DOUBLE_EQ(pose.window, 10);
        // Turned a quarter about the normal, moved 3 along the turned right
        // axis: the old up axis.
        values.rotation = 90;
        values.x = 3;
        const OrthoViewPlacement::Pose turned = OrthoViewPlacement(values).poseFromPlane();
        expectNear(turned.position, c + 10 * frame->n + 3 * frame->v, "moved along the turned right axis");
        expectNear(turned.orientation * Eigen::Vector3d::UnitX(), frame->v, "turned right axis");

        // The run from the view there: a 10 x 7.5 window of the plane,
        // centred on c.
        values.rotation = 0;
        values.x = 0;
        viewAt(values, pose, 10, 7.5);
        const OrthoViewPlacement placement(values);
        const OrthoViewPlacement::Run run = placement.run();
        ASSERT_TRUE(run.ok()) << run.problem;
        expectNear(run.options.referencePlane.getNormal(), frame->n, "plane normal towards the viewer");
        const std::vector<Eigen::Vector3d> ghost = placement.ghostCorners();
        ASSERT_EQ(ghost.size(), 4u);
        const Eigen::Vector3d u = frame->u * 5, v = frame->v * 3.75;
        expectNear(ghost[0], c - u - v, "bottom left");
        expectNear(ghost[1], c - u + v, "top left");
        expectNear(ghost[2], c + u + v, "top right");
        expectNear(ghost[3], c + u - v, "bottom right");
        const Eigen::Vector2d ad = placement.aspectAndDiagonal();
        EXPECT_DOUBLE_EQ(ad(0), 0.75);
        EXPECT_NEAR(ad(1), 12.5, 1e-12);
    }
}

TEST(OrthoViewPlacement, PointsThatSpanNoPlaneGiveNoFrameAndNoRun)
{
    OrthoPlacementValues values;
    values.mode = OrthoPhotoReferenceMode::ControlPoints;
    values.referencePoints.resize(3, 3);
    values.referencePoints << 0, 1, 2, 0, 1, 2, 0, 1, 2;
    values.windowWidth = values.windowHeight = 100;
    const OrthoViewPlacement placement(values);
    EXPECT_FALSE(placement.planeFrame());
    const OrthoViewPlacement::Run run = placement.run();
    EXPECT_FALSE(run.planeFound);
    EXPECT_FALSE(run.ok());
    EXPECT_TRUE(placement.ghostCorners().empty());
    // Fewer than three points, as when control points went meanwhile.
    values.referencePoints = Eigen::MatrixXd(3, 0);
    EXPECT_FALSE(OrthoViewPlacement(values).planeFrame());
    EXPECT_FALSE(OrthoViewPlacement(values).run().planeFound);
}
