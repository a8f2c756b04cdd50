// Fusion of depth maps rendered from the scenes' true meshes with their true
// cameras (depth noise and outliers added), measured against that truth;
// the visual hull of the object ring's masks.
#include <cstdio>

#include <gtest/gtest.h>

#include "DozuViD/PhotoFile.h"
#include "MobCuda/MobImage.h"
#include "StereoSceneSupport.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/ShapeFromSilhouette.h"
#include "VeskBramor/StereoFusion.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/TempFolder.h"

namespace {

using VeskBramor::VolumePoint;

struct FusedScene {
    StereoTest::FusionMeasures measures;
    VeskBramor::StereoFusionSummary summary;
    double size = 0.0;
};

// Renders noisy depth maps of every view, a sparse cloud of surface points
// three cameras see, fuses and measures.
FusedScene fuseScene(const std::string& name, const std::string& truthMesh, float boxMargin)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene(name);
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(truthMesh == "object" ? scene.objectMeshPath : scene.meshPath);
    EXPECT_GT(all.triangles.cols(), 0);
    EXPECT_GT(object.triangles.cols(), 0);
    const StereoTest::SceneBox box = StereoTest::sceneBox(object, boxMargin);
    FusedScene result;
    result.size = box.size;

    VeskTest::TempFolder tmp("rendered-fusion");
    VeskCore::SettingsXml settings;
    BramorEngine::setDefaultDenseSettings(&settings);
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    // Two levels of 128 and 256 bins (the finer one in 2 x 2 x 2 tiles);
    // the defaults' 256 and 512 run in the benchmark.
    settings.setValue("Stereo", "NumberOfBinsMin", 128);
    settings.setValue("Stereo", "NumberOfBins", 256);
    settings.setValue("Stereo", "UseTiles", true);
    BramorEngine::CameraList cameras = StereoTest::makeCameras(scene);

    // Depth maps: 0.1 % of the size of noise along the ray, 2 % outliers of
    // low score.
    VeskTest::SyntheticRandom random(23);
    const std::vector<Eigen::MatrixXf> truthDepths = StereoTest::renderTruthDepths(scene, 1.0f, all);
    for (std::size_t i = 0; i < cameras.size(); ++i)
        EXPECT_TRUE(VeskBramor::writeDepthData(VeskBramor::depthDataFileName(tmp.path(""), i, *cameras[i]),
                                               StereoTest::noisyDepthData(truthDepths[i], 1.0f, result.size, random)));

    // The truth the measures use: the surface inside the box that two
    // cameras see; sparse points: such surface points three cameras see
    // (each with three of them).
    StereoTest::SparseSeedOptions seedOptions;
    seedOptions.allObservers = false;
    const StereoTest::SparseSeed seed =
        StereoTest::makeSparseSeed(scene, cameras, all, truthDepths, 1.0f, box, seedOptions, random);
    const std::vector<Eigen::Vector3d>& surface = seed.surface;
    const VeskCore::Pointer0<DozuViD::PointCloud>& cloud = seed.cloud;

    VeskBramor::StereoFusion fusion(&settings, nullptr, cameras, cloud, nullptr, nullptr);
    EXPECT_TRUE(fusion.fuseDepthMaps());
    result.summary = fusion.summary();
    result.measures = StereoTest::measure(fusion.points(), all, surface, 0.005 * result.size);
    // The truth of the scenes with their own tolerance; every point sees a
    // camera.
    for (const VolumePoint& p : fusion.points())
        EXPECT_FALSE(p.visibility.empty());
    std::printf("[ %s ] %zu points (levels %d, kept %d bins), %.1f %% within 0.5 %% of the size %.3f, "
                "%.1f %% of the surface two cameras see covered, nearest pair %.3g\n",
                name.c_str(), result.measures.points, result.summary.levelsRun, result.summary.keptBins,
                100.0 * result.measures.accuracy, result.size, 100.0 * result.measures.completeness,
                result.measures.nearestPair);
    return result;
}

