/*
 * Evaluates a camera flight on demand: key frames stay sorted by time, a requested time is first
 * brought into the timeline, and a lookup then yields the key frame pair around it and the
 * fraction between them. That pair is blended linearly or handed to the spline functions, which
 * also read the neighbouring key frames. No tangents are cached, so key frames may be added in any
 * order, even during playback. The spline functions do not check their indices; they rely on a
 * non-zero fraction, which implies at least two key frames.
 */
#include "Rendering/CameraAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

// OGRE's threshold below which a spherical blend turns linear.
const double kCameraAnimationSlerpEpsilon = 1e-3;

// The weighted sum is taken per component and not normalised here; callers that blend linearly do
// that themselves.
Eigen::Quaterniond cameraAnimationBlend(double a, const Eigen::Quaterniond& p, double b, const Eigen::Quaterniond& q)
{
    return Eigen::Quaterniond(a * p.coeffs() + b * q.coeffs());
}

} // namespace

CameraAnimation::CameraAnimation(double length, bool loop, Interpolation interpolation)
    : mLength(length > 0.0 ? length : 0.0), mLoop(loop), mInterpolation(interpolation)
{
}

void CameraAnimation::addKeyFrame(double time, const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation)
{
    const KeyFrame frame{time, position, orientation};
    // Finds the first key frame not earlier than the time: an equal time is overwritten, otherwise
    // the new one goes in front of it. Times therefore stay distinct, which keeps the divisor in
    // segment() from being zero.
    const auto at = std::lower_bound(mKeyFrames.begin(), mKeyFrames.end(), time,
                                     [](const KeyFrame& k, double t) { return k.time < t; });
    if (at != mKeyFrames.end() && at->time == time)
        *at = frame;
    else
        mKeyFrames.insert(at, frame);
}

double CameraAnimation::timelineTime(double time) const
{
    // A NaN or infinite request resolves to the current time, so it neither moves the flight nor
    // reaches the key frame search.
    if (!std::isfinite(time))
        return mTime;
    if (mLoop && mLength > 0.0) {
        // fmod keeps the sign of its argument, hence the correction below: with length 10, a time
        // of -3 stays -3 and becomes 7, while 13 becomes 3 and 10 becomes 0.
        time = std::fmod(time, mLength);
        if (time < 0.0)
            time += mLength;
        return time;
    }
    // Looping flights of length 0 end up here too, since fmod by zero would give NaN; their time
    // is 0.
    return std::clamp(time, 0.0, mLength);
}

void CameraAnimation::setTimePosition(double time) { mTime = timelineTime(time); }

void CameraAnimation::segment(double time, std::size_t& from, double& fraction) const
{
    // Searching for the first strictly later key frame makes a time exactly on a key frame select
    // that one with fraction 0. With key frames at 0, 2 and 6, time 3 gives from = 1 and fraction
    // (3 - 2) / (6 - 2) = 0.25.
    const auto next = std::upper_bound(mKeyFrames.begin(), mKeyFrames.end(), time,
                                       [](double t, const KeyFrame& k) { return t < k.time; });
    fraction = 0.0;
    if (next == mKeyFrames.begin()) {
        from = 0;
    } else if (next == mKeyFrames.end()) {
        // Needs at least one key frame, or the unsigned subtraction would wrap; both callers
        // return early on an empty list.
        from = mKeyFrames.size() - 1;
    } else {
        from = std::size_t(next - mKeyFrames.begin()) - 1;
        fraction = (time - mKeyFrames[from].time) / (next->time - mKeyFrames[from].time);
    }
}

Eigen::Vector3d CameraAnimation::position() const { return positionAt(mTime); }

Eigen::Vector3d CameraAnimation::positionAt(double time) const
{
    if (mKeyFrames.empty())
        return Eigen::Vector3d::Zero();
    std::size_t from;
    double f;
    segment(timelineTime(time), from, f);
    // Also covers times outside the key frames, where from may be the last index and from + 1
    // would lie past the end.
    if (f == 0.0)
        return mKeyFrames[from].position;
    if (mInterpolation == Interpolation::Spline)
        return splinePosition(from, f);
    const Eigen::Vector3d& p = mKeyFrames[from].position;
    return p + f * (mKeyFrames[from + 1].position - p);
}

