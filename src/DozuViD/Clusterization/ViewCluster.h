#pragma once
// A group of cameras reconstructed together in one frame, with the tracks
// that touch them: the long tracks (at least MinimumTrackLength keypoints)
// and the short ones, both in ascending track id; the cluster's own copies
// of calibrations whose intrinsics it refines, each mapped to the
// calibration it was copied from; and the camera model of its frame
// (projective, or metric with varying or fixed intrinsics).
//
// A track's position in the cluster's frame is kept by the track itself,
// keyed by the cluster's address: a cluster is never copied or moved.
//
// Merges of two clusters, growth and the final adjustment work on a flat
// working set (per camera K, P, an observation list and a fixed byte; per
// point a track pointer and a column of a 3 x N matrix); the static members
// below build, clean and adjust it. Thresholds are squared pixels where the
// name says so, pixels elsewhere.
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/CameraObservation.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace DozuViD {

class ClusterDistance;
class Point;
class ViewMatch;

class ViewCluster {
public:
    using CameraHandle = VeskCore::Pointer0<Camera>;
    using CameraList = std::list<CameraHandle>;
    using CameraVector = std::vector<CameraHandle>;
    using CalibrationHandle = VeskCore::Pointer0<CameraCalibration>;
    struct HandleLess {
        bool operator()(const CalibrationHandle& a, const CalibrationHandle& b) const { return a.get() < b.get(); }
    };
    // Copy -> source calibration.
    using CalibrationMap = std::map<CalibrationHandle, CalibrationHandle, HandleLess>;
    using ViewMatchList = std::vector<VeskCore::Pointer0<ViewMatch>>;
    using PointList = std::vector<Point*>;
    using Matrices = std::vector<Eigen::MatrixXd>;
    using Vectors = std::vector<Eigen::VectorXd>;
    using CameraFlags = std::vector<char>;
    using Priorities = std::vector<std::uint32_t>;
    using DistanceSet = std::set<ClusterDistance*>;

    // One camera: the tracks of every view match that names it. A camera
    // whose calibration is adjusted gets a copy of it owned by the cluster.
    ViewCluster(const ViewMatchList& viewMatches, CameraHandle camera, std::int32_t id,
                const VeskCore::Settings* settings);
    // Several cameras in one metric frame with fixed intrinsics.
    ViewCluster(const ViewMatchList& viewMatches, CameraVector cameras, std::int32_t id,
                const VeskCore::Settings* settings);
    // Empty: no settings, id 0, metric with fixed intrinsics.
    ViewCluster();
    virtual ~ViewCluster();
    ViewCluster(const ViewCluster&) = delete;
    ViewCluster& operator=(const ViewCluster&) = delete;

    // --- contents --------------------------------------------------------
    CameraList& getCameras() { return mCameras; }
    const CameraList& getCameras() const { return mCameras; }
    CameraList& getViews() { return mCameras; }
    const CameraList& getViews() const { return mCameras; }
    std::size_t size() const { return mCameras.size(); }
    PointList& getPoints() { return mPoints; }
    const PointList& getPoints() const { return mPoints; }
    PointList& getShortPoints() { return mShortPoints; }
    const PointList& getShortPoints() const { return mShortPoints; }
    PointList& getShortTrackPoints() { return mShortPoints; }
    const DistanceSet& getDistances() const { return mDistances; }
    void addDistance(ClusterDistance* distance) { mDistances.insert(distance); }
    void removeDistance(ClusterDistance* distance) { mDistances.erase(distance); }

    std::int32_t getId() const { return mId; }
    void setId(std::int32_t id) { mId = id; }
    const VeskCore::Settings* getSettings() const { return mSettings; }
    void setSettings(const VeskCore::Settings* settings) { mSettings = settings; }
    double getReprojectionError() const { return mReprojectionError; }
    void setReprojectionError(double error) { mReprojectionError = error; }
    // What the last whole-cluster adjustment that refined intrinsics (not an
    // intermediate one) refused of them, one line each.
    const std::vector<std::string>& getIntrinsicsRefusals() const { return mIntrinsicsRefusals; }
    // Per camera of the last final adjustment the standard deviation of its
    // centre after a similarity alignment of the centres, in the cluster's
    // units (NaN where it is not known; see centreDeviations in
    // BundleAdjust.h).
    const std::map<const Camera*, double>& getCentreDeviations() const { return mCentreDeviations; }
    std::int32_t getReconstructedPointCount() const { return mReconstructedPointCount; }
    bool isEuclidean() const { return mEuclidean; }
    void setEuclidean(bool euclidean) { mEuclidean = euclidean; }
    bool hasVaryingIntrinsics() const { return mVaryingIntrinsics; }
    void setVaryingIntrinsics(bool varying) { mVaryingIntrinsics = varying; }
    // Cameras of the cluster at its last merge adjusted over every linked
    // camera (0 before one).
    std::size_t getFullyAdjustedSize() const { return mFullyAdjustedSize; }
    void setFullyAdjustedSize(std::size_t n) { mFullyAdjustedSize = n; }

    CalibrationMap& getCalibrationCopies() { return mCalibrationCopies; }
    const CalibrationMap& getCalibrationCopies() const { return mCalibrationCopies; }
    // The calibration a copy of this cluster was made from; null for any
    // other calibration.
    CalibrationHandle getSourceCalibration(CalibrationHandle calibration) const;
    CalibrationHandle getSharedCalibration(CalibrationHandle calibration) const
    {
        return getSourceCalibration(calibration);
    }
    // Every camera's calibration adjusts radial (tangential) distortion;
    // true without cameras.
    bool allAdjustRadialDistortion() const;
    bool allAdjustTangentialDistortion() const;

    // One observation list per camera (first's cameras, then second's): for
    // every track j and camera c that observes it, (x, y, j) in list c.
    static ObservationLists buildObservations(const ViewCluster& first, const ViewCluster& second,
                                              const PointList& points);
    static ObservationLists buildObservations(const ViewCluster& cluster, const PointList& points);

    // --- merge working set ------------------------------------------------
    // X over the points: the position stored for this cluster, otherwise
    // triangulated (two cameras: iterative, 20 iterations; more: rays,
    // condition limit 100000); NaN where that fails.
    void preparePoints(const Matrices& P, const ObservationLists& observations, const PointList& points,
                       Eigen::MatrixXd& X) const;
    // Every point of the full list triangulated afresh.
    static void restorePoints(const Matrices& P, const ObservationLists& fullObservations, const PointList& fullPoints,
                              Eigen::MatrixXd& X);
    // X over the full list: points of the current list keep their column of
    // X, the others are triangulated from the full lists.
    static void readmitPoints(const Matrices& P, const ObservationLists& fullObservations, const PointList& fullPoints,
                              const PointList& points, Eigen::MatrixXd& X);
    // Removes points that are not finite, behind an observing camera, or
    // whose mean squared error is not below the threshold (0 or less: the
    // X84 rule). Protected points (ascending id, as the point list) also
    // stay while their error is below protectedBound.
    static void filterPoints(const Matrices& P, const Matrices& K, ObservationLists& observations, PointList& points,
                             Eigen::MatrixXd& X, double squaredThreshold, const PointList& protectedPoints,
                             double protectedBound);
    // The same filter (no protected points) on the full lists as they are,
    // into observations: the lists that filterPoints would leave on a copy
    // of the full lists, without the copy.
    static void filterPointsFrom(const Matrices& P, const Matrices& K, const ObservationLists& fullObservations,
                                 ObservationLists& observations, PointList& points, Eigen::MatrixXd& X,
                                 double squaredThreshold);
    // A threshold or bound of filterPoints that no finite error reaches.
    static constexpr double kNoBound = std::numeric_limits<double>::max();
    // Compacts points, X and the lists to the given (distinct) indices.
    static void keepPoints(std::vector<std::uint32_t>& keep, ObservationLists& observations, PointList& points,
                           Eigen::MatrixXd& X);
    // Every camera with flag 0 sees at least 6 (relaxed) or 14 points.
    static bool checkVisiblePoints(const ObservationLists& observations, const CameraFlags& fixedCameras,
                                   bool relaxed);
    // Keeps the points with two viewing rays more than the angle apart.
    static void filterByTriangulationAngle(const Matrices& P, ObservationLists& observations, PointList& points,
                                           Eigen::MatrixXd& X, double degrees);

    // Marks (1) the cameras of the larger of the two clusters that share no
    // track with a camera of the smaller one; the joined list holds both
    // clusters' cameras, each cluster's contiguous.
    void markUnlinkedCameras(const ViewCluster& other, CameraFlags& mask, const CameraVector& joined) const;

    // True when all cameras form one block of links of at least 10 shared
    // tracks; connected gets the largest block (ascending position) and
    // priorities the number of given cameras seeing each track, raised above
    // all others for the tracks of the links when the test passes.
    static bool findConnectedCameras(const CameraVector& cameras, const PointList& points, CameraVector& connected,
                                     Priorities& priorities);

    // Keeps about tracksPerCamera well-spread tracks per camera (grid cells
    // over each image; kept-elsewhere, then priority, then error decide).
    static void subsamplePoints(const CameraVector& cameras, const Matrices& P, ObservationLists& observations,
                                PointList& points, Eigen::MatrixXd& X, std::vector<double> errors,
                                std::int32_t tracksPerCamera, const Priorities& priorities);

    // How the adjustment of a merge runs: the iterations of each adjustment
    // and of the outer loop, the squared threshold, the points that must
    // remain, the tracks kept per camera (0 or less: all) and what it refines
    // besides poses and points (only with intrinsics; radial with k3).
    struct MergeAdjustmentOptions {
        std::int32_t minIterations = 0, maxIterations = 0, outerIterations = 1;
        double squaredThreshold = 0.0;
        std::int32_t minPoints = 0, tracksPerCamera = 0;
        bool adjustRadial = false, adjustTangential = false, adjustFocal = false, adjustPrincipalPoint = false;
    };
    // Adjust, restore every track of the merge with the adjusted cameras,
    // filter, and repeat while the track count changes; true when at least
    // minPoints points remain. The forms with the options' values one by one
    // are thin entries.
    bool adjustMerge(Matrices& K, ObservationLists& observations, const ObservationLists& fullObservations,
                     Matrices& P, const CameraFlags& fixedCameras, Eigen::MatrixXd& X, const PointList& fullPoints,
                     PointList& points, const CameraVector& cameras, const MergeAdjustmentOptions& options);
    bool adjustMerge(Matrices& K, ObservationLists& observations, const ObservationLists& fullObservations,
                     Matrices& P, const CameraFlags& fixedCameras, Eigen::MatrixXd& X, const PointList& fullPoints,
                     PointList& points, const CameraVector& cameras, std::int32_t minIterations,
                     std::int32_t maxIterations, std::int32_t outerIterations, double squaredThreshold,
                     std::int32_t minPoints, std::int32_t tracksPerCamera)
    {
        return adjustMerge(
            K, observations, fullObservations, P, fixedCameras, X, fullPoints, points, cameras,
            MergeAdjustmentOptions{minIterations, maxIterations, outerIterations, squaredThreshold, minPoints,
                                   tracksPerCamera});
    }
    // The same refining intrinsics and distortion; the lists are raw pixels
    // during each adjustment and undistorted with the refined values after.
    bool adjustMergeWithIntrinsics(Matrices& K, ObservationLists& observations, Vectors& distortion,
                                   ObservationLists& fullObservations, Matrices& P, const CameraFlags& fixedCameras,
                                   const CameraFlags& fixedIntrinsics, const std::vector<int>& calibrationIndex,
                                   Eigen::MatrixXd& X, const PointList& fullPoints, PointList& points,
                                   const CameraVector& cameras, const MergeAdjustmentOptions& options);
    bool adjustMergeWithIntrinsics(Matrices& K, ObservationLists& observations, Vectors& distortion,
                                   ObservationLists& fullObservations, Matrices& P, const CameraFlags& fixedCameras,
                                   const CameraFlags& fixedIntrinsics, const std::vector<int>& calibrationIndex,
                                   Eigen::MatrixXd& X, const PointList& fullPoints, PointList& points,
                                   const CameraVector& cameras, std::int32_t minIterations,
                                   std::int32_t maxIterations, std::int32_t outerIterations, bool adjustRadial,
                                   bool adjustTangential, bool adjustFocal, bool adjustPrincipalPoint,
                                   double squaredThreshold, std::int32_t minPoints, std::int32_t tracksPerCamera)
    {
        return adjustMergeWithIntrinsics(
            K, observations, distortion, fullObservations, P, fixedCameras, fixedIntrinsics, calibrationIndex, X,
            fullPoints, points, cameras,
            MergeAdjustmentOptions{minIterations, maxIterations, outerIterations, squaredThreshold, minPoints,
                                   tracksPerCamera, adjustRadial, adjustTangential, adjustFocal, adjustPrincipalPoint});
    }

    // Takes over the other cluster's cameras (in front), tracks and
    // calibration copies; recovers tracks spanning both; shares copies of
    // one source again. The other cluster is not changed.
    void absorb(const ViewCluster& other);

    // One reconstruction step: picks the camera model and the merge of the
    // sizes and runs it; true when the merge was done.
    bool merge(ViewCluster& other);

    // The nine merges (this cluster survives and absorbs the other).
    bool mergeViewViewEuclidean(ViewCluster& other);
    bool mergeViewViewVarying(ViewCluster& other);
    bool mergeViewViewProjective(ViewCluster& other);
    bool mergeViewClusterEuclidean(ViewCluster& other);
    bool mergeViewClusterVarying(ViewCluster& other);
    bool mergeViewClusterProjective(ViewCluster& other);
    bool mergeClusterClusterEuclidean(ViewCluster& other);
    bool mergeClusterClusterVarying(ViewCluster& other);
    bool mergeClusterClusterProjective(ViewCluster& other);

    // --- whole-cluster adjustment ------------------------------------------
    // What a whole-cluster adjustment refines and how: intermediate (the
    // tracks' observations are raw pixels), the thresholds before and after
    // the connectivity test (squared pixels), the tracks kept per camera (0:
    // all), the intrinsics refined, the iterations, whether the cluster keeps
    // only the adjusted cameras and whether every track of the adjustment
    // keeps its position (rather than only the survivors of the last filter).
    struct ClusterAdjustmentOptions {
        bool intermediate = false;
        double preThreshold = 0.0, threshold = 0.0;
        std::int32_t maxTracksPerCamera = 0;
        bool adjustFocal = false, adjustPrincipalPoint = false, adjustRadial = false, adjustK3 = false,
             adjustTangential = false;
        std::int32_t minIterations = 0, maxIterations = 0;
        bool restrictToAdjustedViews = false, recordAllPositions = false;
        // Records every adjusted camera's centre deviation (getCentreDeviations).
        bool centreDeviations = false;
        // The robust threshold at most a multiple of the observations' noise
        // as measured before the adjustment.
        bool noiseScaledRobustThreshold = false;
    };
    // Adjusts the cameras of the largest connected block and the tracks at
    // least three of them see, then writes cameras, calibrations and
    // positions back; false (nothing written) when no block of two cameras
    // or no track remains. The form with the options' values one by one is a
    // thin entry.
    bool bundleAdjustCluster(const ClusterAdjustmentOptions& options, std::int32_t& iterations);
    bool bundleAdjustCluster(bool intermediate, double preThreshold, double threshold,
                             std::int32_t maxTracksPerCamera, bool adjustFocal, bool adjustPrincipalPoint,
                             bool adjustRadial, bool adjustK3, bool adjustTangential, std::int32_t minIterations,
                             std::int32_t maxIterations, bool restrictToAdjustedViews, bool recordAllPositions,
                             std::int32_t& iterations);
    // The adjustment with the engine settings.
    bool performFinalAdjustment(bool intermediate);
    // The cameras' poses as they are (intrinsics fixed) adjusted with the
    // tracks in up to four passes of falling pre-threshold (rough poses from
    // the first, good ones from the last; passes firstPass to endPass - 1),
    // every position recorded; iterations per pass. False when an
    // adjustment fails.
    bool adjustFromPoses(std::int32_t iterations[4], int firstPass = 0, int endPass = 4);
    bool finalAdjust(bool intermediate) { return performFinalAdjustment(intermediate); }
    // Re-triangulates the tracks long enough with the cameras fixed, drops
    // bad ones, refines the points alone and records positions, visibility
    // and the mean squared reprojection error.
    void cleanUpPoints(std::int32_t minTrackLength, double maxSquaredError);
    void filterPoints(std::int32_t minTrackLength, double maxSquaredError)
    {
        cleanUpPoints(minTrackLength, maxSquaredError);
    }

private:
    void classifyTracks(const ViewMatchList& viewMatches, const std::vector<Camera*>& cameras, bool firstOrSecond);

    CameraList mCameras;
    DistanceSet mDistances;
    PointList mPoints;
    PointList mShortPoints;
    const VeskCore::Settings* mSettings = nullptr;
    std::int32_t mId = 0;
    CalibrationMap mCalibrationCopies;
    bool mVaryingIntrinsics = false;
    bool mEuclidean = true;
    std::size_t mFullyAdjustedSize = 0;
    std::int32_t mReconstructedPointCount = 0;
    double mReprojectionError = 0.0;
    std::vector<std::string> mIntrinsicsRefusals;
    std::map<const Camera*, double> mCentreDeviations;
};

// The view-cluster point filter under the name the pipeline uses.
inline void validateTracks(const ViewCluster::Matrices& P, const ViewCluster::Matrices& K,
                           ObservationLists& observations, ViewCluster::PointList& points, Eigen::MatrixXd& X,
                           double squaredThreshold, const ViewCluster::PointList& protectedPoints,
                           double protectedBound)
{
    ViewCluster::filterPoints(P, K, observations, points, X, squaredThreshold, protectedPoints, protectedBound);
}

} // namespace DozuViD
