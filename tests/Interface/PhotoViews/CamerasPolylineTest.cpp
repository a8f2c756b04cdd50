// The multi-camera polyline over points on a synthetic rig of cameras: its
// validity, the vertices per photo, the summary values it keeps from its
// points' signals, and the appearance it hands to them.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "Interface/PhotoViews/CamerasPoint.h"
#include "Interface/PhotoViews/CamerasPolyline.h"
#include "Interface/PhotoViews/GraphicsCameraPointItem.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"

namespace {

// Four cameras on an arc around the origin, looking at it.
QList<WorkspaceCameraPtr> arcCameras()
{
    // Focal length 600 and principal point (320, 240), so a point on a camera's viewing axis
    // projects to (320, 240).
    Eigen::Matrix3d K;
    K << 600, 0, 320, 0, 600, 240, 0, 0, 1;
    QList<WorkspaceCameraPtr> out;
    for (int i = 0; i < 4; ++i) {
        // The angles are -0.3, -0.1, 0.1 and 0.3 radians. Each centre lies in the plane y = 0 at
        // distance 6 from the origin, because sin² + cos² = 1.
        const double a = -0.3 + 0.2 * i;
        const Eigen::Vector3d centre(6 * std::sin(a), 0, -6 * std::cos(a));
        // z is the viewing axis, from the centre to the origin. The centres have no y part, so z
        // is perpendicular to the helper y, and z.cross(x) below gives y back: the rows of R are
        // orthonormal.
        const Eigen::Vector3d z = -centre.normalized(), y(0, 1, 0), x = y.cross(z).normalized();
        Eigen::Matrix3d R;
        R.row(0) = x;
        R.row(1) = z.cross(x);
        R.row(2) = z;
        // The translation -R * centre sends the camera's own centre to zero. The world origin
        // lands at (0, 0, 6) in camera coordinates, so it is in front of all four cameras.
        out << PhotoViewsTest::makeSyntheticCamera("arc_" + std::to_string(i), K, R, -R * centre);
    }
    return out;
}

// Gives the pixel where the camera sees X. The offset is added after the projection, so it acts as
// a marking error in pixels: without one, marks of the same X in several photos agree with each
// other.
QPointF seen(const WorkspaceCameraPtr& camera, const Eigen::Vector3d& X, const QPointF& offset = QPointF())
{
    Eigen::Vector2d uv;
    camera->getCamera()->projectPoint(X, uv, true);
    return QPointF(uv(0), uv(1)) + offset;
}

} // namespace

class CamerasPolyline_ : public ::testing::Test {
protected:
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        cameras = arcCameras();
    }
    void TearDown() override
    {
        // Runs while the polyline and the cameras still exist, since members are destroyed after
        // TearDown. It reaches only the points still in the polyline, so a test that removes a
        // point has to clear that one itself.
        for (CamerasPoint* point : polyline.points())
            point->clearObservations();
    }
    QList<WorkspaceCameraPtr> cameras;
    // Point size 5 and line width 4, which the appearance test reads back. Declared after the
    // cameras, the polyline is destroyed before the fixture's camera list.
    CamerasPolyline polyline{"Edge", 5, 4, Qt::cyan};
};

TEST_F(CamerasPolyline_, ValidWithTwoPointsThatAreEachValid)
{
    // Connected before the first point is added, so the counts below cover every change of
    // validity in the test.
    QSignalSpy valid(&polyline, &CamerasPolyline::validChanged);
    CamerasPoint* a = polyline.addPoint("A");
    a->addObservation(cameras[0], seen(cameras[0], {0, 0, 0}));
    a->addObservation(cameras[1], seen(cameras[1], {0, 0, 0}));
    ASSERT_TRUE(a->isValid());
    // One valid point is not enough for a polyline, and an empty second point does not help
    // either.
    EXPECT_FALSE(polyline.isValid());

    CamerasPoint* b = polyline.addPoint("B");
    EXPECT_FALSE(polyline.isValid());
    // With a single observation B is not yet valid. The count of 0 also shows that A becoming
    // valid did not emit the polyline's signal.
    b->addObservation(cameras[1], seen(cameras[1], {0.5, 0, 0}));
    EXPECT_EQ(valid.count(), 0);
    b->addObservation(cameras[2], seen(cameras[2], {0.5, 0, 0}));
    EXPECT_TRUE(polyline.isValid());
    // The signal reports a flip of the polyline's own state, so the fourth observation is the
    // first to trigger it.
    EXPECT_EQ(valid.count(), 1);

    // A point falling back to one observation makes it invalid again; a
    // removed point no longer counts.
    b->removeObservation(cameras[2]);
    EXPECT_FALSE(polyline.isValid());
    polyline.removePoint(b);
    EXPECT_FALSE(polyline.isValid());
    // One emission for becoming valid and one for B falling back. The removal adds none, because
    // the polyline was already invalid.
    EXPECT_EQ(valid.count(), 2);
    // B has left polyline.points(), so the loop in TearDown would miss it.
    b->clearObservations();
}

