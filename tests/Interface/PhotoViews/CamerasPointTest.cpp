// The multi-camera point on the markers scene's known spheres and on small
// synthetic rigs: triangulation against the truth, the states from one to
// several observations, the close cameras from shared tie points, the
// epipolar curve, removal by Alt-release in a photo view, and matching.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <sstream>

#include <QApplication>
#include <QGraphicsScene>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Interface/PhotoViews/CameraGraphicsScene.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/CamerasPoint.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/CamerasPointMatcher.h"
#include "Interface/PhotoViews/GraphicsCameraPointItem.h"
#include "Interface/PhotoViews/GraphicsSimpleTextBoxItem.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Shell/WorkflowPointMatcher.h"
#include "VeskBramor/StereoSceneSupport.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Math/CvUtils.h"

namespace {

// The sphere centres of the markers scene.
std::vector<Eigen::Vector3d> readMarkerCentres(const std::string& path)
{
    // A file that cannot be opened gives an empty list. markerSeenByAll then returns false, and
    // the tests stop at their ASSERT_TRUE.
    std::ifstream in(path);
    std::string line;
    std::vector<Eigen::Vector3d> centres;
    // Stays -1 until the first data line is read. That line holds the number of markers, which is
    // used to tell the header from the rows and does not limit them.
    long count = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        if (count < 0) {
            s >> count;
            continue;
        }
        Eigen::Vector3d c;
        double radius;
        // A row counts when all four numbers can be read; a shorter one is skipped. The radius is
        // read for that check and then dropped.
        if (s >> c(0) >> c(1) >> c(2) >> radius)
            centres.push_back(c);
    }
    return centres;
}

// The first marker in front of and inside every view, away from the edges.
bool markerSeenByAll(const VeskTest::RenderedScene& scene, Eigen::Vector3d& marker)
{
    for (const Eigen::Vector3d& c : readMarkerCentres(scene.markersPath)) {
        bool inside = true;
        for (const VeskTest::SceneCamera& view : scene.cameras) {
            const Eigen::Vector2d uv = view.project(c);
            // The depth is tested too, because a point behind a camera can still project into its
            // image. With a width of 640 the accepted columns lie strictly between 40 and 600.
            inside = inside && view.depth(c) > 0 && uv(0) > 40 && uv(1) > 40 && uv(0) < scene.width - 40 &&
                     uv(1) < scene.height - 40;
        }
        // The first marker that passes wins, so a given scene yields the same marker on each run.
        // The output is left untouched when none passes.
        if (inside) {
            marker = c;
            return true;
        }
    }
    return false;
}

QPointF toPoint(const Eigen::Vector2d& v) { return QPointF(v(0), v(1)); }

// Cameras on a line along x, all looking down +z.
QList<WorkspaceCameraPtr> railCameras(const std::vector<double>& xs)
{
    // Focal length 500 and principal point (320, 240) for the whole rail.
    Eigen::Matrix3d K;
    K << 500, 0, 320, 0, 500, 240, 0, 0, 1;
    QList<WorkspaceCameraPtr> out;
    // The last argument is the translation, minus the rotated centre. The rotation is the
    // identity, so a camera at x = 0.5 gets (-0.5, 0, 0). It sees (0.3, -0.2, 5) at u = 320 + 500
    // x (-0.2 / 5) = 300 and v = 240 - 20 = 220.
    for (std::size_t i = 0; i < xs.size(); ++i)
        out << PhotoViewsTest::makeSyntheticCamera("rail_" + std::to_string(i), K, Eigen::Matrix3d::Identity(),
                                                   Eigen::Vector3d(-xs[i], 0, 0));
    return out;
}

// Uses the engine camera's own projection, so the observation is exact for that camera and carries
// no measuring error.
QPointF projectWith(const WorkspaceCameraPtr& camera, const Eigen::Vector3d& X)
{
    Eigen::Vector2d uv;
    camera->getCamera()->projectPoint(X, uv, true);
    return toPoint(uv);
}

