/*
 * Places the orthographic camera over the reference plane and derives the options of a run from
 * it. planePoints supplies the plane in workspace coordinates, and planeFrame turns it into world
 * axes, which come back in through mValues.frame for the pose and projection methods. run joins
 * the fitted plane with viewProjection and checks the result; ghostCorners builds on run to
 * outline the output on the plane. Camera poses are in world coordinates while the plane and the
 * projection's input are in workspace coordinates, so each step has to keep to its own space.
 */
#include "InterfaceCore/Orthophoto/OrthoViewPlacement.h"

#include <algorithm>
#include <cmath>

#include "VeskCore/Math/Plane.h"

namespace {

// The axes become the matrix columns and must be orthonormal and right-handed, or the matrix is no
// rotation and the quaternion is meaningless. Normalising removes rounding only.
Eigen::Quaterniond fromAxes(const Eigen::Vector3d& x, const Eigen::Vector3d& y, const Eigen::Vector3d& z)
{
    Eigen::Matrix3d m;
    m << x, y, z;
    return Eigen::Quaterniond(m).normalized();
}

double radians(double degrees) { return degrees * M_PI / 180.0; }

Eigen::Vector3d transformed(const Eigen::Matrix4d& M, const Eigen::Vector3d& p)
{
    const Eigen::Vector4d q = M * p.homogeneous();
    return q.head<3>() / q(3);
}

} // namespace

Eigen::MatrixXd OrthoViewPlacement::planePoints() const
{
    if (mValues.mode == OrthoPhotoReferenceMode::Axis)
        return OrthoCameraPlacement::axisPlanePoints(mValues.axis, mValues.extent);
    return mValues.referencePoints;
}

std::optional<OrthoCameraPlacement::Frame> OrthoViewPlacement::planeFrame() const
{
    // The axis mode needs no fit, so it returns a frame whatever the extent holds.
    if (mValues.mode == OrthoPhotoReferenceMode::Axis)
        return OrthoCameraPlacement::axisFrame(mValues.axis, mValues.worldOrientation);
    Eigen::MatrixXd points = planePoints();
    if (points.cols() < 3 || VeskCore::Plane::isDegenerate(points))
        return std::nullopt;
    // The fit is done in world coordinates because the saved camera it is compared with is given
    // there.
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        points.col(i) = transformed(mValues.worldTransform, points.col(i));
    VeskCore::Plane plane;
    plane.fit(points);
    Eigen::Vector3d n = plane.getNormal();
    // The signed distance of the saved camera decides the normal's direction. For the plane z = 0
    // with normal (0, 0, 1) and a camera at z = -5 it is -5, so the normal becomes (0, 0, -1).
    const double side = n.dot(mValues.savedCameraPosition) + plane.getCoefficients()(3);
    if (static_cast<float>(side) < 0)
        n = -n;
    const Eigen::Matrix3d axes = mValues.savedCameraOrientation.normalized().toRotationMatrix();
    Eigen::Vector3d v = axes.col(1);
    // The camera's up axis guides the frame's v. Within about 8 degrees of the normal its cross
    // product would be poorly defined, so the viewing direction (minus the camera's z axis)
    // replaces it.
    if (std::abs(v.dot(n)) > 0.99f)
        v = -axes.col(2);
    Eigen::Vector3d u = v.cross(n);
    if (u.norm() > 0)
        u.normalize();
    // Recomputed from n and u so that the three axes are perpendicular and right-handed. With v =
    // (0, 1, 0) and n = (0, 0, 1), u is (1, 0, 0) and v stays the same.
    v = n.cross(u);
    if (v.norm() > 0)
        v.normalize();
    OrthoCameraPlacement::Frame frame;
    frame.n = n.normalized();
    frame.v = v;
    frame.u = u;
    return frame;
}

Eigen::Vector3d OrthoViewPlacement::planeOrigin() const
{
    const Eigen::MatrixXd points = planePoints();
    // The current view is anchored at its first point, the other modes at the mean of theirs. At
    // least one point is required.
    const Eigen::Vector3d p = mValues.mode == OrthoPhotoReferenceMode::CurrentView
                                  ? Eigen::Vector3d(points.col(0))
                                  : Eigen::Vector3d(points.rowwise().mean());
    return mValues.hasScene ? transformed(mValues.worldTransform, p) : p;
}

