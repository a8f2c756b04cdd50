// Whole-cluster adjustment, the final adjustment with the engine settings,
// and the last clean-up of a cluster's points.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/Clusterization/IntrinsicsRefusal.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {


// The tracks with at least minimum keypoints in the given cameras.
ViewCluster::PointList supportedTracks(const ViewCluster::PointList& tracks,
                                       const std::unordered_set<const Camera*>& cameras, int minimum)
{
    ViewCluster::PointList out;
    out.reserve(tracks.size());
    for (Point* t : tracks) {
        int count = 0;
        // Counts keypoints, not distinct cameras: a track with two keypoints in one camera and one
        // in another reaches a minimum of 3. The output keeps the order of the input, so a list
        // sorted by id stays sorted.
        for (const FeaturePointFrame* f : t->getFeaturePoints())
            if (cameras.count(f->getCamera()))
                ++count;
        if (count >= minimum)
            out.push_back(t);
    }
    return out;
}

// Builds one list per view, in the order of views. The index stored with an observation is the
// track's position in tracks, not its id, so it is valid only for this exact list and for an X
// with the same column order. A track at position 4 seen by views 0 and 2 gives an entry with
// index 4 in lists[0] and in lists[2].
ObservationLists listsOf(const ViewCluster::CameraVector& views, const ViewCluster::PointList& tracks)
{
    ObservationLists lists(views.size());
    Eigen::Vector2d uv;
    for (std::size_t j = 0; j < tracks.size(); ++j)
        for (std::size_t c = 0; c < views.size(); ++c)
            if (tracks[j]->getObservation(views[c].get(), uv))
                lists[c].push_back({uv(0), uv(1), static_cast<std::uint32_t>(j)});
    return lists;
}

// One image position belongs to one track. The detector gives one keypoint
// per orientation of a detection, all at one position, and track building
// may put them into different tracks: of the tracks that observe one
// position of a camera, the one that reprojects nearest there keeps it, the
// others lose that observation and stay while minimum observations remain.
void keepOneTrackPerPosition(const ViewCluster::Matrices& P, const ViewCluster::CameraVector& views,
                             ObservationLists& lists, ViewCluster::PointList& tracks, Eigen::MatrixXd& X, int minimum)
{
    // Tallies, over all cameras, the observations each track keeps; the final selection reads it.
    std::vector<int> observed(tracks.size(), 0);
    for (std::size_t c = 0; c < lists.size() && c < P.size(); ++c) {
        CameraObservationList& list = lists[c];
        auto squaredError = [&](const CameraObservation& o) {
            const Eigen::Vector3d p = P[c] * X.col(static_cast<Eigen::Index>(o.index)).head<3>().homogeneous();
            const double dx = p(0) / p(2) - o.x, dy = p(1) / p(2) - o.y;
            return dx * dx + dy * dy;
        };
        // Keyed by the exact coordinates, so positions that differ in the last bit count as
        // different. The value holds the smallest squared error so far and its track.
        std::map<std::pair<double, double>, std::pair<double, std::uint32_t>> nearest;
        for (const CameraObservation& o : list) {
            const double e = squaredError(o);
            auto [it, added] = nearest.try_emplace({o.x, o.y}, e, o.index);
            // With errors 4.0 and 0.25 at one position the second track takes it over. On a tie
            // the track that comes first in the list stays, because the comparison is strict.
            if (!added && e < it->second.first)
                it->second = {e, o.index};
        }
        // As many positions as observations means that no position is shared, so the whole list is
        // tallied without searching for losers.
        if (nearest.size() == list.size()) {
            for (const CameraObservation& o : list)
                ++observed[o.index];
            continue;
        }
        for (auto it = list.begin(); it != list.end();) {
            if (nearest[{it->x, it->y}].second == it->index) {
                ++observed[it->index];
                ++it;
                continue;
            }
            // The loser gives up the observation in the Point itself, not just in the working
            // list, so the change outlasts this call. The track must be looked up before the
            // erase, which invalidates the current entry.
            Point* t = tracks[it->index];
            t->removeObservation(views[c].get());
            t->removeCamera(views[c].get());
            it = list.erase(it);
        }
    }
    std::vector<std::uint32_t> keep;
    keep.reserve(tracks.size());
    // Two observations are the floor even when minimum is 1, because a position cannot be
    // triangulated from a single view.
    for (std::size_t j = 0; j < tracks.size(); ++j)
        if (observed[j] >= std::max(2, minimum))
            keep.push_back(static_cast<std::uint32_t>(j));
    // keepPoints cuts tracks, X and the lists together. The remaining columns of X are not
    // triangulated again here, although a track may have lost a view.
    if (keep.size() < tracks.size())
        ViewCluster::keepPoints(keep, lists, tracks, X);
}

