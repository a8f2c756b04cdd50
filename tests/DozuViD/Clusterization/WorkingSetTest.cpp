/*
 * Checks the steps that turn a cluster's tracks into a working set and then shrink it. The set is
 * three containers kept in step: a point list, a matrix X with one column per point, and
 * per-camera observation lists whose index is a position in that point list. Most tests build a
 * WorkingSet, fill X by triangulation, spoil chosen columns, and then run a filter on the set or
 * on copies. They check that the three containers still agree afterwards. The visibility test
 * needs no scene and feeds hand-made lists instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ClusterScene.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"

using namespace DozuViD;
using ClusterTest::ClusterScene;

namespace {

// Serves as the protected bound where none should apply: the bound is strict, and every ordinary
// finite error lies below this value.
const double kLargest = std::numeric_limits<double>::max();

// The first `cameras` cameras of a small exact scene at their true poses,
// with the working set over every track they see.
struct WorkingSet {
    // Declared first, so it is built before and destroyed after the members that refer to its
    // cameras and tracks.
    ClusterScene scene;
    ViewCluster cluster;
    ViewCluster::Matrices P, K;
    ObservationLists lists;
    ViewCluster::PointList points;
    Eigen::MatrixXd X;

    // The dataset has eight cameras whatever the count asked for, and cameraSubset picks the
    // leading ones: 3 gives {0, 1, 2}. Noise comes only together with outliers, so a fraction of 0
    // leaves the observations exact and allows tolerances such as 1e-6.
    static ClusterTest::SceneOptions options(int cameras, int points, double outliers)
    {
        ClusterTest::SceneOptions o;
        o.dataset.numCameras = 8;
        o.dataset.cameraAngleStep = 0.2;
        o.dataset.numPoints = points;
        o.dataset.onlyInImage = true;
        o.noise.pixelSigma = outliers > 0 ? 0.5 : 0.0;
        o.noise.outlierFraction = outliers;
        for (int i = 0; i < cameras; ++i)
            o.cameraSubset.push_back(i);
        return o;
    }

    // Exact observations unless a fraction of outliers (with noise) is given.
    explicit WorkingSet(int cameras, int pointCount = 60, double outliers = 0.0)
        : scene(options(cameras, pointCount, outliers))
    {
        // The true pose must be set before the projection matrix is read, or P would describe
        // another pose. Cluster cameras, P and K are filled in one loop because they are matched
        // by position.
        for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
            scene.poseFromTruth(i);
            cluster.getCameras().push_back(scene.cameras[i]);
            P.push_back(scene.cameras[i]->getProjectionMatrix());
            K.push_back(scene.cameras[i]->getK());
        }
        // Null tracks are skipped, so a position in points can differ from the position in
        // scene.tracks. The list must be complete before the observations are built, since their
        // indices refer to it.
        for (Point* t : scene.tracks)
            if (t)
                points.push_back(t);
        lists = ViewCluster::buildObservations(cluster, points);
    }

    // Looks the track up by pointer, because columns and scene tracks may be numbered differently
    // and filters renumber the columns. An unknown track gives NaN, which makes every "less than"
    // check fail instead of passing unnoticed.
    Eigen::Vector3d truth(std::size_t column) const
    {
        for (std::size_t p = 0; p < scene.tracks.size(); ++p)
            if (scene.tracks[p] == points[column])
                return scene.truth.points[p];
        return Eigen::Vector3d::Constant(std::nan(""));
    }

    // Uses X as it is at the time of the call, so the columns must be edited first. Entry j
    // belongs to column j.
    Eigen::VectorXd errors() const
    {
        Eigen::VectorXd e;
        VeskCore::CvUtils::reprojectionErrors(P, lists, X, e);
        return e;
    }
};

// Equal to the bit, NaN included.
bool sameBits(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b)
{
    // A comparison by value would report the planted NaN columns as different from themselves. The
    // shapes are compared first, so that the byte count holds for both matrices.
    return a.rows() == b.rows() && a.cols() == b.cols() &&
           std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<std::size_t>(a.size())) == 0;
}

// Order counts: the same observations in another sequence are not the same lists. The sizes are
// compared before the walk, so the second iterator cannot run past its end.
bool sameLists(const ObservationLists& a, const ObservationLists& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return false;
        auto o = b[c].begin();
        for (const CameraObservation& p : a[c]) {
            if (p.x != o->x || p.y != o->y || p.index != o->index)
                return false;
            ++o;
        }
    }
    return true;
}

// Strictly rising, so a repeated index fails too: 0, 2, 2 stops at the second 2. Starting from a
// signed -1 lets index 0 pass.
bool ascending(const ObservationLists& lists)
{
    for (const auto& list : lists) {
        std::int64_t last = -1;
        for (const CameraObservation& o : list) {
            if (static_cast<std::int64_t>(o.index) <= last)
                return false;
            last = o.index;
        }
    }
    return true;
}

} // namespace

TEST(WorkingSet, PreparePointsKeepsStoredPositionsAndTriangulatesTheRest)
{
    for (int cameras : {2, 3}) {
        WorkingSet w(cameras);
        const Eigen::Vector3d stored(1.0, 2.0, 3.0); // not the truth: must be copied, not recomputed
        w.points[0]->setClusterPosition(&w.cluster, stored);
        w.cluster.preparePoints(w.P, w.lists, w.points, w.X);
        ASSERT_EQ(w.X.cols(), static_cast<Eigen::Index>(w.points.size()));
        EXPECT_EQ(Eigen::Vector3d(w.X.col(0)), stored);
        // Starts at 1 because column 0 holds the stored position, which is far from the truth on
        // purpose.
        for (Eigen::Index j = 1; j < w.X.cols(); ++j)
            EXPECT_LT((w.X.col(j) - w.truth(static_cast<std::size_t>(j))).norm(), 1e-6) << cameras << " " << j;

        // Restoring triangulates every point again; readmitting keeps the
        // points of the current list.
        ViewCluster::restorePoints(w.P, w.lists, w.points, w.X);
        // The stored position is still set on the point, yet column 0 is back at the truth:
        // restoring does not consult it.
        EXPECT_LT((w.X.col(0) - w.truth(0)).norm(), 1e-6);
        // The matrix goes in with one column, for the single point of the current list, and comes
        // out with the columns of w.points. Column 0 is carried over and column 1 is triangulated
        // anew.
        Eigen::MatrixXd current(3, 1);
        current.col(0) = stored;
        ViewCluster::readmitPoints(w.P, w.lists, w.points, {w.points[0]}, current);
        EXPECT_EQ(Eigen::Vector3d(current.col(0)), stored);
        EXPECT_LT((current.col(1) - w.truth(1)).norm(), 1e-6);
    }
}

TEST(WorkingSet, KeepPointsCompactsEveryContainerTogether)
{
    WorkingSet w(3);
    w.cluster.preparePoints(w.P, w.lists, w.points, w.X);
    // Compaction works in place, so the old order is saved to compare against.
    const ViewCluster::PointList before = w.points;
    const Eigen::MatrixXd X0 = w.X;
    // Deliberately unsorted: the survivors keep their old relative order, not the order of this
    // list. Old points 2, 7 and 30 become 0, 1 and 2, which is why column 1 must equal old column
    // 7.
    std::vector<std::uint32_t> keep = {7, 2, 30};
    ViewCluster::keepPoints(keep, w.lists, w.points, w.X);
    ASSERT_EQ(w.points.size(), 3u);
    EXPECT_EQ(w.points[0], before[2]);
    EXPECT_EQ(w.points[2], before[30]);
    EXPECT_EQ(w.X.col(1), X0.col(7));
    EXPECT_TRUE(ascending(w.lists));
    // Lists built from scratch over the surviving points are the reference: compaction must
    // renumber the indices to exactly these.
    const ObservationLists expected = ViewCluster::buildObservations(w.cluster, w.points);
    for (std::size_t c = 0; c < w.lists.size(); ++c) {
        ASSERT_EQ(w.lists[c].size(), expected[c].size());
        auto a = w.lists[c].begin();
        for (const CameraObservation& o : expected[c]) {
            EXPECT_EQ(a->index, o.index);
            EXPECT_EQ(a->x, o.x);
            ++a;
        }
    }
}

TEST(WorkingSet, FilterPointsRules)
{
    WorkingSet w(3);
    w.cluster.preparePoints(w.P, w.lists, w.points, w.X);
    // Point 0 is not finite, point 1 lies behind the cameras, point 2 has a
    // large error and is protected, point 3 has a large error.
    w.X.col(0).setConstant(std::nan(""));
    // Camera 0 has to see both points, as point 1 is about to be placed relative to that camera.
    ASSERT_EQ(w.lists[0].front().index, 0u);
    ASSERT_EQ(std::next(w.lists[0].begin())->index, 1u);
    // Row 2 of R is the viewing axis in world coordinates, so five units back from the centre
    // gives a depth of -5 in camera 0.
    w.X.col(1) = w.scene.trueCamera(0).center() - 5.0 * w.scene.trueCamera(0).R.row(2).transpose();
    w.X.col(2) += Eigen::Vector3d(0.3, 0.0, 0.0);
    w.X.col(3) += Eigen::Vector3d(0.0, 0.3, 0.0);
    // Taken after the columns are spoiled. Both errors must lie well above the threshold of 4 used
    // below, so that protection alone can decide the fate of point 2.
    const Eigen::VectorXd e = w.errors();
    ASSERT_GT(e[2], 25.0);
    ASSERT_GT(e[3], 25.0);
    const std::size_t n = w.points.size();

    struct Case {
        double threshold;
        bool protect;
        double protectedBound;
        std::size_t removed; // beyond the non-finite and the behind point
        bool keepsTwo;
    };
    // The last row passes point 2's own error as the bound. It is not below itself, so protection
    // lapses and points 2 and 3 both go: 60 points would leave 60 - 2 - 2 = 56.
    const Case cases[] = {
        {4.0, false, kLargest, 2, false},    // a plain threshold
        {0.0, false, kLargest, 2, false},    // the median-deviation rule
        {4.0, true, kLargest, 1, true},      // protected with any finite bound
        {4.0, true, e[2], 2, false},         // the bound is strict too
    };
    for (const Case& c : cases) {
        // The filter shrinks its arguments, so each case starts from fresh copies.
        ViewCluster::Matrices P = w.P;
        ObservationLists lists = w.lists;
        ViewCluster::PointList points = w.points;
        Eigen::MatrixXd X = w.X;
        ViewCluster::PointList protectedPoints;
        if (c.protect)
            protectedPoints = {w.points[1], w.points[2]};
        ViewCluster::filterPoints(P, w.K, lists, points, X, c.threshold, protectedPoints, c.protectedBound);
        EXPECT_EQ(points.size(), n - 2 - c.removed) << c.threshold;
        EXPECT_EQ(std::find(points.begin(), points.end(), w.points[2]) != points.end(), c.keepsTwo);
        EXPECT_EQ(std::find(points.begin(), points.end(), w.points[1]), points.end()) << "behind wins over protection";
        EXPECT_EQ(X.cols(), static_cast<Eigen::Index>(points.size()));
        EXPECT_TRUE(ascending(lists));
    }

    // The threshold is strict: an error equal to it removes the point.
    {
        ObservationLists lists = w.lists;
        ViewCluster::PointList points = w.points;
        Eigen::MatrixXd X = w.X;
        // With columns 0 to 2 back at the truth, point 3 is the only one whose error reaches e[3],
        // and exactly one point must go.
        X.col(0) = w.truth(0);
        X.col(1) = w.truth(1);
        X.col(2) = w.truth(2);
        ViewCluster::filterPoints(w.P, w.K, lists, points, X, e[3], {}, kLargest);
        EXPECT_EQ(points.size(), n - 1);
        EXPECT_EQ(std::find(points.begin(), points.end(), w.points[3]), points.end());
    }
}

// Large enough for the parallel paths: the lists, the triangulation and the
// filter give the same bits at any thread count, and filtering the full
// lists into other lists (empty, or with more nodes than they need) leaves
// what filtering a copy of them does.
TEST(WorkingSet, FilteringIntoOtherListsMatchesFilteringACopyAtAnyThreadCount)
{
    WorkingSet w(8, 3000, 0.05);
    const std::size_t n = w.points.size();
    ASSERT_GT(n, 2500u);
    ObservationLists firstLists;
    ViewCluster::PointList firstPoints;
    Eigen::MatrixXd firstRestored, firstX;
    for (int threads : {1, 4}) {
        // Lives to the end of the iteration, so building, restoring and filtering all run under
        // this thread count.
        const VeskCore::Threads::ScopedOpenMpThreads scoped(threads);
        const ObservationLists full = ViewCluster::buildObservations(w.cluster, w.points);
        Eigen::MatrixXd restored;
        ViewCluster::restorePoints(w.P, full, w.points, restored);
        // One non-finite column and one behind camera 0, so that these rules are covered on the
        // large set as well.
        restored.col(0).setConstant(std::nan(""));
        restored.col(1) = w.scene.trueCamera(0).center() - 5.0 * w.scene.trueCamera(0).R.row(2).transpose();

        ObservationLists lists = full;
        ViewCluster::PointList points = w.points;
        Eigen::MatrixXd X = restored;
        ViewCluster::filterPoints(w.P, w.K, lists, points, X, 4.0, {}, kLargest);
        ASSERT_LT(points.size(), n - 100) << "the outliers go";
        ASSERT_GT(points.size(), n / 2);
        EXPECT_TRUE(ascending(lists));

        for (bool empty : {true, false}) {
            // Whatever the target held before must not show in the result.
            ObservationLists into = empty ? ObservationLists() : full;
            ViewCluster::PointList intoPoints = w.points;
            Eigen::MatrixXd intoX = restored;
            // Takes no protected points, hence the empty list and the unlimited bound in the
            // reference call above.
            ViewCluster::filterPointsFrom(w.P, w.K, full, into, intoPoints, intoX, 4.0);
            EXPECT_TRUE(sameLists(into, lists)) << threads << " " << empty;
            EXPECT_EQ(intoPoints, points);
            EXPECT_TRUE(sameBits(intoX, X));
        }

        // The single-threaded pass runs first and becomes the reference for the other one.
        if (threads == 1) {
            firstLists = full;
            firstRestored = restored;
            firstPoints = points;
            firstX = X;
        } else {
            EXPECT_TRUE(sameLists(full, firstLists));
            EXPECT_TRUE(sameBits(restored, firstRestored));
            EXPECT_EQ(points, firstPoints);
            EXPECT_TRUE(sameBits(X, firstX));
        }
    }
}

TEST(WorkingSet, VisiblePointsPerCamera)
{
    struct Case {
        std::size_t observations;
        bool relaxed;
        bool fixed;
        bool pass;
    };
    // The rows straddle the limits: 13 fails and 14 passes normally, 5 fails and 6 passes when
    // relaxed, and a fixed camera passes with none. Camera 0 has 20 observations throughout, so
    // camera 1 decides.
    const Case cases[] = {{13, false, false, false}, {14, false, false, true}, {6, true, false, true},
                          {5, true, false, false},   {0, false, true, true}};
    for (const Case& c : cases) {
        ObservationLists lists(2);
        for (std::uint32_t i = 0; i < 20; ++i)
            lists[0].push_back({0, 0, i});
        for (std::uint32_t i = 0; i < c.observations; ++i)
            lists[1].push_back({0, 0, i});
        EXPECT_EQ(ViewCluster::checkVisiblePoints(lists, {0, static_cast<char>(c.fixed)}, c.relaxed), c.pass)
            << c.observations << " " << c.relaxed;
    }
}

TEST(WorkingSet, TriangulationAngleKeepsWideRaysOnly)
{
    WorkingSet w(3);
    w.cluster.preparePoints(w.P, w.lists, w.points, w.X);
    // Point 0 keeps one observation.
    for (std::size_t c = 1; c < w.lists.size(); ++c)
        w.lists[c].remove_if([](const CameraObservation& o) { return o.index == 0; });
    // Point 0 is still counted here, as only its observations were removed. A single ray forms no
    // angle, so the filter has to drop it even at 1 degree.
    const std::size_t n = w.points.size();
    // The three cameras are 0.2 rad (11.5 degrees) apart.
    ObservationLists lists = w.lists;
    ViewCluster::PointList points = w.points;
    Eigen::MatrixXd X = w.X;
    ViewCluster::filterByTriangulationAngle(w.P, lists, points, X, 1.0);
    EXPECT_EQ(points.size(), n - 1);
    EXPECT_EQ(points.front(), w.points[1]);
    // The outer cameras are 0.4 rad, about 23 degrees, apart on the ring, so no point is expected
    // to reach 30. Emptying the set must also leave X without columns.
    ViewCluster::filterByTriangulationAngle(w.P, lists, points, X, 30.0);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(X.cols(), 0);
}
