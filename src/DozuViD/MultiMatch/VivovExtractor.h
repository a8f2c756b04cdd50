#pragma once
// Keypoints and descriptors of one photograph: a job of two steps, "Compute
// Keypoints" (scale-space detection on the undistorted grey image, on a GPU
// device or the CPU) and "Compute Descriptors" (always on the CPU; on the
// CPU device the keypoint step already computes the descriptors, so that no
// octave's Gaussian stack is kept between the steps). After
// both, fillFeaturePoints writes the records into the camera, strongest
// first, in camera-image pixels.
#include <atomic>
#include <vector>

#include "Cuda/HybridWorker.h"
#include "DozuViD/MultiMatch/Vivov/Vivov.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class Camera;

class VivovExtractor : public Cuda::HybridWorker {
public:

    VivovExtractor(const VeskCore::Pointer0<Camera>& camera, const VeskCore::Settings* settings, const std::atomic<bool>* abortFlag,
                   const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress);
    ~VivovExtractor() override;
    VivovExtractor(const VivovExtractor&) = delete;
    VivovExtractor& operator=(const VivovExtractor&) = delete;

    unsigned computeKeypoints();
    unsigned computeDescriptors();

    // Replaces the camera's keypoints by one per orientation of every record
    // whose response is above minResponse.
    void fillFeaturePoints(float minResponse);
    void storeKeypoints(float minResponse) { fillFeaturePoints(minResponse); }

    std::vector<VivovKeypoint*> getKeypoints() const { return mDetector.getKeypoints(); }
    bool hasKeypoints() const { return !mDetector.getKeypoints().empty(); }
    std::vector<float> getResponses() const;
    float getCoordinateScale() const { return mCoordinateScale; }
    Vivov& detector() { return mDetector; }

private:
    VeskCore::Pointer0<Camera> mCamera;
    const VeskCore::Settings* mSettings;
    Vivov mDetector;
    VeskCore::ProgressBar* mProgress;
    float mCoordinateScale = 1.0f;
    const std::atomic<bool>* mAbortFlag;
    const std::atomic<bool>* mPauseFlag;
};

} // namespace DozuViD