// The working set of a whole-cluster adjustment: the adjusted cameras with
// their calibrations, the adjusted tracks (points, lists, X) and the full
// set before the filters (fullPoints, fullLists), the error before, and X
// before the last filter.
struct ClusterWorkingSet {
    // views, P, K, D and both sets of lists run parallel, with one entry per view.
    ViewCluster::CameraVector views;
    ViewCluster::Matrices P, K;
    ViewCluster::Vectors D;
    // The indices in lists refer to points, those in fullLists to fullPoints. The two numberings
    // differ once a filter has removed a track, so the pairs must not be mixed.
    ObservationLists lists, fullLists;
    ViewCluster::PointList points, fullPoints;
    // X has one column per entry of points, and unfiltered one per entry of fullPoints.
    Eigen::MatrixXd X, unfiltered;
    double before = 0.0;
    // Per view its centre deviation after the adjustment, when asked for.
    Eigen::VectorXd centreDeviations;
};

// The cameras of the largest block linked by shared tracks and the tracks
// that three of them see, filtered and (with a limit) thinned; false, with
// a log line when no track is left, when fewer than two linked cameras
// remain.
bool gatherWorkingSet(const ViewCluster& cluster, const ViewCluster::ClusterAdjustmentOptions& o,
                      ClusterWorkingSet& w)
{
    using VC = ViewCluster;
    ViewCluster::CameraVector& views = w.views;
    views.assign(cluster.getCameras().begin(), cluster.getCameras().end());
    Eigen::VectorXd errors;
    ViewCluster::Priorities counts;
    // Every round starts again from the cluster's complete track list with the cameras that are
    // left, because losing a camera changes which tracks have enough support and shifts every
    // index by view.
    while (views.size() >= 2) {
        const std::size_t n = views.size();
        w.P.assign(n, Eigen::MatrixXd());
        w.K.assign(n, Eigen::MatrixXd());
        w.D.assign(n, Eigen::VectorXd());
        std::unordered_set<const Camera*> viewSet;
        for (std::size_t i = 0; i < n; ++i) {
            w.P[i] = views[i]->getProjectionMatrix();
            w.K[i] = views[i]->getK();
            w.D[i] = views[i]->getCalibration()->getDistortion();
            viewSet.insert(views[i].get());
        }
        w.points = supportedTracks(cluster.getPoints(), viewSet, 3);
        w.lists = listsOf(views, w.points);
        // With intermediate, the stored observations are undistorted here with the current lens,
        // and writeWorkingSet does not write the result back to the points. Otherwise the stored
        // observations are used as they are.
        if (o.intermediate)
            for (std::size_t i = 0; i < n; ++i)
                VeskCore::CvUtils::undistortObservations(w.lists[i], w.K[i], w.K[i].inverse(), w.D[i]);
        // Copied before the first filter, so that refilterWorkingSet can give every supported
        // track another chance with the adjusted cameras.
        w.fullLists = w.lists;
        w.fullPoints = w.points;
        cluster.preparePoints(w.P, w.lists, w.points, w.X);
        VC::filterPoints(w.P, w.K, w.lists, w.points, w.X, o.preThreshold, {}, VC::kNoBound);
        VC::filterByTriangulationAngle(w.P, w.lists, w.points, w.X, 1.0);
        if (w.points.empty()) {
            logLine("Zero points found. Aborting BA.");
            return false;
        }
        ViewCluster::CameraVector connected;
        // On false, connected holds the cameras to go on with. P, K, D and the lists still
        // describe the old set, so the round is repeated instead of patched. If fewer than two
        // cameras are left, the loop ends and the function returns false without a log line.
        if (!VC::findConnectedCameras(views, w.points, connected, counts)) {
            views = connected;
            continue;
        }
        const std::uint32_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
        // Counts are looked up by point because the filter below shifts the positions in w.points,
        // after which counts[j] would belong to another track.
        std::unordered_map<const Point*, std::uint32_t> countOf;
        ViewCluster::PointList protectedTracks;
        for (std::size_t j = 0; j < w.points.size(); ++j) {
            countOf[w.points[j]] = counts[j];
            // Tracks with the highest count are handed to the stricter filter as protected. With
            // counts 3, 5, 5 the last two are protected; if the filter then removes the first,
            // surviving becomes 5, 5.
            if (counts[j] == most)
                protectedTracks.push_back(w.points[j]);
        }
        VC::filterPoints(w.P, w.K, w.lists, w.points, w.X, o.threshold, protectedTracks, VC::kNoBound);
        if (w.points.empty()) {
            logLine("Zero points found. Aborting BA.");
            return false;
        }
        // Measured before the thinning: the logged error then covers every filtered track, and
        // errors has the one entry per point that subsamplePoints is given.
        w.before = VeskCore::CvUtils::reprojectionErrors(w.P, w.lists, w.X, errors);
        if (o.maxTracksPerCamera > 0) {
            ViewCluster::Priorities surviving(w.points.size());
            for (std::size_t j = 0; j < w.points.size(); ++j)
                surviving[j] = countOf[w.points[j]];
            VC::subsamplePoints(views, w.P, w.lists, w.points, w.X,
                                std::vector<double>(errors.data(), errors.data() + errors.size()),
                                o.maxTracksPerCamera, surviving);
        }
        return true;
    }
    return false;
}

