#pragma once

#include <Eigen/Core>
#include <OgrePrerequisites.h>

// The one crossing between the project's double-precision positions and
// OGRE's single-precision world: positions go in relative to a render origin
// kept in doubles. Directions and local geometry need no origin.
class RenderFrame {
public:
    RenderFrame() = default;
    explicit RenderFrame(const Eigen::Vector3d& origin) : mOrigin(origin) {}

    const Eigen::Vector3d& origin() const { return mOrigin; }
    void setOrigin(const Eigen::Vector3d& origin) { mOrigin = origin; }

    Ogre::Vector3 toOgre(const Eigen::Vector3d& position) const;
    Eigen::Vector3d fromOgre(const Ogre::Vector3& position) const;

    static Ogre::Vector3 direction(const Eigen::Vector3d& direction);
    static Eigen::Vector3d direction(const Ogre::Vector3& direction);

private:
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
};
