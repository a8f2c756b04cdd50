// Dense clouds built from imported points, sampled visibility, given
// visibility, a dense mesh and fused multi-view-stereo points.
#include "CloudTestSupport.h"

#include "VeskBramor/StereoMesh.h"

#include "support/LogCapture.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <map>

using namespace CloudTest;
using Entry = StereoPointCloud::VisibilityEntry;
using Rgb = Eigen::Matrix<std::uint8_t, 3, 1>;

// Runs the importing constructor twice over the same 3000 points, first with a budget that holds
// them all and then with a third of it. The colour and normal matrices deliberately differ from
// the points in column count, so the test also fixes what happens to missing and surplus
// attributes.
TEST(StereoPointCloudConstructors, ImportedPointsWithinAndAboveTheBudget)
{
    VeskTest::LogCapture log;
    const Eigen::MatrixXd points = spherePoints(3000);
    StereoPointCloud::ByteMatrix colors = StereoPointCloud::ByteMatrix::Constant(3, 100, 7);
    Eigen::MatrixXf normals = Eigen::MatrixXf::Constant(3, 3500, 0.5f);

    // A budget equal to the point count still counts as within it: nothing is thinned. The 100
    // colours cover points 0 to 99, and point 100 is the first to get the white default.
    const StereoPointCloud within(points, colors, normals, 3000, {});
    EXPECT_EQ(within.getNumPoints(), 3000u);
    EXPECT_EQ(within.getNumDensificationPoints(), 0u);
    EXPECT_EQ(Rgb(within.colors().col(99)), Rgb(7, 7, 7));
    EXPECT_EQ(Rgb(within.colors().col(100)), Rgb(255, 255, 255));
    EXPECT_EQ(within.normals().cols(), 3000); // surplus normals dropped
    EXPECT_EQ(within.visibility().size(), 3000u);
    EXPECT_GT(const_cast<StereoPointCloud&>(within).getAverageSpacing(), 0.0);

    // The resize keeps the first ten normals, so this time there are fewer normals than points
    // instead of more.
    normals.conservativeResize(3, 10);
    const StereoPointCloud above(points, colors, normals, 1000, {});
    // Voxel thinning keeps about the budget.
    const std::uint32_t kept = above.getNumPoints();
    // Thinning by voxels meets the budget roughly, here to 5 percent, so the checks below count
    // from the number actually kept and not from 1000.
    EXPECT_NEAR(double(kept), 1000.0, 50.0);
    EXPECT_EQ(above.getNumDensificationPoints(), 3000u - kept);
    ASSERT_EQ(above.densificationParents().size(), std::size_t(3000u - kept));
    // Every source point is either a main or a densification point; the
    // densification colours follow their source columns; each derives from
    // a main point of its own voxel, so a near one.
    const StereoPointCloud::Matrix3Xd all = above.getAllPositions();
    // (densification points to float precision)
    EXPECT_NEAR(all.colwise().squaredNorm().sum(), 3000.0, 1e-3);
    for (Eigen::Index i = 0; i < Eigen::Index(kept); ++i) {
        const Eigen::Vector3f n = above.normals().col(i);
        // A main point brings its own normal if it was among the first ten source points and gets
        // the default (1, 0, 0) otherwise. Which of the ten stay main depends on the thinning, so
        // either value is accepted.
        EXPECT_TRUE(n == Eigen::Vector3f(1, 0, 0) || n == Eigen::Vector3f::Constant(0.5f));
    }
    for (std::size_t j = 0; j < above.densificationParents().size(); ++j) {
        const std::int32_t parent = above.densificationParents()[j];
        ASSERT_GE(parent, 0);
        ASSERT_LT(parent, std::int32_t(kept));
        // The main points come first in the joined positions, so densification point j stands in
        // column kept + j, while its parent index can be used as a column directly.
        EXPECT_LT((all.col(Eigen::Index(kept + j)) - all.col(parent)).norm(), 0.3) << j;
    }
    EXPECT_TRUE(log.contains("Reindexing completed."));
}