TEST(RenderedStereoFusion, ObjectRingFromTrueDepthMaps)
{
    const FusedScene r = fuseScene("object_ring", "object", 0.1f);
    EXPECT_GE(r.measures.accuracy, 0.95);
    EXPECT_GE(r.measures.completeness, 0.90);
    EXPECT_GT(r.measures.nearestPair, 1e-9);
    EXPECT_EQ(r.summary.levelsRun, 2);
    RecordProperty("accuracy", std::to_string(r.measures.accuracy));
    RecordProperty("completeness", std::to_string(r.measures.completeness));
}

TEST(RenderedStereoFusion, FacadeWalkFromTrueDepthMaps)
{
    const FusedScene r = fuseScene("facade_walk", "object", 0.02f);
    EXPECT_GE(r.measures.accuracy, 0.95);
    EXPECT_GE(r.measures.completeness, 0.90);
    EXPECT_GT(r.measures.nearestPair, 1e-9);
    RecordProperty("accuracy", std::to_string(r.measures.accuracy));
    RecordProperty("completeness", std::to_string(r.measures.completeness));
}

TEST(RenderedShapeFromSilhouette, ObjectRingHullContainsTheObject)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    const Eigen::Vector3d lo = object.vertices.rowwise().minCoeff(), hi = object.vertices.rowwise().maxCoeff();
    const double size = (hi - lo).maxCoeff();
    BramorEngine::CameraList cameras = StereoTest::makeCameras(scene);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const MobImage<unsigned char> mask = DozuViD::PhotoFile::decodePlanar(scene.cameras[i].maskPath);
        ASSERT_EQ(mask.width(), static_cast<unsigned>(scene.width));
        VeskCore::BitArray2d bits(mask.width(), mask.height());
        for (unsigned y = 0; y < mask.height(); ++y)
            for (unsigned x = 0; x < mask.width(); ++x)
                bits(x, y) = mask(x, y) > 127;
        cameras[i]->setMask(bits);
        cameras[i]->setUndistortedMask(bits);
    }
    VeskCore::AABB box;
    box.setCorners(lo - Eigen::Vector3d::Constant(0.1 * size), hi + Eigen::Vector3d::Constant(0.1 * size));
    VeskBramor::ShapeFromSilhouette hull(cameras, box, nullptr);
    // A voxel stays when 21 of the 24 cameras see it inside their masks:
    // views that see the object at their image border (or through a mask's
    // anti-aliased edge) do not cut it.
    ASSERT_TRUE(hull.compute(96, 0.1, false, true));
    const double solid = hull.getVolume();

    // Every surface point of the object lies in a set voxel or touches one
    // (voxels are sampled at their minimum corner).
    VeskTest::SyntheticRandom random(5);
    const VeskCore::BitArray3d& grid = hull.getGrid();
    const double v = hull.getVoxelSize();
    int outside = 0, total = 0;
    for (const Eigen::Vector3d& X : StereoTest::sampleSurface(object, 20000, random)) {
        const Eigen::Vector3d u = (X - hull.getOrigin()) / v;
        bool inside = false;
        for (int dx = -1; dx <= 1 && !inside; ++dx)
            for (int dy = -1; dy <= 1 && !inside; ++dy)
                for (int dz = -1; dz <= 1 && !inside; ++dz) {
                    const int x = static_cast<int>(std::floor(u.x())) + dx, y = static_cast<int>(std::floor(u.y())) + dy,
                              z = static_cast<int>(std::floor(u.z())) + dz;
                    inside = x >= 0 && y >= 0 && z >= 0 && x < 96 && y < 96 && z < 96 &&
                             grid.get(x, y, static_cast<std::uint32_t>(z));
                }
        outside += !inside;
        ++total;
    }
    EXPECT_EQ(outside, 0) << "of " << total;

    // The shell alone: fewer voxels, all on the hull.
    const int solidVoxels = hull.getVoxelCount();
    ASSERT_TRUE(hull.compute(96, 0.1, true, true));
    EXPECT_LT(hull.getVoxelCount(), solidVoxels);
    EXPECT_EQ(hull.getPoints().cols(), hull.getVoxelCount());
    const Eigen::Vector3d extent = hi - lo;
    std::printf("[ visual hull ] %d voxels of %.4f, volume %.4f m^3 (object box %.4f m^3), shell %d voxels\n",
                solidVoxels, v, solid, extent.prod(), hull.getVoxelCount());
    RecordProperty("hull_volume", std::to_string(solid));
}

} // namespace
