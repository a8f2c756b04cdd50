// Photoconsistency refinement of the dense mesh on a rendered bumpy sphere:
// the surface moves towards the truth, the cameras and sparse points come
// back unchanged, and the refusals leave the mesh alone.
#include "MeshTestSupport.h"

#include "VeskBramor/RefinementOptions.h"
#include "VeskCore/RunSummary.h"
#include "photoconsistency/BumpySphereScene.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <omp.h>

using namespace MeshTest;

namespace {

// Builds a complete option set for a small scene at full resolution. The remesher type is a
// parameter because one caller needs a valid value and another a value the check must refuse.
VeskBramor::RefinementOptions refinementOptions(const std::string& temp, int remesherType)
{
    VeskBramor::RefinementOptions o;
    o.maxResolutionPercent = 100;
    o.subdivisions = 1;
    o.maxVertices = 100000;
    o.maxSimilarityError = 1.0;
    o.maxPairAngle = 160;
    o.minPairAngle = 1;
    o.neighbours = 4;
    o.gradientWindowSize = 5;
    o.meanWindowSize = 7;
    o.blurWindowSize = 0;
    o.maxIterations = 8;
    o.convergenceThreshold = 0.0;
    o.symmetricPairs = false;
    o.remesherType = remesherType;
    o.targetReprojectionArea = 20;
    o.tempPath = temp + "/";
    return o;
}

// Averages |distance from the origin - true radius in that direction| over the vertices. The error
// is measured along the ray from the origin, not to the nearest surface point: a vertex at (0, 0,
// 1.1) where the true radius is 1.0 adds 0.1. Because it is a mean, meshes with different vertex
// counts can be compared. The mesh must have at least one vertex, or the division is 0 / 0.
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

// One mesh passes through three stages: a run that succeeds, refusals compared with a copy of its
// result, and an aborted run. The order matters, because the abort flag is shared by the calls and
// stays set once raised.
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
    // The map reads the index matrix in place as one flat list, three entries per triangle, so f
    // has to outlive this call. The first flag asks for visibility, which the assertion below
    // needs.
    StereoMesh mesh(p.cast<double>(), Eigen::Map<const StereoMesh::IndexVector>(f.data(), f.size()), cameras, nullptr,
                    true, false, false, true);
    ASSERT_TRUE(mesh.hasVisibility());
    // Stored as plain matrices, so these values stay as they were even if the run changes the
    // cameras.
    std::vector<Eigen::MatrixXd> projections;
    for (const auto& c : cameras)
        projections.push_back(c->getProjectionMatrix());
    // The same point object is read again after the run, while its position is copied now. The
    // later comparison therefore shows whether that object was put back in place.
    const DozuViD::Point* point = cameras[0]->getPoints().front().first;
    const Eigen::MatrixXd pointBefore = point->getPosition();

    VeskBramor::RefinementOptions options = refinementOptions(folder.dir().string(), 0);
    std::atomic<bool> abort{false}, pause{false};
    // Must be measured before the call, since the refinement changes the mesh in place.
    const double before = meanDistance(scene, mesh);
    ASSERT_TRUE(StereoMesh::refinePhotoconsistency(mesh, options, &abort, &pause, nullptr));
    // Asks for the mean error to fall by more than a fifth: from 0.05 it has to drop below 0.04.
    EXPECT_LT(meanDistance(scene, mesh), 0.8 * before);
    EXPECT_TRUE(mesh.hasVisibility());
    // The run may change the number of vertices, so the colours have to follow the new count.
    EXPECT_EQ(mesh.colors().cols(), mesh.vertices().cols());
    for (std::size_t k = 0; k < cameras.size(); ++k)
        EXPECT_TRUE(cameras[k]->getProjectionMatrix().isApprox(projections[k], 1e-9)) << k;
    EXPECT_TRUE(point->getPosition().isApprox(pointBefore, 1e-12));

    // Options that fail their check and a mesh without cameras are refused
    // with the reason, the mesh unchanged.
    const StereoMesh copy = mesh;
    VeskTest::LogCapture log;
    options = refinementOptions(folder.dir().string(), 7);
    options.subdivisions = 0;
    options.maxIterations = 1;
    VeskCore::RunSummary refused;
    EXPECT_FALSE(StereoMesh::refinePhotoconsistency(mesh, options, &abort, &pause, nullptr, &refused));
    EXPECT_EQ(refused.termination, VeskCore::RunSummary::Termination::InvalidInput);
    // The message has to carry the rejected value itself, not just the rule it breaks.
    EXPECT_EQ(refused.message, "the remesher type must be 0, 1 or 2 (is 7)");
    EXPECT_TRUE(log.contains("Refinement refused: the remesher type must be 0, 1 or 2 (is 7)"));
    // Compared exactly, without a tolerance: a refused run may not alter a single coordinate.
    EXPECT_EQ(mesh.vertices(), copy.vertices());
    // With a valid type again, the refusal below comes from the empty camera list and not from the
    // options check tested above.
    options.remesherType = 0;
    StereoMesh alone(copy.vertices(), copy.triangles(), {}, nullptr, false, false, false, false);
    EXPECT_FALSE(StereoMesh::refinePhotoconsistency(alone, options, &abort, &pause, nullptr));
    EXPECT_EQ(alone.vertices(), copy.vertices());

