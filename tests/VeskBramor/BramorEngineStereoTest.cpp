#include "VeskBramor/BramorEngine.h"

#include <gtest/gtest.h>

#include "PlaneScene.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Depth maps of every camera already in the temporary folder: with
// Stereo/Resume the depth-map phase keeps them, and the stage fuses them
// into the dense cloud.
struct EngineScene {
    VeskTest::TempFolder temp{"engine_stereo"};
    VeskCore::SettingsXml settings;
    VeskTest::PlaneScene::DenseInput plane =
        VeskTest::PlaneScene::threeViewsAbove().denseInput(temp.dir().string() + "/", 2.0f, 0.0);

    EngineScene()
    {
        EXPECT_TRUE(plane.depthFilesWritten);
        BramorEngine::setDefaultDenseSettings(&settings);
        settings.setValue("Workspace", "TempPath", temp.dir().string() + "/");
        settings.setValue("Stereo", "Resume", true);
        settings.setValue("Stereo", "NumberOfBinsMin", 128);
        settings.setValue("Stereo", "NumberOfBins", 128);
        settings.setValue("Stereo", "ManualNCCThreshold", 0.5);
    }
};

TEST(BramorEngineStereo, FusesTheDepthMapsIntoTheDenseCloudInWorldCoordinates)
{
    EngineScene scene;
    // A box shifted along x: the stage runs in its frame, the cloud comes
    // back in world coordinates and the scene is left exactly as it was.
    VeskCore::OrientedBox box;
    box.center = Eigen::Vector3d(0.25, 0, 0);
    box.size = Eigen::Vector3d(1.5, 1.5, 0.25);
    box.rotation = Eigen::Vector4d(0, 0, 1, 0);
    std::vector<Eigen::MatrixXd> projections;
    for (const auto& c : scene.plane.cameras)
        projections.push_back(c->getProjectionMatrix());
    const VeskCore::AABB sparseBox = scene.plane.cloud->getBoundingBox();

    BramorEngine engine(&scene.settings, scene.plane.cameras, scene.plane.cloud);
    VeskTest::LogCapture log;
    ASSERT_TRUE(engine.runMultiViewStereo(box, nullptr, false, false));
    ASSERT_TRUE(engine.isStereoPointCloudReady());
    const VeskBramor::StereoPointCloud* cloud = engine.getStereoPointCloud();
    ASSERT_NE(cloud, nullptr);
    ASSERT_GT(cloud->positions().cols(), 500);
    EXPECT_LT(cloud->positions().row(2).cwiseAbs().maxCoeff(), 0.05);
    EXPECT_GT(cloud->positions().row(0).maxCoeff(), 0.3); // world x, not the box frame's
    for (const auto& list : cloud->visibility())
        EXPECT_FALSE(list.empty());
    for (std::size_t i = 0; i < projections.size(); ++i)
        EXPECT_EQ(scene.plane.cameras[i]->getProjectionMatrix(), projections[i]);
    EXPECT_EQ(scene.plane.cloud->getBoundingBox().min, sparseBox.min);
    EXPECT_EQ(scene.plane.cloud->getBoundingBox().max, sparseBox.max);
    const std::string text = log.text();
    EXPECT_NE(text.find("Starting Ovt Dorneth"), std::string::npos);
    EXPECT_NE(text.find("Finalizing Ovt Dorneth"), std::string::npos);
    EXPECT_NE(text.find("Ovt Dorneth completed successfully."), std::string::npos);
}

TEST(BramorEngineStereo, AnAbortedStageLeavesNoCloud)
{
    EngineScene scene;
    BramorEngine engine(&scene.settings, scene.plane.cameras, scene.plane.cloud);
    engine.abort();
    VeskTest::LogCapture log;
    EXPECT_FALSE(engine.runMultiViewStereo(nullptr, false, false));
    EXPECT_FALSE(engine.isStereoPointCloudReady());
    EXPECT_EQ(engine.getStereoPointCloud(), nullptr);
    // The log says once what happened.
    EXPECT_NE(log.text().find("Ovt Dorneth aborted!"), std::string::npos);
    EXPECT_EQ(log.text().find("Ovt Dorneth failed."), std::string::npos);
}

} // namespace
