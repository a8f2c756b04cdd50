/*
 * Converts key point data between its forms: seconds and clock time, Euler degrees and
 * quaternions, workspace and render poses. The functions keep no state, and the workspace
 * functions undo the render ones when given the same world transform.
 */
#include "Rendering/CameraKeyPointConversions.h"

#include <cmath>

#include <QTime>

#include "Rendering/EulerAngles.h"

namespace {

const long long kKeyPointMillisecondsPerDay = 24LL * 3600 * 1000;

} // namespace

QTime CameraKeyPointConversions::secondsToTime(float seconds)
{
    // Fractions of a millisecond are dropped downwards: 1.5 s gives 1500 ms, and -0.25 s gives
    // -250 ms, which wraps to 23:59:59.750.
    const float milliseconds = std::floor(seconds * 1000.0f);
    // NaN and infinity become midnight, as they have no integer value to convert to.
    if (!std::isfinite(milliseconds))
        return QTime(0, 0, 0, 0);
    // Reduced to one day first, so that no count overflows an int; QTime
    // wraps at a day in the same way.
    const long long m = std::fmod(double(milliseconds), double(kKeyPointMillisecondsPerDay));
    return QTime(0, 0, 0, 0).addMSecs(int(m));
}

float CameraKeyPointConversions::timeToSeconds(const QTime& time)
{
    float t = float(time.msec()) / 1000.0f;
    t += float(time.second());
    t += float(time.minute() * 60);
    return float(time.hour() * 3600) + t;
}

Eigen::Quaterniond CameraKeyPointConversions::eulerDegreesToQuaternion(const Eigen::Vector3d& degrees)
{
    return Eigen::Quaterniond(EulerAngles::fromXYZ(degrees * (M_PI / 180.0)));
}

Eigen::Vector3d CameraKeyPointConversions::quaternionToEulerDegrees(const Eigen::Quaterniond& orientation)
{
    Eigen::Vector3d angles;
    // toRotationMatrix() presumes a unit quaternion, so the input is normalised first.
    EulerAngles::toXYZ(orientation.normalized().toRotationMatrix(), angles);
    return angles * (180.0 / M_PI);
}

Eigen::Vector3d CameraKeyPointConversions::renderPosition(const Eigen::Matrix4d& worldTransform,
                                                          const Eigen::Vector3d& position)
{
    // The appended 1 lets the translation take effect; the fourth component is dropped without a
    // division, which suits affine transforms.
    return (worldTransform * position.homogeneous()).head<3>();
}

Eigen::Quaterniond CameraKeyPointConversions::renderOrientation(const Eigen::Quaterniond& worldOrientation,
                                                                const Eigen::Quaterniond& orientation)
{
    return worldOrientation.normalized() * orientation;
}

Eigen::Vector3d CameraKeyPointConversions::workspacePosition(const Eigen::Matrix4d& worldTransform,
                                                             const Eigen::Vector3d& renderPosition)
{
    // Requires an invertible world transform.
    return (worldTransform.inverse() * renderPosition.homogeneous()).head<3>();
}

Eigen::Quaterniond CameraKeyPointConversions::workspaceOrientation(const Eigen::Quaterniond& worldOrientation,
                                                                   const Eigen::Quaterniond& renderOrientation)
{
    // The inverse stands on the left because renderOrientation() multiplies the world rotation
    // from the left.
    return worldOrientation.inverse().normalized() * renderOrientation.normalized();
}
