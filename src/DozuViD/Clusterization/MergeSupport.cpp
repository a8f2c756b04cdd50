/*
 * Takes a merge of two clusters from their joined cameras to the stored result. completeMerge is
 * the main path: it decides which cameras are held, upgrades projective cameras, gathers and
 * filters the tracks, runs the bundle adjustment and, only when that succeeds, stores positions
 * and cameras in F and lets F absorb G. Until then it works on the joined matrices and on local
 * lists, which are indexed in the order of the joined cameras. The smaller functions supply its
 * settings, the choice of parameters to refine, the track sets and the matrix forms.
 */
#include "DozuViD/Clusterization/MergeSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

#include <Eigen/LU>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/MergePointFilter.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/SelfCalibration.h"

namespace DozuViD {
namespace MergeSupport {

namespace {
// A camera count set to 500 therefore acts from 100 cameras on, and a negative one acts from the
// start.
int clamp100(int v) { return std::min(std::max(v, 0), 100); }

// The projective cameras upgraded to metric ones by self-calibration (one
// calibration when every camera has the same source); false when the
// upgrade fails. The residual sums every camera's departure from the ideal
// calibration, so noise alone keeps it well above the two-view limit: only a
// failed upgrade (a focal out of range) rejects.
bool upgradeToMetric(JoinedCameras& joined)
{
    const std::size_t count = joined.cameras.size();
    bool same = true;
    // Sources are compared by address, so two calibrations with equal values still count as
    // different.
    for (const CameraCalibration* source : joined.sources)
        same = same && source == joined.sources.front();
    Eigen::MatrixXd sizes(2, static_cast<Eigen::Index>(count));
    for (std::size_t i = 0; i < count; ++i)
        sizes.col(static_cast<Eigen::Index>(i)) << joined.cameras[i]->getWidth(), joined.cameras[i]->getHeight();
    VeskCore::SelfCalibration selfCalibration(joined.P, sizes, same);
    selfCalibration.setParameters(1, 200);
    // The negated comparison rejects NaN as well as the largest double.
    if (!(selfCalibration.compute() < std::numeric_limits<double>::max())) {
        logLine("Autocalibration failed (error too high). ");
        return false;
    }
    joined.P = selfCalibration.getProjectionMatrices();
    // Splits each upgraded matrix so that K and P agree; the undistortion that follows in
    // completeMerge needs this K.
    for (std::size_t i = 0; i < count; ++i)
        metricCamera(joined.P[i], joined.K[i]);
    return true;
}

// Empties each camera's list, side by side.
void releaseLists(ObservationLists& lists)
{
    const long count = static_cast<long>(lists.size());
#pragma omp parallel for schedule(dynamic) if (count > 1)
    // Swapping with an empty temporary gives the memory back, whereas clear would keep the
    // capacity.
    for (long c = 0; c < count; ++c)
        CameraObservationList().swap(lists[static_cast<std::size_t>(c)]);
}

} // namespace

Settings::Settings(const VeskCore::Settings* s, int floor)
{
    // The caller's floor wins over a lower setting: a setting of 4 with a floor of 6 gives 6.
    minimumMatches = std::max(MiravelDefaults::getInt(s, "MinimumMatches"), floor);
    const double r = MiravelDefaults::getDouble(s, "ReprojectionThreshold");
    const double q = MiravelDefaults::getDouble(s, "ReprojectionThresholdBeforeRatio");
    squaredThreshold = r * r;
    // The factor applies to the distance, so it enters squared: r = 2 and q = 3 give a squared
    // threshold of 4 and a fit threshold of 36.
    fitThreshold = q * squaredThreshold * q;
    ransacIterations = MiravelDefaults::getInt(s, "RansacMaxIterations");
    pInlier = MiravelDefaults::getDouble(s, "PInlier");
    sigmaNoise = MiravelDefaults::getDouble(s, "SigmaNoise");
    minBAIterations = MiravelDefaults::getInt(s, "MinBAIterations");
    maxBAIterations = MiravelDefaults::getInt(s, "MaxBAIterations");
    outerIterations = MiravelDefaults::getInt(s, "MaxOuterLoopBAIterations");
    bucketsPerWidth = MiravelDefaults::getInt(s, "NBucketsPerWidth");
    localBa = MiravelDefaults::getBool(s, "LocalBa");
    localBaOnAutocalibration = MiravelDefaults::getBool(s, "LocalBaOnAutocalibration");
    tracksPerCamera = MiravelDefaults::getInt(s, "MaximumTracksPerCameraOnBA");
    tracksPerCameraAutocalibration = MiravelDefaults::getInt(s, "MaximumTracksPerCameraOnBAAC");
    camerasToAdjustRadial = MiravelDefaults::getInt(s, "NCamerasToAdjustRDist");
    camerasToAdjustTangential = MiravelDefaults::getInt(s, "NCamerasToAdjustTangential");
    camerasToAdjustPrincipalPoint = MiravelDefaults::getInt(s, "NCamerasToAdjustPP");
    camerasToAdjustFocal = MiravelDefaults::getInt(s, "NCamerasToAdjustFocalLength");
    camerasToFixIntrinsics = clamp100(MiravelDefaults::getInt(s, "NCamerasToFixIntrinsics"));
    camerasToUpgrade = clamp100(MiravelDefaults::getInt(s, "NCamerasToPerformEuclideanUpgrade"));
}

Refinement refinementOf(const ViewCluster& a, const ViewCluster& b, Model model, const Settings& s,
                        int minimumRadialCameras)
{
    Refinement r;
    if (model == Model::Euclidean)
        return r;
    // Thresholds are compared with the size after the merge: 3 views joining 2 count as 5.
    const int n = static_cast<int>(a.size() + b.size());
    // Both clusters must allow it and both minimums must be met: with 5 views, a setting of 5 and
    // a caller's minimum of 6, radial distortion stays fixed.
    r.radial = a.allAdjustRadialDistortion() && b.allAdjustRadialDistortion() && n >= minimumRadialCameras &&
               n >= s.camerasToAdjustRadial;
    // Tangential distortion is refined only together with radial, whatever its own threshold says.
    r.tangential = r.radial && a.allAdjustTangentialDistortion() && b.allAdjustTangentialDistortion() &&
                   n >= s.camerasToAdjustTangential;
    r.principalPoint = n >= s.camerasToAdjustPrincipalPoint;
    r.focal = model == Model::Projective || n >= s.camerasToAdjustFocal;
    r.freeze = model == Model::Varying && n >= s.camerasToFixIntrinsics;
    // One Euclidean cluster is enough to make a projective merge Euclidean, even below the camera
    // count.
    r.upgrade = model == Model::Projective && (n >= s.camerasToUpgrade || a.isEuclidean() || b.isEuclidean());
    return r;
}

// Saves the reference cluster's positions of tracks that only held cameras see. The filter drops
// these tracks from the adjustment and completeMerge then clears the old positions, so without
// this copy they would be lost. For the other models the list stays empty.
HeldPositions heldPositions(const ViewCluster& reference, const ViewCluster::PointList& tracks,
                            const MergePointFilter& filter, Model model)
{
    HeldPositions held;
    if (model != Model::Euclidean)
        return held;
    ViewCluster* key = const_cast<ViewCluster*>(&reference);
    Eigen::MatrixXd X;
    for (Point* p : tracks)
        if (filter.seenOnlyByHeld(p) && p->getClusterPosition(key, X))
            held.emplace_back(p, X);
    return held;
}

// Must run after the old positions are cleared, or the clearing would wipe what is put back here.
void restoreHeldPositions(const HeldPositions& held, ViewCluster& joined)
{
    for (const auto& h : held)
        h.first->setClusterPosition(&joined, h.second);
}

// Both lists must be sorted by ascending id, and the result is too: ids 1, 3, 5 and 3, 4, 5 give
// 3, 5.
ViewCluster::PointList commonTracks(const ViewCluster::PointList& a, const ViewCluster::PointList& b)
{
    ViewCluster::PointList out;
    out.reserve(std::max(a.size(), b.size()));
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                          [](const Point* x, const Point* y) { return x->getId() < y->getId(); });
    return out;
}

// Needs the same ordering by id; a track in both lists appears once, so ids 1, 3, 5 and 3, 4, 5
// give 1, 3, 4, 5.
ViewCluster::PointList unionTracks(const ViewCluster::PointList& a, const ViewCluster::PointList& b)
{
    ViewCluster::PointList out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                   [](const Point* x, const Point* y) { return x->getId() < y->getId(); });
    return out;
}

