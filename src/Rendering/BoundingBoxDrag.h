#pragma once
// The workspace box's state and its mouse editing, in doubles: position and
// orientation of the box node below the workspace node (project
// coordinates), the half-extents of its scaled node, the edit mode, the
// handles' visibility, and picking and dragging along world rays (world
// coordinates: the workspace transform applied to project coordinates).
//
// Frames: the box frame is the cube [-1, 1]^3 scaled by the half-extents;
// a ring frame is the box node turned so that its +Y is the ring's axis;
// a handle frame runs from the face centre (0, 0, 0) outwards to (0, 1, 0).
// BoundingBoxRenderObject mirrors this state into its OGRE nodes.
#include <array>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Workspace/WorkspaceBox.h"

class BoundingBoxDrag {
public:
    enum EditMode { Translation = 0, Scale = 1, Rotation = 2, None = 3 };
    // Numbered as GizmoShapes::boxFaceNormal.
    enum BoxFace { NoFace = -1, PosZ = 0, NegZ = 1, NegX = 2, PosX = 3, PosY = 4, NegY = 5 };
    // What a press hits: nothing, the box (faces or handles) or a ring.
    enum Target { Nothing = -1, Box = 3, RingX = 0, RingY = 1, RingZ = 2 };

    struct Ray {
        Eigen::Vector3d origin;
        Eigen::Vector3d direction;
    };

    // The workspace transform (project to world); identity by default.
    void setWorkspaceTransform(const Eigen::Affine3d& transform) { mWorkspace = transform; }

    const Eigen::Vector3d& position() const { return mPosition; }
    void setPosition(const Eigen::Vector3d& p) { mPosition = p; }
    const Eigen::Quaterniond& orientation() const { return mOrientation; }
    void setOrientation(const Eigen::Quaterniond& q) { mOrientation = q.normalized(); }
    // Half-extents.
    const Eigen::Vector3d& size() const { return mSize; }
    void setSize(const Eigen::Vector3d& s) { mSize = s; }
    // Centre, half-extents and orientation (normalised) at once.
    void setBox(const WorkspaceBox& box);
    WorkspaceBox box() const { return WorkspaceBox{mPosition, mSize, mOrientation}; }

    Eigen::Vector3d derivedPosition() const;
    Eigen::Quaterniond derivedOrientation() const;
    Eigen::Vector3d derivedScale() const;
    Eigen::Affine3d boxNodeToWorld() const;
    Eigen::Affine3d boxToWorld() const;
    Eigen::Affine3d ringToWorld(int ring) const;
    Eigen::Affine3d handleToWorld(int handle) const;
    // Orientation of ring j's node in the box node, and handle k's place
    // and orientation in the box frame (order +X, -X, +Y, -Y, +Z, -Z).
    static Eigen::Quaterniond ringRotation(int ring);
    static Eigen::Quaterniond handleRotation(int handle);
    static Eigen::Vector3d handleOffset(int handle);

    int editMode() const { return mEditMode; }
    // Stores the mode; shows all handles in translation mode.
    void setEditMode(int mode);
    int selectedFace() const { return mSelectedFace; }
    int selectedRing() const { return mSelectedRing; }
    const Eigen::Vector3d& grabPoint() const { return mGrabPoint; }
    const Eigen::Vector3d& rotationAxis() const { return mRotationAxis; }
    bool isHandleVisible(int handle) const { return handle >= 0 && handle < 6 && mHandleVisible[handle]; }
    void setHandleVisible(int handle, bool visible);
    // Translation mode: only the handle on the side facing the camera.
    void faceCamera(const Eigen::Vector3d& cameraWorldPosition);

    float maximumSize() const { return mMaximumSize; }
    float minimumSize() const { return mMinimumSize; }
    void setMaximumSize(float size);
    void setMinimumSize(float size);
    // Makes the box a cube of the z half-extent clamped to the limits.
    void clampSize();
    // A unit cube at the origin in mode None, limits back to 2 and 500.
    void reset();
    // Follows the workspace transform (translation, Euler angles X Y Z in
    // degrees, scale), and its exact inverse.
    void applyTransform(const Eigen::Vector3d& t, const Eigen::Vector3d& degrees, const Eigen::Vector3d& s);
    void applyInverseTransform(const Eigen::Vector3d& t, const Eigen::Vector3d& degrees, const Eigen::Vector3d& s);

    // Picking and dragging; each returns true when the drawing must be
    // rebuilt (a selection changed).
    Target pick(const Ray& ray, float tubeFactor) const;
    bool beginDrag(const Ray& ray, Target target);
    // True when the box moved, turned or was resized.
    bool dragTo(const Ray& ray);
    void clearDragState();

    // Distance along the box-frame ray, or none.
    bool hitLocalBox(const Ray& ray, double& distance) const;
    double handlePickDistance(int handle, const Ray& ray) const;
    double ringPickDistance(int ring, const Ray& ray, float tubeFactor) const;
    double ringRadius() const;
    double ringThickness() const;

    Ray boxLocalRay(const Ray& ray) const;
    Ray ringLocalRay(int ring, const Ray& ray) const;
    Ray handleLocalRay(int handle, const Ray& ray) const;

    // (s, t) of the closest points a.o + s a.d and b.o + t b.d; (0, 0) for
    // parallel lines.
    static Eigen::Vector2d closestLineParameters(const Ray& a, const Ray& b);
    // 2 (z) for faces 0 and 1, 0 (x) for 2 and 3, 1 (y) for 4 and 5, else -1.
    static int faceAxis(int face);
    // The face a handle drags.
    static int handleFace(int handle);

private:
    static Ray localRay(const Eigen::Affine3d& toWorld, const Ray& ray);
    void setUniformScale(double v);

    Eigen::Affine3d mWorkspace = Eigen::Affine3d::Identity();
    Eigen::Vector3d mPosition = Eigen::Vector3d::Zero();
    Eigen::Quaterniond mOrientation = Eigen::Quaterniond::Identity();
    Eigen::Vector3d mSize = Eigen::Vector3d::Ones();
    int mEditMode = None;
    Eigen::Vector3d mGrabPoint = Eigen::Vector3d::Zero();
    Eigen::Vector3d mRotationAxis = Eigen::Vector3d::Zero();
    float mMaximumSize = 500.0f;
    float mMinimumSize = 2.0f;
    int mSelectedFace = NoFace;
    int mSelectedRing = -1;
    std::array<bool, 6> mHandleVisible{{false, false, false, false, false, false}};
};