// Decides whether distortion and observations are written back to the cluster and, together with
// the focal and principal point switches, whether raw pixels are adjusted.
bool refinesLens(const ViewCluster::ClusterAdjustmentOptions& o)
{
    return o.adjustRadial || o.adjustK3 || o.adjustTangential;
}

// The Huber threshold of a final adjustment in units of the observations'
// noise: the constant that keeps 95 % of the least-squares efficiency under
// Gaussian noise.
constexpr double kHuberNoiseMultiple = 1.345;

// The noise of the working set's observations at its current state: the
// standard deviation per image axis of Gaussian noise whose reprojection
// distances have the measured median (for two axes the distance's median
// is sigma sqrt(2 ln 2)); 0 without observations.
double observationNoise(const ClusterWorkingSet& w)
{
    std::vector<double> distances;
    for (std::size_t c = 0; c < w.lists.size() && c < w.P.size(); ++c)
        for (const CameraObservation& o : w.lists[c]) {
            const Eigen::Vector3d p = w.P[c] * w.X.col(static_cast<Eigen::Index>(o.index)).head<3>().homogeneous();
            // A point with third coordinate 0 has no finite image position and is left out of the
            // median.
            if (p(2) != 0.0)
                distances.push_back(std::hypot(p(0) / p(2) - o.x, p(1) / p(2) - o.y));
        }
    if (distances.empty())
        return 0.0;
    // Puts the median in place without a full sort; for an even count it is the upper of the two
    // middle values. Distances 0.3, 0.5, 0.9 and 1.2 give 0.9, and 0.9 / 1.177 is a noise of about
    // 0.76 px.
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return distances[distances.size() / 2] / std::sqrt(2.0 * std::log(2.0));
}