// Builds the same thinned cloud on one thread and on four and demands exact equality, then checks
// the order of the densification points on the single-threaded result. The equality carries those
// findings over to the other cloud.
TEST(StereoPointCloudConstructors, ImportedLevelsTakeOnePointPerParentFirstOnAnyThreadCount)
{
    const Eigen::MatrixXd points = spherePoints(30000);
    StereoPointCloud::ByteMatrix colors(3, 30000);
    // The colour spells out the source column in bytes, low byte first, so no two points share one
    // and a colour attached to the wrong point shows. Column 29999, for example, becomes (47, 117,
    // 0).
    for (Eigen::Index j = 0; j < 30000; ++j)
        colors.col(j) = Rgb(std::uint8_t(j), std::uint8_t(j >> 8), std::uint8_t(j >> 16));
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(1);
    const StereoPointCloud one(points, colors, Eigen::MatrixXf(), 3000, {});
    omp_set_num_threads(4);
    const StereoPointCloud many(points, colors, Eigen::MatrixXf(), 3000, {});
    // The thread count is global to the process, so it is put back before the first assertion that
    // could leave the test early.
    omp_set_num_threads(threadsBefore);
    EXPECT_EQ(one.positions(), many.positions());
    EXPECT_EQ(one.densificationPositions(), many.densificationPositions());
    EXPECT_EQ(one.densificationColors(), many.densificationColors());
    EXPECT_EQ(one.densificationParents(), many.densificationParents());

    // Each densification point keeps its source colour; the first level
    // holds one point of every main point that has any, so a prefix of the
    // densification points covers the cloud evenly.
    const std::vector<std::int32_t>& parents = one.densificationParents();
    ASSERT_EQ(parents.size(), std::size_t(one.getNumDensificationPoints()));
    // Densification points are held in the cloud's float frame: each source
    // point is looked up as that frame holds it.
    const VeskBramor::QuantisedPositions held(VeskBramor::QuantisedPositions::Matrix3Xd(points),
                                              one.densificationPositions().frame());
    std::map<std::array<double, 3>, Eigen::Index> column;
    // The keys are compared as exact doubles, which works because both sides went through the same
    // frame. The raw source coordinates could differ from the held ones in their last digits and
    // would not be found.
    for (Eigen::Index j = 0; j < points.cols(); ++j)
        column[{held(0, j), held(1, j), held(2, j)}] = j;
    for (Eigen::Index d = 0; d < one.densificationPositions().cols(); ++d) {
        const auto& p = one.densificationPositions();
        const auto it = column.find({p(0, d), p(1, d), p(2, d)});
        ASSERT_NE(it, column.end()) << d;
        ASSERT_EQ(Rgb(one.densificationColors().col(d)), Rgb(colors.col(it->second))) << d;
    }
    std::vector<int> children(one.getNumPoints(), 0);
    for (std::int32_t p : parents)
        ++children[static_cast<std::size_t>(p)];
    // The number of main points with at least one child is the length of the first level. With
    // child counts 2, 0, 1 it is 2, and the first two parents must be 0 and 2 in either order.
    const std::size_t withChildren = static_cast<std::size_t>(std::count_if(children.begin(), children.end(), [](int c) { return c > 0; }));
    std::vector<char> seen(one.getNumPoints(), 0);
    for (std::size_t d = 0; d < withChildren; ++d) {
        // No parent may repeat within the first level. As the level is as long as the number of
        // parents with children, the absence of repeats also proves that none of them is left out.
        ASSERT_FALSE(seen[static_cast<std::size_t>(parents[d])]) << d;
        seen[static_cast<std::size_t>(parents[d])] = 1;
    }
    // The spacing waits until it is asked for.
    EXPECT_GT(const_cast<StereoPointCloud&>(one).getAverageSpacing(), 0.0);
}