// A tie point seen by the engine cameras of the given elements.
void addTiePoint(std::vector<std::unique_ptr<DozuViD::Point>>& keep, const QList<WorkspaceCameraPtr>& seeing)
{
    // The vector owns the points, while the cameras are given raw pointers, so it has to live as
    // long as the cameras' points are looked at. Growing it moves the owners and not the points,
    // and the pointers stay good.
    keep.push_back(std::make_unique<DozuViD::Point>());
    DozuViD::Point* point = keep.back().get();
    for (const WorkspaceCameraPtr& camera : seeing) {
        // The link is entered on both sides, from camera to point and from point to camera. The
        // pixel (1, 1) is a filler: what counts is who shares a point, not where.
        camera->getCamera()->addPoint(point, Eigen::Vector2d(1, 1));
        point->addCamera(camera->getCamera().get());
    }
}

// Answers with a fixed score and position and notes what it was asked, so that the rules of
// addObservationByMatching can be tested without photos.
class FakeMatcher : public CamerasPointMatcher {
public:
    // Kept outside the matcher, because the factory gives the matcher away in a unique_ptr and the
    // test reads the record afterwards. The factory fills the two counts and the range; matchPoint
    // fills the rest.
    struct Record {
        int windowSize = 0, neighbourCount = 0;
        double searchRange = 0;
        Marks marks;
        WorkspaceCameraPtr target;
        int calls = 0;
    };
    FakeMatcher(Record& record, double score, Eigen::Vector2d found) : mRecord(record), mScore(score), mFound(found) {}
    double matchPoint(const Marks& marks, const WorkspaceCameraPtr& target, Eigen::VectorXd& position) override
    {
        ++mRecord.calls;
        mRecord.marks = marks;
        mRecord.target = target;
        // The position is written even when the score is low or NaN, so the caller has to go by
        // the score and not by whether a position came back.
        position = mFound;
        return mScore;
    }

private:
    // A reference: the record must outlive the matchers made with it.
    Record& mRecord;
    double mScore;
    Eigen::Vector2d mFound;
};

} // namespace

