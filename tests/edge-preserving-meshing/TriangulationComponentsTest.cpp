#include "edge-preserving-meshing/Triangulation.h"
#include "edge-preserving-meshing/TriangulationComponents.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace VeskQuillon;

TEST(TriangulationComponents, LabelsFollowTheIndexOrder)
{
    Eigen::Matrix3Xd p = Eigen::Matrix3Xd::Random(3, 12);
    Triangulation t;
    t.addTetrahedron(Tetrahedron(0, 1, 2, 3));
    t.addTetrahedron(Tetrahedron(4, 5, 6, 7));
    t.addTetrahedron(Tetrahedron(5, 6, 7, 8)); // shares a face with 1
    t.addTetrahedron(Tetrahedron(1, 2, 3, 9)); // shares a face with 0
    t.updateConnectivity(false);
    TriangulationComponents c(t, p);
    EXPECT_EQ(c.compute({0, 1}), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3}));
    EXPECT_EQ(c.compute({1, 0}), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3}));
    // Tetrahedra outside the list are not entered: 0 and 3 stay apart
    // from 1 and 2 only through the list.
    EXPECT_EQ(c.compute({1, 0, 2}), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(c.getLargestComponent(), 2);
    // Labels {2, 3, 3, 2}: a tie, won by the smaller label.
    EXPECT_EQ(c.computeAll(), 2);
    EXPECT_EQ(c.getLabels(), (std::vector<int>{2, 3, 3, 2}));
    EXPECT_EQ(c.getLargestComponent(), 2);
    EXPECT_EQ(c.compute({1, 2, 0}), 2);
    EXPECT_EQ(c.getLargestComponent(), 2);

    VeskTest::LogCapture log;
    EXPECT_EQ(c.compute({}), 0);
    EXPECT_EQ(c.getLargestComponent(), 0);
    EXPECT_TRUE(log.contains("TriangulationComponents::compute - Invalid indices."));
}
