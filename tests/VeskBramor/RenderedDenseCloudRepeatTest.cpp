// The dense-cloud stage run twice on the same photographs and settings, on
// different thread counts: the depth-data files and the fused cloud are the
// same bit for bit.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "StereoSceneSupport.h"
#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/MultiViewStereo.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/Threads.h"
#include "support/TempFolder.h"

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DenseRun {
    std::vector<std::string> depthFiles;
    std::vector<VeskBramor::VolumePoint> points;
    std::vector<std::vector<std::size_t>> cameras; // each point's visibility as camera indices
};

// Depth maps of every view and their fusion, in a folder of their own, on
// `threads` threads.
DenseRun runDense(const std::string& folder, int threads, const VeskTest::RenderedScene& scene,
                  const StereoTest::SceneMesh& all, const StereoTest::SceneBox& box)
{
    VeskCore::SettingsXml settings;
    EXPECT_TRUE(StereoTest::loadApplicationDefaults(settings));
    settings.setValue("Workspace", "TempPath", folder);
    // The sample job's settings for small photographs (7-pixel windows
    // steered into five neighbours) at half their size, and two fusion
    // levels, the finer one cleaned in tiles at once.
    settings.setValue("Stereo", "WindowSize", 7);
    settings.setValue("Stereo", "UseSteerableNCC", true);
    settings.setValue("Stereo", "NumberOfNearestCameras", 5);
    settings.setValue("Stereo", "MaxResolution", 320);
    settings.setValue("Stereo", "NumberOfBinsMin", 128);
    settings.setValue("Stereo", "NumberOfBins", 256);
    settings.setValue("Stereo", "UseTiles", true);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = StereoTest::makeCameras(scene);
    VeskTest::SyntheticRandom random(29);
    const StereoTest::SparseSeed seed = StereoTest::makeSparseSeed(
        scene, cameras, all, StereoTest::renderTruthDepths(scene, 1.0f, all), 1.0f, box, {}, random);
    std::vector<std::uint64_t> indices;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        indices.push_back(i);

    const int before = VeskCore::Threads::getNumThreads();
    VeskCore::Threads::setNumThreads(threads);
    DenseRun run;
    {
        VeskBramor::MultiViewStereo depth(&settings, nullptr, cameras, seed.cloud, false);
        EXPECT_TRUE(depth.computeDepthMaps(indices));
    }
    for (std::size_t i = 0; i < cameras.size(); ++i)
        run.depthFiles.push_back(fileBytes(VeskBramor::depthDataFileName(folder, i, *cameras[i])));
    VeskBramor::MultiViewStereo fusion(&settings, nullptr, cameras, seed.cloud, false);
    EXPECT_TRUE(fusion.computePointCloud());
    VeskCore::Threads::setNumThreads(before);
    run.points = fusion.getPoints();
    for (const VeskBramor::VolumePoint& p : run.points) {
        run.cameras.emplace_back();
        for (const auto& entry : p.visibility)
            run.cameras.back().push_back(static_cast<std::size_t>(
                std::find_if(cameras.begin(), cameras.end(), [&](const auto& c) { return c.get() == entry.first; }) -
                cameras.begin()));
    }
    return run;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

TEST(RenderedDenseCloud, RepeatedRunsOnOtherThreadCountsGiveTheSameDepthMapsAndCloud)
{
    // Eight neighbouring views of the ring.
    VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    scene.cameras.resize(std::min<std::size_t>(scene.cameras.size(), 8));
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneBox box = StereoTest::sceneBox(StereoTest::readMesh(scene.objectMeshPath), 0.1);
    VeskTest::TempFolder first("dense-repeat-1"), second("dense-repeat-2");
    // Eight threads: four views at once on two threads each; one thread:
    // one view after the other.
    const DenseRun a = runDense(first.path(""), 8, scene, all, box);
    const DenseRun b = runDense(second.path(""), 1, scene, all, box);

    ASSERT_EQ(a.depthFiles.size(), b.depthFiles.size());
    for (std::size_t i = 0; i < a.depthFiles.size(); ++i) {
        EXPECT_GT(a.depthFiles[i].size(), 1000u) << "depth map of view " << i;
        EXPECT_TRUE(a.depthFiles[i] == b.depthFiles[i]) << "depth map of view " << i;
    }
    std::printf("[ repeat ] %zu and %zu points\n", a.points.size(), b.points.size());
    ASSERT_GT(a.points.size(), 10000u);
    ASSERT_EQ(a.points.size(), b.points.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const VeskBramor::VolumePoint &p = a.points[i], &q = b.points[i];
        bool same = sameBits(p.x, q.x) && sameBits(p.y, q.y) && sameBits(p.z, q.z) &&
                    sameBits(p.confidence, q.confidence) && a.cameras[i] == b.cameras[i] &&
                    p.visibility.size() == q.visibility.size();
        for (std::size_t k = 0; same && k < p.visibility.size(); ++k)
            same = sameBits(p.visibility[k].second, q.visibility[k].second);
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u) << "of " << a.points.size() << " points";
}

} // namespace
