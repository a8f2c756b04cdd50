// Neighbour choice on the rendered object ring with its true cameras: sparse
// points sampled on the true surface, each listed for the cameras whose
// rendered depth shows it.
#include <gtest/gtest.h>

#include <algorithm>

#include "VeskBramor/StereoSceneSupport.h"
#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"

using VeskDorneth::DornethVisibilityCalculator;
using VeskDorneth::IndexList;

TEST(RenderedNeighbours, ObjectRingPicksCamerasBesideEachView)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh mesh = StereoTest::readMesh(scene.meshPath);
    ASSERT_GT(mesh.triangles.cols(), 0);
    VeskTest::SyntheticRandom random(5);
    const std::vector<Eigen::Vector3d> surface = StereoTest::sampleSurface(mesh, 4000, random);
    const int n = static_cast<int>(scene.cameras.size());
    // Eight is the smallest ring on which the rank check can fail: with seven cameras a view has
    // six others, ranks 0 to 5, and whichever was picked would pass.
    ASSERT_GE(n, 8);
    const float scale = 4.0f;
    VeskDorneth::ProjectionMatrices ppms;
    std::vector<IndexList> lists(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        const VeskTest::SceneCamera& camera = scene.cameras[static_cast<std::size_t>(c)];
        ppms.push_back(camera.projection());
        const Eigen::MatrixXf depth = StereoTest::renderDepth(camera, scene.width, scene.height, scale, mesh);
        for (std::size_t j = 0; j < surface.size(); ++j)
            if (StereoTest::seesPoint(camera, depth, scale, surface[j]))
                lists[static_cast<std::size_t>(c)].push_back(j);
    }
    // The columns keep the order of surface because the lists hold indices into it; dropping or
    // reordering points here alone would make the lists name other points.
    Eigen::Matrix3Xd points(3, static_cast<Eigen::Index>(surface.size()));
    for (std::size_t j = 0; j < surface.size(); ++j)
        points.col(static_cast<Eigen::Index>(j)) = surface[j];

    DornethVisibilityCalculator result;
    DornethVisibilityCalculator::compute(result, ppms, points, lists, 3);
    for (int c = 0; c < n; ++c) {
        // The cameras by distance from c (the ring has views at two heights).
        std::vector<std::pair<double, int>> byDistance;
        // Pairs sort by distance first and by camera number on a tie, so a camera's position after
        // sorting is its rank, 0 for the nearest. The view itself is left out, since its distance
        // of zero would take rank 0.
        for (int i = 0; i < n; ++i)
            if (i != c)
                byDistance.emplace_back((scene.cameras[static_cast<std::size_t>(i)].centre() -
                                         scene.cameras[static_cast<std::size_t>(c)].centre()).norm(), i);
        std::sort(byDistance.begin(), byDistance.end());
        const IndexList& chosen = result.getNeighborCameras(static_cast<std::uint64_t>(c));
        ASSERT_EQ(chosen.size(), 3u) << c;
        for (std::uint64_t i : chosen) {
            // A view that picked itself is not in byDistance, so the search ends at end() and the
            // rank is n - 1. That is at least 7 and fails the check as it should.
            const auto rank = std::find_if(byDistance.begin(), byDistance.end(),
                                           [&](const auto& e) { return e.second == static_cast<int>(i); }) -
                              byDistance.begin();
            EXPECT_LT(rank, 6) << "camera " << c << " picked " << i;
        }
    }
}
