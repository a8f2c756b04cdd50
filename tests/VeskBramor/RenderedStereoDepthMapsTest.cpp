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
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    const Eigen::Vector3d lo = object.vertices.rowwise().minCoeff(), hi = object.vertices.rowwise().maxCoeff();
    const double size = (hi - lo).maxCoeff();
    const Eigen::Vector3d boxMin = lo.array() - 0.1 * size, boxMax = hi.array() + 0.1 * size;

    VeskTest::TempFolder tmp("rendered-depth");
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    VeskBramor::DepthMapParameters::registerDefaults(settings);
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    settings.setValue("Stereo", "NumberOfBinsMin", 128);
    settings.setValue("Stereo", "NumberOfBins", 256);
    BramorEngine::CameraList cameras = StereoTest::makeCameras(scene);

    // Sparse points: true surface points that three or more cameras see,
    // with every camera that sees them.
    VeskTest::SyntheticRandom random(29);
    std::vector<Eigen::MatrixXf> truth;
    for (std::size_t c = 0; c < cameras.size(); ++c)
        truth.push_back(StereoTest::renderDepth(scene.cameras[c], scene.width, scene.height, 1.0f, all));
    const auto inBox = [&](const Eigen::Vector3d& p) {
        return (p.array() > boxMin.array()).all() && (p.array() < boxMax.array()).all();
    };
    std::vector<Eigen::Vector3d> surface;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    int sparse = 0;
    for (const Eigen::Vector3d& X : StereoTest::sampleSurface(all, 60000, random)) {
        if (!inBox(X))
            continue;
        std::vector<std::size_t> seen;
        for (std::size_t c = 0; c < cameras.size(); ++c)
            if (StereoTest::seesPoint(scene.cameras[c], truth[c], 1.0f, X))
                seen.push_back(c);
        if (seen.size() >= 2)
            surface.push_back(X);
        if (seen.size() >= 3 && sparse < 3000) {
            DozuViD::Point* p = new DozuViD::Point;
            p->getPosition() = X;
            for (std::size_t c : seen) {
                p->addCamera(cameras[c].get());
                cameras[c]->addPoint(p, scene.cameras[c].project(X, false));
            }
            cloud->addPoint(p);
            ++sparse;
        }
    }
    cloud->getBoundingBox().setCorners(boxMin, boxMax);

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
    // Today's depth maps: 90 % of the points within the tolerance, 64 % of
    // the surface covered (the fusion of true depth maps reaches 100 % and
    // 95 %); these bounds catch a regression of the whole chain.
    EXPECT_GE(m.accuracy, 0.85);
    EXPECT_GE(m.completeness, 0.55);
}

} // namespace
