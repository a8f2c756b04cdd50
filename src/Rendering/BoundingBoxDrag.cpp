/*
 * Does the arithmetic of picking, moving, resizing and turning a box with world rays. The
 * transform builders stack workspace, position, orientation and half-extents, and localRay takes a
 * world ray through the inverse, so that each hit test runs against a plain cube, prism or torus.
 * pick names the target under a ray, beginDrag stores the selected face or ring with a grab point
 * in its local frame, and dragTo compares later rays with that point. The workspace transform must
 * be current before a world ray comes in.
 */
#include "Rendering/BoundingBoxDrag.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Rendering/GizmoShapes.h"
#include "Rendering/TransformsGizmo.h"

namespace {

using DragRay = BoundingBoxDrag::Ray;

// How far behind the centre, in box units, the drag axis line starts. Points in normal reach then
// have a positive parameter, and subtracting 1000 gives the coordinate along the face normal.
constexpr double kDragAxisLineOrigin = 1000.0;

// Entry distance of the ray into the box [lo, hi]; 0 when it starts inside.
bool dragRayBox(const DragRay& ray, const Eigen::Vector3d& lo, const Eigen::Vector3d& hi, double& distance)
{
    // Starting near at 0 makes a box behind the ray miss, as far is then negative. With z in [-1,
    // 1], origin z 5 and direction z -1, the slab gives near 4 and far 6.
    double near = 0.0, far = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        const double o = ray.origin[i], d = ray.direction[i];
        if (d == 0.0) {
            if (o < lo[i] || o > hi[i])
                return false;
            continue;
        }
        double t0 = (lo[i] - o) / d, t1 = (hi[i] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    distance = near;
    return true;
}

// Both sides count; only hits ahead of the origin.
bool dragRayTriangle(const DragRay& ray, const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                 double& distance)
{
    const Eigen::Vector3d e1 = b - a, e2 = c - a;
    const Eigen::Vector3d p = ray.direction.cross(e2);
    const double det = e1.dot(p);
    // The ray is parallel to the triangle or the triangle has no area. The sign of det is not
    // tested, so both sides count.
    if (std::abs(det) < 1e-15)
        return false;
    const Eigen::Vector3d s = ray.origin - a;
    const double u = s.dot(p) / det;
    if (u < 0.0 || u > 1.0)
        return false;
    const Eigen::Vector3d q = s.cross(e1);
    const double v = ray.direction.dot(q) / det;
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double t = e2.dot(q) / det;
    if (t < 0.0)
        return false;
    distance = t;
    return true;
}

// The plane y = 0 of a ring frame; only hits ahead.
bool dragRayRingPlane(const DragRay& ray, double& distance)
{
    const double denominator = ray.direction.y();
    if (std::abs(denominator) < std::numeric_limits<float>::epsilon())
        return false;
    distance = -ray.origin.y() / denominator;
    return distance >= 0.0;
}

// A sphere about the origin; a start inside hits at 0.
bool dragRaySphere(const DragRay& ray, double radius, double& distance)
{
    const double c = ray.origin.squaredNorm() - radius * radius;
    if (c <= 0.0) {
        distance = 0.0;
        return true;
    }
    const double a = ray.direction.squaredNorm();
    const double b = 2.0 * ray.origin.dot(ray.direction);
    const double discriminant = b * b - 4.0 * a * c;
    if (a == 0.0 || discriminant < 0.0)
        return false;
    // From outside, both roots have the same sign, so the smaller one is the entry and a negative
    // value puts the whole sphere behind the ray.
    const double t = (-b - std::sqrt(discriminant)) / (2.0 * a);
    if (t < 0.0)
        return false;
    distance = t;
    return true;
}

} // namespace

// Eigen multiplies on the right here, so a point is turned, then moved, then taken through the
// workspace. The half-extents are left out, which keeps the rings round.
Eigen::Affine3d BoundingBoxDrag::boxNodeToWorld() const
{
    Eigen::Affine3d t = mWorkspace;
    t.translate(mPosition);
    t.rotate(mOrientation);
    return t;
}

Eigen::Affine3d BoundingBoxDrag::boxToWorld() const
{
    Eigen::Affine3d t = boxNodeToWorld();
    t.scale(mSize);
    return t;
}

Eigen::Affine3d BoundingBoxDrag::ringToWorld(int ring) const
{
    Eigen::Affine3d t = boxNodeToWorld();
    t.rotate(ringRotation(ring));
    return t;
}

// The half-extents are already in boxToWorld, so handles stretch with the box: with an x
// half-extent of 10, handle 0 runs from 10 to 20 along the box's x axis.
Eigen::Affine3d BoundingBoxDrag::handleToWorld(int handle) const
{
    Eigen::Affine3d t = boxToWorld();
    t.translate(handleOffset(handle));
    t.rotate(handleRotation(handle));
    return t;
}

Eigen::Vector3d BoundingBoxDrag::derivedPosition() const { return mWorkspace * mPosition; }

Eigen::Quaterniond BoundingBoxDrag::derivedOrientation() const
{
    Eigen::Matrix3d rotation, scaling;
    mWorkspace.computeRotationScaling(&rotation, &scaling);
    return Eigen::Quaterniond(rotation) * mOrientation;
}

Eigen::Vector3d BoundingBoxDrag::derivedScale() const
{
    Eigen::Matrix3d rotation, scaling;
    mWorkspace.computeRotationScaling(&rotation, &scaling);
    return scaling.diagonal().cwiseProduct(mSize);
}

// The box's rings and handles stand as the gizmo's rails and arrows.
Eigen::Quaterniond BoundingBoxDrag::ringRotation(int ring) { return TransformsGizmo::railRotation(ring); }

Eigen::Quaterniond BoundingBoxDrag::handleRotation(int handle) { return TransformsGizmo::arrowRotation(handle); }

Eigen::Vector3d BoundingBoxDrag::handleOffset(int handle) { return TransformsGizmo::handleDirection(handle); }

int BoundingBoxDrag::faceAxis(int face)
{
    switch (face) {
    case 0:
    case 1: return 2;
    case 2:
    case 3: return 0;
    case 4:
    case 5: return 1;
    default: return -1;
    }
}

int BoundingBoxDrag::handleFace(int handle)
{
    static const int faces[6] = {PosX, NegX, PosY, NegY, PosZ, NegZ};
    return handle >= 0 && handle < 6 ? faces[handle] : NoFace;
}

void BoundingBoxDrag::setEditMode(int mode)
{
    mEditMode = mode;
    mHandleVisible.fill(mode == Translation);
}

void BoundingBoxDrag::setHandleVisible(int handle, bool visible)
{
    if (handle >= 0 && handle < 6)
        mHandleVisible[std::size_t(handle)] = visible;
}

void BoundingBoxDrag::faceCamera(const Eigen::Vector3d& cameraWorldPosition)
{
    if (mEditMode != Translation)
        return;
    Eigen::Vector3d d = derivedPosition() - cameraWorldPosition;
    if (d.norm() > 0.0)
        d.normalize();
    const Eigen::Matrix3d axes = derivedOrientation().toRotationMatrix();
    for (int i = 0; i < 3; ++i) {
        // d points away from the camera, so a negative product means the axis comes towards it. A
        // camera at (10, 0, 0) and an unturned box at the origin give -1 for x: handle 0 shows and
        // handle 1 hides. At exactly 0 both hide.
        const double facing = d.dot(axes.col(i));
        mHandleVisible[std::size_t(2 * i)] = facing < 0.0;
        mHandleVisible[std::size_t(2 * i + 1)] = -facing < 0.0;
    }
}

void BoundingBoxDrag::setUniformScale(double v) { mSize = Eigen::Vector3d::Constant(v); }

void BoundingBoxDrag::clampSize()
{
    const Eigen::Vector3d world = derivedScale();
    // Only z decides. Under an identity workspace with limits 2 and 500, half-extents (3, 4, 5)
    // become a cube of 5 and (1, 1, 1) a cube of 2.
    double v = std::min(world.z(), double(mMaximumSize));
    v = std::max(v, double(mMinimumSize));
    if (!(world.x() == v && world.y() == v && world.z() == v))
        setUniformScale(v);
}

void BoundingBoxDrag::setMaximumSize(float size)
{
    // A maximum below the minimum is raised to it, so the limits do not cross; to lower both, set
    // the minimum first.
    mMaximumSize = mMinimumSize > size ? mMinimumSize : size;
    clampSize();
}

void BoundingBoxDrag::setMinimumSize(float size)
{
    mMinimumSize = size > mMaximumSize ? mMaximumSize : size;
    clampSize();
}

void BoundingBoxDrag::reset()
{
    mMinimumSize = mMaximumSize < 2.0f ? mMaximumSize : 2.0f;
    clampSize();
    mMaximumSize = mMinimumSize > 500.0f ? mMinimumSize : 500.0f;
    clampSize();
    mOrientation = Eigen::Quaterniond::Identity();
    mPosition = Eigen::Vector3d::Zero();
    mSize = Eigen::Vector3d::Ones();
    setEditMode(None);
    clearDragState();
}

void BoundingBoxDrag::applyTransform(const Eigen::Vector3d& t, const Eigen::Vector3d& degrees,
                                     const Eigen::Vector3d& s)
{
    setBox(WorkspaceBox{mPosition, mSize, mOrientation}.transformed(t, degrees, s));
}

void BoundingBoxDrag::applyInverseTransform(const Eigen::Vector3d& t, const Eigen::Vector3d& degrees,
                                            const Eigen::Vector3d& s)
{
    setBox(WorkspaceBox{mPosition, mSize, mOrientation}.inverseTransformed(t, degrees, s));
}

void BoundingBoxDrag::setBox(const WorkspaceBox& box)
{
    mPosition = box.centre;
    mOrientation = box.orientation.normalized();
    mSize = box.halfExtents;
}

// The direction goes through the linear part only, as a translation must not shift it. It is
// normalised, so distances count in local units: with half-extents of 10, a hit 40 project units
// away is at 4 in the box frame. No half-extent may be zero, or toWorld has no inverse.
BoundingBoxDrag::Ray BoundingBoxDrag::localRay(const Eigen::Affine3d& toWorld, const Ray& ray)
{
    const Eigen::Affine3d inverse = toWorld.inverse(Eigen::Affine);
    Ray local{inverse * ray.origin, inverse.linear() * ray.direction};
    if (local.direction.norm() > 0.0)
        local.direction.normalize();
    return local;
}

BoundingBoxDrag::Ray BoundingBoxDrag::boxLocalRay(const Ray& ray) const { return localRay(boxToWorld(), ray); }

BoundingBoxDrag::Ray BoundingBoxDrag::ringLocalRay(int ring, const Ray& ray) const
{
    if (ring < 0 || ring > 2)
        return Ray{Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()};
    return localRay(ringToWorld(ring), ray);
}

BoundingBoxDrag::Ray BoundingBoxDrag::handleLocalRay(int handle, const Ray& ray) const
{
    if (handle < 0 || handle > 5)
        return Ray{Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitZ()};
    return localRay(handleToWorld(handle), ray);
}

// Finds the points whose connecting segment is perpendicular to both lines. For a = (3, 0, 5) + s
// (0, 0, -1) and b = (-1000, 0, 0) + t (1, 0, 0), l is 0, m is 1 and w is (1003, 0, 5), which
// gives (5, 1003).
Eigen::Vector2d BoundingBoxDrag::closestLineParameters(const Ray& a, const Ray& b)
{
    const double g = b.direction.dot(b.direction);
    const double h = a.direction.dot(a.direction);
    const double l = a.direction.dot(b.direction);
    const double m = g * h - l * l;
    // For unit directions m is the squared sine of the angle between them, so this stops nearly
    // parallel lines before the division.
    if (std::abs(m) < double(1e-6f))
        return Eigen::Vector2d::Zero();
    const Eigen::Vector3d w = a.origin - b.origin;
    return Eigen::Vector2d((l * b.direction.dot(w) - g * a.direction.dot(w)) / m,
                           (h * b.direction.dot(w) - l * a.direction.dot(w)) / m);
}

bool BoundingBoxDrag::hitLocalBox(const Ray& ray, double& distance) const
{
    return dragRayBox(boxLocalRay(ray), Eigen::Vector3d::Constant(-1.0), Eigen::Vector3d::Ones(), distance);
}

// The hit is found in the handle's frame, whose units depend on the half-extents, then carried
// through the world into the box frame. Distances of different handles can so be compared, and
// beginDrag can use them along its box ray. A miss gives -1, and callers also pass over 0, a ray
// starting inside the handle.
double BoundingBoxDrag::handlePickDistance(int handle, const Ray& ray) const
{
    if (handle < 0 || handle > 5)
        return -1.0;
    const Ray local = handleLocalRay(handle, ray);
    double t = 0.0;
    if (!dragRayBox(local, Eigen::Vector3d(-0.05, 0.0, -0.05), Eigen::Vector3d(0.05, 1.0, 0.05), t))
        return -1.0;
    const Eigen::Vector3d world = handleToWorld(handle) * (local.origin + t * local.direction);
    const Eigen::Vector3d inBox = boxToWorld().inverse(Eigen::Affine) * world;
    const Ray box = boxLocalRay(ray);
    return (inBox - box.origin).norm() / box.direction.norm();
}

// The norm of the half-extents reaches from the centre to a corner, so the ring clears the
// corners: half-extents of one give about 1.91.
double BoundingBoxDrag::ringRadius() const { return double(1.1f) * mSize.norm(); }

double BoundingBoxDrag::ringThickness() const { return ringRadius() * double(0.1f); }

// Ring frames carry no half-extents, so the torus is built at full size on each call. The three
// frames differ only by a rotation, which lets pick compare their distances.
double BoundingBoxDrag::ringPickDistance(int ring, const Ray& ray, float tubeFactor) const
{
    if (ring < 0 || ring > 2)
        return -1.0;
    const Ray local = ringLocalRay(ring, ray);
    const GizmoShapes::Points torus =
        GizmoShapes::torusTriangles(100, 5, float(ringRadius()), float(tubeFactor * ringThickness()));
    double best = -1.0;
    for (std::size_t i = 0; i + 2 < torus.size(); i += 3) {
        double t = 0.0;
        if (dragRayTriangle(local, torus[i], torus[i + 1], torus[i + 2], t) && (best < 0.0 || t < best))
            best = t;
    }
    return best;
}

BoundingBoxDrag::Target BoundingBoxDrag::pick(const Ray& ray, float tubeFactor) const
{
    if (mEditMode == Translation || mEditMode == Scale) {
        double t = 0.0;
        if (hitLocalBox(ray, t))
            return Box;
        if (mEditMode == Translation)
            for (int k = 0; k < 6; ++k)
                if (mHandleVisible[std::size_t(k)] && handlePickDistance(k, ray) > 0.0)
                    return Box;
        return Nothing;
    }
    if (mEditMode == Rotation) {
        int best = -1;
        double bestDistance = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double d = ringPickDistance(j, ray, tubeFactor);
            if (d >= 0.0 && (best < 0 || d < bestDistance)) {
                best = j;
                bestDistance = d;
            }
        }
        return best < 0 ? Nothing : Target(best);
    }
    return Nothing;
}

