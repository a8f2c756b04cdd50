/*
 * Checks what a cluster holds right after construction: its tracks, split into long and short
 * ones, its model flags, and the calibrations of its cameras. The one-camera and camera-list
 * constructors gather tracks from the matches in the same way but treat calibrations differently,
 * which the tests compare. The last test covers the observation lists built from clusters and a
 * given set of tracks. Tracks and matches must be set up before a cluster is made, because its
 * constructor reads them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Settings/SettingsXml.h"

using namespace DozuViD;

namespace {

// Three cameras and tracks with a chosen number of keypoints.
struct Fixture {
    std::vector<VeskCore::Pointer0<Camera>> cameras;
    // Shared by the three cameras at first. Keeping the handle here lets a test tell whether a
    // cluster has replaced it on a camera.
    VeskCore::Pointer0<CameraCalibration> calibration{new CameraCalibration()};
    std::vector<std::unique_ptr<Point>> tracks;
    ViewCluster::ViewMatchList matches;

    Fixture()
    {
        for (int i = 0; i < 3; ++i) {
            cameras.emplace_back(new Camera());
            cameras.back()->setIndex(i);
            cameras.back()->setCalibration(calibration);
        }
    }
    ~Fixture()
    {
        // Matches refer to tracks and cameras by raw pointer, so they are released first, then the
        // tracks, while the cameras are still alive.
        matches.clear();
        tracks.clear();
    }
    // A track with keypoints in the first `keypoints` cameras (cycling).
    Point* track(int keypoints)
    {
        tracks.emplace_back(new Point());
        for (int k = 0; k < keypoints; ++k) {
            // Keypoint k lies in camera k % 3 at x = 10 * k. A track of four therefore has its
            // last keypoint in camera 0 again, at x = 30: four keypoints in three cameras.
            auto* f = new FeaturePointFrame(cameras[k % 3], 10.0f * k, 5.0f, 1, 0, nullptr, 1, true, 0);
            tracks.back()->addFeaturePoint(f);
        }
        return tracks.back().get();
    }
    void match(int a, int b, const std::vector<Point*>& points)
    {
        matches.emplace_back(new ViewMatch(cameras[a].get(), cameras[b].get(), nullptr));
        for (Point* p : points)
            matches.back()->addPoint(p);
    }
};

// Keeps the order of the list, so comparing ids also checks how the cluster sorted its tracks.
std::vector<std::int32_t> ids(const ViewCluster::PointList& points)
{
    std::vector<std::int32_t> out;
    for (const Point* p : points)
        out.push_back(p->getId());
    return out;
}

} // namespace

TEST(ViewCluster, OneCameraTakesTheTracksOfItsMatchesSplitByLength)
{
    struct Case {
        int minimumTrackLength;
        std::vector<int> longTracks; // indices into the made tracks
        std::vector<int> shortTracks;
    };
    // Tracks 0..3 have 0, 2, 3 and 4 keypoints.
    const Case cases[] = {{3, {2, 3}, {0, 1}}, {1, {1, 2, 3}, {0}}};
    for (const Case& c : cases) {
        Fixture f;
        Point* t[] = {f.track(0), f.track(2), f.track(3), f.track(4)};
        Point* unrelated = f.track(3);
        // Camera 0 is second in one match and first in the other; track 2
        // is in both and is stored once.
        f.match(1, 0, {t[3], t[2], t[1]});
        f.match(0, 2, {t[2], t[0]});
        // Camera 0 is not part of this match, so its track must appear in neither list.
        f.match(1, 2, {unrelated});
        VeskCore::SettingsXml settings;
        settings.setValue("Miravel", "MinimumTrackLength", c.minimumTrackLength);
        ViewCluster cluster(f.matches, f.cameras[0], 7, &settings);
        std::vector<std::int32_t> expectLong, expectShort;
        for (int i : c.longTracks)
            expectLong.push_back(t[i]->getId());
        for (int i : c.shortTracks)
            expectShort.push_back(t[i]->getId());
        EXPECT_EQ(ids(cluster.getPoints()), expectLong) << c.minimumTrackLength;
        EXPECT_EQ(ids(cluster.getShortPoints()), expectShort) << c.minimumTrackLength;
        EXPECT_EQ(cluster.getId(), 7);
        EXPECT_EQ(cluster.size(), 1u);
        EXPECT_TRUE(cluster.isEuclidean());
        EXPECT_FALSE(cluster.hasVaryingIntrinsics());
    }

    // A camera in no match.
    Fixture f;
    f.match(1, 2, {f.track(3)});
    ViewCluster lonely(f.matches, f.cameras[0], 0, nullptr);
    EXPECT_TRUE(lonely.getPoints().empty());
    EXPECT_TRUE(lonely.getShortPoints().empty());
}

TEST(ViewCluster, AdjustedCalibrationsAreCopiedPerCluster)
{
    struct Case {
        bool adjust, autocalibrated;
        bool euclidean, varying;
    };
    // Adjusting alone decides whether the calibration is copied and may vary. A cluster starts
    // projective when the calibration is both adjusted and autocalibrated.
    const Case cases[] = {
        {true, true, false, true},  // estimated by the engine: projective
        {true, false, true, true},  // precalibrated but refined
        {false, true, true, false}, // held fixed
    };
    for (const Case& c : cases) {
        Fixture f;
        f.calibration->setAdjustInternalParameters(c.adjust);
        f.calibration->setAutocalibrated(c.autocalibrated);
        // Set before the clusters are built, so that the copies can be checked for carrying the
        // values over.
        f.calibration->setFocals(1234.0, 1230.0);
        ViewCluster a(f.matches, f.cameras[0], 0, nullptr);
        ViewCluster b(f.matches, f.cameras[1], 1, nullptr);
        EXPECT_EQ(a.isEuclidean(), c.euclidean);
        EXPECT_EQ(a.hasVaryingIntrinsics(), c.varying);
        // Read after construction, because the constructor may have put a copy on the camera.
        const auto ka = f.cameras[0]->getCalibration();
        const auto kb = f.cameras[1]->getCalibration();
        if (c.adjust) {
            EXPECT_NE(ka.get(), f.calibration.get());
            EXPECT_NE(ka.get(), kb.get()) << "each cluster has its own copy";
            EXPECT_EQ(ka->getFocals(), f.calibration->getFocals());
            EXPECT_EQ(a.getSourceCalibration(ka).get(), f.calibration.get());
            EXPECT_EQ(b.getSourceCalibration(kb).get(), f.calibration.get());
            // A cluster knows the source of its own copies; for the copy of another cluster the
            // result is empty.
            EXPECT_FALSE(a.getSourceCalibration(kb));
        } else {
            EXPECT_EQ(ka.get(), f.calibration.get());
            // Nothing was copied, so even the calibration in use has no source.
            EXPECT_FALSE(a.getSourceCalibration(ka));
        }
    }
}

TEST(ViewCluster, CameraListClusterIsMetricWithTheTracksOfAllItsMatches)
{
    Fixture f;
    // For a one-camera cluster this would lead to a copy and varying intrinsics; the camera list
    // must ignore it.
    f.calibration->setAdjustInternalParameters(true);
    Point* a = f.track(3);
    Point* b = f.track(3);
    Point* c = f.track(1);
    f.match(1, 2, {b, a});
    // One camera of the cluster in a match is enough: camera 0 is outside, yet track c is taken.
    f.match(2, 0, {c});
    ViewCluster cluster(f.matches, ViewCluster::CameraVector{f.cameras[1], f.cameras[2]}, 0, nullptr);
    EXPECT_EQ(ids(cluster.getPoints()), (std::vector<std::int32_t>{a->getId(), b->getId()}));
    // Without settings, one keypoint still counts as short and three as long.
    EXPECT_EQ(ids(cluster.getShortPoints()), (std::vector<std::int32_t>{c->getId()}));
    EXPECT_TRUE(cluster.isEuclidean());
    EXPECT_FALSE(cluster.hasVaryingIntrinsics());
    EXPECT_EQ(f.cameras[1]->getCalibration().get(), f.calibration.get()) << "no copy";
}

TEST(ViewCluster, ObservationListsIndexTheGivenTracks)
{
    Fixture f;
    Point* unseen = f.track(0);
    Point* seen = f.track(2); // cameras 0 and 1
    Point* third = f.track(3);
    // The match list is empty, so neither cluster has tracks; the observations come from the
    // tracks passed in.
    ViewCluster first(f.matches, f.cameras[1], 0, nullptr);
    ViewCluster second(f.matches, f.cameras[2], 1, nullptr);
    const ObservationLists lists = ViewCluster::buildObservations(first, second, {unseen, seen, third});
    // One list per camera, those of the first cluster before those of the second.
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), 2u);
    EXPECT_EQ(lists[0].front().index, 1u) << "indices count the unseen track too";
    EXPECT_EQ(lists[0].back().index, 2u);
    // Camera 1 holds keypoint 1 of the track, at x = 10 * 1.
    EXPECT_EQ(lists[0].front().x, 10.0);
    ASSERT_EQ(lists[1].size(), 1u);
    EXPECT_EQ(lists[1].front().index, 2u);
    // The overload for one cluster: camera 2 sees the track of three keypoints but not the one of
    // two.
    EXPECT_EQ(ViewCluster::buildObservations(second, {seen, third}).at(0).size(), 1u);
}
