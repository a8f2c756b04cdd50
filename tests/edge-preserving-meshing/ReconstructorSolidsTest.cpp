#include "SampledSolids.h"

#include "edge-preserving-meshing/Reconstructor.h"
#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "support/MeshShapes.h"

#include "VeskCore/Settings/SettingsXml.h"

#include <gtest/gtest.h>
#include <chrono>

using namespace VeskQuillon;

namespace {

double meshVolume(const Eigen::MatrixXd& v, const Eigen::MatrixXi& t)
{
    double sum = 0.0;
    for (Eigen::Index i = 0; i < t.cols(); ++i)
        sum += Eigen::Vector3d(v.col(t(0, i))).dot(Eigen::Vector3d(v.col(t(1, i))).cross(Eigen::Vector3d(v.col(t(2, i)))));
    return sum / 6.0;
}

struct Sharpness {
    double worst = 0.0, mean = 0.0;
};

Sharpness sharpness(const Eigen::MatrixXd& v, const Eigen::MatrixXi& t, const std::vector<EpmTest::SolidEdge>& edges,
                    double band)
{
    Sharpness s;
    for (const auto& e : edges) {
        const double d = std::abs(EpmTest::edgeDihedral(v, t, e, band) - 90.0);
        if (getenv("EDGES")) printf("  edge (%.1f %.1f %.1f)-(%.1f %.1f %.1f): %.2f\n", e.a(0), e.a(1), e.a(2), e.b(0), e.b(1), e.b(2), d);
        s.worst = std::max(s.worst, d);
        s.mean += d / double(edges.size());
    }
    return s;
}

} // namespace

TEST(ReconstructorSolids, Smoke)
{
    for (int which = 0; which < 2; ++which) {
    const EpmTest::Solid solid = which ? EpmTest::notchedBox(1.0) : EpmTest::cube(1.0);
    const auto edges = which ? EpmTest::notchedBoxEdges(1.0) : EpmTest::cubeEdges(1.0);
    const EpmTest::SampledScene scene = EpmTest::sampleScene(solid, atoi(getenv("NPTS")), 0.001, 20, 3.0, 5);
    ReconstructorParameters p;
    p.visibilityWeight = 1.0;
    p.qualityWeights(0, 1) = 0.1;
    p.qualityWeights(1, 1) = 1.0;
    p.verbosity = 0;
    Reconstructor r(p, scene.points, scene.cameras, scene.visibility);
    const ReconstructionSummary s = r.extractSurface();
    printf("ours %.2f s (delaunay %.2f visibility %.2f flow %.2f)\n", s.seconds, s.stageSeconds[0], s.stageSeconds[2], s.stageSeconds[4]);
    printf("term %d msg %s tets %d inf %d faces %d comps %d rays %ld flow %g inside %d used %d removedC %d split %d V %d T %d vol %g (true %g mesh %g)\n",
           int(s.termination), s.message.c_str(), s.tetrahedra, s.infiniteTetrahedra, s.faces, s.components, s.rays, s.flow,
           s.insideTetrahedra, s.usedVertices, s.removedByComplexEdges, s.splitVertices, s.outputVertices,
           s.outputTriangles, s.volume, solid.volume(), meshVolume(r.getVertices(), r.getTriangles()));
    VeskTest::Triangles t = r.getTriangles().cast<std::uint32_t>();
    printf("manifold %d\n", int(VeskTest::isManifold(t, r.getVertices().cols(), true)));
    for (double band : {0.02, 0.04}) {
        const Sharpness ours = sharpness(r.getVertices(), r.getTriangles(), edges, band);
        printf("ours band %.2f worst %.2f mean %.2f\n", band, ours.worst, ours.mean);
    }
    VeskCore::SettingsXml settings;
    settings.setValue("Surface", "OctreeDepth", 8);
    const Eigen::Matrix<double, 3, Eigen::Dynamic> pos = scene.points;
    const Eigen::Matrix<float, 3, Eigen::Dynamic> nrm = scene.normals.cast<float>();
    Poisson::PoissonContext ctx;
    ctx.settings = &settings;
    ctx.positions = &pos;
    ctx.normals = &nrm;
    Eigen::MatrixXd pv;
    Eigen::VectorXi pt;
    auto t0=std::chrono::steady_clock::now();
    ASSERT_TRUE(Poisson::runScreenedPoisson(ctx, pv, pt, nullptr, nullptr, nullptr));
    printf("poisson %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now()-t0).count());
    const Eigen::MatrixXi ptm = Eigen::Map<const Eigen::MatrixXi>(pt.data(), 3, pt.size() / 3);
    for (double band : {0.02, 0.04}) {
        const Sharpness poisson = sharpness(pv, ptm, edges, band);
        printf("poisson band %.2f worst %.2f mean %.2f vol %g\n", band, poisson.worst, poisson.mean, meshVolume(pv, ptm));
    }
    }
}
