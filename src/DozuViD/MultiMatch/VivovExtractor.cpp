/*
 * Runs keypoint detection and description for one camera and hands the result over as feature
 * points. Both steps work on the records held by mDetector: the first fills them from the grey
 * image, the second describes them, and fillFeaturePoints copies them out scaled by
 * mCoordinateScale. That scale is set by the keypoint step, so filling has to come after it. The
 * device id decides the route: a negative id detects and describes on the CPU in one go, any other
 * id only detects and leaves the description to a CPU run.
 */
#include "DozuViD/MultiMatch/VivovExtractor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/MultiMatch/UndistortImage.h"
#include "MobCuda/MobDeviceImage.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"

namespace DozuViD {

// The detector parameters are read here once, so later changes of the settings don't reach
// mDetector. A null camera is accepted and counts as a 0 x 0 image.
VivovExtractor::VivovExtractor(const VeskCore::Pointer0<Camera>& camera, const VeskCore::Settings* settings,
                               const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
    : mCamera(camera), mSettings(settings),
      mDetector(readVivovParameters(settings, camera ? camera->getWidth() : 0u, camera ? camera->getHeight() : 0u)),
      mProgress(progress), mAbortFlag(abortFlag), mPauseFlag(pauseFlag)
{
    // The order matters: the descriptor step works on the records that the keypoint step leaves in
    // mDetector.
    addStep("Compute Keypoints", &VivovExtractor::computeKeypoints);
    addStep("Compute Descriptors", &VivovExtractor::computeDescriptors);
}

VivovExtractor::~VivovExtractor() = default;

unsigned VivovExtractor::computeKeypoints()
{
    if (mAbortFlag && *mAbortFlag)
        return Aborted;
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
    if (!mCamera)
        return 0u;
    const int maxResolution = MiravelDefaults::getInt(mSettings, "MaxResolution");
    const bool useMasking = MiravelDefaults::getBool(mSettings, "UseMasking");
    bool undistorted = true;
    if (const VeskCore::Pointer0<CameraCalibration> c = mCamera->getCalibration()) {
        const Eigen::VectorXd d = c->getDistortion();
        // The size test comes first because maxCoeff needs at least one coefficient. Coefficients
        // below the double epsilon count as zero, and a camera without calibration counts as
        // undistorted.
        undistorted = d.size() == 0 || d.cwiseAbs().maxCoeff() < 2.220446049250313e-16;
    }
    // A photograph that does not decode (a truncated file) gives no key
    // point, and the matching goes on without it.
    VeskCore::Pointer0<UndistortImage> image;
    try {
        // The clamp keeps a negative setting from turning into a huge unsigned resolution.
        image = mCamera->createUndistortedImage(mSettings, static_cast<unsigned int>(std::max(0, maxResolution)),
                                                undistorted ? 7 : 1, true, 2);
    } catch (const std::exception& e) {
        logLine("Warning: ", e.what());
        return 0u;
    }
    if (!image || !image->getGrayData())
        return 0u;
    // Read before the image is released below; fillFeaturePoints multiplies positions and sigmas
    // by it.
    mCoordinateScale = image->getScale();
    logLine("Detecting Keypoints (", mCamera->getName(), ")");
    MobImage<float> grey(image->getGrayData(), image->getWidth(), image->getHeight(), 1, 1, true, -1.0f);
    image = nullptr;
    // An empty mask that lives for the whole program, so that the reference below can bind to it
    // when masking is off.
    static const VeskCore::BitArray2d kNoMask;
    if (deviceId() < 0) {
        // The mask has to match the pixels being searched: a camera with distortion was rectified
        // above and needs its undistorted mask.
        const VeskCore::BitArray2d& mask =
            !useMasking ? kNoMask : (undistorted ? mCamera->getMask() : mCamera->getUndistortedMask());
        mDetector.detectDescribing(grey, mask);
        return 0u;
    }
    // GPU devices: the filters and the extremum test run on the device.
    MobDeviceImage<float> device(grey, true);
    mDetector.detectGpu(device, useMasking ? mCamera->getMask() : kNoMask);
    // An empty result is taken as a failed GPU run, so a photograph without any extremum also
    // returns GpuFailed here. The CPU branch returns 0 in that case.
    if (mDetector.getKeypoints().empty()) {
        logLine("Error in keypoint extraction with CUDA. Will try to run computation on CPU.");
        return GpuFailed;
    }
    return 0u;
}

unsigned VivovExtractor::computeDescriptors()
{
    // Tested first, so a GPU worker turns the step down without waiting on the pause flag or
    // touching the records.
    if (deviceId() >= 0)
        return CpuOnly;
    if (mAbortFlag && *mAbortFlag)
        return Aborted;
    if (mPauseFlag)
        VeskCore::Threads::waitWhile(mPauseFlag, 1000);
    // Nothing to describe (a photograph that did not decode).
    if (mDetector.getKeypoints().empty())
        return 0u;
    logLine("Computing descriptors (", mCamera ? mCamera->getName() : std::string(), ")");
    if (mProgress)
        mProgress->update("Extracting Keypoints...");
    mDetector.computeDescriptors();
    return 0u;
}

void VivovExtractor::fillFeaturePoints(float minResponse)
{
    if (!mCamera)
        return;
    std::vector<FeaturePointFrame*>& keypoints = mCamera->getFeaturePoints();
    // The camera's list holds owning raw pointers; any pointer to an old frame kept elsewhere is
    // dangling after this loop.
    for (FeaturePointFrame* k : keypoints)
        delete k;
    keypoints.clear();
    // One slot per record is only a first estimate: several orientations need more, the response
    // limit may need fewer.
    keypoints.reserve(mDetector.getKeypoints().size());
    const float s = mCoordinateScale;
    int count = 0;
    for (const VivovKeypoint* r : mDetector.getKeypoints()) {
        // Written as a negated comparison so that a NaN response is dropped too.
        if (!(r->getResponse() > minResponse))
            continue;
        // Counts records, not frames: a record with 3 orientations adds 1 here and 3 frames below,
        // one without orientations adds no frame.
        ++count;
        // With s = 2 a record at (10, 20) with sigma 3 becomes (20, 40) with sigma 6. Angles go
        // from radians to degrees.
        for (int i = 0; i < r->getOrientationCount(); ++i)
            keypoints.push_back(new FeaturePointFrame(mCamera, r->getX() * s, r->getY() * s, r->getSigma() * s,
                                                      static_cast<float>(r->getOrientation(i) * 180.0 / 3.141592653589793),
                                                      r->getDescriptor(i), r->getResponse(), r->getValid() != 0,
                                                      r->getLabel(i)));
    }
    keypoints.shrink_to_fit();
    // Stable, so frames with equal ids stay in the order of the detector's records and their
    // orientations.
    std::stable_sort(keypoints.begin(), keypoints.end(),
                     [](const FeaturePointFrame* a, const FeaturePointFrame* b) { return a->getIds() < b->getIds(); });
    logLine(count, " Keypoints found (", mCamera->getName(), ")");
}

// One value per record in the detector's order, with no response limit applied, unlike
// fillFeaturePoints.
std::vector<float> VivovExtractor::getResponses() const
{
    std::vector<float> out;
    out.reserve(mDetector.getKeypoints().size());
    for (const VivovKeypoint* k : mDetector.getKeypoints())
        out.push_back(k->getResponse());
    return out;
}

} // namespace DozuViD
