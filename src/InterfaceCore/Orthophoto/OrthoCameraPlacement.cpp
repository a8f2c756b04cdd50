/*
 * Holds the stateless geometry that links an axis plane, an orthographic camera and the output
 * pixels. The extent functions reduce a box or two picked corners to U, V and depth, from which
 * the aspect, the diagonal and the output size follow. viewProjection() leads from the workspace
 * to the view, while pixelToWorld() goes back through the matrix and pixel mapping of the options.
 * Axis signs matter to signedAxis() and axisFrame() only.
 */
#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"

#include <algorithm>
#include <cmath>

#include "InterfaceCore/Orthophoto/OrthoPhotoOptions.h"
#include "VeskCore/Math/Plane.h"

namespace {

bool isXAxis(OrthoPhotoAxis axis) { return axis == OrthoPhotoAxis::PlusX || axis == OrthoPhotoAxis::MinusX; }
bool isYAxis(OrthoPhotoAxis axis) { return axis == OrthoPhotoAxis::PlusY || axis == OrthoPhotoAxis::MinusY; }

} // namespace

Eigen::Vector3d OrthoCameraPlacement::pointOnAxisPlane(OrthoPhotoAxis axis, double u, double v, double depth)
{
    if (isXAxis(axis))
        return {depth, u, v};
    if (isYAxis(axis))
        return {u, depth, v};
    return {u, v, depth};
}

Eigen::Vector3d OrthoCameraPlacement::signedAxis(OrthoPhotoAxis axis)
{
    switch (axis) {
    case OrthoPhotoAxis::PlusZ:
        return Eigen::Vector3d::UnitZ();
    case OrthoPhotoAxis::MinusZ:
        return -Eigen::Vector3d::UnitZ();
    case OrthoPhotoAxis::PlusX:
        return Eigen::Vector3d::UnitX();
    case OrthoPhotoAxis::MinusX:
        return -Eigen::Vector3d::UnitX();
    case OrthoPhotoAxis::PlusY:
        return Eigen::Vector3d::UnitY();
    case OrthoPhotoAxis::MinusY:
        return -Eigen::Vector3d::UnitY();
    }
    // Reached only by a value outside the enumeration.
    return Eigen::Vector3d::UnitZ();
}

OrthoCameraPlacement::Frame OrthoCameraPlacement::axisFrame(OrthoPhotoAxis axis, const Eigen::Quaterniond& R)
{
    Frame frame;
    const bool zAxis = !isXAxis(axis) && !isYAxis(axis);
    frame.n = R * signedAxis(axis);
    frame.v = R * (zAxis ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitZ());
    // Up cross normal gives right: for PlusZ, Y x Z = X; for MinusZ, Y x -Z = -X, so the picture
    // is mirrored as a view from below must be.
    const Eigen::Vector3d u = frame.v.cross(frame.n);
    if (u.norm() > 0)
        frame.u = u.normalized();
    return frame;
}

Eigen::Matrix3d OrthoCameraPlacement::axisPlanePoints(OrthoPhotoAxis axis, const Extent& e)
{
    Eigen::Matrix3d points;
    if (isXAxis(axis)) {
        // The order of the points sets the sign of (p1 - p0) x (p2 - p0). With u1 > u0 and v1 > v0
        // it points along +x here, and along +y or -z in the other branch.
        points.col(0) = pointOnAxisPlane(axis, e.u0, e.v0, e.depth);
        points.col(1) = pointOnAxisPlane(axis, e.u1, e.v1, e.depth);
        points.col(2) = pointOnAxisPlane(axis, e.u0, e.v1, e.depth);
    } else {
        points.col(0) = pointOnAxisPlane(axis, e.u0, e.v0, e.depth);
        points.col(1) = pointOnAxisPlane(axis, e.u1, e.v1, e.depth);
        points.col(2) = pointOnAxisPlane(axis, e.u1, e.v0, e.depth);
    }
    return points;
}

OrthoCameraPlacement::Extent OrthoCameraPlacement::extentOfBox(OrthoPhotoAxis axis, const Eigen::Vector3d& min,
                                                               const Eigen::Vector3d& max)
{
    const Eigen::Vector3d c = (min + max) / 2;
    int u = 0, v = 1, d = 2;
    if (isXAxis(axis)) {
        u = 1;
        v = 2;
        d = 0;
    } else if (isYAxis(axis)) {
        u = 0;
        v = 2;
        d = 1;
    }
    // The vector indices mirror pointOnAxisPlane(): for an X axis, U is y, V is z and the depth is
    // x.
    return {min(u), max(u), min(v), max(v), c(d)};
}

