#pragma once
// One key point of the camera animation: position, orientation quaternion
// (w, x, y, z; identity by default) and time.
#include <Eigen/Core>
#include <Eigen/Geometry>
#include <QVector>

struct CameraKeyPoint {
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
    float time = 0.0f;

    // Exact, all eight numbers.
    bool operator==(const CameraKeyPoint& o) const
    {
        return position == o.position && orientation.coeffs() == o.orientation.coeffs() && time == o.time;
    }
    bool operator!=(const CameraKeyPoint& o) const { return !(*this == o); }
};

// The key points after the world transformation p -> R (s p) + t (R = Rx
// Ry Rz of the angles in degrees, s per axis), or its inverse; the times
// stay.
QVector<CameraKeyPoint> transformedKeyPoints(QVector<CameraKeyPoint> points, const Eigen::Vector3d& translation,
                                             const Eigen::Vector3d& degrees, const Eigen::Vector3d& scale);
QVector<CameraKeyPoint> inverseTransformedKeyPoints(QVector<CameraKeyPoint> points,
                                                    const Eigen::Vector3d& translation,
                                                    const Eigen::Vector3d& degrees, const Eigen::Vector3d& scale);