const CameraCalibration* sourceOf(const ViewCluster& cluster, const Camera* camera)
{
    return cluster.getSourceCalibration(camera->getCalibration()).get();
}

// Numbers the groups by first appearance: keys a, b, a, c give 0, 1, 0, 2.
std::vector<int> groupsOf(const std::vector<const CameraCalibration*>& keys)
{
    std::vector<int> groups(keys.size(), 0);
    std::map<const CameraCalibration*, int> number;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto it = number.find(keys[i]);
        if (it != number.end()) {
            groups[i] = it->second;
        } else {
            // The size is read before the key is inserted, which makes it the next unused number.
            groups[i] = static_cast<int>(number.size());
            number[keys[i]] = groups[i];
        }
    }
    return groups;
}

// Moves a camera into the frame its points were transformed to; applying the inverse on the right
// leaves the image points unchanged. A projection matrix is defined only up to scale, so the
// result is scaled until the first three entries of its last row have length 1: a last row of (0,
// 0, 2, 4) becomes (0, 0, 1, 2).
Eigen::MatrixXd rewrite(const Eigen::MatrixXd& P, const Eigen::Matrix4d& inverseTransform)
{
    Eigen::MatrixXd Q = P * inverseTransform;
    Q /= Q.block(2, 0, 1, 3).norm();
    return Q;
}

