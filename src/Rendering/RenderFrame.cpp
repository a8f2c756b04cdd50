#include "Rendering/RenderFrame.h"

#include <OgreVector.h>

Ogre::Vector3 RenderFrame::toOgre(const Eigen::Vector3d& position) const
{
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
