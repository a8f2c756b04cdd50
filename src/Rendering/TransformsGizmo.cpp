/*
 * Holds the placement edited by a move, rotate and scale gizmo, and does the ray geometry for
 * picking and dragging its handles; the drawing is left to others. pickHandle names the handle
 * under a ray, beginDrag takes that name and stores mode, handle and grab point, each drag then
 * changes position, orientation or scale, and endDrag reports the mode and clears it. Arrows and
 * cubes are numbered 0 to 5, two per axis with the positive one first, and rails 0 to 2. The grab
 * point is in the handle's own frame, which follows the target, so each drag step applies only
 * what is left to catch up.
 */
#include "Rendering/TransformsGizmo.h"

#include <cmath>
#include <limits>

#include "Rendering/GizmoShapes.h"

namespace {

// Single-precision constants of the handle shapes and thresholds.
const double kArrowOffset = 0.1f;
const double kArrowHalfWidth = 0.05f;
const double kArrowLength = 1.0f;
const double kRailRadius = 1.1f;
const double kMinimumRailRadius = 0.2f;
// Serves both as the least scale reading and as the least rotation in radians, about 0.57 degrees.
// The grab point stays put, so smaller turns add up until they count.
const double kMinimumChange = 0.01f;

Eigen::Vector3d parentScaleOf(const Eigen::Affine3d& transform)
{
    return transform.linear().colwise().norm().transpose();
}

// Keeps only the rotation of the transform, so a parent's scale cannot distort the handles.
Eigen::Quaterniond rotationOf(const Eigen::Affine3d& transform)
{
    return Eigen::Quaterniond(transform.rotation()).normalized();
}

// The line starts at -dir, so parameter u lies at (u - 1) * dir; drag subtracts that 1 again when
// scaling.
TransformsGizmo::Ray axisLine(int handle)
{
    const Eigen::Vector3d dir = TransformsGizmo::handleDirection(handle);
    return {-dir, dir};
}

// Ray against a triangle from both sides; distance or -1.
double hitTriangle(const TransformsGizmo::Ray& ray, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                   const Eigen::Vector3d& c)
{
    const Eigen::Vector3d e1 = b - a;
    const Eigen::Vector3d e2 = c - a;
    const Eigen::Vector3d p = ray.direction.cross(e2);
    const double det = e1.dot(p);
    // The ray runs parallel to the triangle's plane, or the triangle has no area. The sign of det
    // is not tested, which lets both sides count.
    if (std::abs(det) < 1e-12)
        return -1.0;
    const Eigen::Vector3d s = ray.origin - a;
    const double u = s.dot(p) / det;
    if (u < 0.0 || u > 1.0)
        return -1.0;
    const Eigen::Vector3d q = s.cross(e1);
    const double v = ray.direction.dot(q) / det;
    if (v < 0.0 || u + v > 1.0)
        return -1.0;
    // Negative for a triangle behind the origin, so callers must test for t >= 0 and not just for
    // -1.
    return e2.dot(q) / det;
}

} // namespace

TransformsGizmo::TransformsGizmo(std::string name, const Eigen::Vector3d& size, const Eigen::Vector3d& pivot)
    : mName(std::move(name)), mPivot(pivot), mSize(size)
{
}

std::string TransformsGizmo::arrowSuffix(int handle)
{
    static const char* const suffixes[6] = {"_xpos", "_xneg", "_ypos", "_yneg", "_zpos", "_zneg"};
    return handle >= 0 && handle < 6 ? suffixes[handle] : "";
}

std::string TransformsGizmo::arrowName(int handle) const
{
    return mName + arrowSuffix(handle) + "_manualObject";
}

std::string TransformsGizmo::cubeName(int handle) const
{
    return mName + "_scale" + arrowSuffix(handle) + "_manualObject";
}

std::string TransformsGizmo::railName(int rail) const
{
    static const char* const rails[3] = {"_xRail", "_yRail", "_zRail"};
    return rail >= 0 && rail < 3 ? mName + rails[rail] + "_manualObject" : std::string();
}

