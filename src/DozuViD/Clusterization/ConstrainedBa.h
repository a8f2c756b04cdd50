#pragma once
// Re-adjusts a finished reconstruction under ground control: the model is
// first moved onto the control points by a similarity, then adjusted in an
// outer loop in which the control measurements pull on cameras and
// calibrations, its tracks re-triangulated and refined alone; optionally the
// points that still reproject badly are deleted. Cameras, calibrations,
// observations and positions are written back only at the end.
//
// The point list belongs to the caller (a cloud); `run` sorts it by id,
// shrinks it and deletes the points it drops. A default-constructed instance
// (the object factory's) keeps its own list, filled by a stream load.
//
// Stream record after the object base: constraint count, per constraint
// x y z, observation count and per observation x y camera number; camera
// count and camera ids; point count and point ids. Names, thresholds,
// camera handles and options are not stored.
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
}

namespace DozuViD {

class Point;

class ConstrainedBa : public VeskCore::Object {
    VESK_DECLARE_PERSISTENT(ConstrainedBa)
public:
    using CameraVector = std::vector<VeskCore::Pointer0<Camera>>;
    using PointList = std::vector<Point*>;

    ConstrainedBa();
    ConstrainedBa(const CameraVector& cameras, PointList* points, const std::vector<PointConstraint>& constraints,
                  VeskCore::ProgressBar* progress);
    ~ConstrainedBa() override;
    ConstrainedBa(const ConstrainedBa&) = delete;
    ConstrainedBa& operator=(const ConstrainedBa&) = delete;

    void load(VeskCore::InStream& stream) override;
    void link(VeskCore::InStream& stream) override;
    void postLink() override;
    bool registerObjects(VeskCore::OutStream& stream) override;
    void save(VeskCore::OutStream& stream) override;
    std::int64_t getStreamingSize(const std::string& version) const override;

    // Minimum and global raised to 1, maximum to the minimum.
    void setIterations(std::int32_t minIterations, std::int32_t maxIterations, std::int32_t globalIterations);
    void setReprojectionThreshold(double pixels) { mThresholdSquared = pixels * pixels; }
    void setMaxTiePoints(std::int32_t n) { mMaxTiePoints = n; }
    void setAdjustInternals(bool on) { mAdjustInternals = on; }
    void setAdjustRadialDistortion(bool on) { mAdjustRadialDistortion = on; }
    void setAdjustTangentialDistortion(bool on) { mAdjustTangentialDistortion = on; }
    void setFixControlPoints(bool on) { mFixControlPoints = on; }
    void setDeleteOutliers(bool on) { mDeleteOutliers = on; }
    void setConstraintsOnly(bool on) { mConstraintsOnly = on; }

    // Final mean squared reprojection error (pixels squared); -1.0 when a
    // camera has fewer than 6 measurements in an adjustment (scene
    // untouched), -2.0 when outlier deletion leaves a camera with fewer
    // than 14 (only the order of the point list changed).
    double run();
    bool isSuccessful() const { return mSuccessful; }
    // The last run ("Constrained adjustment"): termination, the reason of
    // the -1 or -2 above as its message, the error on success, and the
    // counts of cameras, points and constraints.
    const VeskCore::RunSummary& summary() const { return mSummary; }
    // The camera adjustments' iterations of the last run, summed over the
    // outer loop.
    std::int32_t getIterations() const { return mIterations; }

    const CameraVector& getCameras() const { return mCameras; }
    const PointList& getPoints() const { return *mPoints; }
    const std::vector<PointConstraint>& getConstraints() const { return mConstraints; }
    std::int32_t getMinIterations() const { return mMinIterations; }
    std::int32_t getMaxIterations() const { return mMaxIterations; }
    std::int32_t getGlobalIterations() const { return mGlobalIterations; }
    std::int32_t getMaxTiePoints() const { return mMaxTiePoints; }
    double getThresholdSquared() const { return mThresholdSquared; }
    const Eigen::MatrixXd& getNormalization() const { return mNormalization; }

private:
    struct WorkingSet;
    // The steps of run: the input checks (logged), the working set of the
    // cameras and points, one adjustment of the outer loop (false when a
    // camera lacks measurements), the structure refined alone, the outlier
    // deletion (false when a camera is left with too few points) and the
    // write-back into the scene.
    bool checkInputs() const;
    void buildWorkingSet(WorkingSet& w);
    bool adjustOnce(WorkingSet& w);
    void refineStructure(WorkingSet& w, int iterations);
    bool deleteOutliers(WorkingSet& w);
    void writeBack(const WorkingSet& w);
    void transformToControlPoints(WorkingSet& w);
    void normalizeWorld(WorkingSet& w);
    void denormalizeWorld(WorkingSet& w);
    void applyTransformation(WorkingSet& w, const Eigen::Matrix4d& T, bool withConstraints);
    double fail(double code, const char* message);

    CameraVector mCameras;
    PointList* mPoints = nullptr;
    std::vector<PointConstraint> mConstraints;
    std::int32_t mMinIterations = 10;
    std::int32_t mMaxIterations = 200;
    std::int32_t mGlobalIterations = 5;
    std::int32_t mMaxTiePoints = 1000;
    bool mSuccessful = false;
    std::int32_t mIterations = 0;
    double mThresholdSquared = 9.0;
    bool mAdjustInternals = true;
    bool mAdjustRadialDistortion = true;
    bool mAdjustTangentialDistortion = true;
    bool mFixControlPoints = true;
    bool mDeleteOutliers = false;
    bool mConstraintsOnly = false;
    VeskCore::ProgressBar* mProgressBar = nullptr;
    Eigen::MatrixXd mNormalization;
    VeskCore::RunSummary mSummary;
    // The list of a default-constructed instance; mPoints points to it.
    std::unique_ptr<PointList> mOwnPoints;
};

} // namespace DozuViD

VESK_REGISTER_PERSISTENT(DozuViD::ConstrainedBa, DozuViD_ConstrainedBa)