TEST(CamerasPointScene, TriangulatesTheKnownMarkerFromTwoThreeAndFourPhotos)
{
    InterfaceTest::ensureApplication();
    // The same checks run with and without lens distortion, so both ways through projection and
    // triangulation are covered.
    for (const bool distorted : {false, true}) {
        SCOPED_TRACE(distorted ? "distorted" : "plain");
        const VeskTest::RenderedScene scene = VeskTest::loadScene("markers", "test", distorted);
        Eigen::Vector3d marker;
        ASSERT_TRUE(markerSeenByAll(scene, marker));
        ASSERT_EQ(scene.cameras.size(), 4u);
        CamerasPoint point("M1", 6, Qt::red);
        QSignalSpy valid(&point, &CamerasPoint::validChanged);
        QSignalSpy errors(&point, &CamerasPoint::reprojectionErrorChanged);
        std::vector<GraphicsCameraPointItem*> markers;
        for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
            const WorkspaceCameraPtr camera = PhotoViewsTest::makeSyntheticCamera(
                scene.cameras[i].name, scene.cameras[i].K, scene.cameras[i].R, scene.cameras[i].t);
            // Set before the observation is added, since adding triangulates at once and the
            // marker's pixel was projected with this distortion.
            camera->getCamera()->getCalibration()->setDistortion(
                scene.cameras[i].distortion(0), scene.cameras[i].distortion(1), scene.cameras[i].distortion(2),
                scene.cameras[i].distortion(3), scene.cameras[i].distortion(4));
            markers.push_back(point.addObservation(camera, toPoint(scene.cameras[i].project(marker))));
            ASSERT_TRUE(markers.back());
            // One ray fixes no depth, so position and error are NaN and the label says so.
            if (i == 0) {
                EXPECT_FALSE(point.isValid());
                EXPECT_TRUE(point.position().array().isNaN().all());
                EXPECT_TRUE(std::isnan(point.reprojectionError()));
                EXPECT_EQ(markers[0]->label()->text(), "M1\nResidual: undefined");
                continue;
            }
            EXPECT_TRUE(point.isValid());
            EXPECT_LT((point.position().cast<double>() - marker).norm(), 1e-6) << i + 1 << " observations";
            EXPECT_LT(point.reprojectionError(), 1e-3);
            // The earlier markers are checked again each time, because a new observation changes
            // the residual shown by all of them.
            for (const GraphicsCameraPointItem* m : markers)
                EXPECT_EQ(m->label()->text(), "M1\nResidual: 0.000");
        }
        // Validity changes once, at the second observation. The error is announced for each of the
        // four, including the first, where it is still NaN.
        EXPECT_EQ(valid.count(), 1);
        EXPECT_EQ(errors.count(), 4);

        // A marker moved by a pixel: the point follows and the residual shows.
        markers[1]->setPosition(markers[1]->position() + QPointF(1.0, 0.0));
        // The signal is what makes the point triangulate again, here sent by hand as a drag would
        // send it. The count rises from 4 to 5, so one move causes one computation.
        emit markers[1]->positionChanged(markers[1]->camera(), markers[1]->position());
        EXPECT_GT(point.reprojectionError(), 0.05);
        // One pixel in one of four photos is spread over the observations by the new position, so
        // the error stays below a full pixel.
        EXPECT_LT(point.reprojectionError(), 1.0);
        EXPECT_EQ(errors.count(), 5);
        // No scene owns these markers, so they are cleared before the point goes out of scope.
        point.clearObservations();
    }
}

TEST(CamerasPoint, AlmostParallelRaysGiveNoPosition)
{
    InterfaceTest::ensureApplication();
    // The outer cameras are 2e-7 apart and the point is 5 away, so the rays meet at about 4e-8
    // radians, too little to fix a depth.
    const QList<WorkspaceCameraPtr> rail = railCameras({0.0, 1e-7, 2e-7});
    const Eigen::Vector3d X(0.3, -0.2, 5.0);
    CamerasPoint point;
    for (const WorkspaceCameraPtr& camera : rail)
        point.addObservation(camera, projectWith(camera, X));
    // Validity goes by the number of observations and not by the outcome of the triangulation. A
    // valid point can therefore still have a NaN position, and users of the position must test for
    // that.
    EXPECT_TRUE(point.isValid());
    EXPECT_TRUE(point.position().array().isNaN().all());
    EXPECT_TRUE(std::isnan(point.reprojectionError()));
    // A point without a name has a label without the name line.
    EXPECT_EQ(point.item(rail[0])->label()->text(), "Residual: undefined");
    point.clearObservations();

    // Far enough apart, the same three give the point.
    CamerasPoint apart;
    // The outer cameras now see the point at angles about 0.2 radians apart.
    const QList<WorkspaceCameraPtr> spread = railCameras({0.0, 0.5, 1.0});
    for (const WorkspaceCameraPtr& camera : spread)
        apart.addObservation(camera, projectWith(camera, X));
    EXPECT_LT((apart.position().cast<double>() - X).norm(), 1e-5);
    apart.clearObservations();
}

