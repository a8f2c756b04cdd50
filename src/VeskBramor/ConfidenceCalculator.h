#pragma once
// Photometric weights of a dense cloud's observations: for every point and
// every camera that sees it, the best normalised cross-correlation between
// the grey window around its projection in that camera and the windows in
// the camera's nearest neighbours, as a weight of 0 to 255.
#include <atomic>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculator.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
class ProgressBar;
} // namespace VeskCore

namespace VeskBramor {

class ConfidenceCalculator {
public:
    // Reads Stereo/WindowSize, Stereo/MaxResolution and
    // Stereo/NumberOfNearestCameras from settings.
    ConfidenceCalculator(const VeskCore::Settings* settings, VeskCore::ProgressBar* progress,
                         const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                         const VeskCore::Pointer0<StereoPointCloud>& denseCloud);
    ~ConfidenceCalculator();
    ConfidenceCalculator(const ConfidenceCalculator&) = delete;
    ConfidenceCalculator& operator=(const ConfidenceCalculator&) = delete;

    // False when a preparation step fails or is aborted; the weights are
    // then unchanged. An abort during the camera loop keeps the weights of
    // the cameras done and returns true.
    bool compute();

    void abort() { mAborted.store(true); }
    bool isAborted() const { return mAborted.load(); }
    void pause() { mPaused.store(true); }
    void resume() { mPaused.store(false); }

    // The nearest cameras of camera c after compute().
    const VeskDorneth::IndexList& getNeighborCameras(std::uint64_t c) const
    {
        return mVisibilityCalculator.getNeighborCameras(c);
    }

private:
    bool preparePPMs();
    bool preparePointData();
    bool prepareNeighbours();
    void computeConfidence();
    bool notAborted() const;
    int setting(const char* key, int fallback) const;

    const VeskCore::Settings* mSettings;
    VeskCore::ProgressBar* mProgress;
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> mCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mPointCloud;
    VeskCore::Pointer0<StereoPointCloud> mStereoPointCloud;
    std::atomic<bool> mAborted{false};
    std::atomic<bool> mPaused{false};
    VeskDorneth::DornethVisibilityCalculator mVisibilityCalculator;
    VeskDorneth::ProjectionMatrices mProjections;
    std::vector<VeskDorneth::IndexList> mPointVisibilities;
    Eigen::Matrix3Xd mPoints;
};

} // namespace VeskBramor
