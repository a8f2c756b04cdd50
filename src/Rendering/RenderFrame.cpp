/*
 * Moves positions between doubles and OGRE's vectors by taking off a large offset in doubles
 * before narrowing, and adding it back after widening. Project positions use the origin, world
 * positions the shift, and the two must not be mixed; workspaceNodePosition is where they meet.
 * The setters and followCamera only change fields, so node positions computed earlier are stale
 * afterwards and have to be asked for again.
 */
#include "Rendering/RenderFrame.h"

#include <OgreQuaternion.h>
#include <OgreVector.h>

Ogre::Vector3 RenderFrame::toOgre(const Eigen::Vector3d& position) const
{
    // Subtracting first keeps the small digits: near 5,000,000 single-precision values lie 0.5
    // apart, while a difference such as 0.12 survives the narrowing.
    return direction(Eigen::Vector3d(position - mOrigin));
}

Eigen::Vector3d RenderFrame::fromOgre(const Ogre::Vector3& position) const
{
    return direction(position) + mOrigin;
}

Ogre::Vector3 RenderFrame::direction(const Eigen::Vector3d& direction)
{
    return Ogre::Vector3(Ogre::Real(direction.x()), Ogre::Real(direction.y()), Ogre::Real(direction.z()));
}

Eigen::Vector3d RenderFrame::direction(const Ogre::Vector3& direction)
{
    return Eigen::Vector3d(direction.x, direction.y, direction.z);
}

void RenderFrame::setWorkspaceTransform(const Eigen::Vector3d& position, double scale,
                                        const Eigen::Quaterniond& orientation)
{
    mWorkspacePosition = position;
    mWorkspaceScale = scale;
    // projectFromWorld inverts the turn with the conjugate, which is the inverse only for a unit
    // quaternion.
    mWorkspaceOrientation = orientation.normalized();
}

Eigen::Matrix4d RenderFrame::workspaceTransform() const
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = mWorkspaceOrientation.toRotationMatrix() * mWorkspaceScale;
    m.topRightCorner<3, 1>() = mWorkspacePosition;
    return m;
}

Eigen::Vector3d RenderFrame::worldFromProject(const Eigen::Vector3d& position) const
{
    return mWorkspaceOrientation * (mWorkspaceScale * position) + mWorkspacePosition;
}

Eigen::Vector3d RenderFrame::projectFromWorld(const Eigen::Vector3d& position) const
{
    const double scale = mWorkspaceScale != 0.0 ? mWorkspaceScale : 1.0;
    // Undoes the steps of worldFromProject in reverse order. With no turn, scale 2 and position
    // (10, 0, 0), project x = 1 goes to 12, and (12 - 10) / 2 gives 1 again.
    return (mWorkspaceOrientation.conjugate() * (position - mWorkspacePosition)) / scale;
}

bool RenderFrame::followCamera(const Eigen::Vector3d& cameraWorldPosition, double reach)
{
    // The shift stays put within reach and then jumps the whole way, so the nodes need placing
    // again only now and then, not at each camera move.
    if ((cameraWorldPosition - mShift).norm() <= reach)
        return false;
    mShift = cameraWorldPosition;
    return true;
}

Ogre::Vector3 RenderFrame::ogreFromWorld(const Eigen::Vector3d& position) const
{
    return direction(Eigen::Vector3d(position - mShift));
}

Eigen::Vector3d RenderFrame::worldFromOgre(const Ogre::Vector3& position) const { return direction(position) + mShift; }

// The node sits where the origin lands, since toOgre maps the origin to zero. With origin x = 100,
// scale 2, no turn or translation and shift x = 150, the node is at 50; project x = 101 is local 1
// and lands at 50 + 2 = 52, which equals 202 - 150.
Ogre::Vector3 RenderFrame::workspaceNodePosition() const { return ogreFromWorld(worldFromProject(mOrigin)); }

Ogre::Quaternion RenderFrame::workspaceNodeOrientation() const
{
    const Eigen::Quaterniond& q = mWorkspaceOrientation;
    return Ogre::Quaternion(Ogre::Real(q.w()), Ogre::Real(q.x()), Ogre::Real(q.y()), Ogre::Real(q.z()));
}

Ogre::Vector3 RenderFrame::transformedNodePosition(const Eigen::Vector3d& translation, const Eigen::Matrix3d& rotation,
                                                   const Eigen::Vector3d& scale) const
{
    // rotation (scale . p) + translation - origin, for p = origin + local:
    // rotation (scale . local) + [rotation (scale . origin) + translation - origin].
    return direction(Eigen::Vector3d(rotation * scale.cwiseProduct(mOrigin) + translation - mOrigin));
}