// Read from right to left: pivot to the origin, scale, rotate, move, and back to the pivot. With
// pivot (1, 0, 0), scale 2 and nothing else, the point (3, 0, 0) goes to 2, then 4, then 5 on x.
Eigen::Matrix4d TransformsGizmo::targetMatrix() const
{
    Eigen::Affine3d m = Eigen::Translation3d(mPivot) * Eigen::Translation3d(mPosition) * mOrientation *
                        Eigen::Scaling(mScale) * Eigen::Translation3d(-mPivot);
    return m.matrix();
}

void TransformsGizmo::setEnabledTransforms(int bits)
{
    mEnabledTransforms = bits;
    // With no transform left a running drag is dropped without an endDrag; mPosition, mOrientation
    // and mScale keep what it did so far.
    if (bits == 0) {
        mDragging = false;
        resetDrag();
    }
    applySize();
}

void TransformsGizmo::setSize(const Eigen::Vector3d& size)
{
    mSize = size;
    applySize();
}

// Takes the largest side, so the gizmo is uniform again even after a one-axis drag: size (1, 2, 1)
// gives 2. This overwrites the lengths set by setScreenScale.
void TransformsGizmo::applySize()
{
    const double m = mSize.maxCoeff();
    mGizmoScale = Eigen::Vector3d::Constant(m);
    mCubeScale = Eigen::Vector3d::Constant(m * ScaleHandleSize);
}

void TransformsGizmo::setScreenScale(double worldLength)
{
    // The grab point is measured in gizmo units and a scale drag keeps its progress in
    // mGizmoScale, so a new length in mid-drag would make the target jump.
    if (mDragging)
        return;
    mGizmoScale = Eigen::Vector3d::Constant(worldLength);
    mCubeScale = Eigen::Vector3d::Constant(0.1 * worldLength);
}

Eigen::Affine3d TransformsGizmo::pivotToWorld() const
{
    return mParent * Eigen::Translation3d(mPivot);
}

Eigen::Affine3d TransformsGizmo::targetToWorld() const
{
    return pivotToWorld() * Eigen::Translation3d(mPosition) * mOrientation * Eigen::Scaling(mScale);
}

Eigen::Vector3d TransformsGizmo::targetWorldPosition() const
{
    return pivotToWorld() * mPosition;
}

// Leaves out the parent's scale and mScale; the handles' size comes from mGizmoScale alone.
Eigen::Affine3d TransformsGizmo::gizmoToWorld() const
{
    return Eigen::Translation3d(targetWorldPosition()) * (rotationOf(mParent) * mOrientation) *
           Eigen::Scaling(mGizmoScale);
}

Eigen::Affine3d TransformsGizmo::arrowToWorld(int handle) const
{
    return gizmoToWorld() * Eigen::Translation3d(kArrowOffset * handleDirection(handle)) * arrowRotation(handle);
}

// Only the centre goes through the gizmo's scale. A one-axis scale drag thus moves the cubes along
// that axis without stretching them.
Eigen::Affine3d TransformsGizmo::cubeToWorld(int handle) const
{
    const Eigen::Affine3d gizmo = gizmoToWorld();
    const Eigen::Vector3d place = gizmo * (ScaleHandleDistance * handleDirection(handle));
    return Eigen::Translation3d(place) * (rotationOf(mParent) * mOrientation) * Eigen::Scaling(mCubeScale);
}

Eigen::Affine3d TransformsGizmo::railToWorld(int rail) const
{
    return gizmoToWorld() * railRotation(rail);
}

Eigen::Vector3d TransformsGizmo::handleDirection(int handle)
{
    Eigen::Vector3d d = Eigen::Vector3d::Zero();
    if (handle >= 0 && handle < 6)
        d[handle / 2] = handle % 2 == 0 ? 1.0 : -1.0;
    return d;
}