// The refusals of an adjustment as lines for the user, each after its
// calibration's camera model.
std::vector<std::string> refusalLines(const std::vector<IntrinsicsRefusal>& refusals,
                                      const ViewCluster::CameraVector& views)
{
    std::vector<std::string> lines;
    for (const IntrinsicsRefusal& r : refusals) {
        // A negative camera index turns into a huge unsigned value, so the range check below
        // catches it too. Such a refusal, or one without a calibration, is shown without a model
        // name.
        const std::size_t c = static_cast<std::size_t>(r.camera);
        const std::string model =
            c < views.size() && views[c]->getCalibration() ? views[c]->getCalibration()->getCameraModel() : "";
        lines.push_back(model.empty() ? r.text() : model + ": " + r.text());
    }
    return lines;
}

// Per camera its image's size.
std::vector<std::pair<int, int>> imageSizesOf(const ViewCluster::CameraVector& views)
{
    std::vector<std::pair<int, int>> sizes;
    sizes.reserve(views.size());
    for (const ViewCluster::CameraHandle& v : views)
        sizes.emplace_back(static_cast<int>(v->getWidth()), static_cast<int>(v->getHeight()));
    return sizes;
}

// The adjustment itself: poses and points alone, or with the intrinsics
// (one group per calibration) on raw pixels; the iterations. The refusals
// of the refined intrinsics go to refusals.
int adjustWorkingSet(ClusterWorkingSet& w, const ViewCluster::ClusterAdjustmentOptions& o,
                     std::vector<std::string>& refusals)
{
    using Flags = ViewCluster::CameraFlags;
    const std::size_t n = w.views.size();
    BundleAdjustmentOptions options;
    options.minIterations = o.minIterations;
    options.maxIterations = o.maxIterations;
    // The optimiser compares pixels: the threshold's square root.
    options.robustThreshold = std::sqrt(o.threshold);
    if (o.noiseScaledRobustThreshold) {
        const double noise = observationNoise(w);
        // The noise can only tighten the threshold: with a limit of 2 px, a noise of 0.5 gives
        // 0.67 px, while a noise of 2 would give 2.69 and leaves the 2 px. A noise of 0 is
        // ignored, as it would make the threshold 0.
        if (noise > 0.0)
            options.robustThreshold = std::min(options.robustThreshold, kHuberNoiseMultiple * noise);
        logLine("Final adjustment: observation noise ", noise, " px, robust threshold ", options.robustThreshold,
                " px");
    }
    options.adjustFocal = o.adjustFocal;
    options.adjustPrincipalPoint = o.adjustPrincipalPoint;
    options.adjustRadialDistortion = o.adjustRadial;
    options.adjustK3 = o.adjustK3;
    options.adjustTangentialDistortion = o.adjustTangential;
    options.minSecondaryIntrinsicsSpreadDegrees = kOrientationSecondaryIntrinsicsSpreadDegrees;
    options.selectLensModel = true;
    // Without any intrinsics to refine, the observations stay undistorted, so the optimiser gets
    // zero distortion in place of w.D, and the intrinsics are flagged as fixed.
    if (!(o.adjustFocal || o.adjustPrincipalPoint || refinesLens(o))) {
        ViewCluster::Vectors zero(n, Eigen::VectorXd::Zero(5));
        const int iterations =
            bundleAdjust(options, w.K, zero, w.P, Flags(n, 0), Flags(n, 1), std::vector<int>(n, 0), w.lists, w.X);
        if (o.centreDeviations)
            w.centreDeviations = centreDeviations(options, w.K, zero, w.P, Flags(n, 1), std::vector<int>(n, 0),
                                                  w.lists, w.X);
        return iterations;
    }
    const int cameraCount = static_cast<int>(n);
#pragma omp parallel for schedule(dynamic, 1)
    for (int c = 0; c < cameraCount; ++c) {
        // Both sets of lists go to raw pixels with the lens from before the adjustment. The
        // optimiser reads only lists, but fullLists has to make the same trip so that it ends up
        // undistorted by the refined lens as well.
        const Eigen::MatrixXd Kinv = w.K[c].inverse();
        VeskCore::CvUtils::distortObservations(w.lists[c], w.K[c], Kinv, w.D[c]);
        VeskCore::CvUtils::distortObservations(w.fullLists[c], w.K[c], Kinv, w.D[c]);
    }
    std::vector<int> groups(n, 0);
    // Views that share a calibration object get the same group number, given in order of first
    // appearance: calibrations A, B, A become 0, 1, 0.
    std::map<const CameraCalibration*, int> groupOf;
    for (std::size_t c = 0; c < n; ++c) {
        const CameraCalibration* k = w.views[c]->getCalibration().get();
        const auto it = groupOf.find(k);
        if (it != groupOf.end()) {
            groups[c] = it->second;
        } else {
            // The size is read before the new key goes in, which is what makes the numbering start
            // at 0 without gaps.
            groups[c] = static_cast<int>(groupOf.size());
            groupOf[k] = groups[c];
        }
    }
    std::vector<IntrinsicsRefusal> refused;
    options.imageSizes = imageSizesOf(w.views);
    // Only the final adjustment's refusals and notes are kept.
    options.refusals = o.intermediate ? nullptr : &refused;
    const int iterations = bundleAdjust(options, w.K, w.D, w.P, Flags(n, 0), Flags(n, 0), groups, w.lists, w.X);
    // Has to run before the lists are undistorted again, because it is given the refined
    // distortion and so needs the raw pixels.
    if (o.centreDeviations)
        w.centreDeviations = centreDeviations(options, w.K, w.D, w.P, Flags(n, 0), groups, w.lists, w.X);
    refusals = refusalLines(refused, w.views);
    for (std::size_t c = 0; c < n; ++c) {
        // The way back uses the refined K and distortion. With the old inverse the lists would not
        // fit the cameras that the filters use next.
        const Eigen::MatrixXd Kinv = w.K[c].inverse();
        VeskCore::CvUtils::undistortObservations(w.lists[c], w.K[c], Kinv, w.D[c]);
        VeskCore::CvUtils::undistortObservations(w.fullLists[c], w.K[c], Kinv, w.D[c]);
    }
    return iterations;
}

