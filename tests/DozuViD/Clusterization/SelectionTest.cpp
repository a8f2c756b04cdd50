/*
 * Checks the steps that decide which cameras and tracks take part in a reconstruction: finding
 * connected cameras, thinning tracks over an image grid, and filtering tracks for a merge. Most
 * checks are tables of small cases whose expected sets can be worked out by hand. The cameras and
 * tracks carry just the data a step reads, such as image sizes, observations or keypoints. Results
 * are often identified by position, so the order in which tracks and cameras are added is part of
 * the setup.
 */
#include <gtest/gtest.h>

#include <memory>

#include "DozuViD/Clusterization/ClusterSupportFilter.h"
#include "DozuViD/Clusterization/LargestConnectedComponent.h"
#include "DozuViD/Clusterization/MergePointFilter.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"

using namespace DozuViD;

namespace {

// Owns the cameras and tracks of one test. The track pointers it hands out stay valid while it
// lives, because growing the vector moves the owning pointers and not the tracks.
struct Cameras {
    std::vector<VeskCore::Pointer0<Camera>> handles;
    std::vector<std::unique_ptr<Point>> points;
    explicit Cameras(int n, std::uint32_t width = 400, std::uint32_t height = 300)
    {
        for (int i = 0; i < n; ++i) {
            handles.emplace_back(new Camera());
            // The path is left empty; the size is what the subsampling grid is laid over.
            handles.back()->setImagePath("", width, height);
        }
    }
    // Tracks refer to cameras by raw pointer, so they are released while the handles still keep
    // the cameras alive.
    ~Cameras() { points.clear(); }
    // A track observed by the given cameras.
    Point* track(const std::vector<int>& seenBy)
    {
        points.emplace_back(new Point());
        for (int c : seenBy) {
            // The same image position serves every observation, since these tests depend on which
            // cameras see a track and not on where.
            Eigen::MatrixXd uv(2, 1);
            uv << 1.0, 2.0;
            points.back()->addObservation(handles[static_cast<std::size_t>(c)].get(), uv);
        }
        return points.back().get();
    }
};

} // namespace

