// Photoconsistency refinement of the dense mesh on a rendered bumpy sphere:
// the surface moves towards the truth, the cameras and sparse points come
// back unchanged, and the refusals leave the mesh alone.
#include "MeshTestSupport.h"

#include "VeskCore/Settings/SettingsXml.h"
#include "photoconsistency/BumpySphereScene.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <omp.h>

using namespace MeshTest;

namespace {

void refinementSettings(VeskCore::SettingsXml& s, const std::string& temp, int remesherType)
{
    s.setValue("Surface", "PCMaxResolutionPercent", "100");
    s.setValue("Surface", "PCSubdivisions", "1");
    s.setValue("Surface", "PCMaxNumberOfVertices", "100000");
    s.setValue("Surface", "PCGradientStep", "0.1");
    s.setValue("Surface", "PCRatioElasticity", "0.9");
    s.setValue("Surface", "PCWeightRegularity", "0.2");
    s.setValue("Surface", "PCVarianceThreshold", "0.0001");
    s.setValue("Surface", "PCMaxSimilarityError", "1.0");
    s.setValue("Surface", "PCMaxViewAngle", "80");
    s.setValue("Surface", "PCMaxPairAngle", "160");
    s.setValue("Surface", "PCMinPairAngle", "1");
    s.setValue("Surface", "PCNumberOfNeighbors", "4");
    s.setValue("Surface", "PCGradientWindowSize", "5");
    s.setValue("Surface", "PCMeanWindowSize", "7");
    s.setValue("Surface", "PCBlurWindowSize", "0");
    s.setValue("Surface", "PCMaxIterations", "8");
    s.setValue("Surface", "PCSymmetricPairs", "false");
    s.setValue("Surface", "PCIsotropicRemesherType", std::to_string(remesherType));
    s.setValue("Surface", "PCTargetReprojectionArea", "20");
    s.setValue("Cuda", "DeviceList", "");
    s.setValue("Workspace", "TempPath", temp + "/");
}

double meanDistance(const BumpySphere::Scene& scene, const StereoMesh& mesh)
{
    double sum = 0;
    for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i) {
        const Eigen::Vector3d p = mesh.vertices().col(i);
        sum += std::abs(p.norm() - scene.radius(p.normalized()));
    }
    return sum / static_cast<double>(mesh.vertices().cols());
}

} // namespace

TEST(StereoMeshPhotoconsistency, RefinementApproachesTheTruthAndRestoresTheScene)
{
    omp_set_num_threads(std::min(2, omp_get_num_procs()));
    VeskTest::TempFolder folder("mesh-pc");
    BumpySphere::Options o;
    o.cameras = 10;
    BumpySphere::Scene scene(o, folder.dir().string());
    const VeskCore::Mesh start = scene.startMesh();
    const Eigen::MatrixXf p = VeskCore::meshVertices(start);
    const VeskCore::Mesh::IndexMatrix f = VeskCore::meshTriangles(start);
    const StereoMesh::CameraList cameras(scene.cameras().begin(), scene.cameras().end());
    StereoMesh mesh(p.cast<double>(), Eigen::Map<const StereoMesh::IndexVector>(f.data(), f.size()), cameras, nullptr,
                    true, false, false, true);
    ASSERT_TRUE(mesh.hasVisibility());
    std::vector<Eigen::MatrixXd> projections;
    for (const auto& c : cameras)
        projections.push_back(c->getProjectionMatrix());
    const DozuViD::Point* point = cameras[0]->getPoints().front().first;
    const Eigen::MatrixXd pointBefore = point->getPosition();

    VeskCore::SettingsXml settings;
    refinementSettings(settings, folder.dir().string(), 0);
    std::atomic<bool> abort{false}, pause{false};
    const double before = meanDistance(scene, mesh);
    ASSERT_TRUE(StereoMesh::refinePhotoconsistency(mesh, &settings, &abort, &pause, nullptr));
    EXPECT_LT(meanDistance(scene, mesh), 0.8 * before);
    EXPECT_TRUE(mesh.hasVisibility());
    EXPECT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    for (std::size_t k = 0; k < cameras.size(); ++k)
        EXPECT_TRUE(cameras[k]->getProjectionMatrix().isApprox(projections[k], 1e-9)) << k;
    EXPECT_TRUE(point->getPosition().isApprox(pointBefore, 1e-12));

    // An invalid remesher type is reported; no settings and no cameras refuse.
    VeskTest::LogCapture log;
    refinementSettings(settings, folder.dir().string(), 7);
    settings.setValue("Surface", "PCSubdivisions", "0");
    settings.setValue("Surface", "PCMaxIterations", "1");
    StereoMesh::refinePhotoconsistency(mesh, &settings, &abort, &pause, nullptr);
    EXPECT_TRUE(log.contains("invalid isotropicRemesherType value"));
    const StereoMesh copy = mesh;
    EXPECT_FALSE(StereoMesh::refinePhotoconsistency(mesh, nullptr, &abort, &pause, nullptr));
    StereoMesh alone(copy.vertices(), copy.triangles(), {}, nullptr, false, false, false, false);
    EXPECT_FALSE(StereoMesh::refinePhotoconsistency(alone, &settings, &abort, &pause, nullptr));
    EXPECT_EQ(alone.vertices(), copy.vertices());

    // An abort before the run: false, the mesh as it was, the scene restored.
    abort = true;
    EXPECT_FALSE(StereoMesh::refinePhotoconsistency(mesh, &settings, &abort, &pause, nullptr));
    EXPECT_EQ(mesh.vertices(), copy.vertices());
    for (std::size_t k = 0; k < cameras.size(); ++k)
        EXPECT_TRUE(cameras[k]->getProjectionMatrix().isApprox(projections[k], 1e-9)) << k;
}