// Every track of the adjustment again with the adjusted cameras, filtered;
// false, with a log line, when none is left.
bool refilterWorkingSet(ClusterWorkingSet& w, const ViewCluster::ClusterAdjustmentOptions& o, int iterations)
{
    using VC = ViewCluster;
    // Positions are computed again for the full set, including tracks that the filters or the
    // thinning had left out of the adjustment.
    VC::readmitPoints(w.P, w.fullLists, w.fullPoints, w.points, w.X);
    if (w.points.empty()) {
        logLine("Zero points found. Aborting BA.");
        return false;
    }
    // points and lists switch to the full set together, to match the columns X now has. The copy
    // in unfiltered keeps this numbering, which writeWorkingSet relies on after the filter has cut
    // X.
    w.points = w.fullPoints;
    w.lists = w.fullLists;
    w.unfiltered = w.X;
    // No track is protected this time, so even the tracks with the highest counts must meet the
    // threshold.
    VC::filterPoints(w.P, w.K, w.lists, w.points, w.X, o.threshold, {}, VC::kNoBound);
    if (w.points.empty()) {
        logLine("Zero points found. Aborting BA.");
        return false;
    }
    Eigen::VectorXd errors;
    const double after = VeskCore::CvUtils::reprojectionErrors(w.P, w.lists, w.X, errors);
    logLine("Final Bundle Adjustment done! Final Points: ", static_cast<unsigned long>(w.points.size()),
            " Final Cameras: ", static_cast<unsigned long>(w.views.size()));
    logLine("BA Stats - Iterations: ", iterations, " MSE Before: ", w.before, " MSE After: ", after);
    return true;
}

