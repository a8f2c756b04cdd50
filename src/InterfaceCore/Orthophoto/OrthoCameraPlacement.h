#pragma once
// The geometry of the orthophoto wizard's orthographic camera, without
// widgets or a 3-D view: the plane frame of an axis, the extent on an axis
// plane (U, V and depth: the two workspace coordinates across the axis and
// the one along it), the orthographic window, the view projection, the
// coupling of output size and ground sample distance, and the pixel to map
// affine of a run's options.
#include <array>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "InterfaceCore/Orthophoto/OrthoPhotoReference.h"

struct OrthoPhotoOptions;
namespace VeskCore {
class Plane;
}

class OrthoCameraPlacement {
public:
    struct Extent {
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0, depth = 0;
    };
    // Camera axes in scene coordinates: right u, up v, normal n (the camera
    // looks along -n).
    struct Frame {
        Eigen::Vector3d u = Eigen::Vector3d::UnitX();
        Eigen::Vector3d v = Eigen::Vector3d::UnitY();
        Eigen::Vector3d n = Eigen::Vector3d::UnitZ();
    };

    // The workspace point (u, v, depth) of the axis, as (x, y, z).
    static Eigen::Vector3d pointOnAxisPlane(OrthoPhotoAxis axis, double u, double v, double depth);
    // The signed unit axis (-a for the minus codes).
    static Eigen::Vector3d signedAxis(OrthoPhotoAxis axis);
    // The frame of an axis plane seen from the named side, turned by the
    // scene node orientation R.
    static Frame axisFrame(OrthoPhotoAxis axis, const Eigen::Quaterniond& R);
    // The three points that define the axis plane of an extent (columns).
    static Eigen::Matrix3d axisPlanePoints(OrthoPhotoAxis axis, const Extent& extent);
    // The extent that covers a box (per-axis minimum and maximum), its depth
    // at the box's centre.
    static Extent extentOfBox(OrthoPhotoAxis axis, const Eigen::Vector3d& min, const Eigen::Vector3d& max);
    // The extent two opposite corners of a rectangle give (the origins of
    // their picking rays, workspace coordinates): the box of the corners
    // projected onto the reference plane, whichever way it was drawn.
    static Extent extentOfCorners(OrthoPhotoAxis axis, const VeskCore::Plane& plane, const Eigen::Vector3d& a,
                                  const Eigen::Vector3d& b);

    // The orthographic window side for a camera distance: |value| within
    // 0.1 and 500 (0.1 as a float).
    static double orthoWindow(double value);

    // Workspace to normalised view coordinates of an orthographic camera
    // (OpenGL conventions: x right, y up, depth -1 near to 1 far) at the
    // world pose, with the window width x height and the clip distances;
    // M is the workspace-to-world transform.
    static Eigen::Matrix4d viewProjection(const Eigen::Matrix4d& M, const Eigen::Vector3d& position,
                                          const Eigen::Quaterniond& orientation, double windowWidth,
                                          double windowHeight, double nearClip, double farClip);

    // (aspect, diagonal) of an axis extent: aspect dV / dU when both are
    // positive, else 0.
    static Eigen::Vector2d axisAspectAndDiagonal(const Extent& extent);
    // g = diagonal / sqrt(W^2 + H^2); 0 when either is not positive.
    static double groundSampleDistance(double diagonal, int width, int height);
    // (W, H) for the ground sample distance: W = diagonal / g / sqrt(aspect^2
    // + 1), H = W aspect, truncated (a value within 1e-9 of the next integer
    // counts as it). False (nothing to change) unless diagonal, aspect and g
    // are positive.
    static bool outputSize(double diagonal, double aspect, double g, int& width, int& height);

    // The map from output pixel (column, row; centres at integers) to
    // workspace (x, y) of a run: the pixel's point on the reference plane,
    // through the options' own pixel mapping. (a, b, c, d, e, f) with
    // x = a column + b row + c, y = d column + e row + f.
    static std::array<double, 6> pixelToWorld(const OrthoPhotoOptions& options);
    // The output pixel (column, row) and normalised depth of a workspace
    // point, through the options' pixel mapping and the view projection.
    static Eigen::Vector3d pixelOfPoint(const OrthoPhotoOptions& options, const Eigen::Matrix4d& viewProjection,
                                        const Eigen::Vector3d& point);
};