void BoundingBoxDrag::clearDragState()
{
    mSelectedFace = NoFace;
    mSelectedRing = -1;
    mGrabPoint.setZero();
    mRotationAxis.setZero();
    if (mEditMode == Translation)
        mHandleVisible.fill(true);
}

bool BoundingBoxDrag::beginDrag(const Ray& ray, Target target)
{
    // Comes first, so a press that hits nothing still drops the earlier selection, and the handle
    // search below takes in handles that faceCamera had hidden.
    clearDragState();
    if ((mEditMode == Translation || mEditMode == Scale) && target == Box) {
        const Ray b = boxLocalRay(ray);
        double t = 0.0;
        if (dragRayBox(b, Eigen::Vector3d::Constant(-1.0), Eigen::Vector3d::Ones(), t)) {
            const Eigen::Vector3d g = b.origin + t * b.direction;
            // On the cube's surface the largest component tells the face: (0.2, -1, 0.4) picks y
            // and, being negative, NegY. On a tie the earlier axis stays.
            int axis = 0;
            if (std::abs(g.y()) > std::abs(g.x()))
                axis = 1;
            if (std::abs(g.z()) > std::abs(g[axis]))
                axis = 2;
            mSelectedFace = axis == 0 ? (g.x() > 0 ? PosX : NegX)
                          : axis == 1 ? (g.y() > 0 ? PosY : NegY)
                                      : (g.z() > 0 ? PosZ : NegZ);
            const Eigen::Vector3d n = GizmoShapes::boxFaceNormal(unsigned(mSelectedFace));
            if (std::abs(n.dot(b.direction)) > 0.995) {
                // Seen head-on: a drag along the axis would be ill-defined.
                mSelectedFace = NoFace;
                return false;
            }
            // The grab point is where the ray comes closest to the axis line, not the hit on the
            // face. dragTo computes the same point, so an unmoved ray gives no displacement.
            const Eigen::Vector2d st = closestLineParameters(b, Ray{-kDragAxisLineOrigin * n, n});
            mGrabPoint = b.origin + st.x() * b.direction;
            return true;
        }
        int best = -1;
        double bestDistance = 0.0;
        for (int k = 0; k < 6; ++k) {
            if (!mHandleVisible[std::size_t(k)])
                continue;
            const double d = handlePickDistance(k, ray);
            if (d > 0.0 && (best < 0 || d < bestDistance)) {
                best = k;
                bestDistance = d;
            }
        }
        if (best < 0)
            return false;
        mSelectedFace = handleFace(best);
        mGrabPoint = b.origin + bestDistance * b.direction;
        return true;
    }
    if (mEditMode == Rotation && target >= RingX && target <= RingZ) {
        const int j = int(target);
        const Ray r = ringLocalRay(j, ray);
        double t = 0.0;
        // The sphere supplies a grab point even when the ray does not meet the ring's plane ahead;
        // flattened to y = 0, it still gives a direction to measure angles from.
        if (!dragRaySphere(r, ringRadius() + ringThickness(), t))
            return false;
        mGrabPoint = r.origin + t * r.direction;
        mSelectedRing = j;
        mRotationAxis = Eigen::Vector3d::Unit(j);
        if (dragRayRingPlane(r, t))
            mGrabPoint = r.origin + t * r.direction;
        mGrabPoint.y() = 0.0;
        return true;
    }
    return false;
}

