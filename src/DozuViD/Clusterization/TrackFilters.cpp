// The camera mask of a merge and the two track filters.
#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/ClusterSupportFilter.h"
#include "DozuViD/Clusterization/MergePointFilter.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"

namespace DozuViD {

// Sets 1 for each camera of the larger cluster that shares tracks with none of the smaller one's,
// and 0 for the others. With equal sizes, the other cluster counts as the larger. Entries of the
// smaller cluster keep their value, or start at 0 when the mask grows.
void ViewCluster::markUnlinkedCameras(const ViewCluster& other, CameraFlags& mask, const CameraVector& joined) const
{
    const ViewCluster& larger = size() > other.size() ? *this : other;
    const ViewCluster& smaller = &larger == this ? other : *this;
    if (larger.mCameras.empty() || joined.empty())
        return;
    const std::size_t nl = larger.size();
    const std::size_t ns = smaller.size();
    // The joined list may start with either cluster. With 5 larger and 2 smaller cameras, the
    // smaller first, positions 2 to 6 are tested against 0 and 1.
    const bool largerFirst = joined[0].get() == larger.mCameras.front().get();
    const std::size_t l0 = largerFirst ? 0 : ns;
    const std::size_t s0 = largerFirst ? nl : 0;
    if (mask.size() < nl + ns)
        mask.resize(nl + ns, 0);
    for (std::size_t i = l0; i < l0 + nl && i < joined.size(); ++i) {
        mask[i] = 1;
        for (std::size_t j = s0; j < s0 + ns && j < joined.size(); ++j)
            if (joined[i]->sharesTracksWith(joined[j].get())) {
                mask[i] = 0;
                break;
            }
    }
}

// Only the mask's address is kept, so the mask must outlive the filter, and later changes to it
// take effect.
MergePointFilter::MergePointFilter(const std::vector<VeskCore::Pointer0<Camera>>& joined,
                                   const std::vector<char>& mask)
    : mMask(&mask)
{
    for (std::size_t l = 0; l < joined.size(); ++l)
        mPositions[joined[l].get()].push_back(l);
}

// By the track's observations: a track is seen by few of many cameras.
void MergePointFilter::count(const Point* track, int& seen, int& free) const
{
    seen = free = 0;
    for (const auto& o : track->getObservations()) {
        const auto at = mPositions.find(o.first);
        if (at == mPositions.end())
            continue;
        for (std::size_t l : at->second) {
            ++seen;
            // A position beyond the end of the mask counts as free.
            if (l >= mMask->size() || (*mMask)[l] == 0)
                ++free;
        }
    }
}

// True for a track to leave out: fewer than two joined views, or no free one.
bool MergePointFilter::operator()(const Point* track) const
{
    int seen = 0, free = 0;
    count(track, seen, free);
    return seen < 2 || free == 0;
}

// Narrower than the test above: 3 views with none free pass both, while a single view passes only
// the other.
bool MergePointFilter::seenOnlyByHeld(const Point* track) const
{
    int seen = 0, free = 0;
    count(track, seen, free);
    return seen >= 2 && free == 0;
}

// True when fewer than the minimum of the track's feature points lie in the cluster's cameras;
// with a minimum of 3, two give true.
bool ClusterSupportFilter::operator()(const Point* track) const
{
    int count = 0;
    for (const FeaturePointFrame* f : track->getFeaturePoints())
        for (const ViewCluster::CameraHandle& c : mCluster->getCameras())
            if (f->getCamera() == c.get()) {
                ++count;
                break;
            }
    return count < mMinimum;
}

} // namespace DozuViD