Eigen::Quaterniond CameraAnimation::orientation() const
{
    if (mKeyFrames.empty())
        return Eigen::Quaterniond::Identity();
    std::size_t from;
    double f;
    segment(mTime, from, f);
    if (f == 0.0)
        return mKeyFrames[from].orientation;
    if (mInterpolation == Interpolation::Spline)
        return splineOrientation(from, f);
    const Eigen::Quaterniond& p = mKeyFrames[from].orientation;
    const Eigen::Quaterniond& next = mKeyFrames[from + 1].orientation;
    // q and -q are the same rotation; flipping the sign when the dot product is negative keeps the
    // blend on the shorter arc.
    const Eigen::Quaterniond q = p.dot(next) < 0.0 ? Eigen::Quaterniond(-next.coeffs()) : next;
    const Eigen::Quaterniond blend = cameraAnimationBlend(1.0 - f, p, f, q);
    return blend.norm() > 0.0 ? blend.normalized() : p;
}

bool CameraAnimation::isClosed() const
{
    // The comparison is exact, so end positions that differ only by rounding leave the path open.
    return mKeyFrames.size() > 1 && mKeyFrames.front().position == mKeyFrames.back().position;
}

Eigen::Vector3d CameraAnimation::positionTangent(std::size_t i) const
{
    const std::size_t n = mKeyFrames.size();
    const auto at = [this](std::size_t k) -> const Eigen::Vector3d& { return mKeyFrames[k].position; };
    // On a closed path the last key frame repeats the first, so the neighbour before the start is
    // n - 2, not n - 1.
    if (i == 0)
        return 0.5 * (at(1) - (isClosed() ? at(n - 2) : at(0)));
    // Reusing the first tangent makes the curve leave and re-enter the seam in the same direction.
    if (i == n - 1)
        return isClosed() ? positionTangent(0) : Eigen::Vector3d(0.5 * (at(i) - at(i - 1)));
    return 0.5 * (at(i + 1) - at(i - 1));
}

Eigen::Vector3d CameraAnimation::splinePosition(std::size_t from, double t) const
{
    // Hermite basis between key frames from and from + 1.
    const double t2 = t * t, t3 = t2 * t;
    // h1 and h2 weight the two positions, h3 and h4 the two tangents. At t = 0 they are 1, 0, 0,
    // 0, so the curve meets its key frame; at t = 0.5 they are 0.5, 0.5, 0.125, -0.125.
    const double h1 = 2.0 * t3 - 3.0 * t2 + 1.0, h2 = -2.0 * t3 + 3.0 * t2;
    const double h3 = t3 - 2.0 * t2 + t, h4 = t3 - t2;
    return h1 * mKeyFrames[from].position + h2 * mKeyFrames[from + 1].position + h3 * positionTangent(from) +
           h4 * positionTangent(from + 1);
}

namespace {

// log and exp of unit quaternions as OGRE takes them: below a sine of 1e-3
// the vector part passes unchanged.
Eigen::Quaterniond cameraAnimationLog(const Eigen::Quaterniond& q)
{
    Eigen::Quaterniond result(0.0, q.x(), q.y(), q.z());
    // Rounding can push w slightly past 1, where acos would return NaN; such a quaternion keeps
    // its vector part as it is.
    if (std::abs(q.w()) < 1.0) {
        const double angle = std::acos(q.w());
        const double sine = std::sin(angle);
        if (std::abs(sine) >= kCameraAnimationSlerpEpsilon)
            result.vec() = q.vec() * (angle / sine);
    }
    return result;
}

Eigen::Quaterniond cameraAnimationExp(const Eigen::Quaterniond& q)
{
    const double angle = q.vec().norm();
    const double sine = std::sin(angle);
    Eigen::Quaterniond result(std::cos(angle), q.x(), q.y(), q.z());
    // The threshold also keeps a zero angle out of the division.
    if (std::abs(sine) >= kCameraAnimationSlerpEpsilon)
        result.vec() = q.vec() * (sine / angle);
    return result;
}

} // namespace

