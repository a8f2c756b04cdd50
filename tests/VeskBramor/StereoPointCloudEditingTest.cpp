// The dense cloud's data model, whole-cloud views, spacing, editing and the
// level order of its densification points.
#include "CloudTestSupport.h"

#include "support/LogCapture.h"

#include <limits>
#include <set>

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;

namespace {

// Puts the points on the x axis with zero normals and colours and one empty visibility list each.
// There are no cameras, densification points or computed spacing, so a test that needs them adds
// them itself.
StereoPointCloud lineCloud(const std::vector<double>& xs)
{
    StereoPointCloud cloud;
    const Eigen::Index n = static_cast<Eigen::Index>(xs.size());
    cloud.positions() = StereoPointCloud::Matrix3Xd::Zero(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        cloud.positions()(0, i) = xs[static_cast<std::size_t>(i)];
    cloud.normals() = StereoPointCloud::Matrix3Xf::Zero(3, n);
    cloud.colors() = StereoPointCloud::Matrix3Xb::Zero(3, n);
    cloud.visibility().resize(static_cast<std::size_t>(n));
    return cloud;
}

// Parents must name the nearest main point.
void expectNearestParents(const StereoPointCloud& cloud)
{
    ASSERT_EQ(cloud.densificationParents().size(), cloud.getNumDensificationPoints());
    for (Eigen::Index j = 0; j < cloud.densificationPositions().cols(); ++j) {
        const Eigen::Vector3d q = cloud.densificationPositions().col(j);
        const std::int32_t p = cloud.densificationParents()[static_cast<std::size_t>(j)];
        // Both bounds are asserted because p is used as a column index just below.
        ASSERT_GE(p, 0);
        ASSERT_LT(p, cloud.positions().cols());
        // A brute-force search over the main points gives the reference distance. Comparing
        // distances lets either of two equally near points be the parent.
        const double best = (cloud.positions().colwise() - q).colwise().squaredNorm().minCoeff();
        EXPECT_NEAR((cloud.positions().col(p) - q).squaredNorm(), best, 1e-12);
    }
}

} // namespace

TEST(StereoPointCloud, HasVisibilityNeedsThreePointsCamerasAndAnEntry)
{
    StereoPointCloud cloud = lineCloud({0, 1});
    cloud.cameras().push_back(lookAt({0, 0, 5}, {0, 0, 0}));
    // Camera and entries are present here, so the count of two points is what makes the answer
    // false.
    cloud.visibility() = {{Entry{0, 255}}, {Entry{0, 255}}};
    EXPECT_FALSE(cloud.hasVisibility());
    // The assignment also drops the camera, so the entry added next refers to camera 0 of an empty
    // list.
    cloud = lineCloud({0, 1, 2});
    cloud.visibility()[1].push_back(Entry{0, 255});
    EXPECT_FALSE(cloud.hasVisibility());
    cloud.cameras().push_back(lookAt({0, 0, 5}, {0, 0, 0}));
    EXPECT_TRUE(cloud.hasVisibility());
    // Two lists for three points must give false, although the entry in list 1 is still there.
    cloud.visibility().pop_back();
    EXPECT_FALSE(cloud.hasVisibility());
}

TEST(StereoPointCloud, CopyKeepsEveryMemberAndSharesCameras)
{
    StereoPointCloud cloud = lineCloud({0, 1, 2});
    cloud.setName("A");
    cloud.cameras().push_back(lookAt({0, 0, 5}, {0, 0, 0}));
    cloud.visibility()[2] = {Entry{0, 17}};
    cloud.densificationPositions() = StereoPointCloud::Matrix3Xd::Ones(3, 2);
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Ones(3, 2);
    cloud.updateDensificationParents(false);
    cloud.computeAverageSpacing();
    const StereoPointCloud copy(cloud);
    EXPECT_EQ(copy.getName(), "A");
    EXPECT_EQ(copy.positions(), cloud.positions());
    EXPECT_EQ(copy.visibility(), cloud.visibility());
    // The pointers are compared: a copy holds the same camera objects, so a change made through
    // one cloud shows in the other.
    EXPECT_EQ(copy.cameras()[0].get(), cloud.cameras()[0].get());
    EXPECT_EQ(copy.densificationParents(), cloud.densificationParents());
    EXPECT_EQ(copy.getDensificationValues(), cloud.densificationParents());
}

TEST(StereoPointCloud, AverageSpacing)
{
    // The nearest-neighbour distances are 1, 1 and 2, and their mean is 4/3.
    StereoPointCloud line = lineCloud({0, 1, 3});
    line.computeAverageSpacing();
    EXPECT_DOUBLE_EQ(line.getAverageSpacing(), 4.0 / 3.0);
    // Coinciding points would average 0; the result is raised to epsilon, which keeps it apart
    // from the 0 of an empty cloud.
    StereoPointCloud same = lineCloud({2, 2, 2});
    same.computeAverageSpacing();
    EXPECT_EQ(same.getAverageSpacing(), std::numeric_limits<double>::epsilon());
    StereoPointCloud empty;
    EXPECT_EQ(empty.getAverageSpacing(), 0.0);
}

TEST(StereoPointCloud, WholeCloudViews)
{
    StereoPointCloud cloud = lineCloud({0, 1, 2});
    cloud.normals().col(1) << 0, 1, 0;
    cloud.colors().col(2) << 1, 2, 3;
    // Confidence is the sum of the weights over 255: (255 + 255 + 51) / 255 = 2.2.
    cloud.visibility()[0] = {Entry{0, 255}, Entry{1, 255}, Entry{2, 51}};
    StereoPointCloud::Matrix3Xd dense = StereoPointCloud::Matrix3Xd::Zero(3, 2);
    dense(0, 0) = 1.2;
    // 1.2 is nearest to main point 1, and 5.0 to the last one, point 2, which gives the parents
    // {1, 2}.
    dense(0, 1) = 5.0;
    cloud.setDensificationPositions(dense);
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Constant(3, 2, 9);
    cloud.updateDensificationParents(false);
    EXPECT_EQ(cloud.densificationParents(), (std::vector<std::int32_t>{1, 2}));

    EXPECT_FLOAT_EQ(cloud.getPointConfidence(0), 2.2f);
    // Indices run over the main points first, so 3 is the first densification point; it has no
    // visibility list and its confidence is 0.
    EXPECT_EQ(cloud.getPointConfidence(3), 0.0f);
    const std::vector<float> all = cloud.getAllConfidences();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3], 0.0f);
    EXPECT_EQ(all[4], 0.0f);

    EXPECT_EQ(cloud.getAllPositions().cols(), 5);
    EXPECT_EQ(cloud.getAllColors().col(4), (Eigen::Matrix<std::uint8_t, 3, 1>(9, 9, 9)));
    const auto normals = cloud.getAllNormals();
    ASSERT_EQ(normals.cols(), 5);
    EXPECT_EQ(normals.col(3), Eigen::Vector3f(0, 1, 0)); // the parent's normal

    double p[3] = {-7, -7, -7};
    // With 3 + 2 points index 5 is just past the end, and the caller's buffer must stay untouched.
    cloud.getPosition(5, p);
    EXPECT_EQ(p[0], -7);
    cloud.getPosition(3, p);
    EXPECT_NEAR(p[0], 1.2, 1e-6); // a densification point, to float precision
    std::uint8_t c[3] = {0, 0, 0};
    cloud.getColor(2, c);
    EXPECT_EQ(c[2], 3);
}

