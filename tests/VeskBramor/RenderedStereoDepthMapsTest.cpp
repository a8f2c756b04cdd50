// The whole stage on a rendered scene's photographs with their true
// cameras: depth maps computed from the photos, fused, measured against the
// scene's truth.
#include <cstdio>

#include <gtest/gtest.h>

#include "StereoSceneSupport.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/MultiViewStereo.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/TempFolder.h"

namespace {

TEST(RenderedStereoDepthMaps, ObjectRingFromItsPhotographs)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneBox box = StereoTest::sceneBox(StereoTest::readMesh(scene.objectMeshPath), 0.1);
    const double size = box.size;

    VeskTest::TempFolder tmp("rendered-depth");
    // The application's settings (the engine's own defaults only seed
    // imported projects) with what suits 640 x 480 photos: the smallest
    // window, steered to the neighbour's view, half-pixel steps along the
    // epipolar lines, and the fusion from 128 bins up to the default 512.
    // With the defaults alone (7 x 7 windows, whole-pixel steps) 87 % of the
    // points lie within the tolerance and 77 % of the surface is covered.
    VeskCore::SettingsXml settings;
    ASSERT_TRUE(StereoTest::loadApplicationDefaults(settings));
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    settings.setValue("Stereo", "WindowSize", 3);
    settings.setValue("Stereo", "UseSteerableNCC", true);
    settings.setValue("Stereo", "EpipolarLineStep", 0.5);
    settings.setValue("Stereo", "NumberOfBinsMin", 128);
    BramorEngine::CameraList cameras = StereoTest::makeCameras(scene);

    // Sparse points: true surface points that three or more cameras see,
    // with every camera that sees them.
    VeskTest::SyntheticRandom random(29);
    const StereoTest::SparseSeed seed = StereoTest::makeSparseSeed(
        scene, cameras, all, StereoTest::renderTruthDepths(scene, 1.0f, all), 1.0f, box, {}, random);
    const std::vector<Eigen::Vector3d>& surface = seed.surface;
    const VeskCore::Pointer0<DozuViD::PointCloud>& cloud = seed.cloud;

    std::vector<std::uint64_t> all24;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        all24.push_back(i);
    {
        VeskBramor::MultiViewStereo depth(&settings, nullptr, cameras, cloud, false);
        ASSERT_TRUE(depth.computeDepthMaps(all24));
        EXPECT_EQ(depth.getDepthMapSummary().computed, 24);
    }
    VeskBramor::MultiViewStereo fusion(&settings, nullptr, cameras, cloud, false);
    ASSERT_TRUE(fusion.computePointCloud());
    const StereoTest::FusionMeasures m = StereoTest::measure(fusion.getPoints(), all, surface, 0.005 * size);
    std::printf("[ object_ring computed ] %zu points, %.1f %% within 0.5 %% of the size, %.1f %% of the surface two "
                "cameras see covered, nearest pair %.3g\n",
                m.points, 100.0 * m.accuracy, 100.0 * m.completeness, m.nearestPair);
    RecordProperty("accuracy", std::to_string(m.accuracy));
    RecordProperty("completeness", std::to_string(m.completeness));
    EXPECT_GT(m.nearestPair, 1e-9);
    EXPECT_GE(m.accuracy, 0.95);
    EXPECT_GE(m.completeness, 0.90);
}

} // namespace
