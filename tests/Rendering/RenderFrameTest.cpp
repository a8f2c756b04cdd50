#include <gtest/gtest.h>

#include <OgreVector.h>

#include "Rendering/RenderFrame.h"

// A georeferenced position keeps centimetres through OGRE's floats only
// relative to the origin.
TEST(RenderFrame, PositionsNearAFarOriginRoundTripToTheMillimetre)
{
    const Eigen::Vector3d origin(5e6, 5e6, 300);
    const RenderFrame frame(origin);
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0.0123, -0.0456, 0.0789), Eigen::Vector3d(12.5, -3.25, 0.001)}) {
        const Eigen::Vector3d p = origin + offset;
        const Ogre::Vector3 local = frame.toOgre(p);
        EXPECT_NEAR(local.x, offset.x(), 1e-6);
        EXPECT_LT((frame.fromOgre(local) - p).norm(), 1e-5);
        // Without the origin a float is 0.5 m coarse out there.
        EXPECT_GT((RenderFrame().fromOgre(RenderFrame().toOgre(p)) - p).norm(), 1e-3);
    }
}