TEST(CamerasPoint, ObservationsReferenceAndRemoval)
{
    InterfaceTest::ensureApplication();
    QList<WorkspaceCameraPtr> rail = railCameras({0.0, 0.5, 1.0});
    const Eigen::Vector3d X(0.4, 0.1, 4.0);
    CamerasPoint point("P");
    point.setCameras(rail);
    QSignalSpy closeChanged(&point, &CamerasPoint::closeCamerasChanged);
    QSignalSpy validChanged(&point, &CamerasPoint::validChanged);
    EXPECT_TRUE(point.closeCameras().isEmpty()); // setCameras alone changes nothing

    // Added in reverse address order, so that the map order differs from
    // the order of addition.
    QList<WorkspaceCameraPtr> byAddress = rail;
    std::sort(byAddress.begin(), byAddress.end());
    // The highest address is added first, so the first camera added and the first in the map are
    // different ones, and the reference check can tell them apart.
    const WorkspaceCameraPtr first = byAddress[2];
    GraphicsCameraPointItem* item = point.addObservation(first, projectWith(first, X));
    ASSERT_TRUE(item);
    EXPECT_EQ(point.referenceCamera(), first);
    // A camera already observed and a null camera are both refused with a null marker. Neither
    // sends a signal, so the count below is still 1.
    EXPECT_EQ(point.addObservation(first, 10, 10), nullptr);
    EXPECT_EQ(point.addObservation(WorkspaceCameraPtr(), 10, 10), nullptr);
    EXPECT_EQ(closeChanged.count(), 1);
    point.addObservation(byAddress[1], projectWith(byAddress[1], X));
    point.addObservation(byAddress[0], projectWith(byAddress[0], X));
    // Observed cameras come in address order, not in the order they were added.
    EXPECT_EQ(point.observedCameras(), byAddress);
    EXPECT_EQ(point.observation(byAddress[1]), projectWith(byAddress[1], X));
    EXPECT_EQ(validChanged.count(), 1);

    // The reference goes to the lowest camera left, then to none.
    QPointer<GraphicsCameraPointItem> removed(item);
    // Two observations remain, so the point stays valid while the reference moves on.
    point.removeObservation(first);
    EXPECT_TRUE(removed.isNull()); // deleted at once
    EXPECT_EQ(point.referenceCamera(), byAddress[0]);
    EXPECT_TRUE(point.isValid());
    // One observation is left: the point becomes invalid and loses its position, which is the
    // second and last change of validity.
    point.removeObservation(byAddress[0]);
    EXPECT_EQ(point.referenceCamera(), byAddress[1]);
    EXPECT_FALSE(point.isValid());
    EXPECT_TRUE(point.position().array().isNaN().all());
    point.clearObservations();
    EXPECT_FALSE(point.hasReferenceCamera());
    EXPECT_EQ(validChanged.count(), 2);
    // No observation left: the close cameras are the candidates, in order.
    EXPECT_EQ(point.closeCameras(), rail);
    // Three additions, two removals and one clearing make six; the two refused additions do not
    // count.
    EXPECT_EQ(closeChanged.count(), 6);
    // Asking for a camera without an observation gives NaN coordinates.
    EXPECT_TRUE(std::isnan(point.observation(first).x()));

    // Markers that go with their scene are forgotten.
    {
        // The scene owns the markers added to it and deletes them at the end of this block, while
        // the point lives on. The point has to drop them by itself, or it would keep dangling
        // markers.
        QGraphicsScene scene;
        for (const WorkspaceCameraPtr& camera : rail)
            scene.addItem(point.addObservation(camera, projectWith(camera, X)));
        ASSERT_TRUE(point.isValid());
    }
    EXPECT_TRUE(point.observedCameras().isEmpty());
    EXPECT_FALSE(point.isValid());
    EXPECT_FALSE(point.hasReferenceCamera());
}

