/*
 * Follows camera key points from the editable list to the finished flight: edits and their
 * signals, the world transformation and its inverse, the CameraAnimation built from them and the
 * link with the document. TrackerSignals writes each signal down as text, and take empties the
 * record, so a check sees what happened since the previous one. Spline flights are compared with
 * an OGRE node track given the same keys. The last test attaches a tracker through the viewport
 * controller and changes the list from both ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>

#include "Commands/WorldTransformationCommand.h"
#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/EulerAngles.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Takes degrees and an axis of any length but zero. AngleAxis expects a unit axis, so (1, 1, 1)
// has to be normalised first.
Eigen::Quaterniond trackerTestTurn(double degrees, const Eigen::Vector3d& axis)
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()));
}

// The tracker's signals as one line each, in order.
struct TrackerSignals {
    // The lambdas capture this and are connected without a receiver object, so Qt does not cut
    // them off when the recorder goes. It must stay in place, uncopied, for as long as the tracker
    // can still signal.
    explicit TrackerSignals(CameraKeyPointsTracker& tracker)
    {
        QObject::connect(&tracker, &CameraKeyPointsTracker::keyPointsUpdated, [this] { lines.push_back("updated"); });
        QObject::connect(&tracker, &CameraKeyPointsTracker::keyPointAdded, [this] { lines.push_back("added"); });
        QObject::connect(&tracker, &CameraKeyPointsTracker::keyPointRemoved,
                         [this](int i) { lines.push_back("removed " + std::to_string(i)); });
        QObject::connect(&tracker, &CameraKeyPointsTracker::enableKeyPointGizmo, [this](bool on, int i) {
            lines.push_back(std::string(on ? "gizmo " : "no gizmo ") + std::to_string(i));
        });
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        // Swapping with an empty vector returns the lines and clears the record in one step.
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};

using TrackerLines = std::vector<std::string>;

// Five key points along x, 3 s apart as the tracker spaces them, turning
// about y.
void addFiveKeyPoints(CameraKeyPointsTracker& tracker)
{
    // Gives x = 0 to 4 at 0, 3, 6, 9 and 12 s, turned by 0 to 40 degrees; the checks on removal
    // and loading count on these numbers.
    for (int i = 0; i < 5; ++i)
        tracker.addKeyPoint(Eigen::Vector3d(i, 0, 0), trackerTestTurn(10.0 * i, Eigen::Vector3d::UnitY()));
}

} // namespace

// New key points come 3 s after the last; the same pose twice is one key
// point and no signal; indices out of range change nothing.
TEST(CameraKeyPointsTracker, AddsRemovesAndEditsByIndex)
{
    CameraKeyPointsTracker tracker;
    TrackerSignals heard(tracker);
    EXPECT_TRUE(tracker.isEmpty());
    EXPECT_EQ(tracker.duration(), 0.0f);
    EXPECT_FALSE(tracker.loop());

    const Eigen::Quaterniond q = trackerTestTurn(30, Eigen::Vector3d(1, 1, 1));
    tracker.addKeyPoint(Eigen::Vector3d(1, 2, 3), q);
    tracker.addKeyPoint(Eigen::Vector3d(1, 2, 3), q);
    EXPECT_EQ(heard.take(), (TrackerLines{"added"}));
    // A change in one number is a new key point.
    tracker.addKeyPoint(Eigen::Vector3d(1, 2, 3), Eigen::Quaterniond(q.w(), q.x(), q.y(), -q.z()));
    // The orientation q was used before, but the position is new, so this counts as a separate key
    // point.
    tracker.addKeyPoint(Eigen::Vector3d(4, 2, 3), q);
    ASSERT_EQ(tracker.size(), 3);
    EXPECT_EQ(tracker.keyPoint(0).time, 0.0f);
    EXPECT_EQ(tracker.keyPoint(1).time, 3.0f);
    EXPECT_EQ(tracker.keyPoint(2).time, 6.0f);
    // The duration is the time of the last key point, not the number of key points times the
    // spacing.
    EXPECT_EQ(tracker.duration(), 6.0f);
    EXPECT_EQ(tracker.keyPoint(2).position, Eigen::Vector3d(4, 2, 3));
    EXPECT_EQ(heard.take(), (TrackerLines{"added", "added"}));

    // With three key points, -1 and 3 lie just outside the list at either end. A swap needs both
    // indices to be valid, so the bad one is tried in each place.
    for (int index : {-1, 3}) {
        tracker.removeKeyPoint(index);
        tracker.setKeyPoint(index, CameraKeyPoint());
        tracker.setKeyPointTime(1.0f, index);
        tracker.swapKeyPoints(0, index);
        tracker.swapKeyPoints(index, 0);
    }
    EXPECT_TRUE(heard.take().empty());
    EXPECT_EQ(tracker.size(), 3);

    // Swapping exchanges the poses; the times stay where they were.
    tracker.swapKeyPoints(0, 2);
    EXPECT_EQ(tracker.keyPoint(0).position, Eigen::Vector3d(4, 2, 3));
    EXPECT_EQ(tracker.keyPoint(2).position, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(tracker.keyPoint(0).time, 0.0f);
    EXPECT_EQ(tracker.keyPoint(2).time, 6.0f);
    // Moving the last time moves the duration with it, from 6 to 7.5 s.
    tracker.setKeyPointTime(7.5f, 2);
    EXPECT_EQ(tracker.duration(), 7.5f);
    // This is a copy, so changing it does nothing to the tracker until setKeyPoint hands it back,
    // which is also what sends the signal.
    CameraKeyPoint edited = tracker.keyPoint(1);
    edited.position = Eigen::Vector3d(-1, -1, -1);
    tracker.setKeyPoint(1, edited);
    EXPECT_EQ(tracker.keyPoint(1).position, Eigen::Vector3d(-1, -1, -1));
    // One line each for the swap, the new time and the replaced key point.
    EXPECT_EQ(heard.take(), (TrackerLines{"updated", "updated", "updated"}));

    // Removing key point 2 of 5: the later ones move down.
    CameraKeyPointsTracker five;
    TrackerSignals fiveSignals(five);
    addFiveKeyPoints(five);
    // Throws away the five lines from the setup so that the removal is seen alone.
    fiveSignals.take();
    five.removeKeyPoint(2);
    EXPECT_EQ(fiveSignals.take(), (TrackerLines{"removed 2"}));
    ASSERT_EQ(five.size(), 4);
    // The former key point 3 now has index 2 and keeps its 9 s. The gap is not closed: the times
    // are 0, 3, 9 and 12.
    EXPECT_EQ(five.keyPoint(2).position.x(), 3.0);
    EXPECT_EQ(five.keyPoint(2).time, 9.0f);

    five.showKeyPointGizmo(3);
    five.hideKeyPointGizmo();
    // Hiding names no key point, so its signal carries -1.
    EXPECT_EQ(fiveSignals.take(), (TrackerLines{"gizmo 3", "no gizmo -1"}));

    // A loaded list: added after each, updated once.
    CameraKeyPointsTracker loaded;
    TrackerSignals loadedSignals(loaded);
    // Key points from a list keep their own times. Spaced 3 s apart like new ones they would end
    // at 9 s, but the last stays at 12.
    loaded.appendKeyPoints(five.keyPoints());
    EXPECT_EQ(loadedSignals.take(), (TrackerLines{"added", "added", "added", "added", "updated"}));
    EXPECT_EQ(loaded.keyPoints().size(), 4);
    EXPECT_EQ(loaded.keyPoint(3).time, 12.0f);
}

// p -> R (s p) + t with R = Rx Ry Rz; the inverse restores the key points.
TEST(CameraKeyPointsTracker, TransformsFollowTheWorldTransformation)
{
    CameraKeyPointsTracker tracker;
    TrackerSignals heard(tracker);
    tracker.addKeyPoint(Eigen::Vector3d(0, 1, 0), Eigen::Quaterniond::Identity());
    tracker.addKeyPoint(Eigen::Vector3d(2, -1, 5), trackerTestTurn(40, Eigen::Vector3d(1, 2, 3)));
    heard.take();
    // A copy of the list, so the transformations below leave it alone and it can serve as the
    // expected result.
    const QVector<CameraKeyPoint> before = tracker.keyPoints();

    // The arguments are translation, rotation in degrees and scale, though they act in the
    // opposite order: scale, rotation, translation.
    tracker.transformKeyPoints(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(90, 0, 0), Eigen::Vector3d(2, 2, 2));
    EXPECT_EQ(heard.take(), (TrackerLines{"updated"}));
    // (0, 1, 0) scaled to (0, 2, 0), turned about x to (0, 0, 2), moved.
    EXPECT_LT((tracker.keyPoint(0).position - Eigen::Vector3d(1, 2, 5)).norm(), 1e-12);
    // Orientations take part in the rotation only; scale and translation do not touch them, and
    // the times stay as well.
    EXPECT_LT(tracker.keyPoint(0).orientation.angularDistance(trackerTestTurn(90, Eigen::Vector3d::UnitX())), 1e-12);
    EXPECT_EQ(tracker.keyPoint(1).time, 3.0f);

    // Different factors on each axis and three angles at once catch a wrong order that the even
    // scale of 2 above would let through.
    const Eigen::Vector3d t(-4, 0.5, 7), degrees(10, -35, 120), s(0.5, 3, 2);
    tracker.transformKeyPoints(t, degrees, s);
    const Eigen::Matrix3d r = EulerAngles::fromXYZ(degrees * M_PI / 180.0);
    // (1, 2, 5) scaled by (0.5, 3, 2) is (0.5, 6, 10), which is then rotated and moved.
    EXPECT_LT((tracker.keyPoint(0).position - (r * Eigen::Vector3d(0.5, 6, 10) + t)).norm(), 1e-12);
    // The transformation applied last has to be undone first. With the two inverse calls exchanged
    // the original points would not come back.
    tracker.inverseTransformKeyPoints(t, degrees, s);
    tracker.inverseTransformKeyPoints(Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(90, 0, 0), Eigen::Vector3d(2, 2, 2));
    // One signal for each call, however many key points it moves.
    EXPECT_EQ(heard.take(), (TrackerLines{"updated", "updated", "updated"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_LT((tracker.keyPoint(i).position - before[i].position).norm(), 1e-12) << i;
        EXPECT_LT(tracker.keyPoint(i).orientation.angularDistance(before[i].orientation), 1e-12) << i;
        EXPECT_EQ(tracker.keyPoint(i).time, before[i].time);
    }
}

// The flight: nothing with fewer than two key points or a last time of 0;
// otherwise key frames at the render poses (W p, Qw q), as long as the
// last time, looping as asked, consecutive rotations in one hemisphere.
TEST(CameraKeyPointsTracker, AnimationsFlyThroughTheRenderPoses)
{
    CameraKeyPointsTracker tracker;
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    EXPECT_EQ(tracker.createAnimation(identity, Eigen::Quaterniond::Identity()), nullptr);
    tracker.addKeyPoint(Eigen::Vector3d(0, 0, 0), Eigen::Quaterniond::Identity());
    EXPECT_EQ(tracker.createAnimation(identity, Eigen::Quaterniond::Identity()), nullptr);
    tracker.addKeyPoint(Eigen::Vector3d(6, 0, 0), trackerTestTurn(170, Eigen::Vector3d::UnitY()));
    // Two key points that both lie at time 0 would make a flight of no length, so there is no
    // animation until the time is set back to 3 s.
    tracker.setKeyPointTime(0.0f, 1);
    EXPECT_EQ(tracker.createAnimation(identity, Eigen::Quaterniond::Identity()), nullptr);
    tracker.setKeyPointTime(3.0f, 1);

    // A third key point turned further, written as the opposite quaternion.
    const Eigen::Quaterniond far = trackerTestTurn(200, Eigen::Vector3d::UnitY());
    // Negating all four coefficients keeps the rotation but turns its dot product with the 170
    // degree key from about 0.97 to -0.97. The flight has to flip it back, or it would turn the
    // long way round.
    tracker.addKeyPoint(Eigen::Vector3d(6, 0, 6), Eigen::Quaterniond(-far.coeffs()));
    tracker.setLoop(true);

    const Eigen::Quaterniond qw = trackerTestTurn(90, Eigen::Vector3d::UnitZ());
    Eigen::Matrix4d w = Eigen::Matrix4d::Identity();
    // The matrix scales by 2, turns and moves, and positions take all of it. Orientations use the
    // separate quaternion, which must not bring a scale along.
    w.topLeftCorner<3, 3>() = 2.0 * qw.toRotationMatrix();
    w.topRightCorner<3, 1>() = Eigen::Vector3d(5e6, -2e6, 100);
    // The scene hands out its orientation unnormalised at times.
    const Eigen::Quaterniond qwScaled(3.0 * qw.coeffs());
    // The quaternion passed in has length 3, so unless it is normalised on the way the unit length
    // check below fails.
    const std::unique_ptr<CameraAnimation> flight = tracker.createAnimation(w, qwScaled);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->length(), 6.0);
    EXPECT_TRUE(flight->loop());
    EXPECT_EQ(flight->interpolation(), CameraAnimation::Interpolation::Spline);
    // The third argument wins over the tracker's own loop flag, which is still true here.
    EXPECT_FALSE(tracker.createAnimation(w, qw, false)->loop());
    const auto& frames = flight->keyFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CameraKeyPoint k = tracker.keyPoint(int(i));
        EXPECT_EQ(frames[i].time, double(k.time));
        // Doubles near 5e6 are about 9.3e-10 apart, so a limit of 1e-9 leaves no room for a detour
        // through floats.
        EXPECT_LT((frames[i].position - (w * k.position.homogeneous()).head<3>()).norm(), 1e-9) << i;
        EXPECT_LT(frames[i].orientation.angularDistance(qw * k.orientation), 1e-9) << i;
        EXPECT_NEAR(frames[i].orientation.norm(), 1.0, 1e-12);
        if (i > 0) {
            // A positive dot product between neighbours means that blending them takes the shorter
            // arc.
            EXPECT_GT(frames[i].orientation.dot(frames[i - 1].orientation), 0.0) << i;
        }
    }
    // The camera passes the key points at their times and turns the short
    // way from 170 to 200 degrees (near 185, far from 5).
    flight->setTimePosition(3.0);
    // (6, 0, 0) doubled is (12, 0, 0), and the quarter turn about z makes it (0, 12, 0) before the
    // translation is added.
    EXPECT_LT((flight->position() - Eigen::Vector3d(5e6, -2e6 + 12, 100)).norm(), 1e-6);
    flight->setTimePosition(4.5);
    // 4.5 s is halfway from 3 to 6 s. The spline need not hit 185 degrees exactly, so 0.25 rad,
    // about 14 degrees, is allowed; the long way round would pass near 5 degrees, half a turn
    // away.
    EXPECT_LT(flight->orientation().angularDistance(qw * trackerTestTurn(185, Eigen::Vector3d::UnitY())), 0.25);
    EXPECT_GT(flight->orientation().angularDistance(qw * trackerTestTurn(5, Eigen::Vector3d::UnitY())), 2.5);
}

// The spline flight is OGRE's spline node track: positions on its
// Catmull-Rom curve, orientations by its squad, open and closed paths.
TEST(CameraAnimation, SplinesFollowOgresSplineTracks)
{
    struct Key {
        double time;
        Eigen::Vector3d position;
        Eigen::Quaterniond orientation;
    };
    // The first path has uneven time steps and changing axes, the second ends where it began, and
    // the third has a single segment with no inner key.
    const std::vector<std::vector<Key>> paths = {
        {{0, {0, 0, 0}, Eigen::Quaterniond::Identity()},
         {1.5, {4, 1, 0}, trackerTestTurn(60, Eigen::Vector3d(0, 1, 0))},
         {2.0, {5, 3, -2}, trackerTestTurn(100, Eigen::Vector3d(1, 1, 0))},
         {6.0, {-3, 2, 8}, trackerTestTurn(-45, Eigen::Vector3d(0, 0, 1))}},
        // Closed: back to the first position and orientation.
        {{0, {1, 0, 0}, trackerTestTurn(20, Eigen::Vector3d(0, 1, 0))},
         {1, {0, 1, 0}, trackerTestTurn(110, Eigen::Vector3d(0, 1, 0))},
         {2, {-1, 0, 0}, trackerTestTurn(200, Eigen::Vector3d(0, 1, 0))},
         {3, {1, 0, 0}, trackerTestTurn(20, Eigen::Vector3d(0, 1, 0))}},
        // Two key frames.
        {{0, {0, 0, 0}, Eigen::Quaterniond::Identity()}, {2, {2, -2, 1}, trackerTestTurn(80, Eigen::Vector3d(1, 0, 1))}},
    };
    for (const std::vector<Key>& keys : paths) {
        const double length = keys.back().time;
        // OGRE's animation stands alone here, with no skeleton or scene, and serves only to be
        // evaluated.
        Ogre::Animation ogre("SplineReference", Ogre::Real(length));
        ogre.setInterpolationMode(Ogre::Animation::IM_SPLINE);
        Ogre::NodeAnimationTrack* track = ogre.createNodeTrack(0);
        // Keys may come with opposite signs, so OGRE too must be told to take the shorter arc, or
        // the two could turn in different directions.
        track->setUseShortestRotationPath(true);
        CameraAnimation ours(length, false, CameraAnimation::Interpolation::Spline);
        for (const Key& k : keys) {
            Ogre::TransformKeyFrame* frame = track->createNodeKeyFrame(Ogre::Real(k.time));
            frame->setTranslate(Ogre::Vector3(Ogre::Real(k.position.x()), Ogre::Real(k.position.y()),
                                              Ogre::Real(k.position.z())));
            frame->setRotation(Ogre::Quaternion(Ogre::Real(k.orientation.w()), Ogre::Real(k.orientation.x()),
                                                Ogre::Real(k.orientation.y()), Ogre::Real(k.orientation.z())));
            ours.addKeyFrame(k.time, k.position, k.orientation);
        }
        // Steps of 0.05 fall between the keys as well as on them. Since the sum carries rounding,
        // it may or may not land on the length itself.
        for (double t = 0.0; t <= length; t += 0.05) {
            SCOPED_TRACE(t);
            // A loose key frame with no track behind it, used as the place where OGRE writes its
            // interpolated result.
            Ogre::TransformKeyFrame expected(nullptr, 0);
            track->getInterpolatedKeyFrame(ogre._getTimeIndex(Ogre::Real(t)), &expected);
            ours.setTimePosition(t);
            const Ogre::Vector3 p = expected.getTranslate();
            EXPECT_LT((ours.position() - Eigen::Vector3d(p.x, p.y, p.z)).norm(), 1e-4);
            // Asking for a position at a time and moving the animation to that time must agree
            // almost to the last bit.
            EXPECT_LT((ours.positionAt(t) - ours.position()).norm(), 1e-15);
            const Ogre::Quaternion q = expected.getRotation();
            const Eigen::Quaterniond o(q.w, q.x, q.y, q.z);
            // The coefficients have been through Ogre::Real, so the quaternion is normalised again
            // before the angle is taken.
            EXPECT_LT(ours.orientation().angularDistance(o.normalized()), 1e-3);
        }
    }

    // Linear flights stay linear.
    CameraAnimation linear(2.0);
    // Built from a length alone, the animation does not loop and interpolates linearly.
    linear.addKeyFrame(0, Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity());
    linear.addKeyFrame(1, Eigen::Vector3d(1, 0, 0), Eigen::Quaterniond::Identity());
    linear.addKeyFrame(2, Eigen::Vector3d(1, 1, 0), Eigen::Quaterniond::Identity());
    // Half of the first segment is exactly (0.5, 0, 0) on a straight line, without regard to the
    // bend that follows.
    EXPECT_EQ(linear.positionAt(0.5), Eigen::Vector3d(0.5, 0, 0));
    // A time past the end stays on the last key frame instead of wrapping round.
    EXPECT_EQ(linear.positionAt(9.0), Eigen::Vector3d(1, 1, 0));
}

// The document holds the key points and the render document's tracker
// follows it: what the project loads reaches the tracker, what the tracker
// edits reaches the project, the world transformation moves them and back,
// and a new project starts without them.
TEST(CameraKeyPointsTracker, FollowsTheDocumentsKeyPointsBothWays)
{
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    // The context keeps this pointer to a local object that is destroyed before the context, which
    // is why the end of the test sets it back to null.
    context.setViewport(&render);
    EXPECT_TRUE(document.cameraKeyPoints().isEmpty());

    CameraKeyPointsTracker tracker;
    render.viewport().setCameraKeyPointsTracker(&tracker);
    CameraKeyPoint loaded;
    loaded.position = Eigen::Vector3d(1, 1, 1);
    loaded.time = 2.5f;
    // The same key point twice: a list set on the document arrives whole, whereas adding the same
    // pose twice to a tracker leaves one.
    document.setCameraKeyPoints({loaded, loaded});
    ASSERT_EQ(tracker.size(), 2);
    EXPECT_EQ(tracker.keyPoint(1).time, 2.5f);
    tracker.addKeyPoint(Eigen::Vector3d(4, 0, 0), Eigen::Quaterniond::Identity());
    // The key point was added to the tracker alone, so finding it here shows the way back into the
    // document.
    ASSERT_EQ(document.cameraKeyPoints().size(), 3);
    EXPECT_EQ(document.cameraKeyPoints()[2].position, Eigen::Vector3d(4, 0, 0));
    tracker.removeKeyPoint(2);
    EXPECT_EQ(document.cameraKeyPoints().size(), 2);

    WorldTransformationCommand::moveBoxAndKeyPoints(document, {1, 0, 0}, {0, 0, 90}, 2.0, false);
    // (1, 1, 1) doubled is (2, 2, 2), the quarter turn about z gives (-2, 2, 2), and moving by 1
    // along x gives (-1, 2, 2).
    EXPECT_LT((tracker.keyPoint(0).position - Eigen::Vector3d(-1, 2, 2)).norm(), 1e-12);
    // Compared exactly: both sides must hold the same numbers, not two separately rounded results.
    EXPECT_EQ(document.cameraKeyPoints()[0].position, tracker.keyPoint(0).position);
    // The same arguments with the last flag set run the inverse and bring the key point back to
    // (1, 1, 1).
    WorldTransformationCommand::moveBoxAndKeyPoints(document, {1, 0, 0}, {0, 0, 90}, 2.0, true);
    EXPECT_LT((tracker.keyPoint(0).position - Eigen::Vector3d(1, 1, 1)).norm(), 1e-12);

    // Only the document is cleaned up, and the tracker has to empty itself by following it.
    document.cleanup();
    EXPECT_TRUE(tracker.isEmpty());
    EXPECT_TRUE(document.cameraKeyPoints().isEmpty());
    context.setViewport(nullptr);
}
