/*
 * Projects the ray of a reference pixel into the neighbour view and cuts the resulting line down
 * to what the depth interval and the image allow. The constructor derives what depends on the
 * camera pair alone; the clip box must be set before pixels are sampled, since it starts out
 * empty. computePixelSampling clips the line to that box, measures positions from the entry point
 * S, and fits a projective map between depth and position through three projected depths. The
 * inverse of that map is what callers use to get depths back.
 */
#include "VeskBramor/VeskDorneth/EpipolarSamplingGeometry.h"

#include <algorithm>
#include <cmath>

#include <Eigen/LU>

#include "VeskBramor/DepthRangeCalculator.h"

namespace VeskDorneth {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

inline Eigen::Vector2d project(const CameraMatrix& P, const Eigen::Vector3d& X)
{
    const Eigen::Vector3d p = P.leftCols<3>() * X + P.col(3);
    return Eigen::Vector2d(p(0) / p(2), p(1) / p(2));
}

// Signed distance of p from S along d.
inline double linePosition(const Eigen::Vector2d& p, const Eigen::Vector2d& S, const Eigen::Vector2d& d)
{
    const Eigen::Vector2d v = p - S;
    const double s = v.norm();
    return v.dot(d) < 0.0 ? -s : s;
}

inline double applyMap(const Eigen::Matrix2d& H, double v)
{
    return (H(0, 0) * v + H(0, 1)) / (H(1, 0) * v + H(1, 1));
}

} // namespace

// Size 7 at scale 1 gives ceil(4 + 1) + 1 = 6 pixels, at scale 2 it gives 11.
int computeClipMargin(int size, float scale)
{
    return static_cast<int>(std::ceil(((size + 1) * 0.5 + 1.0) * static_cast<double>(scale))) + 1;
}

// The closed form fixes H only up to a common factor, which cancels in the quotient. Depths 1, 2,
// 5 at positions 0, 5, 8 give rows (-120, 120) and (-12, 0), that is s = 10 - 10 / d. Two
// identical pairs give a zero matrix, which the caller's determinant test catches.
Eigen::Matrix2d fitDepthToLineHomography(double d0, double s0, double d1, double s1, double d2, double s2)
{
    const double g = s2 * d2, h = s0 * d0, l = s1 * d1;
    Eigen::Matrix2d H;
    H(0, 0) = g * s0 + h * s1 + l * s2 - (g * s1 + l * s0 + h * s2);
    H(0, 1) = s1 * d0 * g + h * d1 * s2 + l * s0 * d2 - (s0 * d1 * g + l * d0 * s2 + h * s1 * d2);
    H(1, 0) = s0 * d2 + s1 * d0 + s2 * d1 - (s1 * d2 + s0 * d1 + s2 * d0);
    H(1, 1) = g * d0 + h * d1 + l * d2 - (g * d1 + l * d0 + h * d2);
    return H;
}

EpipolarSamplingGeometry::EpipolarSamplingGeometry(const CameraMatrix& reference, const CameraMatrix& neighbour)
    : mP1(reference), mP2(neighbour)
{
    // The left 3 x 3 block must be invertible. The camera centre is the point that the matrix maps
    // to zero, and its image in the neighbour is the epipole.
    mM1inv = mP1.leftCols<3>().inverse();
    mC1 = -(mM1inv * mP1.col(3));
    const Eigen::Vector3d e = mP2.leftCols<3>() * mC1 + mP2.col(3);
    mEpipole = Eigen::Vector2d(e(0) / e(2), e(1) / e(2));
}

void EpipolarSamplingGeometry::setImageBounds(int maxX, int maxY, int windowSize, float neighbourScale)
{
    mWindowSize = windowSize;
    mNeighbourScale = neighbourScale;
    setClipBox(maxX, maxY, computeClipMargin(windowSize, neighbourScale));
}

void EpipolarSamplingGeometry::setClipBox(int maxX, int maxY, int margin)
{
    mMaxX = maxX;
    mMaxY = maxY;
    mBoxMin = Eigen::Vector2d(margin, margin);
    mBoxMax = Eigen::Vector2d(maxX - margin, maxY - margin);
}