OrthoViewPlacement::Pose OrthoViewPlacement::poseFromPlane() const
{
    const OrthoCameraPlacement::Frame& f = mValues.frame;
    const double d = mValues.distance;
    // A negative distance puts the camera on the other side, so it has to face the opposite way.
    // Turning n and u together while v stays keeps the axes right-handed.
    const Eigen::Vector3d n = d < 0 ? Eigen::Vector3d(-f.n) : f.n;
    const Eigen::Vector3d u = d < 0 ? Eigen::Vector3d(-f.u) : f.u;
    const Eigen::AngleAxisd turn(radians(mValues.rotation), n);
    Pose pose;
    pose.orientation = (Eigen::Quaterniond(turn) * fromAxes(u, f.v, n)).normalized();
    // The distance runs along the frame's own normal, not the turned-over one: d = -40 lands 40
    // units behind the plane. The offsets follow the axes after the rotation.
    pose.position = planeOrigin() + d * f.n + mValues.x * (turn * u) + mValues.y * (turn * f.v);
    pose.window = OrthoCameraPlacement::orthoWindow(d);
    return pose;
}

OrthoViewPlacement::Pose OrthoViewPlacement::poseOnExtent() const
{
    const OrthoCameraPlacement::Frame& f = mValues.frame;
    const OrthoCameraPlacement::Extent& e = mValues.extent;
    const double um = (e.u0 + e.u1) / 2;
    const double vm = (e.v0 + e.v1) / 2;
    const Eigen::Vector3d P = OrthoCameraPlacement::pointOnAxisPlane(mValues.axis, um, vm, e.depth);
    // The camera stands off by the longer side in world units: an extent of 4 x 2 at scale 10
    // gives 40.
    const double m = std::max(std::abs(e.v0 - e.v1), std::abs(e.u0 - e.u1)) * mValues.worldScale;
    const Eigen::AngleAxisd turn(radians(mValues.extentRotation), f.n);
    Pose pose;
    pose.orientation = (Eigen::Quaterniond(turn) * fromAxes(f.u, f.v, f.n)).normalized();
    pose.position = transformed(mValues.worldTransform, P) + m * f.n;
    pose.window = OrthoCameraPlacement::orthoWindow(m);
    return pose;
}

Eigen::Matrix4d OrthoViewPlacement::viewProjection() const
{
    if (!mValues.hasCamera || !mValues.hasScene)
        return Eigen::Matrix4d::Identity();
    const OrthoPlacementValues::View& camera = mValues.view;
    const Eigen::Matrix4d& M = mValues.worldTransform;
    // The part of the view (or the extent) the output covers is its outer
    // border: the projection spans the centres of its first and last pixels,
    // so that pixels are square and as large as the ground sample distance.
    const int W = mValues.outputWidth, H = mValues.outputHeight;
    // With W = 100 and a window 50 wide, the projection spans 49.5, the distance between the first
    // and last pixel centres.
    if (mValues.mode != OrthoPhotoReferenceMode::Axis)
        return OrthoCameraPlacement::viewProjection(M, camera.position, camera.orientation,
                                                    camera.orthoWindowWidth * (W - 1) / W,
                                                    camera.orthoWindowHeight * (H - 1) / H, camera.nearClip,
                                                    camera.farClip);
    // On the axis plane one pixel size on both axes, the larger of the two
    // the extent and the whole numbers of pixels give: the border grows by
    // at most a pixel on the other axis (about the same centre).
    const OrthoCameraPlacement::Extent& e = mValues.extent;
    const double s = mValues.worldScale;
    // An extent of 10 x 4.95 at scale 1 and 100 x 50 pixels gives 0.1 and 0.099. The larger, 0.1,
    // makes du = 9.9 and dv = 4.9, with an outer border of 10 x 5.
    const double pixel = std::max((e.u1 - e.u0) * s / W, (e.v1 - e.v0) * s / H);
    const double du = pixel * (W - 1), dv = pixel * (H - 1);
    const double um = (e.u0 + e.u1) / 2;
    const double vm = (e.v0 + e.v1) / 2;
    const Eigen::Vector4d Pw = M * OrthoCameraPlacement::pointOnAxisPlane(mValues.axis, um, vm, e.depth).homogeneous();
    // Dividing by (W - 1) / W turns a centre-to-centre width back into the full one, 9.9 into 10.
    // It sets the camera's distance; the scale comes from du and dv.
    const double m = std::max(du, dv) / ((W - 1.0) / W);
    const Eigen::AngleAxisd turn(radians(mValues.extentRotation), mValues.frame.n);
    const Eigen::Quaterniond q =
        (Eigen::Quaterniond(turn) * fromAxes(mValues.frame.u, mValues.frame.v, mValues.frame.n)).normalized();
    // The depth range from 0 to 2 * m + 1 holds the plane, which lies m in front of the camera.
    return OrthoCameraPlacement::viewProjection(M, Pw.head<3>() / Pw(3) + m * mValues.frame.n, q, du, dv, 0.0,
                                                2 * m + 1.0);
}