void metricCamera(Eigen::MatrixXd& P, Eigen::MatrixXd& K)
{
    Eigen::MatrixXd R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
    // When the decomposition yields no full result, P stays as it was.
    if (K.rows() != 3 || R.rows() != 3 || t.size() != 3)
        return;
    // The skew is dropped and P rebuilt from the changed K, so the two stay consistent.
    K(0, 1) = 0.0;
    Eigen::MatrixXd Rt(3, 4);
    Rt << R, t;
    P = K * Rt;
}

// Residuals are squared distances, so the result is a mean distance: inlier residuals 4 and 9 give
// (2 + 3) / 2 = 2.5. An empty list gives 0 instead of a division by zero.
double fitError(const Eigen::VectorXd& residuals, const std::vector<std::int32_t>& inliers)
{
    if (inliers.empty())
        return 0.0;
    double sum = 0.0;
    for (std::int32_t i : inliers)
        sum += std::sqrt(residuals[i]);
    return sum / static_cast<double>(inliers.size());
}

std::vector<std::uint32_t> toIndices(const std::vector<std::int32_t>& inliers)
{
    // The conversion to unsigned expects non-negative indices.
    return std::vector<std::uint32_t>(inliers.begin(), inliers.end());
}

ViewCluster::MergeAdjustmentOptions adjustmentOf(const Settings& s, Model model, const Refinement& refinement)
{
    // A Euclidean merge refines nothing (its refinement is empty): one pass.
    const bool euclidean = model == Model::Euclidean;
    // The values are matched by position, so focal must stay ahead of principal point here, unlike
    // their order in refinementOf.
    return {s.minBAIterations,
            s.maxBAIterations,
            euclidean ? 1 : s.outerIterations,
            s.squaredThreshold,
            s.minimumMatches,
            euclidean ? s.tracksPerCamera : s.tracksPerCameraAutocalibration,
            refinement.radial,
            refinement.tangential,
            refinement.focal,
            refinement.principalPoint};
}

// A view joining a cluster of at least kWindowFrom cameras is adjusted with
// its kWindowCameras neighbours sharing the most tracks with it, the other
// cameras held; the whole linked cluster is adjusted again once it has grown
// by kRegrowth since its last such adjustment.
constexpr std::size_t kWindowFrom = 40;
constexpr std::size_t kWindowCameras = 6;
// After a full adjustment at 50 cameras, joined sizes up to 59 may use the window, and at 60 the
// whole cluster is adjusted again.
constexpr double kRegrowth = 1.2;

// Holds every camera of the joined list but the single view and its
// neighbours sharing the most of the given tracks with it; false (nothing
// changed) when no camera is the single view.
bool holdOutsideWindow(const ViewCluster::CameraVector& cameras, const Camera* view, const ViewCluster::PointList& points,
                       ViewCluster::CameraFlags& fixed)
{
    std::map<const Camera*, std::size_t> position;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        position[cameras[i].get()] = i;
    const auto self = position.find(view);
    if (self == position.end())
        return false;
    std::vector<std::size_t> shared(cameras.size(), 0);
    for (const Point* p : points) {
        const auto& seen = p->getObservations();
        // Only tracks the joining view sees count, so shared[i] is the number of tracks camera i
        // has in common with it.
        if (seen.find(const_cast<Camera*>(view)) == seen.end())
            continue;
        for (const auto& o : seen) {
            const auto at = position.find(o.first);
            if (at != position.end())
                ++shared[at->second];
        }
    }
    std::vector<std::size_t> order;
    // A camera sharing no track is never a neighbour, so the window can hold fewer than six of
    // them.
    for (std::size_t i = 0; i < cameras.size(); ++i)
        if (i != self->second && shared[i] > 0)
            order.push_back(i);
    // Most shared tracks first, ties by position so the window is the same
    // in every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return shared[a] > shared[b]; });
    // Here 1 means held: of 45 cameras, the view and six neighbours stay free and 38 are held.
    ViewCluster::CameraFlags window(cameras.size(), 1);
    window[self->second] = 0;
    for (std::size_t k = 0; k < order.size() && k < kWindowCameras; ++k)
        window[order[k]] = 0;
    // Flags are only added, so a camera that was already held stays held even inside the window.
    for (std::size_t i = 0; i < cameras.size(); ++i)
        fixed[i] = static_cast<char>(fixed[i] || window[i]);
    return true;
}

