// The view-graph test with its track priorities, and the per-camera track
// subsampling of the working set.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/LargestConnectedComponent.h"
#include "DozuViD/Point.h"

namespace DozuViD {

// Two cameras are linked when at least ten tracks are seen by both, and the test passes when the
// largest connected group has as many cameras as the input. On false, connected still holds that
// group and the priorities are plain view counts; on true, tracks behind a surviving link have
// been raised above the rest.
bool ViewCluster::findConnectedCameras(const CameraVector& cameras, const PointList& points, CameraVector& connected,
                                       Priorities& priorities)
{
    priorities.assign(points.size(), 0);
    connected.clear();
    std::unordered_map<const Camera*, std::uint32_t> position;
    for (std::size_t i = 0; i < cameras.size(); ++i)
        position[cameras[i].get()] = static_cast<std::uint32_t>(i);

    struct Link {
        double weight = 0.0;
        std::vector<std::uint32_t> tracks;
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, Link> links;
    std::uint32_t most = 0;
    std::vector<std::uint32_t> seen;
    for (std::size_t j = 0; j < points.size(); ++j) {
        seen.clear();
        for (const auto& o : points[j]->getObservations()) {
            // Views from cameras outside the given set are dropped, so the count stored below is
            // the track's length within this set, not its full length.
            const auto it = position.find(o.first);
            if (it != position.end())
                seen.push_back(it->second);
        }
        priorities[j] = static_cast<std::uint32_t>(seen.size());
        most = std::max(most, priorities[j]);
        for (std::size_t a = 0; a < seen.size(); ++a)
            for (std::size_t b = a + 1; b < seen.size(); ++b) {
                // minmax orders the two positions, so both orders of a pair share one entry. A
                // track seen by cameras 0, 1 and 2 adds one to (0,1), (0,2) and (1,2).
                Link& link = links[std::minmax(seen[a], seen[b])];
                link.weight += 1.0;
                link.tracks.push_back(static_cast<std::uint32_t>(j));
            }
    }
    IdPairs pairs;
    for (auto it = links.begin(); it != links.end();) {
        // Weak links are erased from the map, not just left out of pairs, because the priority
        // pass at the end walks whatever remains in it.
        if (it->second.weight < 10.0) {
            it = links.erase(it);
        } else {
            pairs.insert(it->first);
            ++it;
        }
    }
    for (std::uint32_t p : largestConnectedComponent(pairs))
        connected.push_back(cameras[p]);
    if (connected.size() != cameras.size())
        return false;
    // With most = 6, a two-view track on a surviving link gets 7 and so outranks a six-view track
    // that supports none.
    for (const auto& link : links)
        for (std::uint32_t j : link.second.tracks)
            priorities[j] = std::max(priorities[j], most + 1);
    return true;
}

// Each camera picks tracks spread over its image, and a track survives if at least one camera
// picked it. The target is not a cap: a camera can end up with more tracks than tracksPerCamera
// through its own grid or the picks of others. The caller's errors and priorities are left as they
// were, so after the call they still follow the old track numbering.
void ViewCluster::subsamplePoints(const CameraVector& cameras, const Matrices& P, ObservationLists& observations,
                                  PointList& points, Eigen::MatrixXd& X, std::vector<double> errors,
                                  std::int32_t tracksPerCamera, const Priorities& priorities)
{
    const std::int32_t N = tracksPerCamera;
    if (N <= 0 || cameras.size() < 10)
        return;
    const std::size_t n = points.size();
    // Priorities of another length cannot be matched to the tracks; all then count as 0 and the
    // error alone decides.
    const bool usePriorities = priorities.size() == n;
    auto priority = [&](std::int32_t p) { return usePriorities ? priorities[static_cast<std::size_t>(p)] : 0u; };
    auto error = [&](std::int32_t p) {
        const double e = static_cast<std::size_t>(p) < errors.size() ? errors[static_cast<std::size_t>(p)] : 0.0;
        // A track without an error ranks last.
        return std::isnan(e) ? std::numeric_limits<double>::infinity() : e;
    };
    // Shared by all cameras, so picks made for earlier cameras influence the later ones and the
    // camera order matters.
    std::vector<bool> selected(n, false);
    std::vector<std::int32_t> grid;
    std::vector<std::int32_t> candidates;

    for (std::size_t i = 0; i < P.size() && i < observations.size() && i < cameras.size(); ++i) {
        const CameraObservationList& list = observations[i];
        if (list.size() <= static_cast<std::size_t>(N)) {
            for (const CameraObservation& o : list)
                if (o.index < n)
                    selected[o.index] = true;
            continue;
        }
        const std::uint32_t w = cameras[i]->getWidth();
        const std::uint32_t h = cameras[i]->getHeight();
        const float area = static_cast<float>(w * h);
        // The cell side is chosen so that about N cells cover the image. For 4000 x 3000 pixels
        // and N = 1000, sqrt(12000) gives s = 109, hence 37 columns and 28 rows, 1036 cells.
        std::uint32_t s = static_cast<std::uint32_t>(std::sqrt(area / static_cast<float>(N)));
        // A target larger than the pixel count truncates to 0, which would divide by zero below.
        if (s <= 1)
            s = 1;
        const std::uint32_t cols = w / s + 1;
        const std::uint32_t rows = h / s + 1;
        grid.assign(static_cast<std::size_t>(cols) * rows, -1);
        for (const CameraObservation& o : list) {
            if (o.index >= n)
                continue;
            const double fx = std::trunc(o.x / s);
            const double fy = std::trunc(o.y / s);
            // Written as a negated range test so that NaN pixels fail it too, before the casts to
            // an index.
            if (!(fx >= 0 && fx < cols && fy >= 0 && fy < rows))
                continue;
            const std::size_t cell = static_cast<std::size_t>(fx) * rows + static_cast<std::size_t>(fy);
            const std::int32_t p = static_cast<std::int32_t>(o.index);
            std::int32_t& q = grid[cell];
            if (q < 0) {
                q = p;
                continue;
            }
            // A track already picked by an earlier camera is preferred, since reusing it adds
            // nothing to the total; then higher priority wins, then lower error.
            const bool replace = (selected[p] && !selected[q]) || priority(p) > priority(q) ||
                                 (priority(p) == priority(q) && error(q) > error(p));
            if (replace)
                q = p;
        }
        std::size_t k = 0;
        for (std::int32_t p : grid)
            if (p >= 0) {
                selected[p] = true;
                ++k;
            }
        // Crowded images leave cells empty. The shortfall is filled from the camera's unpicked
        // tracks by lowest error, regardless of position or priority.
        if (k < static_cast<std::size_t>(N)) {
            candidates.clear();
            for (const CameraObservation& o : list)
                if (o.index < n && !selected[o.index])
                    candidates.push_back(static_cast<std::int32_t>(o.index));
            const std::size_t want = static_cast<std::size_t>(N) - k;
            if (want >= candidates.size()) {
                for (std::int32_t p : candidates)
                    selected[p] = true;
            } else {
                // The index breaks ties to make the choice deterministic; mapping NaN to infinity
                // in error() keeps this a valid ordering.
                std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(want),
                                  candidates.end(), [&](std::int32_t a, std::int32_t b) {
                                      return error(a) < error(b) || (error(a) == error(b) && a < b);
                                  });
                for (std::size_t c = 0; c < want; ++c)
                    selected[candidates[c]] = true;
            }
        }
    }
    std::vector<std::uint32_t> keep;
    keep.reserve(n);
    for (std::size_t j = 0; j < n; ++j)
        if (selected[j])
            keep.push_back(static_cast<std::uint32_t>(j));
    keepPoints(keep, observations, points, X);
}

} // namespace DozuViD
