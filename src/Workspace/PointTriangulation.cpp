/*
 * Computes a point in two stages: a direct triangulation from the usable views gives a start
 * value, and a bundle adjustment with one point and fixed cameras then refines it. The per-view
 * vectors are filled in step, so index i means the same view in each of them. The other two
 * functions only re-key their maps to engine cameras and call the first.
 */
#include "Workspace/PointTriangulation.h"

#include <limits>
#include <vector>

#include <Eigen/LU>

#include "DozuViD/CameraCalibration.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskSBA/BundleOptimizer.h"

Eigen::Vector3d triangulatePoint(const CameraObservations& observations, bool undistort)
{
    const Eigen::Vector3d undefined = Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    std::vector<Eigen::MatrixXd> projections, rays;
    std::vector<VeskSBA::LensDistortion> distortions;
    std::vector<VeskSBA::BundleCamera> cameras;
    std::vector<Eigen::Vector2d> pixels;
    for (const auto& observation : observations) {
        const VeskCore::Pointer0<DozuViD::Camera>& camera = observation.first;
        const auto calibration = camera ? camera->getCalibration() : VeskCore::Pointer0<DozuViD::CameraCalibration>();
        if (!calibration || camera->getProjectionMatrix().rows() != 3 || camera->getProjectionMatrix().cols() != 4)
            continue;
        const Eigen::MatrixXd& P = camera->getProjectionMatrix();
        const Eigen::MatrixXd& K = calibration->getK();
        const Eigen::VectorXd& d = calibration->getDistortion();
        double u = observation.second(0), v = observation.second(1);
        // undistort changes only the rays of the first stage; the refinement takes the given
        // pixels and the lens coefficients either way.
        if (undistort)
            VeskCore::CvUtils::undistortPoint(u, v, K, calibration->getKInverse(), d);
        projections.push_back(P);
        Eigen::MatrixXd ray(2, 1);
        ray << u, v;
        rays.push_back(ray);

        VeskSBA::LensDistortion lens = VeskSBA::LensDistortion::Zero();
        // The optimizer's order differs from the calibration's: coefficients 0, 1, 2, 3, 4 go in
        // as 0, 1, 4, 2, 3. With fewer than five the lens stays all zero.
        if (d.size() >= 5)
            lens << d(0), d(1), d(4), d(2), d(3);
        distortions.push_back(lens);
        const Eigen::Matrix3d K3 = K.topLeftCorner<3, 3>();
        // P is taken as K [R | t], so multiplying by the inverse of K leaves R in the first three
        // columns and t in the last.
        const Eigen::Matrix<double, 3, 4> M = K3.inverse() * P.topLeftCorner<3, 4>();
        VeskSBA::BundleCamera record;
        record.setK(K3);
        record.setRotation(M.leftCols<3>());
        record.setTranslation(M.col(3));
        record.fixed = true;
        cameras.push_back(record);
        pixels.push_back(observation.second);
    }
    if (projections.size() < 2)
        return undefined;

    Eigen::MatrixXd estimate;
    VeskCore::CvUtils::triangulatePoints(projections, rays, estimate, std::numeric_limits<double>::max());
    // A non-finite start value is no use to the refinement, so it ends here as the NaN point.
    if (estimate.rows() < 3 || estimate.cols() < 1 || !estimate.col(0).head<3>().allFinite())
        return undefined;

    std::vector<Eigen::Vector3d> points{estimate.col(0).head<3>()};
    const int n = static_cast<int>(cameras.size());
    // Observation i belongs to camera i, and all of them to point 0. With three views cameraIndex
    // is 0, 1, 2.
    std::vector<int> cameraIndex(n), pointIndex(n, 0), groups(n, 0);
    for (int i = 0; i < n; ++i)
        cameraIndex[i] = i;
    {
        VeskSBA::BundleOptimizer optimizer(distortions, cameras, points, 0, pixels, cameraIndex, pointIndex, groups, 0);
        // With rotations and positions switched off as well, the point is what is left to move;
        // the refined value is read back from points after the optimizer is gone.
        optimizer.setAdjustRotations(false);
        optimizer.setAdjustPositions(false);
        optimizer.setIterations(10, 50);
        optimizer.setMultithreaded(false);
        optimizer.optimize();
    }
    return points[0];
}

Eigen::Vector3d triangulateWorkspacePoint(const WorkspaceCameraObservations& observations, bool undistort)
{
    CameraObservations engine;
    // Two elements that share an engine camera fall into one entry, the later one winning, so two
    // marks can end up as one view and give NaN.
    for (const auto& observation : observations)
        if (observation.first)
            engine[observation.first->getCamera()] = observation.second;
    return triangulatePoint(engine, undistort);
}

Eigen::Vector3d triangulateObservations(const std::map<WorkspaceCamera*, Eigen::Vector2d>& observations, int flag)
{
    CameraObservations engine;
    for (const auto& observation : observations)
        if (observation.first)
            engine[observation.first->getCamera()] = observation.second;
    return triangulatePoint(engine, flag != 0);
}