// P, K, D, the sources and the fixed intrinsics all follow the order of the joined cameras. A
// false return comes before any stored position or camera is overwritten here, but the joined
// matrices may already have changed.
bool completeMerge(ViewCluster& F, ViewCluster& G, Model model, const Settings& s, const Refinement& refinement,
                   JoinedCameras& joined, const Completion& completion)
{
    const ViewCluster::CameraVector& cameras = joined.cameras;
    ViewCluster::Matrices& P = joined.P;
    ViewCluster::Matrices& K = joined.K;
    ViewCluster::Vectors& D = joined.D;
    const std::size_t count = cameras.size();
    const int n = static_cast<int>(F.size() + G.size());

    // The local adjustment holds the cameras with no track in common with
    // the other cluster.
    ViewCluster::CameraFlags fixed(count, 0);
    const std::vector<int> groups = groupsOf(joined.sources);
    const bool local = model == Model::Euclidean ? s.localBa : s.localBaOnAutocalibration;
    if (local)
        F.markUnlinkedCameras(G, fixed, cameras);
    // Comes before the observations are handled, because undistortion and triangulation below use
    // the upgraded K and P.
    if (model == Model::Projective && !upgradeToMetric(joined))
        return false;

    // The working set: the tracks of both clusters that the joined cameras
    // can use.
    ViewCluster::PointList points = unionTracks(F.getPoints(), G.getPoints());
    const ViewCluster& larger = F.size() >= G.size() ? F : G;
    const ViewCluster& single = &larger == &F ? G : F;
    std::size_t fullyAdjusted = std::max(F.getFullyAdjustedSize(), G.getFullyAdjustedSize());
    // holdOutsideWindow changes the flags, so it stands last and runs only when the other
    // conditions hold. On this path fullyAdjusted keeps its earlier value, so growth over several
    // windowed merges adds up until a full adjustment is due.
    if (local && model == Model::Euclidean && single.size() == 1 && larger.size() >= kWindowFrom &&
        static_cast<double>(count) < kRegrowth * static_cast<double>(fullyAdjusted) &&
        holdOutsideWindow(cameras, single.getCameras().front().get(), points, fixed))
        logLine("Local adjustment of ", static_cast<unsigned long>(std::count(fixed.begin(), fixed.end(), 0)),
                " of ", static_cast<unsigned long>(count), " cameras.");
    else
        fullyAdjusted = count;
    // The filter keeps a pointer to the flags, so they must be final by now and outlive it.
    const MergePointFilter unusable(cameras, fixed);
    // Taken before the removal below, which drops these very tracks from points.
    const HeldPositions held = heldPositions(*completion.reference, points, unusable, model);
    {
        // The tracks' tests side by side, the removal in order.
        const long total = static_cast<long>(points.size());
        // One byte per track, so threads write to separate elements; a vector of bool would pack
        // several flags into one byte.
        std::vector<char> drop(points.size(), 0);
#pragma omp parallel for schedule(static) if (total > 2000)
        for (long j = 0; j < total; ++j)
            drop[static_cast<std::size_t>(j)] = unusable(points[static_cast<std::size_t>(j)]) ? 1 : 0;
        // Compacts in place, which keeps the tracks in id order.
        std::size_t kept = 0;
        for (std::size_t j = 0; j < points.size(); ++j)
            if (!drop[j])
                points[kept++] = points[j];
        points.resize(kept);
    }
    ObservationLists lists = ViewCluster::buildObservations(*completion.first, *completion.second, points);
    // Uses the K and distortion of each joined camera, which for a projective merge are those left
    // by the upgrade.
    if (model != Model::Euclidean) {
        const long cameraCount = static_cast<long>(count);
#pragma omp parallel for schedule(dynamic) if (cameraCount > 1 && points.size() > 2000)
        for (long i = 0; i < cameraCount; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            VeskCore::CvUtils::undistortObservations(lists[c], K[c], K[c].inverse(), D[c]);
        }
    }
    // Positions stored for a cluster belong to its frame before the upgrade:
    // after one, every point is triangulated with the upgraded cameras.
    Eigen::MatrixXd X;
    if (model == Model::Projective)
        ViewCluster::restorePoints(P, lists, points, X);
    else
        completion.seed->preparePoints(P, lists, points, X);
    // An empty list with static lifetime, so the argument below can bind to it without a copy when
    // no points are protected.
    static const ViewCluster::PointList kNone;
    ViewCluster::filterPoints(P, K, lists, points, X, completion.squaredThreshold,
                              completion.protectedPoints ? *completion.protectedPoints : kNone,
                              completion.protectedBound);
    // Checked after filtering, since removed observations can leave a camera with too few points.
    if (!ViewCluster::checkVisiblePoints(lists, fixed, model == Model::Euclidean)) {
        logLine(completion.name, " merge rejected: visible points per camera check (Before BA) ");
        return false;
    }

    // Each camera's list copied side by side.
    ObservationLists full(lists.size());
    {
        const long cameraCount = static_cast<long>(lists.size());
#pragma omp parallel for schedule(dynamic) if (cameraCount > 1 && points.size() > 2000)
        for (long c = 0; c < cameraCount; ++c)
            full[static_cast<std::size_t>(c)] = lists[static_cast<std::size_t>(c)];
    }
    // The adjustment receives both the lists and points it works on and these copies of their
    // state before it starts.
    const ViewCluster::PointList fullPoints = points;
    ViewCluster::MergeAdjustmentOptions adjustment = adjustmentOf(s, model, refinement);
    const bool adjusted =
        model == Model::Euclidean
            ? F.adjustMerge(K, lists, full, P, fixed, X, fullPoints, points, cameras, adjustment)
            : F.adjustMergeWithIntrinsics(K, lists, D, full, P, fixed, joined.fixedIntrinsics, groups, X, fullPoints,
                                          points, cameras, adjustment);
    if (!adjusted)
        return false;

    logLine("Merge Successful - Points: ", static_cast<unsigned long>(points.size()), " Cameras: ", n);
    // Each list holds a track once: its positions change side by side.
    for (ViewCluster* cluster : {&F, &G}) {
        // Both clusters' old positions belong to the state before the merge. They go before the
        // new ones are set, because F is both an old and the new key.
        const ViewCluster::PointList& tracks = cluster->getPoints();
        const long total = static_cast<long>(tracks.size());
#pragma omp parallel for schedule(static) if (total > 2000)
        for (long j = 0; j < total; ++j)
            tracks[static_cast<std::size_t>(j)]->removeClusterPosition(cluster);
    }
    const long total = static_cast<long>(points.size());
#pragma omp parallel for schedule(static) if (total > 2000)
    // Column j of X is the position of points[j], so the two must not be reordered separately.
    for (long j = 0; j < total; ++j)
        points[static_cast<std::size_t>(j)]->setClusterPosition(&F, X.col(static_cast<Eigen::Index>(j)));
    restoreHeldPositions(held, F);
    // Follows the clearing loop, which still needs G's own track list; writeBack ends by absorbing
    // G into F.
    writeBack(F, G, model, refinement, cameras, P, K, D);
    F.setFullyAdjustedSize(fullyAdjusted);
    releaseLists(lists);
    releaseLists(full);
    return true;
}

