/*
 * Merges pairs of clusters built from synthetic scenes and checks which reconstruction step ran,
 * then checks the distance computed for such pairs. A merge returns just a bool, so the tests
 * capture the log and look for the label of the step and the reason for the rejection. Clusters
 * share state through the cameras and tracks they are built from, such as calibrations and cluster
 * positions. The order of construction, edits and calls therefore matters within a test.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ClusterScene.h"
#include "DozuViD/Clusterization/ClusterDistance.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::CameraModel;
using ClusterTest::ClusterScene;

namespace {

// Expected when a pair has no usable distance. The value is returned exactly, so plain equality
// checks work against it.
const double kNone = std::numeric_limits<double>::max();

// Six cameras, each seeing every point.
ClusterTest::SceneOptions smallScene(CameraModel model = CameraModel::Euclidean)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 6;
    o.dataset.cameraAngleStep = 0.15;
    o.dataset.numPoints = 40;
    o.dataset.onlyInImage = true;
    o.model = model;
    o.minSharedTracks = 3;
    return o;
}

} // namespace

TEST(ReconstructionStep, PicksTheMergeOfTheSizesAndTheCameraModel)
{
    // Clusters that share no track: every merge is rejected at once, and
    // the rejection line names the merge that ran.
    struct Case {
        CameraModel model;
        std::size_t sizeA, sizeB;
        const char* label;
        const char* rejection;
    };
    // The log prints the larger cluster first, so 1 against 3 and 3 against 1 expect the same
    // label.
    const Case cases[] = {
        {CameraModel::Euclidean, 1, 1, "Euclidean  Reconstruction Step. Cluster sizes: 1 <-> 1.",
         "View-View merge rejected: too few matches (0)."},
        {CameraModel::Varying, 1, 1, "Euclidean (Varying Parameters)  Reconstruction Step.", "View-View merge"},
        {CameraModel::Projective, 1, 1, "Projective  Reconstruction Step.", "View-View merge"},
        {CameraModel::Euclidean, 1, 3, "Cluster sizes: 3 <-> 1.", "View-Cluster merge rejected: too few matches (0)."},
        {CameraModel::Euclidean, 3, 1, "Cluster sizes: 3 <-> 1.", "View-Cluster merge rejected"},
        {CameraModel::Euclidean, 2, 3, "Cluster sizes: 3 <-> 2.", "Absolute failed: too few Inliers (0 / 0)."},
        {CameraModel::Varying, 2, 3, "Euclidean (Varying Parameters) ",
         "Cluster-Cluster merge rejected: too few matches (0)."},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh scene, because building a one-camera cluster can swap the
        // calibration of its camera for a private copy.
        ClusterScene scene(smallScene(c.model));
        VeskCore::SettingsXml settings;
        // Clusters built from an empty match list hold no tracks, which gives the zero counts in
        // the expected rejection lines.
        const ViewCluster::ViewMatchList noMatches;
        // Takes count cameras starting at index first. As b starts at sizeA, the largest case, 2 +
        // 3, uses cameras 0 to 4 of the six. The one-camera constructor derives the model from the
        // calibration, while the list constructor starts metric with fixed intrinsics, so there
        // the varying flag is set by hand.
        auto make = [&](std::size_t first, std::size_t count) {
            if (count == 1)
                return std::make_unique<ViewCluster>(noMatches, scene.cameras[first], 0, &settings);
            ViewCluster::CameraVector cams(scene.cameras.begin() + static_cast<std::ptrdiff_t>(first),
                                           scene.cameras.begin() + static_cast<std::ptrdiff_t>(first + count));
            auto cluster = std::make_unique<ViewCluster>(noMatches, cams, 0, &settings);
            cluster->setVaryingIntrinsics(c.model != CameraModel::Euclidean);
            return cluster;
        };
        auto a = make(0, c.sizeA);
        auto b = make(c.sizeA, c.sizeB);
        VeskTest::LogCapture log;
        EXPECT_FALSE(a->merge(*b));
        EXPECT_TRUE(log.contains("--------------------------------------- \n")) << log.text();
        EXPECT_TRUE(log.contains(c.label)) << log.text();
        EXPECT_TRUE(log.contains(c.rejection)) << log.text();
        // A rejected merge must not have taken over the cameras of b.
        EXPECT_EQ(a->size(), c.sizeA);
    }

    // Sizes 0 and 1 fit no reconstruction step, so the merge reports a size error and returns
    // false.
    ViewCluster empty, other;
    other.getCameras().push_back(VeskCore::Pointer0<Camera>(new Camera()));
    VeskTest::LogCapture log;
    EXPECT_FALSE(empty.merge(other));
    EXPECT_TRUE(log.contains("Error in clusters size (merge function)."));
}

TEST(ReconstructionStep, AForcedViewIsRestoredWhenTheMergeFails)
{
    ClusterScene scene(smallScene(CameraModel::Projective));
    VeskCore::SettingsXml settings;
    settings.setValue("Miravel", "VerboseOutput", true);
    const ViewCluster::ViewMatchList noMatches;
    // A metric cluster holding a copy of the shared calibration, and a
    // projective single view copied from the same calibration.
    ViewCluster metric(noMatches, scene.cameras[0], 0, &settings);
    // These edits must follow the construction of the metric cluster. By then camera 0 holds its
    // own copy, so the focal length 1111 does not reach the calibration that camera 1 is copied
    // from.
    scene.cameras[0]->getCalibration()->setAutocalibrated(false);
    scene.cameras[0]->getCalibration()->setFocals(1111.0, 1111.0);
    metric.setEuclidean(true);
    ViewCluster single(noMatches, scene.cameras[1], 1, &settings);
    // The forced step needs one metric and one projective side, so the test stops here if the
    // second cluster came out metric.
    ASSERT_FALSE(single.isEuclidean());
    // Saved by value before the merge, to compare with what the camera holds after the rejection.
    const double focal = scene.cameras[1]->getK()(0, 0);
    VeskTest::LogCapture log;
    EXPECT_FALSE(metric.merge(single));
    EXPECT_TRUE(log.contains("Euclidean (Varying Parameters - Forced from projective)  Reconstruction Step."));
    EXPECT_TRUE(log.contains("Verbose output - dumping internal parameters details."));
    EXPECT_TRUE(log.contains("Focal Length: 1111 1111"));
    // Rejected: the single view keeps its own calibration and model.
    EXPECT_EQ(scene.cameras[1]->getK()(0, 0), focal);
    EXPECT_FALSE(single.isEuclidean());

    // Fixed intrinsics dump nothing.
    ClusterScene fixed(smallScene());
    // Verbose output is still switched on in the shared settings, so a missing dump is due to the
    // fixed intrinsics.
    ViewCluster a(noMatches, fixed.cameras[0], 0, &settings), b(noMatches, fixed.cameras[1], 1, &settings);
    // The log still holds the dump of the merge above, which would make the check below fail.
    log.clear();
    a.merge(b);
    EXPECT_FALSE(log.contains("Verbose output"));
}

TEST(ClusterDistanceMeasure, DistancesBySize)
{
    ClusterScene scene(smallScene());
    ViewCluster single0(scene.matches, scene.cameras[0], 0, nullptr);
    ViewCluster single1(scene.matches, scene.cameras[1], 1, nullptr);
    PairMatches index;
    // Two single views: the match, or nothing (and the pair is entered).
    EXPECT_EQ(computeClusterDistance(single0, index, single1, false, 3.0), kNone);
    EXPECT_EQ(index.size(), 1u);
    ViewMatch* match = nullptr;
    // A match may store its two cameras in either order, so both are tried.
    for (auto& m : scene.matches)
        if ((m->firstCamera() == scene.cameras[0].get() && m->secondCamera() == scene.cameras[1].get()) ||
            (m->firstCamera() == scene.cameras[1].get() && m->secondCamera() == scene.cameras[0].get()))
            match = m.get();
    ASSERT_TRUE(match);
    // The key lists the cameras in the order of the call's arguments. The index holds a raw
    // pointer; scene.matches keeps the match alive.
    index[std::make_pair(scene.cameras[0].get(), scene.cameras[1].get())] = match;
    EXPECT_DOUBLE_EQ(computeClusterDistance(single0, index, single1, false, 3.0), match->getDistance());
    // With this value set, the result is the match's own distance plus exactly 1.0.
    match->setHomographyGric(0.5); // the homography is preferred
    EXPECT_DOUBLE_EQ(computeClusterDistance(single0, index, single1, false, 3.0), match->getDistance() + 1.0);

    // A view against a cluster: the common tracks the cluster positions.
    ViewCluster pair(scene.matches, ViewCluster::CameraVector{scene.cameras[2], scene.cameras[3]}, 0, nullptr);
    const ViewCluster::PointList& tracks = pair.getPoints();
    ASSERT_GE(tracks.size(), 20u);
    for (int n : {5, 6}) {
        // Clearing the positions first makes the number of positioned tracks exactly n in each
        // pass.
        for (Point* t : tracks)
            t->removeClusterPosition(&pair);
        // A zero vector is enough, since the expected distance depends on how many tracks have a
        // position, not on where they lie.
        for (int i = 0; i < n; ++i)
            tracks[static_cast<std::size_t>(i)]->setClusterPosition(&pair, Eigen::Vector3d::Zero());
        // Six tracks are the fewest that give a distance, 1 / 18 or 1 / (3 * 6); five give none.
        // Swapping the arguments must not change the result.
        const double expected = n == 6 ? 1.0 / 18.0 : kNone;
        EXPECT_EQ(computeClusterDistance(single0, index, pair, false, 3.0), expected) << n;
        EXPECT_EQ(computeClusterDistance(pair, index, single0, false, 3.0), expected) << n;
    }

    // Two clusters: every common track positioned on one side and seen by
    // the other counts once per side.
    ViewCluster other(scene.matches, ViewCluster::CameraVector{scene.cameras[4], scene.cameras[5]}, 0, nullptr);
    // Removes the six positions left over from the loop above.
    for (Point* t : tracks)
        t->removeClusterPosition(&pair);
    // Three tracks positioned on both sides count 3 + 3 = 6, which is too few. The extra position
    // of track 3 in the other cluster makes it 3 + 4 = 7, giving 1 / 10.5 or 1 / (1.5 * 7).
    // Positions stay between passes, so 6 has to come before 7.
    for (int e : {6, 7}) {
        for (int i = 0; i < 3; ++i) {
            tracks[static_cast<std::size_t>(i)]->setClusterPosition(&pair, Eigen::Vector3d::Zero());
            tracks[static_cast<std::size_t>(i)]->setClusterPosition(&other, Eigen::Vector3d::Zero());
        }
        if (e == 7)
            tracks[3]->setClusterPosition(&other, Eigen::Vector3d::Zero());
        const double expected = e == 7 ? 1.0 / 10.5 : kNone;
        EXPECT_EQ(computeClusterDistance(pair, index, other, false, 3.0), expected) << e;
        EXPECT_EQ(computeClusterDistance(other, index, pair, false, 3.0), expected) << e;
    }
}

TEST(ClusterDistanceMeasure, CalibrationConflictsGetTheConflictDistance)
{
    ClusterTest::SceneOptions o = smallScene(CameraModel::Varying);
    // Gives the cameras separate calibrations, which is what puts the two single views in
    // conflict.
    o.sharedCalibration = false;
    ClusterScene scene(o);
    ViewCluster a(scene.matches, scene.cameras[0], 0, nullptr);
    ViewCluster b(scene.matches, scene.cameras[1], 1, nullptr);
    PairMatches index;
    // With the flag set, the last argument comes back unchanged as the distance. Without it the
    // pair has none.
    EXPECT_EQ(computeClusterDistance(a, index, b, true, 2.5), 2.5);
    EXPECT_EQ(computeClusterDistance(a, index, b, false, 2.5), kNone);
}
