/*
 * Relates a pixel's viewing ray in one camera to its epipolar line in a second one. The
 * constructor prepares the first camera's centre, the epipole and an inverse, and the setters
 * choose the clip rectangle. Both compute methods then run lineAndPositions, which places the line
 * and measures three ray points along it, and fitLineMap, which turns these into a map from ray
 * parameter to position. Inverting that map at the ends of the kept stretch gives the ray
 * parameters there. Results live in members, so read the getters only after a compute call has
 * returned true.
 */
#include "VeskCore/Math/EpipolarSegment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeskCore/Math/DenseDecompositions.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/AABB.h"

namespace VeskCore {

namespace {

// A homogeneous 2-D point whose third entry vanishes against the others.
bool atInfinity(const Eigen::Vector3d& w)
{
    // The negated comparison also catches NaN. For w = (1000, 0, 1e-14) the limit is about
    // 2.2e-13, so the point counts as infinite.
    return !(std::abs(w(2)) > std::numeric_limits<double>::epsilon() * w.norm()) || !w.allFinite();
}

bool finite(double v)
{
    return std::isfinite(v);
}

} // namespace

EpipolarSegment::EpipolarSegment(const Eigen::MatrixXd& P1, const Eigen::MatrixXd& P2)
    : mClipRect(nullptr), mP2(P2), mP1(P1), mCenter(Eigen::Vector4d::Zero()), mEpipole(Eigen::Vector3d::Zero()),
      mInverseM1(Eigen::Matrix3d::Zero()), mEpipoleFinite(false)
{
    // Runs before the size check so that the getters return vectors of the right length even for
    // bad input.
    resetResults();
    VESK_CHECK(P1.rows() == 3 && P1.cols() == 4 && P2.rows() == 3 && P2.cols() == 4, , "Invalid input.");
    const Eigen::Matrix3d M1 = P1.leftCols<3>();
    mInverseM1 = M1.partialPivLu().inverse();
    Eigen::Vector4d O;
    // Solves P1 O = 0 with last entry 1: the first three entries cancel the fourth column of P1.
    O << -mInverseM1 * P1.col(3), 1.0;
    mCenter = O;
    const Eigen::Vector3d w = P2 * O;
    mEpipole = w / w(2);
    // The divisions above may have produced non-finite values. This flag records that, and
    // lineAndPositions refuses to work while it is false.
    mEpipoleFinite = mInverseM1.allFinite() && O.allFinite() && !atInfinity(w);
}

EpipolarSegment::EpipolarSegment(const EpipolarSegment& other)
    : mClipRect(other.mClipRect ? new AABB(*other.mClipRect) : nullptr), mP2(other.mP2), mP1(other.mP1),
      mCenter(other.mCenter), mEpipole(other.mEpipole), mInverseM1(other.mInverseM1),
      mEpipoleFinite(other.mEpipoleFinite)
{
    // A copy takes over the cameras and the rectangle but starts with cleared results.
    resetResults();
}

EpipolarSegment& EpipolarSegment::operator=(const EpipolarSegment& other)
{
    if (this == &other)
        return *this;
    // Allocated before the old rectangle is deleted, so a throwing allocation leaves this object
    // unchanged.
    AABB* rect = other.mClipRect ? new AABB(*other.mClipRect) : nullptr;
    delete mClipRect;
    mClipRect = rect;
    mP2 = other.mP2;
    mP1 = other.mP1;
    mCenter = other.mCenter;
    mEpipole = other.mEpipole;
    mInverseM1 = other.mInverseM1;
    mEpipoleFinite = other.mEpipoleFinite;
    return *this;
}

EpipolarSegment::~EpipolarSegment()
{
    delete mClipRect;
}

void EpipolarSegment::resetResults()
{
    // The members are dynamically sized vectors; these assignments also give them their lengths of
    // 3 and 4.
    mStart = Eigen::Vector3d::Zero();
    mDirection = Eigen::Vector3d::Zero();
    mStartExtent = 0.0;
    mEndExtent = 0.0;
    mRayOrigin = Eigen::Vector4d::Zero();
    mRayDirection = Eigen::Vector4d::Zero();
    mRayStart = 0.0;
    mRayEnd = 0.0;
    mLineMap = Homography1D();
}

void EpipolarSegment::setImageSize(int width, int height, int margin)
{
    delete mClipRect;
    // Cleared at once, so the pointer does not dangle if the function returns early or the
    // allocation throws.
    mClipRect = nullptr;
    if (width <= 0)
        return;
    mClipRect = new AABB;
    mClipRect->setCorners(Eigen::Vector3d(margin, margin, 1.0), Eigen::Vector3d(width - margin, height - margin, 1.0));
}

void EpipolarSegment::setImageRect(int x, int y, int width, int height)
{
    delete mClipRect;
    mClipRect = nullptr;
    if (width <= 0 || height <= 0)
        return;
    mClipRect = new AABB;
    // Converting to double before adding avoids integer overflow for large offsets.
    mClipRect->setCorners(Eigen::Vector3d(x, y, 1.0),
                          Eigen::Vector3d(static_cast<double>(x) + width, static_cast<double>(y) + height, 1.0));
}

// Signed distance in pixels from mStart to the image of X, negative against mDirection. With start
// (100, 50) and direction (1, 0), an image at (70, 50) gives -30. A zero q(2) yields a non-finite
// value, which lineAndPositions rejects.
double EpipolarSegment::position(const Eigen::Vector4d& X) const
{
    const Eigen::Vector3d q = mP2 * X;
    const Eigen::Vector2d qp(q(0) / q(2), q(1) / q(2));
    const Eigen::Vector2d offset = qp - mStart.head<2>();
    const double distance = offset.norm();
    return offset.dot(mDirection.head<2>()) < 0 ? -distance : distance;
}

bool EpipolarSegment::lineAndPositions(double x, double y, double tNear, double tFar, double tMid, double& L,
                                       double& pNear, double& pFar, double& pMid)
{
    if (!mEpipoleFinite)
        return false;
    // The first camera maps O + t d to t (x, y, 1), so the ray parameter is the point's third
    // homogeneous coordinate there, and negative values lie behind the camera.
    const Eigen::Vector3d D = mInverseM1 * Eigen::Vector3d(x, y, 1.0);
    Eigen::Vector4d d;
    d << D, 0.0;
    const Eigen::Vector3d w = mP2 * d;
    // A ray parallel to the second image plane has its vanishing point at
    // infinity.
    if (atInfinity(w))
        return false;
    const Eigen::Vector3d v = w / w(2);

    const Eigen::Vector4d O = mCenter;
    mRayOrigin = O;
    mRayDirection = d;
    const Eigen::Vector4d xNear = O + tNear * d;
    const Eigen::Vector4d xFar = O + tFar * d;
    const Eigen::Vector4d xMid = O + tMid * d;

    const Eigen::Vector3d e = mEpipole;
    const Eigen::Vector3d ev = e - v;
    // Zero when the vanishing point falls on the epipole; the ray then projects to a single point
    // and has no line.
    const double n = ev.norm();
    if (!(n > 0.0) || !finite(n))
        return false;
    mStart = e;
    mDirection = ev / n;

    double tEnter = 0.0, tExit = 1.0;
    if (mClipRect && !mClipRect->intersectLine2d(mStart, mDirection, tEnter, tExit))
        return false;
    const Eigen::Vector3d A = e + tEnter * mDirection;
    const Eigen::Vector3d B = e + tExit * mDirection;
    // From here positions count from the clipped entry point instead of the epipole. Both mStart
    // and mDirection must be final before position() is called below.
    mStart = A;
    L = (B - A).norm();
    // A line that only touches the rectangle has no length to measure along
    // (up to the rounding of the slab test).
    if (!(L > 1e-9 * (1.0 + A.head<2>().norm())) || !finite(L))
        return false;
    mDirection = (B - A) / L;

    pNear = position(xNear);
    pFar = position(xFar);
    pMid = position(xMid);
    return finite(pNear) && finite(pFar) && finite(pMid);
}

bool EpipolarSegment::fitLineMap(double t0, double t1, double tm, double p0, double p1, double pm)
{
    Eigen::MatrixXd m(2, 3);
    // Top row ray parameters, bottom row positions, with matching columns.
    m << t0, t1, tm, p0, p1, pm;
    Homography1D map;
    map.computeFromThreePoints(m);
    // The closed form breaks down (and leaves the identity) when the three
    // positions admit no finite map.
    auto fits = [&](double t, double p) {
        // Each input is mapped back and compared. The tolerance grows with the position: for p =
        // 999 it is 0.001 pixels.
        const double q = map.map(t);
        return finite(q) && std::abs(q - p) <= 1e-6 * (1.0 + std::abs(p));
    };
    if (!fits(t0, p0) || !fits(t1, p1) || !fits(tm, pm))
        return false;
    mLineMap = map;
    return true;
}

bool EpipolarSegment::compute(double x, double y)
{
    double L, pNear, pFar, pMid;
    // Three points fix a 1-D projective map, so the parameters 0, 0.5 and 1 serve for the whole
    // line. Parameter 0 is the camera centre, whose image is the epipole.
    if (!lineAndPositions(x, y, 0.0, 1.0, 0.5, L, pNear, pFar, pMid))
        return false;
    if (std::abs(pNear - pMid) < 0.5)
        return false;
    if (!fitLineMap(0.0, 1.0, 0.5, pNear, pFar, pMid))
        return false;
    // The whole clipped line is kept, so these parameters can be negative or in descending order.
    const double rayStart = mLineMap.mapInverse(0.0);
    const double rayEnd = mLineMap.mapInverse(L);
    mStartExtent = 0.0;
    mEndExtent = L;
    if (!finite(rayStart) || !finite(rayEnd))
        return false;
    mRayStart = rayStart;
    mRayEnd = rayEnd;
    return true;
}

bool EpipolarSegment::computeInRange(double x, double y, double tMin, double tMax)
{
    // Drops the part of the ray behind the first camera.
    tMin = std::max(tMin, 0.0);
    if (tMin >= tMax)
        return false;
    const double tMid = (tMin + tMax) / 2.0;
    double L, pNear, pFar, pMid;
    if (!lineAndPositions(x, y, tMin, tMax, tMid, L, pNear, pFar, pMid))
        return false;
    if (std::abs(pNear - pFar) < 0.5)
        return false;
    // The middle point must land between the ends. If the ray crosses the second camera's
    // principal plane inside the range, its image passes through infinity: ends 100 and 40 accept
    // a middle of 60 but reject 250.
    if (pNear > pFar) {
        if (pMid > pNear || pFar > pMid)
            return false;
    } else if (pNear > pMid || pMid > pFar) {
        return false;
    }
    if (!fitLineMap(tMin, tMax, tMid, pNear, pFar, pMid))
        return false;
    const double h1 = mLineMap.map(tMax);
    const double h0 = mLineMap.map(tMin);
    const double lo = std::min(h0, h1);
    const double hi = std::max(h0, h1);
    // Cuts the covered stretch to [0, L]. With L = 200, positions 260 and -30 become 0 to 200,
    // while 250 and 300 become 250 to 200, which the next test rejects as outside the rectangle.
    mStartExtent = lo > 0.0 ? lo : 0.0;
    mEndExtent = hi < L ? hi : L;
    if (mStartExtent > mEndExtent)
        return false;
    // Belongs to the lower position, not to tMin. When positions fall as the parameter grows,
    // mRayStart exceeds mRayEnd.
    const double rayStart = mLineMap.mapInverse(mStartExtent);
    const double rayEnd = mLineMap.mapInverse(mEndExtent);
    if (!finite(rayStart) || !finite(rayEnd))
        return false;
    mRayStart = rayStart;
    mRayEnd = rayEnd;
    return true;
}

float EpipolarSegment::perspectiveFraction(double s, double a, double b)
{
    // With s = 0.5, a = 1 and b = 3 this is 0.5 / (1.5 + 0.5) = 0.25: the middle of the image lies
    // nearer the close end in space.
    return static_cast<float>(s * a / ((1.0 - s) * b + s * a));
}

} // namespace VeskCore
