#pragma once
// Pieces shared by the nine merges of view clusters: their settings, what
// they refine, the tracks two clusters share, calibration sources and
// groups, the rewriting of a camera into another frame, the second half of
// the merges of a cluster of two or more views, and the write-back of the
// adjusted cameras.
#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Clusterization/ViewCluster.h"

namespace DozuViD {

class MergePointFilter;

namespace MergeSupport {

enum class Model { Euclidean, Varying, Projective };

// The Miravel settings a merge reads, with the derived thresholds.
struct Settings {
    int minimumMatches = 0;        // raised to the merge's floor
    double squaredThreshold = 0.0; // r^2
    double fitThreshold = 0.0;     // q r^2 q
    int ransacIterations = 0;
    double pInlier = 0.0;
    double sigmaNoise = 0.0;
    int minBAIterations = 0;
    int maxBAIterations = 0;
    int outerIterations = 0;
    int bucketsPerWidth = 0;
    bool localBa = false;
    bool localBaOnAutocalibration = false;
    int tracksPerCamera = 0;
    int tracksPerCameraAutocalibration = 0;
    int camerasToAdjustRadial = 0;
    int camerasToAdjustTangential = 0;
    int camerasToAdjustPrincipalPoint = 0;
    int camerasToAdjustFocal = 0;
    int camerasToFixIntrinsics = 0;    // clamped to [0, 100]
    int camerasToUpgrade = 0;          // clamped to [0, 100]

    Settings(const VeskCore::Settings* store, int floor);
};

// What a merge of two clusters refines and changes, from the joined camera
// count; nothing in a Euclidean merge (its intrinsics stay fixed).
struct Refinement {
    bool radial = false;
    bool tangential = false;
    bool principalPoint = false;
    bool focal = false;
    bool freeze = false;  // the joined cluster's intrinsics become fixed (varying)
    bool upgrade = false; // the joined cluster becomes metric (projective)
};
// Radial distortion also waits for minimumRadialCameras joined cameras.
Refinement refinementOf(const ViewCluster& a, const ViewCluster& b, Model model, const Settings& s,
                        int minimumRadialCameras = 0);

// Tracks in both ascending-id lists, ascending.
ViewCluster::PointList commonTracks(const ViewCluster::PointList& a, const ViewCluster::PointList& b);
// Ordered union by id.
ViewCluster::PointList unionTracks(const ViewCluster::PointList& a, const ViewCluster::PointList& b);

// Tracks positioned in the reference cluster (whose frame the joined
// cluster keeps) that the merge's working set leaves out because only held
// cameras see them, with those positions. Only a merge with fixed
// intrinsics (Euclidean) keeps them: there the held cameras do not change,
// so the positions stay valid for the joined cluster; otherwise the list is
// empty.
using HeldPositions = std::vector<std::pair<Point*, Eigen::MatrixXd>>;
HeldPositions heldPositions(const ViewCluster& reference, const ViewCluster::PointList& tracks,
                            const MergePointFilter& filter, Model model);
// Sets the held positions in the joined cluster.
void restoreHeldPositions(const HeldPositions& held, ViewCluster& joined);

// The source a cluster recorded for a calibration (null when none).
const CameraCalibration* sourceOf(const ViewCluster& cluster, const Camera* camera);
// Group numbers from 0 in camera order, equal keys sharing one.
std::vector<int> groupsOf(const std::vector<const CameraCalibration*>& keys);

// P S^-1 scaled so that the first three entries of its third row have unit
// length.
Eigen::MatrixXd rewrite(const Eigen::MatrixXd& P, const Eigen::Matrix4d& inverseTransform);
// K [R | t] with K's skew set to 0, from a projective camera.
void metricCamera(Eigen::MatrixXd& P, Eigen::MatrixXd& K);

// Mean of the square roots of the residuals of the inliers.
double fitError(const Eigen::VectorXd& residuals, const std::vector<std::int32_t>& inliers);

std::vector<std::uint32_t> toIndices(const std::vector<std::int32_t>& inliers);

// The adjustment of a merge of the model: the settings' iterations,
// threshold and least matches, and without fixed intrinsics the outer loop
// and what the refinement refines (the view-view merges then set the
// tracks per camera to 0: every track).
ViewCluster::MergeAdjustmentOptions adjustmentOf(const Settings& s, Model model, const Refinement& refinement);

// The cameras of a merge in the joined order, with their working values:
// the cameras posed in one frame, their calibrations, distortions, fixed
// intrinsics and calibration sources.
struct JoinedCameras {
    ViewCluster::CameraVector cameras;
    ViewCluster::Matrices P, K;
    ViewCluster::Vectors D;
    ViewCluster::CameraFlags fixedIntrinsics;
    std::vector<const CameraCalibration*> sources;
};

// Where the merges of a cluster of two or more views differ in their second
// half.
struct Completion {
    const char* name = "";                   // "View-Cluster", "Cluster-Cluster": for the log
    const ViewCluster* first = nullptr;      // the cameras' order: first's cameras, then second's
    const ViewCluster* second = nullptr;
    const ViewCluster* reference = nullptr;  // whose positions the held tracks keep
    const ViewCluster* seed = nullptr;       // whose stored positions start the tracks
    double squaredThreshold = 0.0;           // ViewCluster::filterPoints before the adjustment
    const ViewCluster::PointList* protectedPoints = nullptr; // none when null
    double protectedBound = ViewCluster::kNoBound;
};

// The second half of the view-cluster and cluster-cluster merges, once the
// cameras are posed in one frame: the local adjustment's held cameras, the
// upgrade of a projective frame by self-calibration, the working set of the
// union of both clusters' tracks, its adjustment and, when that succeeds, the
// write-back into F, which absorbs G. False (nothing written) when a step
// rejects the merge.
bool completeMerge(ViewCluster& F, ViewCluster& G, Model model, const Settings& s, const Refinement& refinement,
                   JoinedCameras& joined, const Completion& completion);

// Writes the adjusted poses and, unless the merge is Euclidean, the
// calibrations with the refinement's freeze and upgrade; then F absorbs G.
void writeBack(ViewCluster& F, const ViewCluster& G, Model model, const Refinement& refinement,
               const ViewCluster::CameraVector& cameras, const ViewCluster::Matrices& P,
               const ViewCluster::Matrices& K, const ViewCluster::Vectors& D);

} // namespace MergeSupport
} // namespace DozuViD
