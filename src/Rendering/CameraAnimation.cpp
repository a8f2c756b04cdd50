#include "Rendering/CameraAnimation.h"

#include <algorithm>
#include <cmath>

namespace {

// OGRE's threshold below which a spherical blend turns linear.
const double kCameraAnimationSlerpEpsilon = 1e-3;

Eigen::Quaterniond cameraAnimationBlend(double a, const Eigen::Quaterniond& p, double b, const Eigen::Quaterniond& q)
{
    return Eigen::Quaterniond(a * p.coeffs() + b * q.coeffs());
}

} // namespace

CameraAnimation::CameraAnimation(double length, bool loop) : mLength(length > 0.0 ? length : 0.0), mLoop(loop) {}

void CameraAnimation::addKeyFrame(double time, const Eigen::Vector3d& position, const Eigen::Quaterniond& orientation)
{
    const KeyFrame frame{time, position, orientation};
    const auto at = std::lower_bound(mKeyFrames.begin(), mKeyFrames.end(), time,
                                     [](const KeyFrame& k, double t) { return k.time < t; });
    if (at != mKeyFrames.end() && at->time == time)
        *at = frame;
    else
        mKeyFrames.insert(at, frame);
}

void CameraAnimation::setTimePosition(double time)
{
    if (!std::isfinite(time))
        return;
    if (mLoop && mLength > 0.0) {
        time = std::fmod(time, mLength);
        if (time < 0.0)
            time += mLength;
    } else {
        time = std::clamp(time, 0.0, mLength);
    }
    mTime = time;
}

void CameraAnimation::segment(const KeyFrame*& from, const KeyFrame*& to, double& fraction) const
{
    const auto next = std::upper_bound(mKeyFrames.begin(), mKeyFrames.end(), mTime,
                                       [](double t, const KeyFrame& k) { return t < k.time; });
    fraction = 0.0;
    if (next == mKeyFrames.begin()) {
        from = to = &mKeyFrames.front();
    } else if (next == mKeyFrames.end()) {
        from = to = &mKeyFrames.back();
    } else {
        from = &*(next - 1);
        to = &*next;
        fraction = (mTime - from->time) / (to->time - from->time);
    }
}

Eigen::Vector3d CameraAnimation::position() const
{
    if (mKeyFrames.empty())
        return Eigen::Vector3d::Zero();
    const KeyFrame *from, *to;
    double f;
    segment(from, to, f);
    return from->position + f * (to->position - from->position);
}

Eigen::Quaterniond CameraAnimation::orientation() const
{
    if (mKeyFrames.empty())
        return Eigen::Quaterniond::Identity();
    const KeyFrame *from, *to;
    double f;
    segment(from, to, f);
    const Eigen::Quaterniond& p = from->orientation;
    const Eigen::Quaterniond q = p.dot(to->orientation) < 0.0 ? Eigen::Quaterniond(-to->orientation.coeffs())
                                                              : to->orientation;
    const Eigen::Quaterniond blend = cameraAnimationBlend(1.0 - f, p, f, q);
    return blend.norm() > 0.0 ? blend.normalized() : p;
}

Eigen::Quaterniond CameraAnimation::slerpLongWay(double t, const Eigen::Quaterniond& p, const Eigen::Quaterniond& q)
{
    const double cosine = p.dot(q);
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