    // An abort before the run: false, the mesh as it was, the scene restored.
    abort = true;
    // The type is valid and this mesh has its cameras, so neither of the earlier refusals applies
    // here.
    EXPECT_FALSE(StereoMesh::refinePhotoconsistency(mesh, options, &abort, &pause, nullptr));
    EXPECT_EQ(mesh.vertices(), copy.vertices());
    for (std::size_t k = 0; k < cameras.size(); ++k)
        EXPECT_TRUE(cameras[k]->getProjectionMatrix().isApprox(projections[k], 1e-9)) << k;
}

// The refinement's summary gives the mesh's triangles before and after it.
// With the defaults the first level evens a fine mesh without coarsening
// it; a coarser image resolution or triangle size than the default's, or a
// triangle size the caller chose, still coarsens it.
TEST(StereoMeshPhotoconsistency, TheSummaryGivesTheTrianglesBeforeAndAfter)
{
    omp_set_num_threads(std::min(2, omp_get_num_procs()));
    VeskTest::TempFolder folder("mesh-pc-detail");
    BumpySphere::Options o;
    o.cameras = 10;
    o.subdivisions = 5; // faces of about a pixel
    BumpySphere::Scene scene(o, folder.dir().string());
    const VeskCore::Mesh start = scene.startMesh();
    const Eigen::MatrixXf p = VeskCore::meshVertices(start);
    const VeskCore::Mesh::IndexMatrix f = VeskCore::meshTriangles(start);
    const StereoMesh::CameraList cameras(scene.cameras().begin(), scene.cameras().end());
    // Visibility is computed once here, and each case below works on its own copy.
    const StereoMesh original(p.cast<double>(), Eigen::Map<const StereoMesh::IndexVector>(f.data(), f.size()),
                              cameras, nullptr, true, false, false, true);
    const std::int64_t before = original.getNumTriangles();
    std::atomic<bool> abort{false}, pause{false};
    // Returns the first count with this name across all the stages.
    const auto triangles = [](const VeskCore::RunSummary& s, const std::string& what) {
        for (const VeskCore::StageSummary& stage : s.stages)
            for (const auto& count : stage.counts)
                if (count.first == what)
                    return count.second;
        // A mesh cannot have -1 triangles, so a count absent from the summary fails the comparison
        // instead of passing for zero.
        return std::int64_t(-1);
    };
    // The cases read the defaults from here, so they follow if the default values change.
    const VeskBramor::RefinementOptions defaults;
    // One set of options with its expected outcome; keepsDetail selects which of the two bounds at
    // the end of the loop applies.
    struct Case {
        const char* what;
        double resolution, area;
        bool remeshToTarget, keepsDetail;
    };
    for (const Case& c : {Case{"defaults", defaults.maxResolutionPercent, defaults.targetReprojectionArea, false, true},
                          Case{"full resolution", 100.0, defaults.targetReprojectionArea, false, true},
                          Case{"coarser resolution", 10.0, defaults.targetReprojectionArea, false, false},
                          Case{"larger triangles", defaults.maxResolutionPercent, 40.0, false, false},
                          Case{"chosen triangles", 100.0, 14.0, true, false}}) {
        SCOPED_TRACE(c.what);
        VeskBramor::RefinementOptions options;
        options.maxResolutionPercent = c.resolution;
        options.targetReprojectionArea = c.area;
        options.remeshToTarget = c.remeshToTarget;
        options.maxIterations = 2;
        options.tempPath = folder.dir().string() + "/";
        // A fresh copy per case, so that every run starts from the same triangle count and no case
        // sees another's result.
        StereoMesh mesh = original;
        VeskCore::RunSummary summary;
        ASSERT_TRUE(StereoMesh::refinePhotoconsistency(mesh, options, &abort, &pause, nullptr, &summary));
        const std::int64_t after = mesh.getNumTriangles();
        std::printf("[refinement, %s] %lld triangles before, %lld after\n", c.what, (long long)before,
                    (long long)after);
        EXPECT_EQ(triangles(summary, "triangles before"), before);
        EXPECT_EQ(triangles(summary, "triangles after"), after);
        EXPECT_NE(summary.message.find(std::to_string(before) + " triangles before, " + std::to_string(after) +
                                       " after"),
                  std::string::npos)
            << summary.message;
        // From 20000 triangles, a case that keeps detail must end with at least 18000 and one that
        // coarsens with fewer than 10000. A result between the two bounds fails either way, so the
        // two behaviours cannot be confused.
        if (c.keepsDetail)
            EXPECT_GE(after, before * 9 / 10);
        else
            EXPECT_LT(after, before / 2);
    }
}
