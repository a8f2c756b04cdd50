#pragma once
// The conversions of the camera key-point editors: timeline times held as
// float seconds to and from the QTime the widgets show (millisecond
// resolution, always rounded down, computed in single precision), and key
// point orientations to and from the x, y, z angles in degrees the user
// edits (rotation Rx Ry Rz), and key point poses (workspace coordinates)
// to and from the 3-D scene's world, whose transform W and orientation Qw
// the scene gives: position W p, orientation Qw q with Qw normalised.
#include <Eigen/Core>
#include <Eigen/Geometry>

class QTime;

class CameraKeyPointConversions {
public:
    // 00:00:00.000 plus floor(seconds x 1000) milliseconds, wrapping at 24
    // hours like QTime (negative seconds give a time late in the day). Not
    // a number or an infinity gives 00:00:00.000.
    static QTime secondsToTime(float seconds);
    // hours x 3600 + minutes x 60 + seconds + milliseconds / 1000; an
    // invalid time (parts of -1) gives -3661.001.
    static float timeToSeconds(const QTime& time);

    static Eigen::Quaterniond eulerDegreesToQuaternion(const Eigen::Vector3d& degrees);
    static Eigen::Vector3d quaternionToEulerDegrees(const Eigen::Quaterniond& orientation);

    static Eigen::Vector3d renderPosition(const Eigen::Matrix4d& worldTransform, const Eigen::Vector3d& position);
    static Eigen::Quaterniond renderOrientation(const Eigen::Quaterniond& worldOrientation,
                                                const Eigen::Quaterniond& orientation);
    // The inverses: W^-1 applied to a world position; the inverse of the
    // normalised Qw times the normalised camera orientation.
    static Eigen::Vector3d workspacePosition(const Eigen::Matrix4d& worldTransform,
                                             const Eigen::Vector3d& renderPosition);
    static Eigen::Quaterniond workspaceOrientation(const Eigen::Quaterniond& worldOrientation,
                                                   const Eigen::Quaterniond& renderOrientation);
};
