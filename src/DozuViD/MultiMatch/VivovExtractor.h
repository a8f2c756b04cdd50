#pragma once
// Keypoints and descriptors of one photograph: a job of two steps, "Compute
// Keypoints" (scale-space detection on the undistorted grey image, on a GPU
// device or the CPU) and "Compute Descriptors" (always on the CPU). After
// both, fillFeaturePoints writes the records into the camera, strongest
// first, in camera-image pixels.
#include <vector>

#include "DozuViD/MultiMatch/Vivov/Vivov.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class Camera;

class VivovExtractor {
public:
    static constexpr unsigned kDone = 0;
    static constexpr unsigned kAborted = 3;
    static constexpr unsigned kCpuOnly = 85;
    static constexpr unsigned kGpuFailed = 245;

    VivovExtractor(const VeskCore::Pointer0<Camera>& camera, const VeskCore::Settings* settings, const bool* abortFlag,
                   const bool* pauseFlag, VeskCore::ProgressBar* progress);
    virtual ~VivovExtractor();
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

    // The device of the running step: negative for the CPU.
    int device() const { return mDevice; }
    void setDevice(int device) { mDevice = device; }

private:
    VeskCore::Pointer0<Camera> mCamera;
    const VeskCore::Settings* mSettings;
    Vivov mDetector;
    VeskCore::ProgressBar* mProgress;
    float mCoordinateScale = 1.0f;
    const bool* mAbortFlag;
    const bool* mPauseFlag;
    int mDevice = -1;
};

} // namespace DozuViD
