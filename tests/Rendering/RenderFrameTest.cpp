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

namespace {

const Eigen::Quaterniond kWorkspaceTurn(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()));

} // namespace

// Project, world and OGRE positions: the workspace transform R (s p) + t
// and its inverse, and a workspace node placed so that project points end
// where the transform puts them, with only small numbers in floats.
TEST(RenderFrame, TheWorkspaceNodeCarriesTheTransformWithSmallFloats)
{
    RenderFrame frame(Eigen::Vector3d(5e6 + 3.0, 5e6 - 2.0, 301.0));
    frame.setWorkspaceTransform(Eigen::Vector3d(-5e6, -5e6, -300), 2.5, kWorkspaceTurn);
    frame.setShift(frame.worldFromProject(Eigen::Vector3d(5e6, 5e6, 300)));
    const Eigen::Vector3d p(5e6 + 1.234, 5e6 - 0.5, 300.75);
    EXPECT_LT((frame.projectFromWorld(frame.worldFromProject(p)) - p).norm(), 1e-8);
    const Eigen::Vector3d expected = kWorkspaceTurn * (2.5 * p) + Eigen::Vector3d(-5e6, -5e6, -300);
    EXPECT_LT((frame.worldFromProject(p) - expected).norm(), 1e-6);

    const Ogre::Vector3 node = frame.workspaceNodePosition();
    EXPECT_LT(node.length(), 100.0f);
    // The node's transform applied to the local position, in doubles: the
    // OGRE world position, which is the world position less the shift.
    const Eigen::Vector3d local = RenderFrame::direction(frame.toOgre(p));
    const Ogre::Quaternion q = frame.workspaceNodeOrientation();
    const Eigen::Quaterniond nodeTurn(q.w, q.x, q.y, q.z);
    const Eigen::Vector3d ogreWorld = nodeTurn * (2.5 * local) + RenderFrame::direction(node);
    EXPECT_LT((frame.worldFromOgre(RenderFrame::direction(ogreWorld)) - frame.worldFromProject(p)).norm(), 1e-4);
    Eigen::Vector4d h;
    h << p, 1.0;
    EXPECT_LT(((frame.workspaceTransform() * h).head<3>() - frame.worldFromProject(p)).norm(), 1e-6);
}

TEST(RenderFrame, TheShiftFollowsACameraGoneFar)
{
    RenderFrame frame;
    EXPECT_FALSE(frame.followCamera(Eigen::Vector3d(10, 0, 0), 100.0));
    EXPECT_TRUE(frame.shift().isZero());
    EXPECT_TRUE(frame.followCamera(Eigen::Vector3d(5e6, 5e6, 300), 100.0));
    EXPECT_EQ(frame.shift(), Eigen::Vector3d(5e6, 5e6, 300));
    const Eigen::Vector3d camera(5e6 + 0.0123, 5e6 - 0.0456, 300.5);
    EXPECT_NEAR(frame.ogreFromWorld(camera).x, 0.0123, 1e-6);
    EXPECT_LT((frame.worldFromOgre(frame.ogreFromWorld(camera)) - camera).norm(), 1e-5);
}

// A node below the workspace node that carries an objects transform moves
// origin-relative vertices to rotation (scale . p) + translation. A
// transform that keeps the data near (a turn about the data) gives the node
// a small position.
TEST(RenderFrame, TransformedNodesKeepTheOriginOutOfTheirPosition)
{
    const RenderFrame frame(Eigen::Vector3d(5e6, 5e6, 300));
    const Eigen::Matrix3d rotation = kWorkspaceTurn.toRotationMatrix();
    const Eigen::Vector3d scale(1.5, 0.5, 2.0);
    const Eigen::Vector3d translation =
        frame.origin() - rotation * scale.cwiseProduct(frame.origin()) + Eigen::Vector3d(0.25, -1.0, 3.0);
    EXPECT_LT(frame.transformedNodePosition(translation, rotation, scale).length(), 10.0f);
    const Eigen::Vector3d p(5e6 + 1.0, 5e6 + 2.0, 303.0);
    const Eigen::Vector3d local = RenderFrame::direction(frame.toOgre(p));
    const Eigen::Vector3d node = RenderFrame::direction(frame.transformedNodePosition(translation, rotation, scale));
    const Eigen::Vector3d moved = rotation * scale.cwiseProduct(local) + node + frame.origin();
    EXPECT_LT((moved - (rotation * scale.cwiseProduct(p) + translation)).norm(), 1e-3);
}
