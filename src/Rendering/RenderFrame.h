#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgrePrerequisites.h>

// The one crossing between the project's double-precision positions and
// OGRE's single-precision world: positions go in relative to a render origin
// kept in doubles. Directions and local geometry need no origin.
//
// Three frames, all kept in doubles:
// - project coordinates p (the document's); toOgre gives p - origin, the
//   position below the workspace node, where the render objects hang;
// - world coordinates w = R (s p) + t, the workspace transform (the
//   rendering reference system) that the workspace node carries;
// - OGRE's world, w - shift: the shift follows the camera when it goes far
//   (followCamera), so that the camera and the nodes at the root stay near
//   OGRE's origin.
// The workspace node is placed at workspaceNodePosition: R s origin + t -
// shift, computed in doubles, so no float ever holds a large coordinate.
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

    // The workspace transform: position t, uniform scale s, orientation R.
    void setWorkspaceTransform(const Eigen::Vector3d& position, double scale, const Eigen::Quaterniond& orientation);
    const Eigen::Vector3d& workspacePosition() const { return mWorkspacePosition; }
    double workspaceScale() const { return mWorkspaceScale; }
    const Eigen::Quaterniond& workspaceOrientation() const { return mWorkspaceOrientation; }
    // The full workspace transform as a 4 x 4 matrix.
    Eigen::Matrix4d workspaceTransform() const;

    Eigen::Vector3d worldFromProject(const Eigen::Vector3d& position) const;
    // The inverse; a zero scale counts as 1.
    Eigen::Vector3d projectFromWorld(const Eigen::Vector3d& position) const;

    const Eigen::Vector3d& shift() const { return mShift; }
    void setShift(const Eigen::Vector3d& shift) { mShift = shift; }
    // Moves the shift to the camera when the camera is farther than reach
    // from it; true when it moved (the caller re-places the workspace node,
    // the camera and whatever hangs at the root).
    bool followCamera(const Eigen::Vector3d& cameraWorldPosition, double reach);

    // World positions (cameras, objects at the root) in OGRE's world.
    Ogre::Vector3 ogreFromWorld(const Eigen::Vector3d& position) const;
    Eigen::Vector3d worldFromOgre(const Ogre::Vector3& position) const;

    // Where the workspace node goes in OGRE's world; its scale and
    // orientation are the workspace transform's.
    Ogre::Vector3 workspaceNodePosition() const;
    Ogre::Quaternion workspaceNodeOrientation() const;
    // Where a node below the workspace node goes for the transform
    // p -> rotation (scale . p) + translation of project coordinates,
    // given relative to the origin.
    Ogre::Vector3 transformedNodePosition(const Eigen::Vector3d& translation, const Eigen::Matrix3d& rotation,
                                          const Eigen::Vector3d& scale) const;

private:
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    Eigen::Vector3d mWorkspacePosition = Eigen::Vector3d::Zero();
    double mWorkspaceScale = 1.0;
    Eigen::Quaterniond mWorkspaceOrientation = Eigen::Quaterniond::Identity();
    Eigen::Vector3d mShift = Eigen::Vector3d::Zero();
};