Eigen::Quaterniond CameraAnimation::orientationTangent(std::size_t i) const
{
    const std::size_t n = mKeyFrames.size();
    const auto at = [this](std::size_t k) -> const Eigen::Quaterniond& { return mKeyFrames[k].orientation; };
    // Closure is judged on the orientation's own coefficients, independently of isClosed(); q and
    // -q count as different here.
    const bool closed = at(0).coeffs() == at(n - 1).coeffs();
    const Eigen::Quaterniond& p = at(i);
    const Eigen::Quaterniond inverse = p.inverse();
    Eigen::Quaterniond next, previous;
    if (i == 0) {
        next = cameraAnimationLog(inverse * at(1));
        // At an open end the missing neighbour is replaced by p itself, whose logarithm is zero up
        // to rounding, so only the real neighbour bends the tangent.
        previous = closed ? cameraAnimationLog(inverse * at(n - 2)) : cameraAnimationLog(inverse * p);
    } else if (i == n - 1) {
        next = closed ? cameraAnimationLog(inverse * at(1)) : cameraAnimationLog(inverse * p);
        previous = cameraAnimationLog(inverse * at(i - 1));
    } else {
        next = cameraAnimationLog(inverse * at(i + 1));
        previous = cameraAnimationLog(inverse * at(i - 1));
    }
    // Neighbours turned equally far in opposite directions cancel out, which leaves p as its own
    // tangent.
    const Eigen::Quaterniond exponent(-0.25 * (next.coeffs() + previous.coeffs()));
    return p * cameraAnimationExp(exponent);
}

Eigen::Quaterniond CameraAnimation::splineOrientation(std::size_t from, double t) const
{
    const Eigen::Quaterniond& p = mKeyFrames[from].orientation;
    const Eigen::Quaterniond& q = mKeyFrames[from + 1].orientation;
    const Eigen::Quaterniond outer = slerpShortWay(t, p, q);
    const Eigen::Quaterniond inner = slerpLongWay(t, orientationTangent(from), orientationTangent(from + 1));
    // The weight 2t(1 - t) is 0 at both ends and 0.5 in the middle, so the key frame orientations
    // are met and the tangents act only in between.
    const Eigen::Quaterniond squad = slerpLongWay(2.0 * t * (1.0 - t), outer, inner);
    return squad.norm() > 0.0 ? squad.normalized() : p;
}

Eigen::Quaterniond CameraAnimation::slerpShortWay(double t, const Eigen::Quaterniond& p, const Eigen::Quaterniond& q)
{
    return slerpLongWay(t, p, p.dot(q) < 0.0 ? Eigen::Quaterniond(-q.coeffs()) : q);
}

Eigen::Quaterniond CameraAnimation::slerpLongWay(double t, const Eigen::Quaterniond& p, const Eigen::Quaterniond& q)
{
    const double cosine = p.dot(q);
    // Beyond a cosine of about 0.999 either way the sine becomes too small to divide by. For
    // perpendicular quaternions at t = 0.5 both weights are sin(45°) / 1, about 0.707.
    if (std::abs(cosine) < 1.0 - kCameraAnimationSlerpEpsilon) {
        const double sine = std::sqrt(1.0 - cosine * cosine);
        const double angle = std::atan2(sine, cosine);
        return cameraAnimationBlend(std::sin((1.0 - t) * angle) / sine, p, std::sin(t * angle) / sine, q);
    }
    // Nearly the same rotation: a linear blend. Opposite quaternions are
    // the same rotation too; their blend may vanish, then p stands.
    const Eigen::Quaterniond blend = cameraAnimationBlend(1.0 - t, p, t, q);
    return blend.norm() > 1e-12 ? blend.normalized() : p;
}