// Cameras, calibrations (what was refined), positions and, after a final
// adjustment of the lens, the full tracks' observations back into the
// cluster.
void writeWorkingSet(ViewCluster& cluster, const ClusterWorkingSet& w, const ViewCluster::ClusterAdjustmentOptions& o)
{
    const std::size_t n = w.views.size();
    // Cameras outside the linked block leave the cluster here. Without the option they stay in it
    // with the pose they had.
    if (o.restrictToAdjustedViews)
        cluster.getCameras().assign(w.views.begin(), w.views.end());
    for (std::size_t c = 0; c < n; ++c) {
        const ViewCluster::CalibrationHandle calibration = w.views[c]->getCalibration();
        // A calibration shared by several views is set once for each of them. Only what was
        // refined is written, so an adjustment of poses and points leaves the calibrations
        // untouched.
        if (o.adjustFocal || o.adjustPrincipalPoint)
            calibration->setK(w.K[c]);
        if (refinesLens(o))
            calibration->setDistortion(w.D[c](0), w.D[c](1), w.D[c](2), w.D[c](3), w.D[c](4));
        w.views[c]->setPose(w.P[c]);
    }
    // Here every full track gets its position, even one that the last filter rejected, which lets
    // a later call judge it again. In the other branch only the survivors have a position
    // afterwards.
    if (o.recordAllPositions) {
        for (std::size_t j = 0; j < w.fullPoints.size(); ++j)
            w.fullPoints[j]->setClusterPosition(&cluster, w.unfiltered.col(static_cast<Eigen::Index>(j)));
    } else {
        const std::unordered_set<const Point*> survivors(w.points.begin(), w.points.end());
        for (Point* p : cluster.getPoints())
            if (!survivors.count(p))
                p->removeClusterPosition(&cluster);
        for (std::size_t j = 0; j < w.points.size(); ++j)
            w.points[j]->setClusterPosition(&cluster, w.X.col(static_cast<Eigen::Index>(j)));
    }
    // The observations were undistorted with the refined lens, so they are stored along with it;
    // otherwise the points would still hold positions computed with the old one. The indices refer
    // to fullPoints, not to points.
    if (refinesLens(o) && !o.intermediate)
        for (std::size_t c = 0; c < n; ++c)
            for (const CameraObservation& obs : w.fullLists[c]) {
                Eigen::MatrixXd uv(2, 1);
                uv << obs.x, obs.y;
                w.fullPoints[obs.index]->addObservation(w.views[c].get(), uv);
            }
}

} // namespace

bool ViewCluster::bundleAdjustCluster(bool intermediate, double preThreshold, double threshold,
                                      std::int32_t maxTracksPerCamera, bool adjustFocal, bool adjustPrincipalPoint,
                                      bool adjustRadial, bool adjustK3, bool adjustTangential,
                                      std::int32_t minIterations, std::int32_t maxIterations,
                                      bool restrictToAdjustedViews, bool recordAllPositions, std::int32_t& iterations)
{
    // The values are matched to the fields by position, so their order must follow the declaration
    // of the struct. Fields after recordAllPositions keep their defaults.
    const ClusterAdjustmentOptions options{intermediate, preThreshold, threshold, maxTracksPerCamera, adjustFocal,
                                           adjustPrincipalPoint, adjustRadial, adjustK3, adjustTangential,
                                           minIterations, maxIterations, restrictToAdjustedViews, recordAllPositions};
    return bundleAdjustCluster(options, iterations);
}