// Visibility is worked out for a sample of 500 points and handed on to all 4000, so each point's
// list is judged by where the point lies and not against an exact list.
TEST(StereoPointCloudConstructors, SampledVisibilityGivesEveryPointANearbySamplesList)
{
    const Eigen::MatrixXd points = spherePoints(4000);
    StereoPointCloud::CameraList cameras;
    for (const Eigen::Vector3d& eye : {Eigen::Vector3d(0, 0, 4), Eigen::Vector3d(4, 0, 0)})
        cameras.push_back(lookAt(eye, Eigen::Vector3d::Zero(), 300));
    const StereoPointCloud cloud(points, cameras, nullptr, false, true, 500);
    ASSERT_EQ(cloud.getNumPoints(), 4000u);
    ASSERT_EQ(cloud.visibility().size(), 4000u);
    EXPECT_TRUE(cloud.hasVisibility());
    int seenFront = 0, front = 0;
    for (Eigen::Index i = 0; i < 4000; ++i) {
        for (const Entry& e : cloud.visibility()[static_cast<std::size_t>(i)])
            EXPECT_LT(e.camera, 2);
        // From a distance of 4 the first camera sees the unit sphere's cap above z = 1/4. Asking
        // for z above 0.5 stays clear of that silhouette, where a neighbouring sample could
        // rightly be hidden.
        if (points(2, i) > 0.5) {
            ++front;
            for (const Entry& e : cloud.visibility()[static_cast<std::size_t>(i)])
                seenFront += e.camera == 0;
        }
    }
    // One entry for camera 0 at every front point makes the two totals equal.
    EXPECT_EQ(seenFront, front);
    EXPECT_EQ(cloud.colors(), StereoPointCloud::Matrix3Xb::Zero(3, 4000)); // no colours asked
    // Normals were estimated (unit length), not left at 1/3.
    for (Eigen::Index i = 0; i < 4000; ++i)
        EXPECT_NEAR(cloud.normals().col(i).norm(), 1.0f, 1e-4f);
}

// Points with a given list become main points and points with an empty one densification points.
// Entries naming a camera past the end of the camera list are dropped.
TEST(StereoPointCloudConstructors, GivenVisibilitySplitsAndFiltersEntries)
{
    VeskTest::LogCapture log;
    const Eigen::MatrixXd points = spherePoints(6);
    const StereoPointCloud::CameraList cameras = {lookAt({0, 0, 4}, {0, 0, 0})};
    // Lists 0, 2, 3 and 5 hold entries, so they become main points 0 to 3, while points 1 and 4 go
    // to densification. With a single camera, index 0 is the one valid entry.
    std::vector<StereoPointCloud::VisibilityList> lists = {{Entry{0, 200}}, {}, {Entry{3, 255}}, {Entry{0, 9}, Entry{1, 9}},
                                                           {}, {Entry{0, 1}}};
    StereoPointCloud::ByteMatrix fitting = StereoPointCloud::ByteMatrix::Constant(3, 4, 40);
    Eigen::MatrixXf normals = Eigen::MatrixXf::Constant(3, 4, 0.25f);
    const StereoPointCloud cloud(points, lists, cameras, nullptr, fitting, normals);
    ASSERT_EQ(cloud.getNumPoints(), 4u);
    ASSERT_EQ(cloud.getNumDensificationPoints(), 2u);
    // Main point 1 is source point 2. The split goes by the list as given, before the filtering,
    // so the point stays main although its list ends up empty.
    EXPECT_TRUE(cloud.visibility()[1].empty()); // only an entry beyond the cameras
    ASSERT_EQ(cloud.visibility()[2].size(), 1u);
    EXPECT_EQ(cloud.colors(), StereoPointCloud::Matrix3Xb::Constant(3, 4, 40));
    EXPECT_EQ(cloud.normals()(0, 3), 0.25f);
    EXPECT_EQ(cloud.densificationColors().cols(), 2);
    EXPECT_EQ(cloud.densificationParents().size(), 2u);

    // Colours with one column too many are not copied but computed: the
    // camera has no photograph, so no sample is valid and they stay black.
    StereoPointCloud::ByteMatrix wide = StereoPointCloud::ByteMatrix::Constant(3, 5, 40);
    const StereoPointCloud other(points, lists, cameras, nullptr, wide, normals);
    EXPECT_EQ(other.colors(), StereoPointCloud::Matrix3Xb::Zero(3, 4));
    EXPECT_TRUE(log.contains("keep their colour"));
}