TEST(StereoPointCloud, ReindexFillsLevelsWithOneChildPerMainPoint)
{
    // The capture has to exist before reindex runs, as the level sizes are checked through its log
    // messages.
    VeskTest::LogCapture log;
    // Ten main points on a line, 35 densification points: three or four
    // near each main point. L = 3: levels of 10, 10 and 15.
    std::vector<double> xs;
    for (int i = 0; i < 10; ++i)
        xs.push_back(10.0 * i);
    StereoPointCloud cloud = lineCloud(xs);
    StereoPointCloud::Matrix3Xd dense(3, 35);
    cloud.densificationColors().resize(3, 35);
    for (int j = 0; j < 35; ++j) {
        // The offsets of 0.1 to 0.4 are far below half the spacing of 10, so the parent is j % 10:
        // j = 23 lies at 30.3, beside main point 3. Points 30 to 34 give main points 0 to 4 a
        // fourth child.
        dense.col(j) << 10.0 * (j % 10) + 0.1 * (j / 10 + 1), 0, 0;
        // Red carries the original index, which lets the check below trace each point after the
        // reordering.
        cloud.densificationColors().col(j) << static_cast<std::uint8_t>(j), 0, 0;
    }
    cloud.setDensificationPositions(dense);
    // Read back from the cloud instead of taken from dense, so float rounding is already included
    // and the comparison below can be exact.
    const StereoPointCloud::Matrix3Xd before = cloud.densificationPositions().toMatrix();
    cloud.reindex();
    // 35 / 10 gives three levels; the first two take one child per main point and the last takes
    // the remaining 15.
    EXPECT_TRUE(log.contains("Level 0: 10 points."));
    EXPECT_TRUE(log.contains("Level 1: 10 points."));
    EXPECT_TRUE(log.contains("Level 2: 15 points."));
    EXPECT_TRUE(log.contains("Reindexing completed."));
    expectNearestParents(cloud);
    // Each of the first two levels has every main point once.
    for (int level = 0; level < 2; ++level) {
        // Ten slots holding ten different parents means that no main point is repeated or left out
        // in this level.
        std::set<std::int32_t> parents(cloud.densificationParents().begin() + 10 * level,
                                       cloud.densificationParents().begin() + 10 * (level + 1));
        EXPECT_EQ(parents.size(), 10u);
    }
    // Colours move with their points.
    for (int k = 0; k < 35; ++k) {
        const int j = cloud.densificationColors()(0, k);
        EXPECT_EQ(cloud.densificationPositions().col(k), before.col(j));
    }
    // Reproducible.
    StereoPointCloud again = lineCloud(xs);
    again.setDensificationPositions(before);
    // These colours differ from the first cloud's, so equal positions also show that the order
    // does not depend on colour.
    again.densificationColors() = StereoPointCloud::Matrix3Xb::Zero(3, 35);
    again.reindex();
    EXPECT_EQ(again.densificationPositions(), cloud.densificationPositions());
}

