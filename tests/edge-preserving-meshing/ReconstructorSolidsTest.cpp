// Sampled solids with sharp edges, seen by 20 cameras around them; screened
// Poisson meshes the same samples for comparison.
#include "SampledSolids.h"

#include "edge-preserving-meshing/Reconstructor.h"

#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "support/MeshShapes.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace VeskQuillon;

// Each solid is meshed from its samples and judged three ways: closed and manifold, volume within
// 1 percent of the exact one, and each sharp edge within 5 degrees of a right angle. The name is
// streamed into the checks because both solids share them.
TEST(ReconstructorSolids, ClosedSurfacesWithTheirVolumeAndSharpEdges)
{
    struct Case {
        const char* name;
        EpmTest::Solid solid;
        // These must be the edges of the solid in the same row, built with the same size, since
        // the angles are measured at these places.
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
        // Each triangle spans a tetrahedron with the origin, whose signed volume is a·(b×c)/6;
        // corners (1,0,0), (0,1,0), (0,0,1) give 1/6. On a closed surface the parts outside
        // cancel, and inward triangles would make the sum negative.
        for (Eigen::Index i = 0; i < t.cols(); ++i)
            signedVolume += Eigen::Vector3d(v.col(t(0, i))).dot(Eigen::Vector3d(v.col(t(1, i))).cross(Eigen::Vector3d(v.col(t(2, i))))) / 6.0;
        EXPECT_NEAR(signedVolume, r.getVolume(), 1e-9 * r.getVolume()) << c.name;

        double worst = 0.0;
        for (const EpmTest::SolidEdge& e : c.edges) {
            const double dihedral = EpmTest::edgeDihedral(v, t, e, 0.04);
            // Errors count alike in both directions, 86 and 94 degrees both giving 4, and the
            // maximum lets one rounded edge fail the solid.
            worst = std::max(worst, std::abs(dihedral - 90.0));
        }
        EXPECT_LT(worst, 5.0) << c.name;

        // Screened Poisson on the same samples with their true normals
        // rounds the edges.
        const Eigen::Matrix<double, 3, Eigen::Dynamic> positions = scene.points;
        const Eigen::Matrix<float, 3, Eigen::Dynamic> normals = scene.normals.cast<float>();
        Poisson::PoissonContext context;
        // The context takes addresses, so both matrices have to be named locals that live until
        // the run is over.
        context.positions = &positions;
        context.normals = &normals;
        Eigen::MatrixXd poissonVertices;
        Eigen::VectorXi poissonIndices;
        ASSERT_TRUE(Poisson::runScreenedPoisson(context, poissonVertices, poissonIndices, nullptr, nullptr, nullptr));
        // Three consecutive indices become one column, so 6 indices give 2 triangles, the layout
        // edgeDihedral also gets for the other mesh.
        const Eigen::MatrixXi poissonTriangles =
            Eigen::Map<const Eigen::MatrixXi>(poissonIndices.data(), 3, poissonIndices.size() / 3);
        double poissonWorst = 0.0;
        for (const EpmTest::SolidEdge& e : c.edges)
            poissonWorst = std::max(poissonWorst, std::abs(EpmTest::edgeDihedral(poissonVertices, poissonTriangles, e, 0.04) - 90.0));
        // Property keys become XML attribute names, which cannot hold the space in "notched box".
        // The std::string makes this a comparison of text, not of pointers.
        const std::string key = std::string(c.name) == "cube" ? "cube" : "notched";
        RecordProperty(key + "_worst_edge_degrees", std::to_string(worst));
        RecordProperty(key + "_poisson_worst_edge_degrees", std::to_string(poissonWorst));
        std::printf("%s: worst dihedral error %.2f degrees, screened Poisson (depth 8) %.2f degrees; volume %.4f "
                    "(true %.4f)\n",
                    c.name, worst, poissonWorst, r.getVolume(), c.solid.volume());
        EXPECT_GT(poissonWorst, worst) << c.name;
    }
}
