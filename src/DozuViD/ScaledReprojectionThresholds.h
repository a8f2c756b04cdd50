#pragma once
// The two reprojection thresholds of a run (ReprojectionThreshold and
// FinalMaxReprojectionError, group Miravel) scaled to the photographs'
// working resolution, written into the settings for the life of the object
// and put back when it ends. The settings' values are meant for photographs
// of 3000 pixels on the long side; above that they widen in proportion.
// Below it they stay as set (and at least 1 px): keypoints of a small
// photograph lie no closer in its own pixels than those of a large one, and
// a narrowed threshold drops the true matches of a few-view ring.
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace DozuViD {

class Camera;

class ScaledReprojectionThresholds {
public:
    using CameraList = std::vector<VeskCore::Pointer0<Camera>>;

    // The working resolution: the mean over the cameras of the longer image
    // side, capped at maxResolution when that is positive.
    static double workingResolution(const CameraList& cameras, double maxResolution);
    // A threshold set for the reference resolution, at a working resolution.
    static double scaled(double threshold, double workingResolution);

    ScaledReprojectionThresholds(const CameraList& cameras, VeskCore::Settings& settings);
    ~ScaledReprojectionThresholds();
    ScaledReprojectionThresholds(const ScaledReprojectionThresholds&) = delete;
    ScaledReprojectionThresholds& operator=(const ScaledReprojectionThresholds&) = delete;

    double reprojection() const { return mReprojection; }
    double finalMaxReprojection() const { return mFinalMaxReprojection; }

private:
    VeskCore::Settings& mSettings;
    double mSetReprojection, mSetFinalMaxReprojection;
    double mReprojection, mFinalMaxReprojection;
};

} // namespace DozuViD