bool BoundingBoxDrag::dragTo(const Ray& ray)
{
    if ((mEditMode == Translation || mEditMode == Scale) && mSelectedFace >= 0 && mSelectedFace <= 5) {
        const Ray b = boxLocalRay(ray);
        const Eigen::Vector3d n = GizmoShapes::boxFaceNormal(unsigned(mSelectedFace));
        const Eigen::Vector2d st = closestLineParameters(b, Ray{-kDragAxisLineOrigin * n, n});
        // Parallel lines also return zero here, so such a ray leaves the box alone.
        if (st.y() <= 0.0)
            return false;
        const int a = faceAxis(mSelectedFace);
        if (mEditMode == Scale) {
            const double u = st.y() - kDragAxisLineOrigin;
            if (std::abs(u) <= double(0.01f))
                return false;
            Eigen::Vector3d extents = mSize;
            // u is the pointer's place along the normal, 1 being the dragged face. With a
            // half-extent of 10 and u = 1.4 the new one is 12 and the centre shifts by 2, so the
            // dragged face goes from 10 to 14 and the opposite one stays at -10. The floor of 0.1
            // keeps the box transform invertible; the size limits play no part here.
            extents[a] = std::max((0.5 * u + 0.5) * mSize[a], 0.1);
            mPosition += mOrientation * Eigen::Vector3d((extents - mSize).cwiseProduct(n));
            mSize = extents;
            return true;
        }
        const Eigen::Vector3d p = b.origin + st.x() * b.direction;
        // The grab point needs no update, because the box frame moves along. With a half-extent of
        // 10, a grab at 0.2 and a pointer at 0.5 move the box by 3, and the same ray then reads
        // 0.2 again.
        const double amount = (p[a] - mGrabPoint[a]) * mSize[a];
        mPosition += amount * (mOrientation * Eigen::Vector3d::Unit(a));
        return amount != 0.0;
    }
    if (mEditMode == Rotation && mSelectedRing >= 0) {
        const Ray r = ringLocalRay(mSelectedRing, ray);
        double t = 0.0;
        if (!dragRayRingPlane(r, t))
            return false;
        Eigen::Vector3d p = r.origin + t * r.direction;
        p.y() = 0.0;
        const double rho = p.norm();
        if (rho < 0.2)
            return false;
        Eigen::Vector3d g = mGrabPoint;
        if (g.norm() > 0.0)
            g.normalize();
        const Eigen::Vector3d pn = p / rho;
        // Rounding can push the dot product past 1, where acos gives NaN. acos has no sign, so the
        // cross product below supplies it: from (1, 0, 0) to (0, 0, -1) is +90 degrees about +Y.
        const double angle = std::acos(std::clamp(g.dot(pn), -1.0, 1.0));
        if (std::abs(angle) <= double(0.01f))
            return false;
        const double sign = g.cross(pn).dot(Eigen::Vector3d::UnitY()) < 0.0 ? -1.0 : 1.0;
        // Multiplying on the right turns about the box's own axis. The ring frame turns with it,
        // so the grab point stays valid, and moves too small to count add up until they pass 0.01
        // radians.
        mOrientation = (mOrientation * Eigen::AngleAxisd(sign * angle, mRotationAxis)).normalized();
        return true;
    }
    return false;
}