TEST(Connectivity, LargestComponentPrefersTheGreatestIdOnTies)
{
    struct Case {
        IdPairs pairs;
        std::set<std::uint32_t> expected;
    };
    // Size decides first: {0, 1} beats the self-pair {3, 3}, which counts as one member. On equal
    // size the greatest id decides, so {5, 7} beats {1, 2}. The reversed pair {2, 1} adds no
    // member, so {3, 4, 6} wins by three to two.
    const Case cases[] = {
        {{}, {}},
        {{{1, 2}, {5, 7}}, {5, 7}},
        {{{1, 2}, {2, 1}, {3, 4}, {4, 6}}, {3, 4, 6}},
        {{{3, 3}, {0, 1}}, {0, 1}},
        {{{8, 8}}, {8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(largestConnectedComponent(c.pairs), c.expected);
}

TEST(Connectivity, CamerasLinkThroughTenSharedTracks)
{
    struct Case {
        int shared01, shared12, shared02;
        bool connected;
        std::size_t component;
    };
    // Ten shared tracks make a link and nine do not. The first case links 0-1 and 1-2, which joins
    // all three cameras although 0 and 2 share just three tracks. The second leaves the link 1-2,
    // a component of two, and the third has no link at all.
    const Case cases[] = {{10, 10, 3, true, 3}, {9, 10, 3, false, 2}, {9, 9, 9, false, 0}};
    for (const Case& c : cases) {
        Cameras cams(3);
        ViewCluster::PointList tracks;
        // The order of these groups matters, because the priorities are checked by track index
        // below.
        for (int i = 0; i < c.shared01; ++i)
            tracks.push_back(cams.track({0, 1}));
        for (int i = 0; i < c.shared12; ++i)
            tracks.push_back(cams.track({1, 2}));
        for (int i = 0; i < c.shared02; ++i)
            tracks.push_back(cams.track({0, 2}));
        // Seen by one camera, so it can support no link and ranks last.
        tracks.push_back(cams.track({2}));
        ViewCluster::CameraVector connected;
        ViewCluster::Priorities priorities;
        EXPECT_EQ(ViewCluster::findConnectedCameras(cams.handles, tracks, connected, priorities), c.connected);
        EXPECT_EQ(connected.size(), c.component);
        // Priorities run parallel to the tracks, and the lookups below index into them.
        ASSERT_EQ(priorities.size(), tracks.size());
        if (c.connected) {
            // Tracks on a link rank above all others (M = 2).
            EXPECT_EQ(priorities.front(), 3u);
            // Index 10 + 10 = 20 is the first track shared by cameras 0 and 2. Three tracks make
            // no link, so it keeps its observation count of 2.
            EXPECT_EQ(priorities[static_cast<std::size_t>(c.shared01 + c.shared12)], 2u) << "not on a link";
            EXPECT_EQ(priorities.back(), 1u);
        } else {
            EXPECT_EQ(priorities.front(), 2u) << "observation counts only";
        }
    }

    // Without pairs; a camera listed twice.
    Cameras cams(2);
    ViewCluster::PointList tracks;
    ViewCluster::CameraVector connected;
    ViewCluster::Priorities priorities;
    // An empty camera list counts as connected, while two cameras without tracks do not.
    EXPECT_TRUE(ViewCluster::findConnectedCameras({}, tracks, connected, priorities));
    EXPECT_FALSE(ViewCluster::findConnectedCameras(cams.handles, tracks, connected, priorities));
    for (int i = 0; i < 12; ++i)
        tracks.push_back(cams.track({0, 1}));
    // Twelve tracks link the two cameras, yet the list has three entries for two distinct cameras
    // and is reported as not connected.
    EXPECT_FALSE(ViewCluster::findConnectedCameras({cams.handles[0], cams.handles[1], cams.handles[0]}, tracks,
                                                   connected, priorities));
}

TEST(Subsampling, OneTrackPerCellThenTheSmallestErrors)
{
    // 400 x 300 images and 3 tracks per camera: cells of 200 pixels, 3 x 2.
    struct Obs {
        int camera;
        std::uint32_t point;
        double x, y;
    };
    struct Case {
        const char* what;
        std::vector<Obs> observations;
        std::vector<std::uint32_t> priorities;
        std::vector<double> errors;
        std::vector<std::uint32_t> kept;
    };
    const std::vector<double> flat(8, 1.0);
    // In the first case tracks 0 and 1 share a cell and priority 2 beats 1, while track 3 lies
    // outside the image. In the third, camera 0 has already kept track 6, which holds its cell for
    // camera 1 too, so track 5 loses despite priority 9. Camera 1 ends up with four tracks, so the
    // limit of 3 is no hard cap. In the last, just track 0 has a cell, and tracks 3 and 2 follow
    // with the smallest errors, 2 and 3.
    const Case cases[] = {
        {"higher priority wins its cell",
         {{0, 0, 10, 10}, {0, 1, 20, 20}, {0, 2, 250, 10}, {0, 3, -300, 10}, {0, 4, 10, 250}},
         {1, 2, 0, 0, 0, 0, 0, 0},
         flat,
         {1, 2, 4}},
        {"equal priorities: the smaller error",
         {{0, 0, 10, 10}, {0, 1, 20, 20}, {0, 2, 250, 10}, {0, 4, 10, 250}},
         {},
         {0.5, 5.0, 1, 1, 1, 1, 1, 1},
         {0, 2, 4}},
        {"kept by an earlier camera",
         {{0, 6, 10, 10}, {1, 5, 10, 10}, {1, 6, 20, 20}, {1, 2, 250, 10}, {1, 4, 10, 250}, {1, 3, 390, 290}},
         {0, 0, 0, 0, 0, 9, 0, 0},
         flat,
         {2, 3, 4, 6}},
        {"top-up from the unplaced ones",
         {{0, 0, 10, 10}, {0, 1, -500, 0}, {0, 2, 900, 0}, {0, 3, 0, 700}, {0, 4, -1, -300}},
         {},
         {1, 4, 3, 2, 9, 1, 1, 1},
         {0, 2, 3}},
    };
    for (const Case& c : cases) {
        // Ten cameras are the fewest for which tracks are thinned, even though the cases use two
        // at most.
        Cameras cams(10);
        ViewCluster::PointList points;
        // These tracks need no observations of their own, since the image positions are passed in
        // through the lists.
        for (int i = 0; i < 8; ++i)
            points.push_back(cams.track({}));
        ObservationLists lists(10);
        for (const Obs& o : c.observations)
            lists[static_cast<std::size_t>(o.camera)].push_back({o.x, o.y, o.point});
        // The cases list observations in free order, but the lists are handed over by ascending
        // track index.
        for (auto& l : lists)
            l.sort([](const CameraObservation& a, const CameraObservation& b) { return a.index < b.index; });
        Eigen::MatrixXd X = Eigen::MatrixXd::Zero(3, 8);
        // The first coordinate stores the original index of the track, so the columns left
        // afterwards tell which tracks were kept.
        for (int j = 0; j < 8; ++j)
            X(0, j) = j;
        // Subsampling shrinks the points in place, so the original order is needed to look up the
        // survivors.
        const ViewCluster::PointList before = points;
        ViewCluster::subsamplePoints(cams.handles, ViewCluster::Matrices(10), lists, points, X, c.errors, 3,
                                     c.priorities);
        std::vector<std::uint32_t> kept;
        for (Eigen::Index j = 0; j < X.cols(); ++j) {
            kept.push_back(static_cast<std::uint32_t>(X(0, j)));
            // Points and columns of X must be compacted in step, or positions would end up with
            // the wrong tracks.
            EXPECT_EQ(points[static_cast<std::size_t>(j)], before[kept.back()]);
        }
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(Subsampling, NothingChangesBelowTenCamerasOrWithoutALimit)
{
    // Nine cameras with a limit of 3, then ten cameras with 0, which means no limit.
    for (const auto& setup : {std::make_pair(9, 3), std::make_pair(10, 0)}) {
        Cameras cams(setup.first);
        ViewCluster::PointList points = {cams.track({}), cams.track({})};
        ObservationLists lists(static_cast<std::size_t>(setup.first));
        for (auto& l : lists)
            for (std::uint32_t j = 0; j < 2; ++j)
                l.push_back({5.0, 5.0, j});
        Eigen::MatrixXd X = Eigen::MatrixXd::Zero(3, 2);
        ViewCluster::subsamplePoints(cams.handles, ViewCluster::Matrices(lists.size()), lists, points, X, {1, 2},
                                     setup.second, {});
        EXPECT_EQ(points.size(), 2u);
    }
    // A 4000 x 3000 image with 300 tracks per camera has 21 x 16 cells.
    Cameras cams(10, 4000, 3000);
    ViewCluster::PointList points;
    ObservationLists lists(10);
    for (std::uint32_t j = 0; j < 400; ++j) {
        points.push_back(cams.track({}));
        // Two tracks per 200-pixel cell along the diagonal cells.
        lists[0].push_back({200.0 * (j / 2 % 21) + 1.0, 200.0 * (j / 2 % 16) + 1.0, j});
    }
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(3, 400);
    std::vector<double> errors(400);
    // The error grows with the index, so of the two tracks in a cell the even one has the smaller
    // error.
    for (std::size_t j = 0; j < 400; ++j)
        errors[j] = static_cast<double>(j);
    ViewCluster::subsamplePoints(cams.handles, ViewCluster::Matrices(10), lists, points, X, errors, 300, {});
    EXPECT_EQ(points.size(), 300u);
}

TEST(MergeFilters, MaskAndTrackTests)
{
    Cameras cams(5);
    // Cluster a: cameras 0, 1, 2; cluster b: cameras 3, 4 (the smaller).
    ViewCluster a, b;
    for (int i : {0, 1, 2})
        a.getCameras().push_back(cams.handles[static_cast<std::size_t>(i)]);
    for (int i : {3, 4})
        b.getCameras().push_back(cams.handles[static_cast<std::size_t>(i)]);
    // The one link between the clusters, entered on the camera of the larger cluster.
    cams.handles[1]->addCovisibleCamera(cams.handles[4].get());
    for (bool aFirst : {true, false}) {
        ViewCluster::CameraVector joined;
        const ViewCluster& first = aFirst ? a : b;
        const ViewCluster& second = aFirst ? b : a;
        joined.insert(joined.end(), first.getCameras().begin(), first.getCameras().end());
        joined.insert(joined.end(), second.getCameras().begin(), second.getCameras().end());
        ViewCluster::CameraFlags mask(5, 0);
        a.markUnlinkedCameras(b, mask, joined);
        // Cameras 0 and 2 of the larger cluster have no link to the smaller one and are marked.
        // The mask follows the joined order, so they sit at positions 0 and 2 when a comes first,
        // and at 2 and 4 after the two cameras of b. Cameras of the smaller cluster stay unmarked.
        const std::vector<char> expected = aFirst ? std::vector<char>{1, 0, 1, 0, 0}
                                                  : std::vector<char>{0, 0, 1, 0, 1};
        EXPECT_EQ(mask, expected) << aFirst;
    }
    // Equal sizes: the argument counts as the larger cluster.
    {
        ViewCluster c, d;
        c.getCameras().push_back(cams.handles[0]);
        d.getCameras().push_back(cams.handles[1]);
        ViewCluster::CameraFlags mask(2, 0);
        c.markUnlinkedCameras(d, mask, {cams.handles[0], cams.handles[1]});
        // Camera 1 is marked: it belongs to the argument d, and its link leads to camera 4, which
        // is not in c.
        EXPECT_EQ(mask, (std::vector<char>{0, 1}));
    }

    const ViewCluster::CameraVector joined(cams.handles.begin(), cams.handles.end());
    const std::vector<char> mask = {1, 0, 1, 0, 0};
    // The filter returns true for a track to be dropped. Track {1, 3} has two unmarked cameras and
    // stays; {0, 2} has none and {3} has one, so both go.
    const MergePointFilter unusable(joined, mask);
    EXPECT_FALSE(unusable(cams.track({1, 3})));
    EXPECT_TRUE(unusable(cams.track({0, 2})));
    EXPECT_TRUE(unusable(cams.track({3})));

    // Support: keypoints in the cluster's cameras.
    Point* t = cams.track({});
    // Two of the three keypoints lie in cluster a, as camera 4 belongs to b. That falls short of a
    // minimum of 3 but meets a minimum of 2.
    for (int c : {0, 1, 4})
        t->addFeaturePoint(new FeaturePointFrame(cams.handles[static_cast<std::size_t>(c)], 0, 0, 1, 0, nullptr, 1,
                                                 true, 0));
    EXPECT_TRUE(ClusterSupportFilter(&a, 3)(t));
    EXPECT_FALSE(ClusterSupportFilter(&a, 2)(t));
}
