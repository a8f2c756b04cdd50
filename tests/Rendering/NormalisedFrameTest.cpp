/*
 * Checks how world points are mapped into a unit cube around their mean, and how vertex colours
 * are worked out. Points go in as a list or as matrix columns and must give the same centre and
 * half extent; a mapped point, scaled back, must return to where it was.
 */
#include <gtest/gtest.h>

#include <OgreVector.h>

#include "Rendering/NormalisedFrame.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/VertexColour.h"

TEST(NormalisedFrame, CentresOnTheMeanAndScalesByTheLargestOffset)
{
    // With no points the half extent is still above zero, so a division by it stays defined.
    const NormalisedFrame none{std::vector<Eigen::Vector3d>{}};
    EXPECT_TRUE(none.centre().isZero());
    EXPECT_EQ(none.halfExtent(), 1.1920928955078125e-7);

    const NormalisedFrame single{std::vector<Eigen::Vector3d>{Eigen::Vector3d(5e6, 5e6, 300)}};
    EXPECT_EQ(single.centre(), Eigen::Vector3d(5e6, 5e6, 300));
    EXPECT_EQ(single.halfExtent(), NormalisedFrame::kMinimumHalfExtent);

    // Georeferenced points a few metres apart.
    const Eigen::Vector3d o(5e6, 5e6, 300);
    // The offsets average (1, 0, 1). From there the third point is (0, -2, 5) away, so the half
    // extent is 5: the largest single component, not the length of about 5.4.
    const std::vector<Eigen::Vector3d> points{o + Eigen::Vector3d(-1, 0, 0), o + Eigen::Vector3d(3, 2, 0),
                                              o + Eigen::Vector3d(1, -2, 6), o + Eigen::Vector3d(1, 0, -2)};
    const NormalisedFrame frame(points);
    // Near 5e6 doubles are about 1e-9 apart, so the tolerance covers a few roundings.
    EXPECT_LT((frame.centre() - (o + Eigen::Vector3d(1, 0, 1))).norm(), 1e-8);
    EXPECT_NEAR(frame.halfExtent(), 5.0, 1e-8);
    Eigen::Matrix3Xd columns(3, 4);
    for (int i = 0; i < 4; ++i)
        columns.col(i) = points[std::size_t(i)];
    const NormalisedFrame fromColumns(columns);
    EXPECT_EQ(fromColumns.centre(), frame.centre());
    EXPECT_EQ(fromColumns.halfExtent(), frame.halfExtent());
    for (const Eigen::Vector3d& p : points) {
        const Eigen::Vector3d v = RenderFrame::direction(frame.vertex(p));
        EXPECT_LE(v.cwiseAbs().maxCoeff(), 1.0 + 1e-7);
        EXPECT_LT((frame.centre() + v * frame.halfExtent() - p).norm(), 1e-5);
    }
}

TEST(VertexColour, BytesGreyAndTheSelectionTint)
{
    EXPECT_EQ(VertexColour::fromBytes(255, 0, 51), Ogre::ColourValue(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_EQ(double(VertexColour::grey().r), 0.800000011920929);
    struct Case {
        Ogre::ColourValue in, out;
    };
    // The tint adds 0.3 to red, takes 0.3 from green and blue, clamps to 0..1 and makes the result
    // opaque: red 0.9 becomes 1.2 and is cut to 1.
    for (const Case& c : {Case{Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1.0f), Ogre::ColourValue(0.8f, 0.2f, 0.2f, 1.0f)},
                          Case{Ogre::ColourValue(0.9f, 0.1f, 0.2f, 1.0f), Ogre::ColourValue(1.0f, 0.0f, 0.0f, 1.0f)},
                          Case{Ogre::ColourValue(0.0f, 1.0f, 1.0f, 0.5f), Ogre::ColourValue(0.3f, 0.7f, 0.7f, 1.0f)}}) {
        const Ogre::ColourValue t = VertexColour::selected(c.in);
        EXPECT_NEAR(t.r, c.out.r, 1e-6);
        EXPECT_NEAR(t.g, c.out.g, 1e-6);
        EXPECT_NEAR(t.b, c.out.b, 1e-6);
        EXPECT_EQ(t.a, 1.0f);
    }
}