TEST(StereoPointCloudConstructors, MeshVerticesWithAndWithoutVisibility)
{
    const StereoPointCloud::CameraList cameras = {lookAt({0, 0, 4}, {0, 0, 0}), lookAt({4, 0, 0}, {0, 0, 0})};
    const Eigen::MatrixXd vertices = spherePoints(4);
    VeskBramor::StereoMesh::IndexVector triangles(6);
    triangles << 0, 1, 2, 1, 2, 3;
    VeskBramor::StereoMesh mesh(vertices, triangles, cameras, nullptr, false, false, false, false);
    mesh.colors() = StereoPointCloud::Matrix3Xb::Constant(3, 4, 33);
    mesh.normals() = StereoPointCloud::Matrix3Xf::Constant(3, 4, 0.5f);
    mesh.visibilityGroups() = {{}, {1, 0}, {0, 7}};
    // Each number picks a visibility group, and -1 stands for none. Vertex 0 takes {1, 0}, vertex
    // 1 the empty group, vertex 2 nothing, and vertex 3 takes {0, 7}, of which 7 is beyond the two
    // cameras.
    mesh.vertexGroups() = {1, 0, -1, 2};

    const StereoPointCloud seen(mesh, nullptr, true);
    EXPECT_EQ(seen.positions(), StereoPointCloud::Matrix3Xd(vertices));
    EXPECT_EQ(seen.colors(), mesh.colors());
    EXPECT_EQ(seen.normals(), mesh.normals());
    EXPECT_EQ(seen.cameras().size(), 2u);
    // Each camera of a vertex's group at full weight, in the group's order;
    // an index beyond the cameras is dropped.
    EXPECT_EQ(seen.visibility(), (std::vector<StereoPointCloud::VisibilityList>{
                                     {Entry{1, 255}, Entry{0, 255}}, {}, {}, {Entry{0, 255}}}));
    EXPECT_GT(const_cast<StereoPointCloud&>(seen).getAverageSpacing(), 0.0);
    // Vertices 1 and 2 have no cameras and still stay main points: a mesh's vertices are not split
    // by visibility as listed points are.
    EXPECT_EQ(seen.getNumDensificationPoints(), 0u);

    const StereoPointCloud plain(mesh, nullptr, false);
    // Without the flag the mesh's groups are ignored, yet the cloud still holds one empty list per
    // vertex.
    EXPECT_EQ(plain.visibility(), std::vector<StereoPointCloud::VisibilityList>(4));
    EXPECT_FALSE(plain.hasVisibility());
}

// Observations name their camera by pointer and carry a float weight. The cloud turns them into
// camera indices and byte weights, and points without observations go to densification.
TEST(StereoPointCloudConstructors, StereoResultPointsBecomeMainOrDensificationPoints)
{
    const StereoPointCloud::CameraList cameras = {lookAt({0, 0, 4}, {0, 0, 0}), lookAt({4, 0, 0}, {0, 0, 0})};
    DozuViD::Camera* a = cameras[0].get();
    DozuViD::Camera* b = cameras[1].get();
    DozuViD::Camera stranger;
    const Eigen::Matrix3Xd at = spherePoints(5);
    auto point = [&](int i, std::vector<std::pair<DozuViD::Camera*, float>> observations) {
        VeskBramor::VolumePoint p;
        p.x = static_cast<float>(at(0, i));
        p.y = static_cast<float>(at(1, i));
        p.z = static_cast<float>(at(2, i));
        p.visibility = std::move(observations);
        return p;
    };
    const std::vector<VeskBramor::VolumePoint> points = {
        point(0, {{a, 1.7f}, {b, -0.2f}}), point(1, {}), point(2, {{b, 0.5f}, {&stranger, 1.0f}}),
        point(3, {{&stranger, 0.9f}}), point(4, {})};
    const StereoPointCloud cloud(points, cameras, nullptr, false, false);
    ASSERT_EQ(cloud.getNumPoints(), 3u);
    ASSERT_EQ(cloud.getNumDensificationPoints(), 2u);
    EXPECT_EQ(cloud.visibility(), (std::vector<StereoPointCloud::VisibilityList>{
                                      {Entry{0, 255}, Entry{1, 0}}, {Entry{1, 127}}, {}}));
    // Main point 1 is source point 2, since point 1 went to densification. Widening a float to
    // double is exact, so equality can be asked for.
    EXPECT_EQ(cloud.positions()(2, 1), static_cast<double>(points[2].z)); // widened, in order
    EXPECT_EQ(cloud.colors(), StereoPointCloud::Matrix3Xb::Zero(3, 3));
    EXPECT_EQ(cloud.densificationColors(), StereoPointCloud::Matrix3Xb::Zero(3, 2));
    EXPECT_EQ(cloud.normals(), StereoPointCloud::Matrix3Xf::Constant(3, 3, 1.0f / 3.0f));
    EXPECT_EQ(cloud.densificationParents().size(), 2u);

    // No camera of the list: every observed point stays main, without entries.
    const StereoPointCloud none(points, {}, nullptr, false, false);
    EXPECT_EQ(none.getNumPoints(), 3u);
    EXPECT_FALSE(none.hasVisibility());
}
