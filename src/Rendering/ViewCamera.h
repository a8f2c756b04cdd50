#pragma once
// The camera that the camera styles steer, in world coordinates and double
// precision: pose, clip distances and projection with the operations and
// conventions of an OGRE camera (looks along -z, y up, yaw about a fixed
// axis, the orthographic window following the aspect ratio). The camera
// controller copies it to the OGRE camera through the render frame.
#include <Eigen/Core>
#include <Eigen/Geometry>

class ViewCamera {
public:
    enum class Projection { Perspective, Orthographic };

    struct Ray {
        Eigen::Vector3d origin;
        Eigen::Vector3d direction; // unit length
        Eigen::Vector3d point(double t) const { return origin + t * direction; }
    };

    // At the origin looking along -z; OGRE's frustum defaults (near 100,
    // far 100000, vertical field of view 45 degrees, aspect 4:3,
    // orthographic window 1000 high).
    ViewCamera();

    const Eigen::Vector3d& position() const { return mPosition; }
    void setPosition(const Eigen::Vector3d& position) { mPosition = position; }
    const Eigen::Quaterniond& orientation() const { return mOrientation; }
    // Stored normalised.
    void setOrientation(const Eigen::Quaterniond& orientation);

    // The view direction (-z), right (+x) and up (+y) in the world.
    Eigen::Vector3d direction() const;
    Eigen::Vector3d right() const;
    Eigen::Vector3d up() const;

    // Moves the position by a world-space offset.
    void move(const Eigen::Vector3d& offset) { mPosition += offset; }
    // Turns the orientation by the angle (radians) about a world axis.
    void rotate(const Eigen::Vector3d& axis, double angle);
    // About the fixed yaw axis when it is on, else the camera's own y axis.
    void yaw(double angle);
    // About the camera's own x axis.
    void pitch(double angle);
    void setFixedYawAxis(bool fixed, const Eigen::Vector3d& axis = Eigen::Vector3d::UnitY());

    double nearClipDistance() const { return mNear; }
    void setNearClipDistance(double distance) { mNear = distance; }
    double farClipDistance() const { return mFar; }
    void setFarClipDistance(double distance) { mFar = distance; }
    double fieldOfViewY() const { return mFovY; }
    void setFieldOfViewY(double radians) { mFovY = radians; }
    double aspectRatio() const { return mAspect; }
    // Keeps the orthographic height; the width follows.
    void setAspectRatio(double aspect);
    Projection projection() const { return mProjection; }
    void setProjection(Projection projection) { mProjection = projection; }

    // Setting one side of the orthographic window derives the other from
    // the aspect ratio.
    double orthoWindowWidth() const { return mOrthoHeight * mAspect; }
    double orthoWindowHeight() const { return mOrthoHeight; }
    void setOrthoWindowWidth(double width) { mOrthoHeight = width / mAspect; }
    void setOrthoWindowHeight(double height) { mOrthoHeight = height; }

    // The ray through the viewport point (fractions 0..1, y from the top),
    // starting on the near plane.
    Ray cameraToViewportRay(double x, double y) const;
    // The viewport point (fractions, y from the top) of a world position.
    Eigen::Vector2d viewportPoint(const Eigen::Vector3d& position) const;

private:
    Eigen::Vector3d mPosition = Eigen::Vector3d::Zero();
    Eigen::Quaterniond mOrientation = Eigen::Quaterniond::Identity();
    bool mYawFixed = true;
    Eigen::Vector3d mYawAxis = Eigen::Vector3d::UnitY();
    double mNear = 100.0;
    double mFar = 100000.0;
    double mFovY;
    double mAspect;
    double mOrthoHeight = 1000.0;
    Projection mProjection = Projection::Perspective;
};