// Stores the adjusted cameras of both clusters and then joins the clusters. A Euclidean merge
// changes poses only; the other models also store K and the five distortion values.
void writeBack(ViewCluster& F, const ViewCluster& G, Model model, const Refinement& refinement,
               const ViewCluster::CameraVector& cameras, const ViewCluster::Matrices& P,
               const ViewCluster::Matrices& K, const ViewCluster::Vectors& D)
{
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (model == Model::Euclidean) {
            cameras[i]->setPose(P[i]);
            continue;
        }
        const auto calibration = cameras[i]->getCalibration();
        calibration->setK(K[i]);
        cameras[i]->setPose(P[i]);
        calibration->setDistortion(D[i](0), D[i](1), D[i](2), D[i](3), D[i](4));
        // Ends the adjustment of these intrinsics in later merges, and F's varying flag is cleared
        // below to match.
        if (refinement.freeze)
            calibration->setAdjustInternalParameters(false);
        if (refinement.upgrade)
            calibration->setAutocalibrated(false);
    }
    if (refinement.freeze)
        F.setVaryingIntrinsics(false);
    if (refinement.upgrade)
        F.setEuclidean(true);
    // Done last, once the cameras and F's flags describe the merged state.
    F.absorb(G);
}

} // namespace MergeSupport
} // namespace DozuViD