// Turns the arrow's own +Y to handleDirection(handle); handle 2 already points there and falls to
// the default.
Eigen::Quaterniond TransformsGizmo::arrowRotation(int handle)
{
    const double quarter = M_PI / 2;
    switch (handle) {
    case 0: return Eigen::Quaterniond(Eigen::AngleAxisd(-quarter, Eigen::Vector3d::UnitZ()));
    case 1: return Eigen::Quaterniond(Eigen::AngleAxisd(quarter, Eigen::Vector3d::UnitZ()));
    case 3: return Eigen::Quaterniond(Eigen::AngleAxisd(M_PI, Eigen::Vector3d::UnitX()));
    case 4: return Eigen::Quaterniond(Eigen::AngleAxisd(quarter, Eigen::Vector3d::UnitX()));
    case 5: return Eigen::Quaterniond(Eigen::AngleAxisd(-quarter, Eigen::Vector3d::UnitX()));
    default: return Eigen::Quaterniond::Identity();
    }
}

// Turns the ring's own Y axis to the rail's axis, so picking and dragging can work in the plane y
// = 0 for all three. Rail 1 merely turns within its plane.
Eigen::Quaterniond TransformsGizmo::railRotation(int rail)
{
    const double quarter = M_PI / 2;
    switch (rail) {
    case 0: return Eigen::Quaterniond(Eigen::AngleAxisd(-quarter, Eigen::Vector3d::UnitZ()));
    case 1: return Eigen::Quaterniond(Eigen::AngleAxisd(quarter, Eigen::Vector3d::UnitY()));
    case 2: return Eigen::Quaterniond(Eigen::AngleAxisd(quarter, Eigen::Vector3d::UnitX()));
    default: return Eigen::Quaterniond::Identity();
    }
}

// The direction is made unit length again, so distances along the result are in local units and
// cannot be compared across frames of different scale.
TransformsGizmo::Ray TransformsGizmo::localRay(const Eigen::Affine3d& toWorld, const Ray& ray)
{
    const Eigen::Affine3d inverse = toWorld.inverse();
    return {inverse * ray.origin, (inverse.linear() * ray.direction).normalized()};
}

// Returns the parameters of the nearest points, the ray's first and the line's second. A ray from
// (2, 0, 5) along (0, 0, -1) against the line of handle 0 has s = 3, t = -5 and m = 1, hence (5,
// 3): the point (2, 0, 0) on both.
Eigen::Vector2d TransformsGizmo::closestPoints(const Ray& ray, const Ray& line)
{
    const Eigen::Vector3d& d1 = ray.direction;
    const Eigen::Vector3d& d2 = line.direction;
    const double a = d2.dot(d2);
    const double b = d1.dot(d1);
    const double c = d2.dot(d1);
    const double m = a * b - c * c;
    // For unit directions m is the squared sine of the angle between them, so this catches lines
    // within about 0.001 radians of parallel, where the division would blow up.
    if (std::abs(m) < double(0.000001f))
        return Eigen::Vector2d::Zero();
    const Eigen::Vector3d w = ray.origin - line.origin;
    const double s = d2.dot(w);
    const double t = d1.dot(w);
    return {(s * c - t * a) / m, (s * b - t * c) / m};
}

