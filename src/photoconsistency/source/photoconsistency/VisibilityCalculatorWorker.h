#pragma once
// Chooses the neighbour cameras of one camera from the sparse points they
// share and the angle under which they see them.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/Threads/WorkerThread.h"

class VisibilityCalculatorWorker : public VeskCore::WorkerThread {
public:
    VisibilityCalculatorWorker(const std::vector<Eigen::MatrixXd>& cameras, const Eigen::MatrixXd& points,
                               const std::vector<std::vector<std::uint64_t>>& visibility, std::uint64_t cameraIndex,
                               std::uint64_t maxNeighbours, std::vector<std::vector<std::uint64_t>>* neighbours);
    ~VisibilityCalculatorWorker() override = default;
    // Appends the camera's neighbours, most shared points first.
    void run() override;

private:
    const std::vector<Eigen::MatrixXd>& mCameras;
    const std::vector<std::vector<std::uint64_t>>& mVisibility;
    const Eigen::MatrixXd& mPoints;
    std::uint64_t mCameraIndex;
    std::uint64_t mMaxNeighbours;
    std::vector<std::vector<std::uint64_t>>* mNeighbours;
};

// Centre of the camera with the 3 x 4 projection matrix P = K [R | t].
Eigen::Vector3d computeCameraCenter(const Eigen::MatrixXd& projection);
