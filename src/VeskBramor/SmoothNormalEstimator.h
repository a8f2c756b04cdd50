#pragma once
// One unit normal per point from a plane fitted to its k nearest
// neighbours (least squares, or a robust least-median fit). The sign is
// whatever the fit gives; callers orient the normals.
#include <cstdint>

#include <Eigen/Core>

#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/Threads/WorkerThread.h"

namespace VeskBramor {

class SmoothNormalEstimator {
public:
    using Tree = VeskCore::NFKdTree<float, 3>;

    // One worker job: the normal of one point.
    class SmoothNormalEstimatorWorkerThread : public VeskCore::WorkerThread {
    public:
        SmoothNormalEstimatorWorkerThread(int pointIndex, SmoothNormalEstimator* estimator, const Tree* kdTree, int mode,
                                          int neighbourCount);
        ~SmoothNormalEstimatorWorkerThread() override;
        void run() override;

    private:
        std::int32_t mPointIndex;
        SmoothNormalEstimator* mEstimator;
        const Tree* mKdTree;
        std::int32_t mMode;
        std::int32_t mNeighbourCount;
    };

    // The points are centred on their centroid and scaled to unit
    // root-mean-square radius.
    explicit SmoothNormalEstimator(const Eigen::MatrixXd& points);

    // Mode 1: robust plane fit; any other mode: least-squares plane fit.
    // Fewer than 3 points keep zero normals.
    void estimate(int mode, int neighbourCount);
    const Eigen::Matrix3Xf& getNormals() const { return mNormals; }
    const Eigen::Matrix3Xf& getPoints() const { return mPoints; }

    // Least-median-of-squares plane of the columns from minimal samples of
    // three drawn by a generator seeded with `seed`, refitted by least
    // squares on the inliers; the unit normal.
    static Eigen::Vector3d robustPlaneNormal(const Eigen::MatrixXd& points, int maxIterations, double inlierFactor,
                                             std::uint32_t seed);

private:
    Eigen::Matrix3Xf mPoints;
    Eigen::Matrix3Xf mNormals;
};

} // namespace VeskBramor