bool EpipolarSamplingGeometry::computePixelSampling(double x, double y, double lower, double upper, bool steerable,
                                                    PixelSampling& out) const
{
    lower = std::max(lower, 0.0);
    if (!(upper - lower > kEpsilon))
        return false;

    const Eigen::Vector3d r = mM1inv * Eigen::Vector3d(x, y, 1.0);
    // Image of the ray's point at infinite depth. Together with the epipole, the image of depth 0,
    // it fixes the epipolar line.
    const Eigen::Vector3d vph = mP2.leftCols<3>() * r;
    const Eigen::Vector2d vp(vph(0) / vph(2), vph(1) / vph(2));
    const double mid = (lower + upper) * 0.5;
    const Eigen::Vector3d Xl = mC1 + lower * r, Xu = mC1 + upper * r, Xm = mC1 + mid * r;

    Eigen::Vector2d d = mEpipole - vp;
    const double dn = d.norm();
    if (!(dn > 0.0) || !std::isfinite(dn))
        return false;
    d /= dn;
    double tNear = 0.0, tFar = 0.0;
    if (!VeskBramor::intersectSlabs<2>(mBoxMin, mBoxMax, mEpipole, d, tNear, tFar))
        return false;
    const Eigen::Vector2d S = mEpipole + tNear * d;
    const Eigen::Vector2d E = mEpipole + tFar * d;
    const double len = (E - S).norm();
    if (!(len > 0.0))
        return false;
    d = (E - S) / len;

    const Eigen::Vector2d pm = project(mP2, Xm);
    const double sl = linePosition(project(mP2, Xl), S, d);
    const double su = linePosition(project(mP2, Xu), S, d);
    const double sm = linePosition(pm, S, d);
    // Written as a negated comparison so that NaN from a projection is rejected as well. Under
    // half a pixel, the stretch is too short to tell depths apart.
    if (!(std::abs(sl - su) >= 0.5))
        return false;
    // The middle depth must project between the two ends. If it does not, the interval crosses the
    // plane where the neighbour's projection divides by zero, and the positions run through
    // infinity.
    if (sl > su && (sl < sm || su > sm))
        return false;
    if (sl < su && (sm < sl || su < sm))
        return false;

    const Eigen::Matrix2d H = fitDepthToLineHomography(lower, sl, upper, su, mid, sm);
    const double det = H(0, 0) * H(1, 1) - H(0, 1) * H(1, 0);
    if (!(std::abs(det) > kEpsilon))
        return false;
    Eigen::Matrix2d G;
    G << H(1, 1), -H(0, 1), -H(1, 0), H(0, 0);
    G /= det;

    // Position may fall as depth grows, so the ends are sorted and segmentStart need not belong to
    // the lower depth. Ends at 50 and -10 on a line of length 40 become 0 and 40.
    double a = applyMap(H, lower), b = applyMap(H, upper);
    if (a > b)
        std::swap(a, b);
    double start = std::max(a, 0.0), end = std::min(b, len);
    if (!(end >= start))
        return false;

    // The steered case can still fail after this, so out is meaningful only when true is returned.
    out.start = S;
    out.direction = d;
    out.G = G;
    out.scaleRatio = 1.0f;
    out.angle = 0.0f;
    if (steerable) {
        const double sc = (start + end) * 0.5;
        const double dc = applyMap(G, sc);
        const Eigen::Vector3d Xc = mC1 + dc * r;
        const double depth2 = mP2.row(2).head<3>().dot(Xc) + mP2(2, 3);
        float ratio = static_cast<float>(dc / depth2);
        ratio = std::min(std::max(ratio, 0.1f), 10.0f);
        // NaN survives the clamp above, because its comparisons are false.
        if (!(ratio == ratio))
            ratio = 1.0f;

        // A second ray, mMaxX / 2 pixels to the right, is cut with the plane through Xc
        // perpendicular to the pixel's ray. Its projection, seen from pm, gives the window angle.
        const Eigen::Vector3d r2 = mM1inv * Eigen::Vector3d(x + static_cast<double>(mMaxX / 2), y, 1.0);
        const Eigen::Vector3d n = r / r.norm();
        const double t2 = n.dot(Xc - mC1) / n.dot(r2);
        const Eigen::Vector2d delta = project(mP2, mC1 + t2 * r2) - pm;
        const float angle = std::abs(delta(0)) > 0.1 && std::abs(delta(1)) > 0.1
                                ? static_cast<float>(std::atan2(delta(1), delta(0)))
                                : 0.0f;
        out.scaleRatio = ratio;
        out.angle = angle;

        // A larger steered window keeps a wider margin, for this pixel only:
        // the clip box of the next pixel does not depend on this one.
        const int footprint = static_cast<int>(std::ceil(static_cast<float>(mWindowSize) * ratio * std::sqrt(2.0f)));
        // Window 7 at ratio 2 has a footprint of ceil(19.8) = 20, which at scale 1 raises the
        // margin from 6 to 13. Intersecting from S along d keeps tn and tf in the same positions
        // as start and end.
        if (footprint > mWindowSize) {
            const double margin = computeClipMargin(footprint, mNeighbourScale);
            const Eigen::Vector2d boxMin(margin, margin), boxMax(mMaxX - margin, mMaxY - margin);
            double tn = 0.0, tf = 0.0;
            if (!VeskBramor::intersectSlabs<2>(boxMin, boxMax, S, d, tn, tf))
                return false;
            start = std::max(start, tn);
            end = std::min(end, tf);
            if (!(end >= start))
                return false;
        }
    }
    out.segmentStart = start;
    out.segmentEnd = end;
    return true;
}

} // namespace VeskDorneth
