#pragma once
// One camera's share of the dense mesh's visibility update: renders the
// mesh into a depth buffer of the camera and removes the camera from the
// visibility list of every vertex the buffer hides. Workers of different
// cameras share the lists; each removal takes one process-wide lock.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "VeskCore/Threads/WorkerThread.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskBramor {

class StereoMeshExactVisibilityWorker : public VeskCore::WorkerThread {
public:
    // The arrays stay owned by the caller and must outlive the run.
    StereoMeshExactVisibilityWorker(const VeskCore::Pointer0<DozuViD::Camera>& camera, std::int32_t cameraIndex,
                                    const Eigen::MatrixXd& vertices, const Eigen::VectorXi& triangles,
                                    const Eigen::MatrixXf& triangleNormals,
                                    std::vector<std::vector<std::uint16_t>>* visibility);
    ~StereoMeshExactVisibilityWorker() override;
    void run() override;

    // Border margin in pixels from the lens distortion: how far the image
    // corners fall outside the image once undistorted, rounded, at most 10.
    static int distortionMargin(const DozuViD::Camera& camera);
    // The margin of a largest corner overshoot in pixels.
    static int marginFromOvershoot(double overshoot);

private:
    VeskCore::Pointer0<DozuViD::Camera> mCamera;
    std::int32_t mCameraIndex;
    const Eigen::MatrixXd& mVertices;
    const Eigen::VectorXi& mTriangles;
    const Eigen::MatrixXf& mTriangleNormals;
    std::vector<std::vector<std::uint16_t>>* mVisibility;
};

} // namespace VeskBramor