OrthoCameraPlacement::Extent OrthoCameraPlacement::extentOfCorners(OrthoPhotoAxis axis, const VeskCore::Plane& plane,
                                                                   const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    Eigen::MatrixXd corners(3, 2);
    corners << a, b;
    const Eigen::MatrixXd onPlane = plane.project(corners);
    return extentOfBox(axis, onPlane.rowwise().minCoeff(), onPlane.rowwise().maxCoeff());
}

double OrthoCameraPlacement::orthoWindow(double value)
{
    return std::min(std::max(std::abs(value), static_cast<double>(0.1f)), 500.0);
}

Eigen::Matrix4d OrthoCameraPlacement::viewProjection(const Eigen::Matrix4d& M, const Eigen::Vector3d& position,
                                                     const Eigen::Quaterniond& orientation, double windowWidth,
                                                     double windowHeight, double nearClip, double farClip)
{
    // The transpose of a rotation is its inverse, so V maps a world point x to Rt * (x -
    // position). Normalising first keeps that true for a quaternion that is not of unit length.
    const Eigen::Matrix3d Rt = orientation.normalized().toRotationMatrix().transpose();
    Eigen::Matrix4d V = Eigen::Matrix4d::Identity();
    V.topLeftCorner<3, 3>() = Rt;
    V.topRightCorner<3, 1>() = -Rt * position;
    Eigen::Matrix4d P = Eigen::Matrix4d::Zero();
    // A window 20 wide maps x = 10 to 1 and x = -10 to -1.
    P(0, 0) = 2.0 / windowWidth;
    P(1, 1) = 2.0 / windowHeight;
    // The camera looks along -z. With near 1 and far 3 the two terms are -1 and -2, so z = -1
    // gives -1 and z = -3 gives 1. Equal clip distances would divide by zero.
    P(2, 2) = -2.0 / (farClip - nearClip);
    P(2, 3) = -(farClip + nearClip) / (farClip - nearClip);
    P(3, 3) = 1.0;
    return P * V * M;
}

Eigen::Vector2d OrthoCameraPlacement::axisAspectAndDiagonal(const Extent& e)
{
    const double du = e.u1 - e.u0, dv = e.v1 - e.v0;
    return {du > 0 && dv > 0 ? dv / du : 0.0, std::sqrt(dv * dv + du * du)};
}

double OrthoCameraPlacement::groundSampleDistance(double diagonal, int width, int height)
{
    const double pixels = std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    return diagonal > 0 && pixels > 0 ? diagonal / pixels : 0.0;
}

bool OrthoCameraPlacement::outputSize(double diagonal, double aspect, double g, int& width, int& height)
{
    if (!(diagonal > 0 && aspect > 0 && g > 0))
        return false;
    const double c = std::sqrt(aspect * aspect + 1.0);
    // The inverse of groundSampleDistance(): diagonal 50, aspect 0.75 and g 0.05 give c = 1.25, w
    // = 1000 / 1.25 = 800 and h = 600, whose pixel diagonal is 1000 again.
    const double w = diagonal / g / c, h = w * aspect;
    const auto truncate = [](double x) {
        const double limit = 2147483647.0;
        // The tolerance turns 599.9999999999 into 600 and grows with x. The limit comes before the
        // cast because an out-of-range cast to int is undefined. A coarse g can still give 0.
        return static_cast<int>(std::min(limit, std::floor(x + 1e-9 * std::max(1.0, x))));
    };
    width = truncate(w);
    height = truncate(h);
    return true;
}

std::array<double, 6> OrthoCameraPlacement::pixelToWorld(const OrthoPhotoOptions& options)
{
    const auto point = [&options](double column, double row) {
        const Eigen::Vector2d view = options.viewOfPixel(column, row);
        const Eigen::Vector4d p = options.inverseViewProjection * Eigen::Vector4d(view(0), view(1),
                                                                                  options.startDepth, 1.0);
        const Eigen::Vector3d world = p.head<3>() / p(3);
        return Eigen::Vector3d(options.referencePlane.project(world).col(0));
    };
    // An affine map is fixed by three pixels: the origin gives c and f, and one step right or down
    // gives the factors. An origin at (100, 200) with steps (0.05, 0) and (0, -0.05) returns
    // {0.05, 0, 100, 0, -0.05, 200}.
    const Eigen::Vector3d o = point(0, 0), right = point(1, 0) - o, down = point(0, 1) - o;
    return {right(0), down(0), o(0), right(1), down(1), o(1)};
}

Eigen::Vector3d OrthoCameraPlacement::pixelOfPoint(const OrthoPhotoOptions& options,
                                                   const Eigen::Matrix4d& viewProjection,
                                                   const Eigen::Vector3d& point)
{
    const Eigen::Vector4d p = viewProjection * point.homogeneous();
    const Eigen::Vector3d view = p.head<3>() / p(3);
    const Eigen::Vector2d pixel = options.pixelOfView(view(0), view(1));
    return {pixel(0), pixel(1), view(2)};
}
