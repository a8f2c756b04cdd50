/*
 * Moves a list of key points through a scale, rotation and translation, or back again by undoing
 * the same steps in reverse order. Both functions work on their own copy of the list, so the
 * caller's points stay unchanged.
 */
#include "Workspace/CameraKeyPoint.h"

#include "Workspace/WorkspaceBox.h"

QVector<CameraKeyPoint> transformedKeyPoints(QVector<CameraKeyPoint> points, const Eigen::Vector3d& translation,
                                             const Eigen::Vector3d& degrees, const Eigen::Vector3d& scale)
{
    const Eigen::Matrix3d r = worldRotationXYZ(degrees);
    for (CameraKeyPoint& point : points) {
        // With r the identity, scale (2, 2, 2) and translation (10, 0, 0), the position (1, 2, 3)
        // becomes (12, 4, 6).
        point.position = r * point.position.cwiseProduct(scale) + translation;
        point.orientation = Eigen::Quaterniond(r * point.orientation.toRotationMatrix()).normalized();
    }
    return points;
}

QVector<CameraKeyPoint> inverseTransformedKeyPoints(QVector<CameraKeyPoint> points,
                                                    const Eigen::Vector3d& translation,
                                                    const Eigen::Vector3d& degrees, const Eigen::Vector3d& scale)
{
    // The transpose of a rotation is its inverse.
    const Eigen::Matrix3d rt = worldRotationXYZ(degrees).transpose();
    for (CameraKeyPoint& point : points) {
        // No component of scale may be zero, since each coordinate is divided by its own.
        point.position = (rt * (point.position - translation)).cwiseQuotient(scale);
        point.orientation = Eigen::Quaterniond(rt * point.orientation.toRotationMatrix()).normalized();
    }
    return points;
}