bool TransformsGizmo::hitBox(const Ray& ray, const Eigen::Vector3d& low, const Eigen::Vector3d& high)
{
    // Starting at 0 rejects boxes wholly behind the origin, while an origin inside the box counts
    // as a hit. From (0, 0, 5) along -Z, a box of -1 to 1 is entered at 4 and left at 6.
    double near = 0.0;
    double far = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        const double o = ray.origin[k];
        const double d = ray.direction[k];
        // A ray parallel to this pair of faces either lies between them throughout or misses;
        // dividing by d would be meaningless.
        if (std::abs(d) < 1e-300) {
            if (o < low[k] || o > high[k])
                return false;
            continue;
        }
        double t0 = (low[k] - o) / d;
        double t1 = (high[k] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    return true;
}

double TransformsGizmo::railPickDistance(const Ray& ray)
{
    static const GizmoShapes::Points tube = GizmoShapes::torusTriangles(100, 5, 1.0f, 0.1f);
    double best = -1.0;
    for (std::size_t i = 0; i + 2 < tube.size(); i += 3) {
        const double t = hitTriangle(ray, tube[i], tube[i + 1], tube[i + 2]);
        if (t >= 0.0 && (best < 0.0 || t < best))
            best = t;
    }
    return best;
}

// Tries cubes, then arrows, then rails. Among cubes and arrows the first hit in index order wins,
// not the nearest; only rails are compared by distance. The axis bits are 1, 2, 4 for moving, 8,
// 16, 32 for rotating and 64, 128, 256 for scaling, so cube 5 needs 64 << 2 = 256.
std::string TransformsGizmo::pickHandle(const Ray& ray)
{
    if (!mInteractive)
        return {};
    mHoveredTranslation = mHoveredScale = mHoveredRotation = -1;
    if (mEnabledTransforms & Scale) {
        for (int i = 0; i < 6; ++i) {
            if (axisEnabled(64 << (i / 2)) &&
                hitBox(localRay(cubeToWorld(i), ray), Eigen::Vector3d::Constant(-1), Eigen::Vector3d::Ones())) {
                mHoveredScale = i;
                return cubeName(i);
            }
        }
    }
    if (mEnabledTransforms & Translation) {
        const Eigen::Vector3d low(-kArrowHalfWidth, 0.0, -kArrowHalfWidth);
        const Eigen::Vector3d high(kArrowHalfWidth, kArrowLength, kArrowHalfWidth);
        for (int i = 0; i < 6; ++i) {
            if (axisEnabled(1 << (i / 2)) && hitBox(localRay(arrowToWorld(i), ray), low, high)) {
                mHoveredTranslation = i;
                return arrowName(i);
            }
        }
    }
    if (mEnabledTransforms & Rotation) {
        double best = -1.0;
        for (int i = 0; i < 3; ++i) {
            if (!axisEnabled(8 << i))
                continue;
            const Eigen::Affine3d toWorld = railToWorld(i);
            const Ray local = localRay(toWorld, ray);
            const double t = railPickDistance(local);
            if (t < 0.0)
                continue;
            // Compare along the world ray: the rails' frames share a scale.
            const double world = ((toWorld * (local.origin + t * local.direction)) - ray.origin).norm();
            if (best < 0.0 || world < best) {
                best = world;
                mHoveredRotation = i;
            }
        }
        if (mHoveredRotation >= 0)
            return railName(mHoveredRotation);
    }
    return {};
}

// The handle must match pickedName and be hit by this ray as well, so a name left from an earlier
// pick starts nothing. The start matrix is taken before any change, for dragMatrix.
bool TransformsGizmo::beginDrag(const Ray& ray, const std::string& pickedName)
{
    if (!mInteractive)
        return false;
    resetDrag();
    mDragStart = targetMatrix();
    const auto grabOnAxis = [&](int handle) {
        const Ray local = localRay(gizmoToWorld(), ray);
        const double p = closestPoints(local, axisLine(handle))[0];
        mGrabPoint = local.origin + p * local.direction;
    };
    if (mEnabledTransforms & Translation) {
        const Eigen::Vector3d low(-kArrowHalfWidth, 0.0, -kArrowHalfWidth);
        const Eigen::Vector3d high(kArrowHalfWidth, kArrowLength, kArrowHalfWidth);
        for (int i = 0; i < 6; ++i) {
            if (axisEnabled(1 << (i / 2)) && arrowName(i) == pickedName &&
                hitBox(localRay(arrowToWorld(i), ray), low, high)) {
                mDragMode = Translation;
                mDragHandle = i;
                grabOnAxis(i);
                mDragging = true;
                return true;
            }
        }
    }
    if (mEnabledTransforms & Scale) {
        for (int i = 0; i < 6; ++i) {
            if (axisEnabled(64 << (i / 2)) && cubeName(i) == pickedName &&
                hitBox(localRay(cubeToWorld(i), ray), Eigen::Vector3d::Constant(-1), Eigen::Vector3d::Ones())) {
                mDragMode = Scale;
                mDragHandle = i;
                grabOnAxis(i);
                mDragging = true;
                return true;
            }
        }
    }
    if (mEnabledTransforms & Rotation) {
        for (int i = 0; i < 3; ++i) {
            if (!axisEnabled(8 << i) || railName(i) != pickedName)
                continue;
            const Ray local = localRay(railToWorld(i), ray);
            // Sphere of the rail's radius; a ray from inside meets it at its origin.
            const Eigen::Vector3d& o = local.origin;
            const Eigen::Vector3d& d = local.direction;
            const double r2 = kRailRadius * kRailRadius;
            Eigen::Vector3d hit;
            if (o.squaredNorm() <= r2) {
                hit = o;
            } else {
                // Solves t * t + 2 * b * t + |o|^2 - r2 = 0 for the nearer root, d being a unit
                // vector. From (0, 0, 5) along -Z, b = -5 and disc = 1.21, so t = 3.9 and the hit
                // is at z = 1.1.
                const double b = o.dot(d);
                const double disc = b * b - (o.squaredNorm() - r2);
                if (disc < 0.0)
                    return false;
                const double t = -b - std::sqrt(disc);
                if (t < 0.0)
                    return false;
                hit = o + t * d;
            }
            mGrabPoint = hit;
            mDragMode = Rotation;
            mDragHandle = i;
            mRotationAxis = Eigen::Vector3d::Unit(i);
            // Where the ray meets the ring's plane ahead, that point replaces the sphere's, as
            // drag measures there too. The sphere point, flattened below, serves only rays along
            // the plane or leading away from it.
            if (std::abs(d.y()) > 1e-300) {
                const double t = -o.y() / d.y();
                if (t >= 0.0)
                    mGrabPoint = o + t * d;
            }
            mGrabPoint.y() = 0.0;
            mDragging = true;
            return true;
        }
    }
    return false;
}

bool TransformsGizmo::drag(const Ray& ray)
{
    if (!mInteractive || mDragHandle < 0)
        return false;
    // Meaningful for arrows and cubes only; a rail's handle is already its axis number, and the
    // rotation branch does not use k.
    const int k = mDragHandle / 2;
    if (mDragMode == Translation) {
        const Ray local = localRay(gizmoToWorld(), ray);
        const Eigen::Vector3d p = local.origin + closestPoints(local, axisLine(mDragHandle))[0] * local.direction;
        // A flattened parent has no length to move along.
        const double parentScale = parentScaleOf(mParent)[k];
        // Written as a negation so that a NaN scale is turned away too.
        if (!(parentScale > 0.0))
            return false;
        // From gizmo units to world units, then to the parent's: an offset of 0.5 with gizmo scale
        // 4 and parent scale 2 moves the target by 1.
        const double delta = (p[k] - mGrabPoint[k]) * (mGizmoScale[k] / parentScale);
        mPosition += delta * (mOrientation * Eigen::Vector3d::Unit(k));
        return true;
    }
    if (mDragMode == Scale) {
        const Ray local = localRay(gizmoToWorld(), ray);
        const double u = closestPoints(local, axisLine(mDragHandle))[1];
        // f is 1 with the pointer level with the cube's place, which leaves the scale as it is; at
        // f = 2 the factor is 1.5. The result is held within 0.01 to 100.
        const double f = (u - 1.0) / ScaleHandleDistance;
        if (std::abs(f) <= kMinimumChange)
            return false;
        const double old = mScale[k];
        const double v = std::min(100.0, std::max(0.01, (0.5 * f + 0.5) * old));
        if (mUniformScaling)
            mScale = Eigen::Vector3d::Constant(v);
        else
            mScale[k] = v;
        // Taken from the clamped value, so the gizmo grows exactly as the target does. The cube
        // thereby moves towards the pointer, and repeated steps settle at f = 1.
        const double r = v / old;
        if (mUniformScaling) {
            mSize = Eigen::Vector3d::Constant(mSize[k] * r);
            mGizmoScale = Eigen::Vector3d::Constant(mGizmoScale[k] * r);
        } else {
            mSize[k] *= r;
            mGizmoScale[k] *= r;
        }
        return true;
    }
    if (mDragMode == Rotation) {
        const Ray local = localRay(railToWorld(mDragHandle), ray);
        if (std::abs(local.direction.y()) < 1e-300)
            return false;
        const double t = -local.origin.y() / local.direction.y();
        if (t < 0.0)
            return false;
        Eigen::Vector3d h = local.origin + t * local.direction;
        h.y() = 0.0;
        // Close to the centre a tiny pointer movement would swing the angle wildly.
        if (h.norm() < kMinimumRailRadius)
            return false;
        const Eigen::Vector3d g = mGrabPoint.normalized();
        const Eigen::Vector3d c = h.normalized();
        // Rounding can push the dot product just past 1, for which acos gives NaN.
        const double angle = std::acos(std::max(-1.0, std::min(1.0, g.dot(c))));
        if (std::abs(angle) <= kMinimumChange)
            return false;
        // acos has no sign; the cross product's y tells the sense. From (1, 0, 0) to (0, 0, -1) it
        // is +1, a positive turn about Y.
        const double sign = g.cross(c).y() >= 0.0 ? 1.0 : -1.0;
        // Multiplied on the right, so the turn is about the target's own axis. Normalising keeps
        // rounding errors from building up over many steps.
        mOrientation = (mOrientation * Eigen::AngleAxisd(sign * angle, mRotationAxis)).normalized();
        return true;
    }
    return false;
}

// Returns the mode that was active, read before resetDrag sets it to 0; 0 also means that no drag
// was running.
int TransformsGizmo::endDrag()
{
    if (!mInteractive)
        return 0;
    const int finished = mDragMode;
    mDragging = false;
    resetDrag();
    applySize();
    return finished;
}

Eigen::Matrix4d TransformsGizmo::dragMatrix() const
{
    // Takes the target from where the drag began to where it is now. resetDrag leaves mDragStart
    // alone, so this still answers after endDrag, until the next beginDrag.
    return targetMatrix() * mDragStart.inverse();
}

void TransformsGizmo::resetDrag()
{
    mDragMode = 0;
    mDragHandle = -1;
    mGrabPoint.setZero();
    mRotationAxis.setZero();
}

bool TransformsGizmo::isArrowVisible(int handle) const
{
    if (!mEnabled || handle < 0 || handle > 5)
        return false;
    // During a move both arrows of the dragged axis stay (4 and 5 for Z), and a drag of another
    // kind hides them all.
    if (mDragMode == Translation)
        return handle / 2 == mDragHandle / 2;
    if (mDragMode != 0)
        return false;
    return (mEnabledTransforms & Translation) && axisEnabled(1 << (handle / 2));
}

bool TransformsGizmo::isCubeVisible(int handle) const
{
    if (!mEnabled || handle < 0 || handle > 5)
        return false;
    if (mDragMode == Scale)
        return handle / 2 == mDragHandle / 2;
    if (mDragMode != 0)
        return false;
    return (mEnabledTransforms & Scale) && axisEnabled(64 << (handle / 2));
}

bool TransformsGizmo::isRailVisible(int rail) const
{
    if (!mEnabled || rail < 0 || rail > 2)
        return false;
    // Rails are compared directly, having one handle per axis and not two.
    if (mDragMode == Rotation)
        return rail == mDragHandle;
    if (mDragMode != 0)
        return false;
    return (mEnabledTransforms & Rotation) && axisEnabled(8 << rail);
}
