#include "SampledSolids.h"

#include "edge-preserving-meshing/Reconstructor.h"

#include <gtest/gtest.h>

#include <omp.h>

using namespace VeskQuillon;

namespace {

struct Result {
    double flow = 0.0;
    long rays = 0;
    Eigen::MatrixXi triangles;
};

Result extract(const EpmTest::SampledScene& s, int threads, bool insideTeam)
{
    ReconstructorParameters p;
    p.visibilityWeight = 1.0;
    p.sigmaFactor = 0.5;
    p.qualityWeights(0, 1) = 0.2;
    Reconstructor r(p, s.points, s.cameras, s.visibility);
    ReconstructionSummary summary;
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    if (insideTeam) {
        // As tiles are cleaned: one extraction in a team whose other
        // threads are free.
#pragma omp parallel num_threads(threads)
#pragma omp single
        summary = r.extractSurface();
    } else {
        summary = r.extractSurface();
    }
    omp_set_num_threads(before);
    EXPECT_EQ(summary.termination, ReconstructionSummary::Termination::Success) << summary.message;
    return {summary.flow, summary.rays, r.getTriangles()};
}

} // namespace

// The lines of sight are traced on every thread, in several chunks per
// camera: the cut, its flow and the surface are those of one thread, also
// when the extraction runs as one task of a team.
TEST(ReconstructorThreads, TheSameSurfaceOnAnyNumberOfThreads)
{
    const EpmTest::SampledScene s = EpmTest::sampleScene(EpmTest::notchedBox(1.0), 30000, 0.003, 6, 3.0, 5);
    const Result one = extract(s, 1, false);
    ASSERT_GT(one.rays, 6 * 8192);
    ASSERT_GT(one.triangles.cols(), 1000);
    for (const auto& [threads, insideTeam] : {std::pair{4, false}, std::pair{3, true}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads" << (insideTeam ? " in a team" : ""));
        const Result other = extract(s, threads, insideTeam);
        EXPECT_EQ(other.flow, one.flow);
        EXPECT_EQ(other.rays, one.rays);
        EXPECT_TRUE(other.triangles == one.triangles);
    }
}
