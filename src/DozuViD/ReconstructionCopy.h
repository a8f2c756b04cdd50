#pragma once
// A deep copy of cameras and the sparse cloud they observe, for work that
// must not touch the originals until it is applied: the copied cameras,
// points and keypoints refer to one another only. Identities, poses, masks,
// keypoints and calibrations (one copy for the cameras sharing one) are
// copied. References to a camera, point or keypoint outside the copy are
// left out.
#include <unordered_map>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class Camera;
class CameraCalibration;
class FeaturePointFrame;
class Point;
class PointCloud;

class ReconstructionCopy {
public:
    // cloud may be null: the cameras alone, without observations.
    ReconstructionCopy(const std::vector<Camera*>& cameras, const PointCloud* cloud);

    // In the order given.
    const std::vector<VeskCore::Pointer0<Camera>>& cameras() const { return mCameras; }
    VeskCore::Pointer0<PointCloud> cloud() const { return mCloud; }
    // The copy of an original camera; null for one outside the copy.
    Camera* copyOf(const Camera* original) const;

private:
    Camera* mapped(Camera* original) const;
    FeaturePointFrame* copyKeypoint(const FeaturePointFrame& original, Camera* camera, Point* point);
    void linkConjugates();

    std::vector<VeskCore::Pointer0<Camera>> mCameras;
    VeskCore::Pointer0<PointCloud> mCloud;
    std::unordered_map<const CameraCalibration*, VeskCore::Pointer0<CameraCalibration>> mCalibrationCopies;
    std::unordered_map<const Camera*, Camera*> mCameraCopies;
    std::unordered_map<const Point*, Point*> mPointCopies;
    std::unordered_map<const FeaturePointFrame*, FeaturePointFrame*> mKeypointCopies;
};

} // namespace DozuViD