TEST_F(CamerasPolyline_, PositionsPerPhotoFollowThePath)
{
    EXPECT_TRUE(polyline.pathPoints().isEmpty());
    polyline.setClosed(true);
    // A closed path repeats its first point at the end. With no points there is nothing to repeat,
    // and the path has to stay empty.
    EXPECT_TRUE(polyline.pathPoints().isEmpty());
    CamerasPoint* points[3];
    for (int i = 0; i < 3; ++i)
        points[i] = polyline.addPoint();
    // Marked in the order 0, 2, 1, so the check below can tell the order of the path from the
    // order of marking.
    points[0]->addObservation(cameras[0], 10, 20);
    points[2]->addObservation(cameras[0], 30, 40);
    points[1]->addObservation(cameras[1], 50, 60);

    const QList<QPointF> path = polyline.positions(cameras[0]);
    // Three points plus the repeated first one. Point 1 has no mark in this photo but keeps its
    // slot, so an index in the result still names the same place on the path.
    ASSERT_EQ(path.size(), 4);
    EXPECT_EQ(path[0], QPointF(10, 20));
    // NaN never compares equal to itself, so the gap has to be tested with isnan and not with a
    // QPointF comparison.
    EXPECT_TRUE(std::isnan(path[1].x()) && std::isnan(path[1].y()));
    EXPECT_EQ(path[2], QPointF(30, 40));
    EXPECT_EQ(path[3], path[0]);
    polyline.setClosed(false);
    // Camera 1 has one mark only, yet the open path still gives one entry for each of the three
    // points.
    EXPECT_EQ(polyline.positions(cameras[1]).size(), 3);
    EXPECT_EQ(polyline.pathPoints().last(), points[2]);
}

