/*
 * Builds a cluster from its cameras and the view matches, and turns tracks into one observation
 * list per camera. Both constructors leave the tracks to classifyTracks, which fills the long and
 * short lists; they differ in how matches are chosen and in whether a calibration may be copied.
 * The buildObservations overloads gather camera pointers and hand them to observationsOf, which
 * may split the points among threads without changing the order of the result.
 */
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>

#include <omp.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/Point.h"
#include "DozuViD/ViewMatch.h"

namespace DozuViD {

namespace {

bool idLess(const Point* a, const Point* b) { return a->getId() < b->getId(); }
// Identity is the id, not the address: two Point objects with the same id collapse into one entry.
bool idEqual(const Point* a, const Point* b) { return a->getId() == b->getId(); }

void sortUnique(ViewCluster::PointList& points)
{
    std::sort(points.begin(), points.end(), idLess);
    points.erase(std::unique(points.begin(), points.end(), idEqual), points.end());
}

bool contains(const std::vector<Camera*>& cameras, const Camera* camera)
{
    return std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
}

} // namespace

ViewCluster::ViewCluster(const ViewMatchList& viewMatches, CameraHandle camera, std::int32_t id,
                         const VeskCore::Settings* settings)
    : mSettings(settings), mId(id)
{
    mCameras.push_back(camera);
    // classifyTracks reads the minimum length through mSettings, which the initializer list has
    // set by now.
    classifyTracks(viewMatches, {camera.get()}, false);

    const CalibrationHandle source = camera ? camera->getCalibration() : CalibrationHandle();
    if (source && source->getAdjustInternalParameters()) {
        CalibrationHandle copy(new CameraCalibration());
        *copy = *source;
        // The shared Camera object itself is switched to the copy, so every holder of this camera
        // gets the copy from here on; the map keeps the way back to the source.
        mCalibrationCopies[copy] = source;
        camera->setCalibration(copy);
        mVaryingIntrinsics = true;
        // An autocalibrated calibration starts the cluster in a projective frame, any other in a
        // metric one with varying intrinsics.
        mEuclidean = !copy->isAutocalibrated();
    } else {
        mVaryingIntrinsics = false;
        mEuclidean = true;
    }
}

ViewCluster::ViewCluster(const ViewMatchList& viewMatches, CameraVector cameras, std::int32_t id,
                         const VeskCore::Settings* settings)
    : mSettings(settings), mId(id)
{
    std::vector<Camera*> raw;
    raw.reserve(cameras.size());
    for (CameraHandle& c : cameras) {
        mCameras.push_back(c);
        raw.push_back(c.get());
    }
    // With true, a match is used when either of its cameras is in raw. The cameras keep their
    // calibrations here, even adjustable ones.
    classifyTracks(viewMatches, raw, true);
    mVaryingIntrinsics = false;
    mEuclidean = true;
}

ViewCluster::ViewCluster() = default;

ViewCluster::~ViewCluster()
{
    // Points and distances are held as raw pointers, so emptying these containers deletes none of
    // the objects they name.
    mCalibrationCopies.clear();
    PointList().swap(mPoints);
    PointList().swap(mShortPoints);
    mDistances.clear();
    mCameras.clear();
}

void ViewCluster::classifyTracks(const ViewMatchList& viewMatches, const std::vector<Camera*>& cameras,
                                 bool firstOrSecond)
{
    // With a minimum of 3, a track of two keypoints goes to the short list and one of three to
    // mPoints.
    const int m = MiravelDefaults::getInt(mSettings, "MinimumTrackLength");
    // The matches touching the cameras first, so that the lists are reserved
    // once (growing them match by match copies them over and over).
    std::vector<const ViewMatch*> used;
    std::size_t count = 0;
    for (const VeskCore::Pointer0<ViewMatch>& match : viewMatches) {
        if (!match)
            continue;
        const Camera* first = match->firstCamera();
        const Camera* second = match->secondCamera();
        // The single-camera test reads cameras[0], so the list must not be empty when
        // firstOrSecond is false. A match between two listed cameras is still taken only once.
        if (firstOrSecond ? (contains(cameras, first) || contains(cameras, second))
                          : (first == cameras[0] || second == cameras[0])) {
            used.push_back(match.get());
            count += match->getPoints().size();
        }
    }
    // count is an upper bound for either list, since it includes null entries and tracks met in
    // several matches; shrink_to_fit gives back the spare room.
    mPoints.reserve(mPoints.size() + count);
    mShortPoints.reserve(mShortPoints.size() + count);
    for (const ViewMatch* match : used) {
        for (Point* track : match->getPoints()) {
            if (!track)
                continue;
            if (static_cast<int>(track->getFeaturePoints().size()) < m)
                mShortPoints.push_back(track);
            else
                mPoints.push_back(track);
        }
    }
    mPoints.shrink_to_fit();
    mShortPoints.shrink_to_fit();
    // A track can arrive through several matches, so duplicates are expected. Nulls were skipped
    // above, which the id comparisons rely on.
    sortUnique(mPoints);
    sortUnique(mShortPoints);
}

ViewCluster::CalibrationHandle ViewCluster::getSourceCalibration(CalibrationHandle calibration) const
{
    // The map compares addresses, so a different calibration object with equal values is not
    // found, nor is a source looked up as if it were a copy.
    const auto it = mCalibrationCopies.find(calibration);
    return it == mCalibrationCopies.end() ? CalibrationHandle() : it->second;
}

bool ViewCluster::allAdjustRadialDistortion() const
{
    for (const CameraHandle& c : mCameras) {
        const CalibrationHandle k = c->getCalibration();
        // A camera without a calibration counts as not adjusting and makes the answer false.
        if (!k || !k->getAdjustRadialDistortion())
            return false;
    }
    return true;
}

bool ViewCluster::allAdjustTangentialDistortion() const
{
    for (const CameraHandle& c : mCameras) {
        const CalibrationHandle k = c->getCalibration();
        if (!k || !k->getAdjustTangentialDistortion())
            return false;
    }
    return true;
}

namespace {

ObservationLists observationsOf(const std::vector<const Camera*>& cameras, const ViewCluster::PointList& points)
{
    // Blocks of points side by side, each into lists of its own; the blocks'
    // lists are then joined in block order.
    const std::size_t n = points.size();
    // Up to 2000 points, or inside a parallel region already, one block does all the work without
    // starting threads.
    const long blocks = n > 2000 && !omp_in_parallel() ? std::max(1, omp_get_max_threads()) : 1;
    std::vector<ObservationLists> parts(static_cast<std::size_t>(blocks), ObservationLists(cameras.size()));
#pragma omp parallel for schedule(static, 1) if (blocks > 1)
    for (long b = 0; b < blocks; ++b) {
        // Each thread writes only to its block's part, so no lock is needed. getObservation runs
        // on several threads at once with the same cameras, so it must not modify them.
        ObservationLists& part = parts[static_cast<std::size_t>(b)];
        // The bounds leave no gap or overlap: 4001 points in 4 blocks start at 0, 1000, 2000 and
        // 3000, and the last block ends at 4001.
        const std::size_t first = n * static_cast<std::size_t>(b) / static_cast<std::size_t>(blocks);
        const std::size_t end = n * static_cast<std::size_t>(b + 1) / static_cast<std::size_t>(blocks);
        Eigen::Vector2d uv;
        for (std::size_t j = first; j < end; ++j)
            for (std::size_t c = 0; c < cameras.size(); ++c)
                if (points[j]->getObservation(cameras[c], uv))
                    part[c].push_back({uv(0), uv(1), static_cast<std::uint32_t>(j)});
    }
    // Joining in block order keeps the point indices ascending in each list, whatever the thread
    // count. splice relinks the list nodes instead of copying the observations.
    ObservationLists lists = std::move(parts.front());
    for (std::size_t b = 1; b < parts.size(); ++b)
        for (std::size_t c = 0; c < lists.size(); ++c)
            lists[c].splice(lists[c].end(), parts[b][c]);
    return lists;
}

} // namespace

ObservationLists ViewCluster::buildObservations(const ViewCluster& first, const ViewCluster& second,
                                                const PointList& points)
{
    // A list's position is its camera's position here, so the second cluster's lists start at
    // index first.size().
    std::vector<const Camera*> cameras;
    for (const CameraHandle& c : first.mCameras)
        cameras.push_back(c.get());
    for (const CameraHandle& c : second.mCameras)
        cameras.push_back(c.get());
    return observationsOf(cameras, points);
}

ObservationLists ViewCluster::buildObservations(const ViewCluster& cluster, const PointList& points)
{
    std::vector<const Camera*> cameras;
    for (const CameraHandle& c : cluster.mCameras)
        cameras.push_back(c.get());
    return observationsOf(cameras, points);
}

} // namespace DozuViD
