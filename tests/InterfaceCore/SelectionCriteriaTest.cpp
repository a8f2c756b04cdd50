// The colour and triangle tests of the selection dialogs.
#include <gtest/gtest.h>

#include <cmath>

#include "InterfaceCore/SelectionCriteria.h"

TEST(SelectionCriteria_, ColourToleranceIsAStrictNormalisedRgbDistance)
{
    const std::uint8_t black[3] = {0, 0, 0};
    struct Case {
        std::uint8_t colour[3];
        double tolerance;
        bool selected;
    };
    // At t = 0.5 the limit is 0.5 * 255 * sqrt(3) = 220.84.
    const Case cases[] = {
        {{0, 0, 0}, 0.01, true},       // the reference colour at the lowest slider value
        {{220, 0, 0}, 0.5, true},      // 220 < 220.84
        {{221, 0, 0}, 0.5, false},     // 221 > 220.84
        {{127, 127, 127}, 0.5, true},  // 219.97
        {{128, 128, 127}, 0.5, false}, // 221.13
        {{255, 255, 255}, 0.99, false},
        {{255, 255, 254}, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.colour[0]) << " " << int(c.colour[1]) << " " << int(c.colour[2])
                                        << " at " << c.tolerance);
        EXPECT_EQ(SelectionCriteria::colourWithin(c.colour, black, c.tolerance), c.selected);
    }
    SelectionCriteria::Colours colours(3, 3);
    colours << 0, 220, 221, 0, 0, 0, 0, 0, 0;
    EXPECT_EQ(SelectionCriteria::colourMask(colours, black, 0.5), (std::vector<std::uint8_t>{1, 1, 0}));
}

TEST(SelectionCriteria_, TrianglesAboveTheThresholdAndIsolatedVerticesAreSelected)
{
    using V = Eigen::Vector3d;
    // A right triangle with legs 2 and 3 has area 3; edges 3, 4, 5 give 25.
    EXPECT_DOUBLE_EQ(SelectionCriteria::triangleCriterion(V(0, 0, 0), V(2, 0, 0), V(0, 3, 0), 1), 3.0);
    EXPECT_DOUBLE_EQ(SelectionCriteria::triangleCriterion(V(0, 0, 0), V(3, 0, 0), V(0, 4, 0), 0), 25.0);

    SelectionCriteria::Vertices vertices(3, 7);
    // Triangle 0 1 2 of area 3, triangle 3 4 5 of area 0.5, vertex 6 alone.
    vertices << 0, 2, 0, 10, 11, 10, 50, 0, 0, 3, 0, 0, 1, 50, 0, 0, 0, 0, 0, 0, 0;
    SelectionCriteria::Indices triangles(6);
    triangles << 0, 1, 2, 3, 4, 5;
    struct Case {
        int method;
        double threshold;
        std::vector<std::uint8_t> mask;
    };
    const Case cases[] = {
        {1, 3.0, {0, 0, 0, 0, 0, 0, 1}},   // strict: area 3 is not above 3
        {1, 2.999, {1, 1, 1, 0, 0, 0, 1}},
        {0, 5.0, {1, 1, 1, 0, 0, 0, 1}},   // squared longest edge 13 and 2
        {0, 13.0, {0, 0, 0, 0, 0, 0, 1}},
        {0, 1.5, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " threshold " << c.threshold);
        EXPECT_EQ(SelectionCriteria::triangleMask(vertices, triangles, c.method, c.threshold), c.mask);
    }
    // The mean divides by the index count, 3 per triangle.
    EXPECT_DOUBLE_EQ(SelectionCriteria::meanCriterion(vertices, triangles, 1), 3.5 / 6.0);
    // No triangles: mean 0, every vertex selected.
    EXPECT_EQ(SelectionCriteria::meanCriterion(vertices, SelectionCriteria::Indices(), 1), 0.0);
    EXPECT_EQ(SelectionCriteria::triangleMask(vertices, SelectionCriteria::Indices(), 1, 0.0),
              std::vector<std::uint8_t>(7, 1));
    // Identical triangles of criterion c start at 10 c / 3, selecting none.
    SelectionCriteria::Indices first(3);
    first << 0, 1, 2;
    const double start = SelectionCriteria::threshold(SelectionCriteria::meanCriterion(vertices, first, 1)).value;
    EXPECT_DOUBLE_EQ(start, 10.0 * 3.0 / 3.0);
    EXPECT_EQ(SelectionCriteria::triangleMask(vertices, first, 1, start),
              (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1, 1}));
}

TEST(SelectionCriteria_, TheThresholdBoxFollowsTheMeansLeadingZeros)
{
    struct Case {
        double mean;
        int decimals;
        double step, value;
    };
    const Case cases[] = {
        {0.0042, 3, 0.01, 0.042},
        {25.3, 1, 0.253, 253.0},
        {0.5, 1, 0.005, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean);
        const auto t = SelectionCriteria::threshold(c.mean);
        EXPECT_EQ(t.decimals, c.decimals);
        EXPECT_NEAR(t.step, c.step, 1e-12);
        EXPECT_NEAR(t.value, c.value, 1e-9);
    }
}

TEST(SelectionCriteria_, APlaneSelectsStrictlyOnItsNormalsSide)
{
    Eigen::Matrix3Xd points(3, 5);
    points << 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 1, 0, -1, 2, -0.5;
    struct Case {
        Eigen::Vector3d angles;
        std::vector<std::uint8_t> mask;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0, 1, 0}},   // z > 0; z = 0 is not selected
        {{0, 180, 0}, {0, 0, 1, 0, 1}}, // the complement, z = 0 still not
        {{90, 0, 0}, {0, 0, 0, 0, 0}},  // normal along -y: every y is 0
        {{0, 0, 90}, {1, 0, 0, 1, 0}},  // turning about z keeps the normal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles.transpose());
        const Eigen::Vector3d normal = SelectionCriteria::planeRotation(c.angles) * Eigen::Vector3d::UnitZ();
        EXPECT_EQ(SelectionCriteria::abovePlane(points.data(), points.cols(), Eigen::Vector3d::Zero(), normal), c.mask);
        // The angles come back from the rotation.
        const Eigen::Matrix3d r = SelectionCriteria::planeRotation(c.angles);
        EXPECT_TRUE(SelectionCriteria::planeRotation(SelectionCriteria::planeAngles(r)).isApprox(r, 1e-12));
    }
}