TEST(StereoPointCloud, ReindexWithFewDenseOrNarrowColours)
{
    VeskTest::LogCapture log;
    StereoPointCloud cloud = lineCloud({0, 1, 2, 3});
    StereoPointCloud::Matrix3Xd dense = StereoPointCloud::Matrix3Xd::Zero(3, 3);
    // Three densification points for four main points cannot fill a level, so they all go into a
    // single one.
    dense.row(0) << 0.1, 1.1, 2.9;
    cloud.setDensificationPositions(dense);
    // One colour column for three points cannot be reordered along with them, so reindex must
    // leave it alone.
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Constant(3, 1, 4);
    cloud.reindex();
    EXPECT_EQ(log.count("Level "), 1);
    EXPECT_EQ(cloud.densificationColors().cols(), 1); // left as it was
    expectNearestParents(cloud);
}

TEST(StereoPointCloud, AddPointsMapsCamerasAndMergesBySpacing)
{
    auto a = lookAt({0, 0, 5}, {0, 0, 0});
    auto b = lookAt({5, 0, 0}, {0, 0, 0});
    StereoPointCloud cloud = lineCloud({0, 1, 2});
    cloud.cameras() = {a};
    // The merge distance is taken from the stored spacing, so this must run before addPoints; at
    // spacing 0 the points at 0.4 and 0.6 would stay.
    cloud.computeAverageSpacing(); // 1

    StereoPointCloud::Matrix3Xd incoming = StereoPointCloud::Matrix3Xd::Zero(3, 3);
    incoming.row(0) << 0.4, 0.6, 5;
    // These camera indices refer to the incoming list {b, a}. Camera a is already in the cloud as
    // 0 and b is appended as 1, so the third list {1, 0} becomes {0, 1} with its weights 7 and 6
    // in the same order.
    const std::vector<StereoPointCloud::VisibilityList> lists = {{Entry{1, 9}}, {Entry{0, 8}}, {Entry{1, 7}, Entry{0, 6}}};
    cloud.addPoints(incoming, StereoPointCloud::Matrix3Xf::Zero(3, 3), StereoPointCloud::Matrix3Xb::Zero(3, 3), lists,
                    {b, a}, VeskBramor::QuantisedPositions(StereoPointCloud::Matrix3Xd::Ones(3, 2)),
                    StereoPointCloud::Matrix3Xb::Ones(3, 2), true);
    // 0.4 and 0.6 lie within half the spacing of a main point: dropped.
    ASSERT_EQ(cloud.getNumPoints(), 4u);
    EXPECT_EQ(cloud.positions()(0, 3), 5.0);
    ASSERT_EQ(cloud.cameras().size(), 2u);
    EXPECT_EQ(cloud.cameras()[1].get(), b.get());
    ASSERT_EQ(cloud.visibility()[3].size(), 2u);
    EXPECT_EQ(cloud.visibility()[3][0].camera, 0); // incoming 1 is a
    EXPECT_EQ(cloud.visibility()[3][1].camera, 1); // incoming 0 is b
    EXPECT_EQ(cloud.visibility()[3][1].weight, 6);
    // Both densification points lie at (1, 1, 1), yet both are kept: the merge drops main points
    // only.
    EXPECT_EQ(cloud.getNumDensificationPoints(), 2u);
    expectNearestParents(cloud);
    EXPECT_EQ(cloud.normals().cols(), 4);

    // Merge into a cloud whose spacing is 0: only exact coincidences drop.
    StereoPointCloud zero = lineCloud({0, 1});
    StereoPointCloud::Matrix3Xd two = StereoPointCloud::Matrix3Xd::Zero(3, 2);
    // The first incoming point coincides with the main point at 0 and is dropped; this one is 1e-9
    // away and stays, which makes three.
    two(0, 1) = 1e-9;
    zero.addPoints(two, StereoPointCloud::Matrix3Xf::Zero(3, 2), StereoPointCloud::Matrix3Xb::Zero(3, 2), {{}, {}}, {},
                   VeskBramor::QuantisedPositions(), StereoPointCloud::Matrix3Xb(3, 0), true);
    EXPECT_EQ(zero.getNumPoints(), 3u);
}