// Two cameras are close when some tie point is seen by both; the result is then limited to the
// candidates.
TEST(CamerasPoint, CloseCamerasShareTiePointsWithTheObservingOnes)
{
    InterfaceTest::ensureApplication();
    const QList<WorkspaceCameraPtr> c = railCameras({0.0, 0.5, 1.0, 1.5, 2.0});
    std::vector<std::unique_ptr<DozuViD::Point>> tiePoints;
    addTiePoint(tiePoints, {c[0], c[1]});
    addTiePoint(tiePoints, {c[1], c[2], c[4]});
    addTiePoint(tiePoints, {c[3]});
    CamerasPoint point;
    point.setCameras({c[0], c[1], c[2], c[3]}); // c[4] is no candidate
    // c[1] shares one tie point with c[0] and another with c[2] and c[4]. c[4] is not a candidate,
    // which leaves c[0], c[2] and c[1] itself.
    point.addObservation(c[1], 100, 100);
    QList<WorkspaceCameraPtr> close = point.closeCameras();
    // Both lists are sorted, as the order of the close cameras is not what is tested here.
    std::sort(close.begin(), close.end());
    QList<WorkspaceCameraPtr> expected = {c[0], c[1], c[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(close, expected);

    // One more observer adds its partners once; its own tie point alone
    // makes it close too.
    point.addObservation(c[3], 120, 100);
    // c[3] brings in nobody but itself, so the three cameras become four. A camera entered twice
    // would show in this size.
    EXPECT_EQ(point.closeCameras().size(), 4);
    EXPECT_TRUE(point.closeCameras().contains(c[3]));
    point.clearObservations();
}

TEST(CamerasPointScene, EpipolarCurveVerticesLieOnTheEpipolarLine)
{
    InterfaceTest::ensureApplication();
    for (const bool distorted : {false, true}) {
        SCOPED_TRACE(distorted ? "distorted" : "plain");
        const VeskTest::RenderedScene scene = VeskTest::loadScene("markers", "test", distorted);
        Eigen::Vector3d marker;
        ASSERT_TRUE(markerSeenByAll(scene, marker));
        QList<WorkspaceCameraPtr> cameras;
        for (const VeskTest::SceneCamera& view : scene.cameras) {
            cameras << PhotoViewsTest::makeSyntheticCamera(view.name, view.K, view.R, view.t);
            const auto& d = view.distortion;
            cameras.back()->getCamera()->getCalibration()->setDistortion(d(0), d(1), d(2), d(3), d(4));
        }
        CamerasPoint point;
        // The marker is in no scene, so the test owns it. Declared after the point, it is
        // destroyed first, and the point forgets it as it does markers deleted with a scene.
        std::unique_ptr<GraphicsCameraPointItem> reference(
            point.addObservation(cameras[0], toPoint(scene.cameras[0].project(marker))));
        const QRect photo(0, 0, scene.width, scene.height);

        // The reference photo has no epipolar line of its own, and a null camera has no photo;
        // both give an empty path.
        EXPECT_TRUE(point.epipolarPath(cameras[0], photo, 100).isEmpty());
        EXPECT_TRUE(point.epipolarPath(WorkspaceCameraPtr(), photo, 100).isEmpty());
        // The last argument is the number of steps, and a path has one vertex more than steps.
        // Values below 2 are raised to 2, which gives 3 vertices; 100 gives 101.
        EXPECT_EQ(point.epipolarPath(cameras[1], photo, 0).elementCount(), 3);
        EXPECT_EQ(point.epipolarPath(cameras[1], photo, 1).elementCount(), 3);

        const QPainterPath path = point.epipolarPath(cameras[2], photo.adjusted(-100, -100, 100, 100), 100);
        ASSERT_EQ(path.elementCount(), 101);
        // Undistorted, every vertex is on the straight line through the
        // marker's pinhole projection; the vertices are evenly spaced.
        const VeskTest::SceneCamera& target = scene.cameras[2];
        const Eigen::MatrixXd K = target.K, Kinv = target.K.inverse();
        std::vector<Eigen::Vector2d> vertices;
        for (int i = 0; i < path.elementCount(); ++i) {
            double x = path.elementAt(i).x, y = path.elementAt(i).y;
            // In a distorted photo the path is a curve. Taking the distortion out of each vertex,
            // in place, brings it back to the line it was computed from.
            if (distorted)
                VeskCore::CvUtils::undistortPoint(x, y, K, Kinv, Eigen::VectorXd(target.distortion));
            vertices.emplace_back(x, y);
        }
        const Eigen::Vector2d a = vertices.front(), direction = (vertices.back() - a).normalized();
        // The marker projected without distortion, to be comparable with the undistorted vertices.
        const Eigen::Vector2d truth = target.project(marker, false);
        // The line runs through the first and last vertex, and the dot product of this unit normal
        // with an offset is the distance from it. A direction of (1, 0) gives (0, 1), which picks
        // out the vertical offset.
        const Eigen::Vector2d normal(-direction(1), direction(0));
        EXPECT_LT(std::abs(normal.dot(truth - a)), 1e-6);
        const double spacing = (vertices[1] - vertices[0]).norm();
        for (std::size_t i = 1; i < vertices.size(); ++i) {
            EXPECT_LT(std::abs(normal.dot(vertices[i] - a)), 1e-6) << i;
            EXPECT_NEAR((vertices[i] - vertices[i - 1]).norm(), spacing, 1e-6) << i;
        }
        // Clipped to the rectangle: the ends on its border.
        const QRectF grown = QRectF(photo.adjusted(-100, -100, 100, 100));
        for (const Eigen::Vector2d& end : {vertices.front(), vertices.back()}) {
            // Distance to the nearest of the four borders. The ends are tested after undistorting,
            // so the clipping belongs to the straight line and comes before the distortion bends
            // it.
            const double toBorder = std::min({std::abs(end(0) - grown.left()), std::abs(end(0) - grown.right()),
                                              std::abs(end(1) - grown.top()), std::abs(end(1) - grown.bottom())});
            EXPECT_LT(toBorder, 1e-6);
        }
    }
}

TEST(CamerasPointScene, AltReleaseOnAMarkerDeletesThatObservation)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    const PhotoViewsTest::ScenePhotos photos =
        PhotoViewsTest::loadScenePhotos("markers", 3, (temp.path() + "/").toStdString());
    Eigen::Vector3d marker;
    ASSERT_TRUE(markerSeenByAll(photos.scene, marker));
    CamerasGraphicsView view(photos.cameras.toList());
    view.resize(640, 480);
    view.show();
    CamerasPoint point("M", 8, Qt::green);
    point.setCameras(photos.cameras.toList());
    // Each marker goes into the scene of its own camera; from then on that scene owns it and can
    // deliver mouse events to it.
    for (int i = 0; i < 3; ++i) {
        const WorkspaceCameraPtr& camera = photos.cameras[i];
        GraphicsCameraPointItem* item = point.addObservation(camera, toPoint(photos.scene.cameras[i].project(marker)));
        view.sceneForCamera(camera)->addItem(item);
    }
    // Made after the markers are in place, so the counts start at three observations.
    QSignalSpy closeChanged(&point, &CamerasPoint::closeCamerasChanged);
    QSignalSpy validChanged(&point, &CamerasPoint::validChanged);

    // The camera has to be shown and fitted before its marker is mapped to the viewport, since
    // mapFromScene depends on the current transform.
    auto clickMarker = [&](int index, Qt::KeyboardModifiers modifiers) {
        const WorkspaceCameraPtr& camera = photos.cameras[index];
        view.changeCamera(camera);
        view.fitInView();
        const QPoint at = view.mapFromScene(point.observation(camera));
        using PhotoViewsTest::sendMouse;
        sendMouse(view.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        // In a release event the released button is no longer among the held ones, hence NoButton.
        sendMouse(view.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    };
    // A plain and a Shift+Alt release keep the observation.
    clickMarker(1, Qt::NoModifier);
    clickMarker(1, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(point.observedCameras().size(), 3);
    // Each of the two releases announces the close cameras once, although no observation went
    // away. The removal below makes it three.
    EXPECT_EQ(closeChanged.count(), 2);

    QPointer<GraphicsCameraPointItem> item(point.item(photos.cameras[1]));
    clickMarker(1, Qt::AltModifier);
    EXPECT_FALSE(point.hasObservation(photos.cameras[1]));
    EXPECT_EQ(closeChanged.count(), 3);
    EXPECT_TRUE(point.isValid());
    // The marker is removed during its own mouse event, so its deletion is deferred. No event loop
    // runs here, and the deferred deletions have to be carried out by hand before the pointer
    // turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(item.isNull());
    EXPECT_EQ(view.sceneForCamera(photos.cameras[1])->items().size(), 0);

    // This leaves one observation, so validity changes for the first time since the spies were
    // made. The reference was not removed and stays.
    clickMarker(2, Qt::AltModifier);
    EXPECT_FALSE(point.isValid());
    EXPECT_EQ(validChanged.count(), 1);
    EXPECT_EQ(point.referenceCamera(), photos.cameras[0]);
}

TEST(CamerasPoint, MatchingAddsTheFoundPositionWhenItsScoreIsHighEnough)
{
    InterfaceTest::ensureApplication();
    const QList<WorkspaceCameraPtr> rail = railCameras({0.0, 0.5, 1.0});
    FakeMatcher::Record record;
    struct Case {
        double score;
        bool added;
    };
    // The threshold passed below is 0.7. A score of exactly 0.7 is accepted, 0.5 is not, and NaN
    // fails because comparisons with it are false.
    const Case cases[] = {{0.9, true}, {0.7, true}, {0.5, false}, {std::numeric_limits<double>::quiet_NaN(), false}};

    ApplicationContext context;
    CamerasPoint none;
    none.addObservation(rail[0], 100, 120);
    EXPECT_EQ(none.addObservationByMatching(context, rail[1], 0.7), nullptr); // no matcher installed

    for (const Case& c : cases) {
        // Setting a factory replaces the one before. The case is captured by value, so each
        // factory keeps its own score, while the record is shared.
        context.setPointMatcherFactory([&record, c](int window, int neighbours, double range) {
            record.windowSize = window;
            record.neighbourCount = neighbours;
            record.searchRange = range;
            return std::make_unique<FakeMatcher>(record, c.score, Eigen::Vector2d(200.5, 210.25));
        });
        record.calls = 0;
        CamerasPoint point;
        EXPECT_EQ(point.addObservationByMatching(context, rail[1], 0.7), nullptr); // nothing to match from
        // With no observation there is nothing to compare with, so the matcher is not even called.
        EXPECT_EQ(record.calls, 0);
        point.addObservation(rail[0], 100, 120);
        point.addObservation(rail[2], 90, 120);
        GraphicsCameraPointItem* item = point.addObservationByMatching(context, rail[1], 0.7);
        EXPECT_EQ(record.calls, 1);
        EXPECT_EQ(item != nullptr, c.added) << c.score;
        EXPECT_EQ(point.hasObservation(rail[1]), c.added);
        if (item)
            EXPECT_EQ(item->position(), QPointF(200.5, 210.25));
        // The call above gives neither window, neighbours nor range, so these are the values
        // addObservationByMatching supplies by itself.
        EXPECT_EQ(record.windowSize, 7);
        EXPECT_EQ(record.neighbourCount, 5);
        EXPECT_EQ(record.searchRange, 10.0);
        EXPECT_EQ(record.target, rail[1]);
        // The marks are the observations that exist before the match, keyed by camera; the target
        // is not among them.
        ASSERT_EQ(record.marks.size(), 2u);
        EXPECT_EQ(record.marks.at(rail[0]), Eigen::Vector2d(100, 120));
        EXPECT_EQ(record.marks.at(rail[2]), Eigen::Vector2d(90, 120));
        point.clearObservations();
    }
    // The factory is the context's: another one still has none.
    record.calls = 0;
    // A threshold of 0.0 would let any of the numeric scores above through, so the null result
    // comes from the lack of a factory.
    EXPECT_EQ(none.addObservationByMatching(ApplicationContext::quiet(), rail[1], 0.0), nullptr);
    EXPECT_EQ(record.calls, 0);
    none.clearObservations();
}

TEST(CamerasPointScene, MatchingFindsTheRingPointInAThirdPhoto)
{
    InterfaceTest::ensureApplication();
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    // The whole scene is used for the depth maps, so that surfaces in front can hide others; the
    // object's mesh alone gives the box for the seed points.
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = StereoTest::makeCameras(scene);
    // True depth maps at the photographs' size.
    const float scale = 1.0f;
    const std::vector<Eigen::MatrixXf> depths = StereoTest::renderTruthDepths(scene, scale, all);
    StereoTest::SparseSeedOptions options;
    options.surfaceSamples = 2000;
    options.maxPoints = 40;
    // A fixed seed gives the same points on each run, which the counts at the end depend on.
    VeskTest::SyntheticRandom random(43);
    const StereoTest::SparseSeed seed = StereoTest::makeSparseSeed(
        scene, cameras, all, depths, scale, StereoTest::sceneBox(object, 0.1), options, random);
    std::vector<WorkspaceCameraPtr> elements;
    // Sparse points name their cameras by raw pointer; this leads back to the index shared by
    // elements and scene.cameras.
    std::map<const DozuViD::Camera*, int> ringIndex;
    for (const auto& camera : cameras) {
        ringIndex[camera.get()] = static_cast<int>(elements.size());
        elements.push_back(WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
    }
    // Two rings of 12 views (0 to 11 low, 12 to 23 high).
    ASSERT_EQ(elements.size(), 24u);
    // Steps around the view's own ring. View 12 with step -1 gives 12 + (0 + 12 - 1) % 12 = 23,
    // and view 11 with step 1 gives 0 + 24 % 12 = 0. The extra 12 keeps the remainder from going
    // negative.
    const auto onRing = [](int view, int step) { return view / 12 * 12 + (view % 12 + 12 + step) % 12; };
    ApplicationContext context;
    WorkflowPointMatcher::install(context, nullptr);
    int marked = 0, added = 0, close = 0;
    for (DozuViD::Point* sparse : seed.cloud->getPoints()) {
        std::set<int> seeing;
        for (DozuViD::Camera* camera : sparse->getCameras())
            seeing.insert(ringIndex.at(camera));
        const Eigen::Vector3d X = sparse->getPosition().col(0);
        // Marked in the two ring neighbours of a photo that sees it too.
        for (const int target : seeing) {
            const int before = onRing(target, -1), after = onRing(target, 1);
            // Both neighbours must see the point, or a mark would be set where it is hidden.
            if (!seeing.count(before) || !seeing.count(after))
                continue;
            CamerasPoint point;
            point.addObservation(elements[before], toPoint(scene.cameras[before].project(X)));
            point.addObservation(elements[after], toPoint(scene.cameras[after].project(X)));
            ++marked;
            if (GraphicsCameraPointItem* item = point.addObservationByMatching(context, elements[target], 0.5)) {
                ++added;
                const QPointF truth = toPoint(scene.cameras[target].project(X));
                // The small allowance keeps a distance of exactly one pixel from failing by
                // rounding.
                close += QLineF(item->position(), truth).length() <= 1.0 + 1e-9;
            }
            point.clearObservations();
            // One target per sparse point is enough, so marked counts points and no point weighs
            // more than another.
            break;
        }
    }
    // Without a minimum the two shares below would also hold for 0 of 0.
    ASSERT_GE(marked, 10);
    // 36 of 37 reach the score, 35 of them within a pixel of the truth.
    EXPECT_GE(added, 0.9 * marked) << added << " of " << marked;
    // For 37 marked points the bounds are 33.3 and 31.45, so at least 34 must be added and 32 must
    // be close.
    EXPECT_GE(close, 0.85 * marked) << close << " of " << marked;
}