bool ViewCluster::bundleAdjustCluster(const ClusterAdjustmentOptions& options, std::int32_t& iterations)
{
    // Returns before iterations is written, as does a failed gathering, so the caller's value is
    // unchanged in both cases.
    if (mCameras.size() < 2)
        return false;
    ClusterWorkingSet w;
    if (!gatherWorkingSet(*this, options, w))
        return false;
    std::vector<std::string> refusals;
    iterations = adjustWorkingSet(w, options, refusals);
    // Stored before the tracks are filtered again, so these values are replaced even if the call
    // then returns false. A camera without a computed value gets NaN instead of a number that
    // could pass for a result.
    if (options.centreDeviations) {
        mCentreDeviations.clear();
        for (std::size_t c = 0; c < w.views.size(); ++c)
            mCentreDeviations[w.views[c].get()] = static_cast<Eigen::Index>(c) < w.centreDeviations.size()
                                                       ? w.centreDeviations[static_cast<Eigen::Index>(c)]
                                                       : std::numeric_limits<double>::quiet_NaN();
    }
    // Poses, calibrations and positions are written only after this check, so a failure up to here
    // leaves them as they were.
    if (!refilterWorkingSet(w, options, iterations))
        return false;
    writeWorkingSet(*this, w, options);
    // Other kinds of call leave the refusals of the last final adjustment with intrinsics in
    // place.
    if (!options.intermediate && (options.adjustFocal || options.adjustPrincipalPoint || refinesLens(options)))
        mIntrinsicsRefusals = refusals;
    return true;
}

bool ViewCluster::performFinalAdjustment(bool intermediate)
{
    const int minIterations = MiravelDefaults::getInt(mSettings, "MinBAIterations");
    // Doubled when the options are built below.
    const int maxIterations = MiravelDefaults::getInt(mSettings, "MaxBAIterations");
    const double r = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");
    const double q = MiravelDefaults::getDouble(mSettings, "ReprojectionThresholdBeforeRatio");
    const double threshold = r * r;
    // The ratio applies to plain distances, so it enters squared: a threshold of 2 px and a ratio
    // of 3 give 4 for the strict filter and 36 for the first one.
    const double preThreshold = q * threshold * q;
    const bool internal = intermediate || MiravelDefaults::getBool(mSettings, "AdjustInternalParametersOnFinalBa");
    // The lens switches build on each other: tangential terms need radial ones, and radial ones
    // need the internal parameters. An intermediate run refines the internal parameters whatever
    // the setting says.
    const bool radial = internal && allAdjustRadialDistortion();
    const bool tangential = radial && allAdjustTangentialDistortion();
    // 0 turns the thinning off, so an intermediate run adjusts every filtered track.
    const int limit = intermediate ? 0 : MiravelDefaults::getInt(mSettings, "MaximumTracksPerCameraOnBA");
    if (!internal)
        logLine("Perfoming final metric adjustment.");
    else if (!radial)
        logLine("Perfoming final metric and internal adjustment.");
    else if (!tangential)
        logLine("Perfoming final metric and radial adjustment.");
    else
        logLine("Perfoming final metric and tangential adjustment.");
    // Focal and principal point together, radial distortion with k3.
    ClusterAdjustmentOptions options{intermediate, preThreshold, threshold, limit, internal, internal, radial,
                                     radial, tangential, minIterations, 2 * maxIterations};
    options.centreDeviations = !intermediate;
    options.noiseScaledRobustThreshold = !intermediate;
    std::int32_t iterations = 0;
    return bundleAdjustCluster(options, iterations);
}

bool ViewCluster::adjustFromPoses(std::int32_t iterations[4], int firstPass, int endPass)
{
    const std::int32_t minIterations = MiravelDefaults::getInt(mSettings, "MinBAIterations");
    const std::int32_t maxIterations = MiravelDefaults::getInt(mSettings, "MaxBAIterations");
    const double threshold = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");
    const double e = threshold * threshold;
    const double r = MiravelDefaults::getDouble(mSettings, "ReprojectionThresholdBeforeRatio");
    const std::int32_t maxTracks = MiravelDefaults::getInt(mSettings, "MaximumTracksPerCameraOnBA");
    const double r2 = r * r;
    // The first filter tightens from pass to pass while the final threshold stays the same. With a
    // threshold of 1 px and a ratio of 2, the passes start at no practical limit, 64, 16 and 4,
    // each followed by the strict filter at 1.
    const double preThresholds[4] = {std::numeric_limits<double>::max(), e * r2 * r2 * r2, e * r2 * r2, e * r2};
    // Runs the passes from firstPass up to but not including endPass, cut to 0 to 4; an empty
    // range returns true without any work. Each pass starts from the poses and cameras the
    // previous one wrote, and a failure keeps what earlier passes have written. Entries of
    // iterations for passes that did not run are not touched.
    for (int pass = std::max(firstPass, 0); pass < std::min(endPass, 4); ++pass)
        if (!bundleAdjustCluster(false, preThresholds[pass], e, maxTracks, false, false, false, false, false,
                                 minIterations, maxIterations, true, true, iterations[pass]))
            return false;
    return true;
}