TEST(StereoPointCloud, RemovePointsKeepsParentsNearest)
{
    StereoPointCloud cloud = lineCloud({0, 1, 2, 3});
    cloud.visibility()[3] = {Entry{0, 255}};
    StereoPointCloud::Matrix3Xd dense = StereoPointCloud::Matrix3Xd::Zero(3, 3);
    dense.row(0) << 0.9, 2.9, 0.1;
    // The parents start as 1, 3 and 0, so removing main point 1 both orphans a point and shifts
    // the later columns.
    cloud.setDensificationPositions(dense);
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Zero(3, 3);
    cloud.updateDensificationParents(false);

    // A mask of length N only changes nothing.
    cloud.removePoints({1, 0, 0, 0});
    EXPECT_EQ(cloud.getNumPoints(), 4u);

    // Remove main point 1 (parent of the first densification point) and the
    // last densification point.
    cloud.removePoints({0, 1, 0, 0, 0, 0, 1});
    // Main points 0, 2 and 3 are left. The point at 0.9 moves to the one at 0, which is 0.9 away,
    // against 1.1 for the one at 2.
    ASSERT_EQ(cloud.getNumPoints(), 3u);
    ASSERT_EQ(cloud.getNumDensificationPoints(), 2u);
    // The entry was given to main point 3, so finding it in column 2 shows that the lists move
    // with their points.
    EXPECT_EQ(cloud.visibility()[2].size(), 1u);
    expectNearestParents(cloud);
    EXPECT_EQ(cloud.densificationParents()[1], 2); // 2.9 -> point at 3, now column 2
}

TEST(StereoPointCloud, RemoveDuplicatesWithinTolerance)
{
    VeskTest::LogCapture log;
    StereoPointCloud near = lineCloud({0, 0.05});
    // The distance is about 0.087, close enough to count as a duplicate, while the 0.2 further
    // down is not.
    near.positions().col(1) << 0.05, 0.05, 0.05;
    // This point is far from both main points, so its removal below is not because it duplicates
    // one: removeDuplicates leaves no densification points.
    near.densificationPositions() = StereoPointCloud::Matrix3Xd::Ones(3, 1);
    near.removeDuplicates();
    EXPECT_EQ(near.getNumPoints(), 1u);
    EXPECT_EQ(near.getNumDensificationPoints(), 0u);
    EXPECT_EQ(near.visibility().size(), 1u);
    StereoPointCloud far = lineCloud({0, 0.2});
    far.removeDuplicates();
    EXPECT_EQ(far.getNumPoints(), 2u);
    EXPECT_TRUE(log.contains("Point after removed duplicates: 2"));
}

TEST(StereoPointCloud, SettersIgnoreIndicesOutOfRange)
{
    StereoPointCloud cloud = lineCloud({0, 1});
    cloud.densificationPositions() = StereoPointCloud::Matrix3Xd::Zero(3, 1);
    cloud.densificationColors() = StereoPointCloud::Matrix3Xb::Zero(3, 1);
    cloud.setNormal(2, 1, 1, 1); // the first densification point has no normal
    EXPECT_EQ(cloud.normals().cols(), 2);
    // With two main points, index 2 addresses densification column 0, so the value must be found
    // there.
    cloud.setPosition(2, 4, 5, 6);
    EXPECT_EQ(cloud.densificationPositions()(2, 0), 6);
    // Index 3 is past the 2 + 1 points and must be ignored without writing anywhere.
    cloud.setPosition(3, 9, 9, 9);
    cloud.setColor(2, 1, 2, 3);
    EXPECT_EQ(cloud.densificationColors()(1, 0), 2);
    cloud.setNormal(1, 0, 0, 1);
    EXPECT_EQ(cloud.normals()(2, 1), 1.0f);
}