TEST_F(CamerasPolyline_, CloseCamerasAreTheUnionInOrderOfFirstAppearance)
{
    // The cameras are given raw addresses of these points. Holding them through unique_ptr keeps
    // the addresses unchanged when the vector grows.
    std::vector<std::unique_ptr<DozuViD::Point>> ties;
    auto tie = [&ties](const QList<WorkspaceCameraPtr>& seeing) {
        ties.push_back(std::make_unique<DozuViD::Point>());
        for (const WorkspaceCameraPtr& camera : seeing) {
            // The link is made in both directions, camera to point and point to camera. The pixel
            // is the same everywhere, as the test looks only at which cameras come out.
            camera->getCamera()->addPoint(ties.back().get(), Eigen::Vector2d(5, 5));
            ties.back()->addCamera(camera->getCamera().get());
        }
    };
    // Two separate pairs, 0 with 1 and 2 with 3: no tie point joins one pair to the other.
    tie({cameras[0], cameras[1]});
    tie({cameras[2], cameras[3]});
    // Set before the points are added; each new point then takes the list over, as the check on a
    // shows.
    polyline.setCameras(cameras);
    QSignalSpy changed(&polyline, &CamerasPolyline::closeCamerasChanged);
    CamerasPoint* a = polyline.addPoint();
    CamerasPoint* b = polyline.addPoint();
    EXPECT_EQ(a->cameras(), cameras);
    a->addObservation(cameras[0], 1, 1);
    b->addObservation(cameras[1], 1, 1);
    b->addObservation(cameras[2], 1, 1);

    // a's close cameras first, then b's new ones; a camera once.
    QList<WorkspaceCameraPtr> expected = a->closeCameras();
    // Built from the points' own lists, so the test fixes how they are merged without assuming the
    // order inside each one.
    for (const WorkspaceCameraPtr& camera : b->closeCameras())
        if (!expected.contains(camera))
            expected << camera;
    EXPECT_EQ(polyline.closeCameras(), expected);
    // Marks in cameras 0, 1 and 2 touch both pairs, and camera 3 comes in through its tie with
    // camera 2.
    EXPECT_EQ(polyline.closeCameras().size(), 4);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(CamerasPolyline_, MeanErrorSkipsPointsWithoutOne)
{
    QSignalSpy changed(&polyline, &CamerasPolyline::meanReprojectionErrorChanged);
    EXPECT_TRUE(std::isnan(polyline.meanReprojectionError()));
    CamerasPoint* a = polyline.addPoint();
    CamerasPoint* b = polyline.addPoint();
    CamerasPoint* c = polyline.addPoint();
    // a and c marked with pixel errors; b in one photo only (no error).
    for (int i = 0; i < 3; ++i)
        a->addObservation(cameras[i], seen(cameras[i], {0.2, 0.1, 0}, QPointF(i == 1 ? 1.5 : 0, 0)));
    // One photo fixes only a ray and no point in space, so there is nothing to measure an error
    // against.
    b->addObservation(cameras[0], seen(cameras[0], {0, 0, 0}));
    EXPECT_TRUE(std::isnan(b->reprojectionError()));
    for (int i = 0; i < 4; ++i)
        c->addObservation(cameras[i], seen(cameras[i], {-0.3, 0.2, 0.1}, QPointF(0, i == 3 ? -4.0 : 0)));
    // Both errors must be clearly above zero. Otherwise the comparison of the mean would hold for
    // zeros as well and prove nothing.
    ASSERT_GT(a->reprojectionError(), 0.1);
    ASSERT_GT(c->reprojectionError(), 0.1);
    // The sum is divided by 2, the points that have an error, and not by the 3 points of the
    // polyline.
    EXPECT_NEAR(polyline.meanReprojectionError(), (a->reprojectionError() + c->reprojectionError()) / 2, 1e-12);
    // Equal to the number of observations added: 3 for a, 1 for b and 4 for c.
    EXPECT_EQ(changed.count(), 8);

    // No point with an error: NaN again.
    a->clearObservations();
    c->clearObservations();
    // Only b still has an observation, and its error is NaN. The mean must report that as NaN,
    // since 0 would read as a perfect fit.
    EXPECT_TRUE(std::isnan(polyline.meanReprojectionError()));
}

TEST_F(CamerasPolyline_, AppearanceReachesEveryPoint)
{
    CamerasPoint* a = polyline.addPoint("A");
    CamerasPoint* b = polyline.addPoint();
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(a->pointSize(), 5);
    EXPECT_EQ(a->color(), QColor(Qt::cyan));
    // The marker exists before the settings change, so the checks below show that changes travel
    // from the polyline through the point to items already in a photo.
    GraphicsCameraPointItem* item = b->addObservation(cameras[0], 10, 10);
    ASSERT_TRUE(item);

    EXPECT_EQ(polyline.lineWidth(), 4);
    polyline.setEnabled(false);
    // Disabling halves the reported width, 4 to 2, and enabling brings back the full 4.
    EXPECT_EQ(polyline.lineWidth(), 2);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(item->isEnabled());
    polyline.setEnabled(true);
    EXPECT_EQ(polyline.lineWidth(), 4);
    EXPECT_TRUE(item->isEnabled());

    polyline.setLabelsVisible(false);
    EXPECT_FALSE(a->isLabelVisible());
    EXPECT_FALSE(item->labelVisible());
    polyline.setPointSize(9);
    polyline.setColor(Qt::magenta);
    polyline.setRemoveModifiers(Qt::ControlModifier);
    EXPECT_EQ(item->radius(), 9);
    EXPECT_EQ(item->color(), QColor(Qt::magenta));
    EXPECT_EQ(b->removeModifiers(), Qt::ControlModifier);
    // New points take the polyline's settings.
    CamerasPoint* c = polyline.addPoint();
    EXPECT_FALSE(c->isLabelVisible());
    EXPECT_EQ(c->removeModifiers(), Qt::ControlModifier);
    EXPECT_EQ(c->color(), QColor(Qt::magenta));
    // A rename applies to new points only.
    polyline.setName("Ridge");
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(polyline.addPoint(polyline.name())->name(), "Ridge");
}
