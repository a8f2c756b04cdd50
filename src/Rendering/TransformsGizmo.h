#pragma once
// The move, rotate and scale gizmo's state and mouse editing, in doubles.
// The target hangs below a pivot node at the pivot in its parent's frame;
// its position, orientation and scale act about the pivot. The gizmo node
// follows the target's place and orientation but carries its own scale.
// Handles: arrows and cubes +X, -X, +Y, -Y, +Z, -Z; rails X, Y, Z.
// Rays are world rays (origin, unit direction); the parent transform maps
// the target's parent frame to the world.
#include <array>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>

class TransformsGizmo {
public:
    enum Transform { Translation = 1, Rotation = 2, Scale = 4 };

    struct Ray {
        Eigen::Vector3d origin;
        Eigen::Vector3d direction;
    };

    TransformsGizmo(std::string name, const Eigen::Vector3d& size, const Eigen::Vector3d& pivot);

    const std::string& name() const { return mName; }
    static std::string arrowSuffix(int handle);
    std::string arrowName(int handle) const;
    std::string cubeName(int handle) const;
    std::string railName(int rail) const;

    void setParentTransform(const Eigen::Affine3d& toWorld) { mParent = toWorld; }
    const Eigen::Affine3d& parentTransform() const { return mParent; }
    const Eigen::Vector3d& pivot() const { return mPivot; }

    const Eigen::Vector3d& targetPosition() const { return mPosition; }
    void setTargetPosition(const Eigen::Vector3d& p) { mPosition = p; }
    const Eigen::Quaterniond& targetOrientation() const { return mOrientation; }
    void setTargetOrientation(const Eigen::Quaterniond& q) { mOrientation = q.normalized(); }
    const Eigen::Vector3d& targetScale() const { return mScale; }
    void setTargetScale(const Eigen::Vector3d& s) { mScale = s; }
    // T(pivot) T(position) R S T(-pivot): what the target does to its
    // contents in the parent's frame.
    Eigen::Matrix4d targetMatrix() const;

    int enabledTransforms() const { return mEnabledTransforms; }
    // Zero clears any drag.
    void setEnabledTransforms(int bits);
    int enabledAxes() const { return mEnabledAxes; }
    void setEnabledAxes(int bits) { mEnabledAxes = bits; }
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isInteractive() const { return mInteractive; }
    void setInteractive(bool interactive) { mInteractive = interactive; }
    bool uniformScaling() const { return mUniformScaling; }
    void setUniformScaling(bool uniform) { mUniformScaling = uniform; }

    const Eigen::Vector3d& size() const { return mSize; }
    // Stores the size and scales the gizmo by its largest component.
    void setSize(const Eigen::Vector3d& size);
    void applySize();
    // Constant screen size: one gizmo unit spans the given world length.
    void setScreenScale(double worldLength);
    const Eigen::Vector3d& gizmoScale() const { return mGizmoScale; }
    const Eigen::Vector3d& cubeScale() const { return mCubeScale; }

    // World transforms of the nodes.
    Eigen::Affine3d pivotToWorld() const;
    Eigen::Affine3d targetToWorld() const;
    Eigen::Vector3d targetWorldPosition() const;
    Eigen::Affine3d gizmoToWorld() const;
    Eigen::Affine3d arrowToWorld(int handle) const;
    Eigen::Affine3d cubeToWorld(int handle) const;
    Eigen::Affine3d railToWorld(int rail) const;
    static Eigen::Vector3d handleDirection(int handle);
    static Eigen::Quaterniond arrowRotation(int handle);
    static Eigen::Quaterniond railRotation(int rail);

    int hoveredTranslation() const { return mHoveredTranslation; }
    int hoveredScale() const { return mHoveredScale; }
    int hoveredRotation() const { return mHoveredRotation; }
    // Highlights and names the handle under the ray; "" for none.
    std::string pickHandle(const Ray& ray);
    bool beginDrag(const Ray& ray, const std::string& pickedName);
    // True when the target changed.
    bool drag(const Ray& ray);
    // The finished transform (1, 2 or 4), 0 when nothing was dragged.
    int endDrag();
    bool isDragging() const { return mDragging; }
    int dragMode() const { return mDragMode; }
    int dragHandle() const { return mDragHandle; }
    const Eigen::Vector3d& grabPoint() const { return mGrabPoint; }
    // Change of targetMatrix since the drag began (new times old inverse).
    Eigen::Matrix4d dragMatrix() const;

    bool isArrowVisible(int handle) const;
    bool isCubeVisible(int handle) const;
    bool isRailVisible(int rail) const;

    // (ray parameter, line parameter) of the closest points; (0, 0) for
    // parallel lines.
    static Eigen::Vector2d closestPoints(const Ray& ray, const Ray& line);
    static bool hitBox(const Ray& ray, const Eigen::Vector3d& low, const Eigen::Vector3d& high);
    // Smallest distance >= 0 along the rail-space ray to the rail's pick
    // tube, or a negative value.
    static double railPickDistance(const Ray& ray);
    static Ray localRay(const Eigen::Affine3d& toWorld, const Ray& ray);

    static constexpr double ScaleHandleDistance = 1.3;
    static constexpr double ScaleHandleSize = 0.05;

private:
    bool axisEnabled(int bit) const { return (mEnabledAxes & bit) != 0; }
    void resetDrag();

    std::string mName;
    Eigen::Affine3d mParent = Eigen::Affine3d::Identity();
    Eigen::Vector3d mPivot;
    Eigen::Vector3d mSize;
    Eigen::Vector3d mPosition = Eigen::Vector3d::Zero();
    Eigen::Quaterniond mOrientation = Eigen::Quaterniond::Identity();
    Eigen::Vector3d mScale = Eigen::Vector3d::Ones();
    Eigen::Vector3d mGizmoScale = Eigen::Vector3d::Ones();
    Eigen::Vector3d mCubeScale = Eigen::Vector3d::Constant(ScaleHandleSize);
    int mEnabledTransforms = 0xffff;
    int mEnabledAxes = 0xffff;
    int mDragMode = 0;
    int mDragHandle = -1;
    Eigen::Vector3d mGrabPoint = Eigen::Vector3d::Zero();
    Eigen::Vector3d mRotationAxis = Eigen::Vector3d::Zero();
    Eigen::Matrix4d mDragStart = Eigen::Matrix4d::Identity();
    bool mEnabled = true;
    bool mInteractive = true;
    bool mUniformScaling = true;
    bool mDragging = false;
    int mHoveredTranslation = -1;
    int mHoveredScale = -1;
    int mHoveredRotation = -1;
};