void ViewCluster::cleanUpPoints(std::int32_t minTrackLength, double maxSquaredError)
{
    const CameraVector views(mCameras.begin(), mCameras.end());
    const std::size_t n = views.size();
    Matrices P(n), K(n);
    std::unordered_set<const Camera*> viewSet;
    for (std::size_t i = 0; i < n; ++i) {
        P[i] = views[i]->getProjectionMatrix();
        K[i] = views[i]->getK();
        viewSet.insert(views[i].get());
    }
    // Short tracks get another chance here. set_union needs both lists sorted by id, and a point
    // in both appears once.
    PointList all;
    all.reserve(mPoints.size() + mShortPoints.size());
    std::set_union(mPoints.begin(), mPoints.end(), mShortPoints.begin(), mShortPoints.end(), std::back_inserter(all),
                   [](const Point* a, const Point* b) { return a->getId() < b->getId(); });
    // With fewer than two cameras nothing can be triangulated, so the list stays empty; the code
    // below then clears the positions of mPoints and leaves the error at 0.
    PointList tracks = n >= 2 ? supportedTracks(all, viewSet, minTrackLength) : PointList();
    Eigen::MatrixXd X;
    ObservationLists lists = buildObservations(*this, tracks);
    if (!tracks.empty()) {
        // preparePoints fills X, which the filters need. Shared positions are settled after the
        // error filter, so badly fitting observations have had their chance to go first, and the
        // angle test comes last because a track may have lost a view by then.
        preparePoints(P, lists, tracks, X);
        filterPoints(P, K, lists, tracks, X, maxSquaredError, {}, kNoBound);
        keepOneTrackPerPosition(P, views, lists, tracks, X, minTrackLength);
        filterByTriangulationAngle(P, lists, tracks, X, 1.0);
    }
    mReprojectionError = 0.0;
    // Checked again because the filters may have removed the last track.
    if (!tracks.empty()) {
        BundleAdjustmentOptions options;
        options.minIterations = 1;
        options.maxIterations = 10;
        options.robustThreshold = std::sqrt(maxSquaredError);
        // With camera positions, rotations and intrinsics all held, only the points in X are left
        // to move, so the cluster's cameras need no writing back.
        options.adjustPositions = false;
        options.adjustRotations = false;
        Vectors zero(n, Eigen::VectorXd::Zero(5));
        bundleAdjust(options, K, zero, P, CameraFlags(n, 0), CameraFlags(n, 1), std::vector<int>(n, 0), lists, X);
        Eigen::VectorXd errors;
        mReprojectionError = VeskCore::CvUtils::reprojectionErrors(P, lists, X, errors);
    }
    // Old positions go first, since doing this after the loop below would wipe the new ones.
    // Points that did not pass stay in mPoints, only without a position.
    for (Point* p : mPoints)
        p->removeClusterPosition(this);
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        Point* t = tracks[j];
        t->setClusterPosition(this, X.col(static_cast<Eigen::Index>(j)));
        // Registers each view that observes the track as one of its cameras, which also covers
        // tracks that came from the short list.
        for (const CameraHandle& c : views)
            if (t->hasObservation(c.get()))
                t->addCamera(c.get());
    }
}

} // namespace DozuViD