OrthoViewPlacement::Run OrthoViewPlacement::run() const
{
    Run out;
    OrthoPhotoOptions& options = out.options;
    const bool axisMode = mValues.mode == OrthoPhotoReferenceMode::Axis;
    options.outputWidth = mValues.outputWidth;
    options.outputHeight = mValues.outputHeight;
    // On the axis plane the view is given the output's own proportions, so viewScale is (1, 1) and
    // nothing is cut off.
    options.viewportWidth = axisMode ? options.outputWidth : mValues.windowWidth;
    options.viewportHeight = axisMode ? options.outputHeight : mValues.windowHeight;
    const Eigen::MatrixXd points = planePoints();
    // Returns with planeFound still unset, which tells this case apart from options that check
    // refuses.
    if (points.cols() < 3 || VeskCore::Plane::isDegenerate(points))
        return out;
    out.planeFound = true;
    VeskCore::Plane plane;
    plane.fit(points);
    const Eigen::Matrix4d vp = viewProjection();
    out.viewProjection = vp;
    if (mValues.hasCamera && mValues.hasScene) {
        // The plane was fitted in workspace coordinates, so the world viewing direction is rotated
        // back before the comparison. A positive product means the normal points away from the
        // viewer: looking along (0, 0, -1) at a normal of (0, 0, -1) gives 1, and the plane is
        // flipped.
        const Eigen::Vector3d direction = mValues.worldOrientation.inverse() * mValues.view.direction;
        if (direction.dot(plane.getNormal()) > 0)
            plane.flip();
    }
    options.referencePlane = plane;
    options.inverseViewProjection = vp.inverse();
    // The mean normalised depth of the plane's points, so that the pixel points start near the
    // plane.
    double depth = 0;
    for (Eigen::Index i = 0; i < points.cols(); ++i) {
        const Eigen::Vector4d p = vp * Eigen::Vector3d(points.col(i)).homogeneous();
        depth += p(2) / p(3);
    }
    options.startDepth = depth / points.cols();
    options.maxCamerasPerPixel = mValues.camerasPerPixel;
    // With one camera per pixel there is nothing to blend across, so the chosen blending is
    // overridden.
    options.blending = mValues.camerasPerPixel == 1 ? OrthoPhotoOptions::Blending::Mean : mValues.blending;
    options.useColorBalance = mValues.colorBalance;
    options.composeImage = mValues.composeImage;
    out.problem = options.check();
    return out;
}

std::vector<Eigen::Vector3d> OrthoViewPlacement::ghostCorners() const
{
    const Run r = run();
    if (!r.ok())
        return {};
    const OrthoPhotoOptions& options = r.options;
    // The outer border of the output: half a pixel beyond the edge centres.
    const double W = options.outputWidth, H = options.outputHeight;
    const Eigen::Vector2d cover = options.viewScale();
    // For W = 101 and full cover the centres are 2 / 100 = 0.02 apart, and tx = 1.01 adds the
    // missing half pixel of 0.01.
    const double tx = cover(0) * W / (W - 1), ty = cover(1) * H / (H - 1);
    std::vector<Eigen::Vector3d> corners;
    // The corners run round the border: lower left, upper left, upper right, lower right as seen
    // in the view.
    for (const Eigen::Vector2d& c : {Eigen::Vector2d(-tx, -ty), Eigen::Vector2d(-tx, ty), Eigen::Vector2d(tx, ty),
                                     Eigen::Vector2d(tx, -ty)}) {
        const Eigen::Vector4d p = options.inverseViewProjection * Eigen::Vector4d(c(0), c(1), options.startDepth, 1);
        corners.push_back(options.referencePlane.project(Eigen::MatrixXd(p.head<3>() / p(3))).col(0));
    }
    return corners;
}

Eigen::Vector2d OrthoViewPlacement::aspectAndDiagonal() const
{
    if (mValues.mode == OrthoPhotoReferenceMode::Axis)
        return OrthoCameraPlacement::axisAspectAndDiagonal(mValues.extent);
    // (0, 0) stands for "not available". The window sizes are tested because viewScale divides by
    // them, and the negated comparison also catches a NaN scale.
    if (!mValues.hasCamera || !mValues.hasScene || mValues.windowWidth <= 0 || mValues.windowHeight <= 0 ||
        !(mValues.worldScale > 0))
        return {0, 0};
    // The part of the view the output covers, in workspace units.
    OrthoPhotoOptions o;
    o.outputWidth = mValues.outputWidth;
    o.outputHeight = mValues.outputHeight;
    o.viewportWidth = mValues.windowWidth;
    o.viewportHeight = mValues.windowHeight;
    const Eigen::Vector2d cover = o.viewScale();
    const double s = mValues.worldScale;
    // World lengths are divided by the scale to reach workspace units. A fully covered window of
    // 40 x 30 at scale 10 becomes 4 x 3, so the diagonal is 5; a 400 x 300 output gives the aspect
    // 0.75, height over width.
    const double w = mValues.view.orthoWindowWidth / s * cover(0);
    const double h = mValues.view.orthoWindowHeight / s * cover(1);
    return {static_cast<double>(o.outputHeight) / o.outputWidth, std::sqrt(w * w + h * h)};
}
