// Sampled solids with sharp edges, seen by 20 cameras around them.
#include "SampledSolids.h"

#include "edge-preserving-meshing/Reconstructor.h"

#include "support/MeshShapes.h"

#include <gtest/gtest.h>

using namespace VeskQuillon;

TEST(ReconstructorSolids, ClosedSurfacesWithTheirVolumeAndSharpEdges)
{
    struct Case {
        const char* name;
        EpmTest::Solid solid;
        std::vector<EpmTest::SolidEdge> edges;
    } cases[] = {
        {"cube", EpmTest::cube(1.0), EpmTest::cubeEdges(1.0)},
        {"notched box", EpmTest::notchedBox(1.0), EpmTest::notchedBoxEdges(1.0)},
    };
    for (const Case& c : cases) {
        // Noise of a tenth of a percent of the size; about 2.5 sample
        // spacings either side of each edge are measured.
        const EpmTest::SampledScene scene = EpmTest::sampleScene(c.solid, 40000, 0.001, 20, 3.0, 5);
        ReconstructorParameters p; // the sharp meshing driver's settings
        p.visibilityWeight = 1.0;
        p.qualityWeights(0, 1) = 0.1;
        p.qualityWeights(1, 1) = 1.0;
        Reconstructor r(p, scene.points, scene.cameras, scene.visibility);
        const ReconstructionSummary s = r.extractSurface();
        ASSERT_EQ(s.termination, ReconstructionSummary::Termination::Success) << c.name << ": " << s.message;

        const Eigen::MatrixXd& v = r.getVertices();
        const Eigen::MatrixXi& t = r.getTriangles();
        EXPECT_TRUE(VeskTest::isManifold(t.cast<std::uint32_t>(), v.cols(), true)) << c.name;
        EXPECT_NEAR(r.getVolume(), c.solid.volume(), 0.01 * c.solid.volume()) << c.name;
        // Outward triangles enclose the reported volume.
        double signedVolume = 0.0;
        for (Eigen::Index i = 0; i < t.cols(); ++i)
            signedVolume += Eigen::Vector3d(v.col(t(0, i))).dot(Eigen::Vector3d(v.col(t(1, i))).cross(Eigen::Vector3d(v.col(t(2, i))))) / 6.0;
        EXPECT_NEAR(signedVolume, r.getVolume(), 1e-9 * r.getVolume()) << c.name;

        double worst = 0.0;
        for (const EpmTest::SolidEdge& e : c.edges) {
            const double dihedral = EpmTest::edgeDihedral(v, t, e, 0.04);
            worst = std::max(worst, std::abs(dihedral - 90.0));
        }
        EXPECT_LT(worst, 5.0) << c.name;
        RecordProperty(std::string(c.name) == "cube" ? "cube_worst_edge_degrees" : "notched_worst_edge_degrees",
                       std::to_string(worst));
    }
}
