/*
 * Merges clusters greedily by walking a sorted list of pair distances from the smallest up. The
 * constructor makes the clusters and their pairs; run values the pairs, registers each with both
 * of its clusters, sorts them and merges along the list. A merge changes the survivor's distances,
 * so run remembers the lowest new value and sorts again once the walk reaches it. Pairs are raw
 * pointers shared by the candidate list and the clusters' distance sets, so every deletion must
 * first take the pair out of the other holders.
 */
#include "DozuViD/Clusterization/Linkage.h"

#include <algorithm>
#include <limits>
#include <set>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/ProgressBar.h"

namespace DozuViD {

namespace {

// When a cluster is absorbed, run nulls both ends of its remaining pairs; they stay in the
// candidate list as dead entries until the walk or a re-sort deletes them.
bool live(const ClusterDistance* p) { return p && p->getFirst() && p->getSecond(); }

// A view of the cluster whose source calibration is a precalibration that
// is still adjusted.
bool hasAdjustablePrecalibration(const ViewCluster& c)
{
    for (const auto& view : c.getCameras()) {
        const auto source = c.getSourceCalibration(view->getCalibration());
        if (source && source->getAdjustInternalParameters() && source->getUsePrecalibration())
            return true;
    }
    return false;
}

} // namespace

Linkage::Linkage(const std::atomic<bool>* abortFlag, ViewCluster::ViewMatchList viewMatches,
                 ViewCluster::CameraVector cameras, std::list<ViewCluster*> clusters,
                 const VeskCore::Settings* settings)
    : mViewMatches(std::move(viewMatches)), mCameras(std::move(cameras)), mClusters(std::move(clusters)),
      mAbortFlag(abortFlag), mNoResortLevel(std::numeric_limits<double>::max())
{
    for (const auto& m : mViewMatches) {
        if (!m)
            continue;
        // Stored in both orders, so a lookup succeeds whichever camera is named first.
        mViewMatchIndex[std::make_pair(m->firstCamera(), m->secondCamera())] = m.get();
        mViewMatchIndex[std::make_pair(m->secondCamera(), m->firstCamera())] = m.get();
    }
    std::set<const CameraCalibration*> calibrations;
    for (const auto& c : mCameras)
        if (c)
            calibrations.insert(c->getCalibration().get());
    if (mClusters.empty())
        for (std::size_t i = 0; i < mCameras.size(); ++i)
            mClusters.push_back(
                new ViewCluster(mViewMatches, mCameras[i], static_cast<std::int32_t>(i), settings));
    // Every unordered pair once: 4 clusters give 3 + 2 + 1 = 6 pairs. The value given here is a
    // placeholder that run replaces.
    for (auto a = mClusters.begin(); a != mClusters.end(); ++a)
        for (auto b = std::next(a); b != mClusters.end(); ++b) {
            mPendingPairs.push_back(new ClusterDistance(*a, *b, mNoResortLevel));
            ++mPairCount;
        }
    // A range of 1 switches off the look-ahead in run.
    mSearchRange = std::min(std::max(MiravelDefaults::getInt(settings, "LinkageMinSearchRange"), 1), 100);
    mPreReconstructionStep = MiravelDefaults::getBool(settings, "AdjustablePreReconstructionStep");
    mSameIntrinsics =
        mPreReconstructionStep && MiravelDefaults::getBool(settings, "PreferSameIntrinsicsOnTwoStepsAdjustable");
    mSequentialMode = mPreReconstructionStep || MiravelDefaults::getBool(settings, "ForceSequentialPipeline");
    mSequentialActive = false;
    mCamerasToFixIntrinsics = MiravelDefaults::getInt(settings, "NCamerasToFixIntrinsics");
    mProgressTotal = static_cast<std::int32_t>(mClusters.size());
    // With 2 calibrations, 5 cameras each to fix and 30 clusters, the progress total is min(10,
    // 30) = 10.
    if (mPreReconstructionStep)
        mProgressTotal = std::min(static_cast<std::int32_t>(calibrations.size()) * mCamerasToFixIntrinsics,
                                  mProgressTotal);
}

Linkage::~Linkage()
{
    // Pairs still pending were never registered with a cluster, so they are freed apart from the
    // others.
    for (ClusterDistance* p : mPendingPairs)
        delete p;
    for (ViewCluster* c : mClusters) {
        // A copy, because removeDistance changes the set being walked. Taking the pair from the
        // other cluster as well keeps it from being deleted twice. The clusters are dereferenced
        // here, so they must outlive this object.
        const ViewCluster::DistanceSet pairs = c->getDistances();
        for (ClusterDistance* p : pairs) {
            ViewCluster* other = p->getFirst() == c ? p->getSecond() : p->getFirst();
            if (other && other != c)
                other->removeDistance(p);
            c->removeDistance(p);
            delete p;
        }
    }
}

double Linkage::distanceOf(const ClusterDistance* pair)
{
    return computeClusterDistance(*pair->getFirst(), mViewMatchIndex, *pair->getSecond(), mSameIntrinsics,
                                  mMergeThreshold);
}

bool Linkage::mayMerge(ViewCluster* a, ViewCluster* b, double v) const
{
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!(v <= mMergeThreshold))
        return false;
    // Sizes 1 and 5 may merge here; 1 and 1, or 3 and 4, may not.
    if (mSequentialActive && !((a->size() == 1 && b->size() > 1) || (a->size() > 1 && b->size() == 1)))
        return false;
    if (mPreReconstructionStep && !(hasAdjustablePrecalibration(*a) && hasAdjustablePrecalibration(*b)))
        return false;
    return true;
}

std::list<ViewCluster*> Linkage::run(VeskCore::ProgressBar* progress)
{
    mMergeRecord.clear();
    if (progress)
        progress->resetTicks(static_cast<unsigned>(std::max(mProgressTotal, 0)), "Reconstructing Views...");
    std::vector<ClusterDistance*> candidates;
    candidates.reserve(mPendingPairs.size());
    while (!mPendingPairs.empty()) {
        ClusterDistance* p = mPendingPairs.back();
        mPendingPairs.pop_back();
        p->setValue(distanceOf(p));
        p->getFirst()->addDistance(p);
        p->getSecond()->addDistance(p);
        candidates.push_back(p);
    }
    mPairCount = 0;
    const ClusterDistance order;
    std::sort(candidates.begin(), candidates.end(), order);

    // Recomputes the live candidates from the index on that the test picks.
    auto recompute = [&](std::size_t from, bool atThresholdOnly) {
        // A refused merge leaves its pair exactly at the threshold, so the equality test finds the
        // pairs worth another try after a constraint is relaxed. The other test takes everything
        // at or above it.
        for (std::size_t i = from; i < candidates.size(); ++i) {
            ClusterDistance* p = candidates[i];
            if (!live(p))
                continue;
            if (atThresholdOnly ? p->getValue() == mMergeThreshold : p->getValue() >= mMergeThreshold)
                p->setValue(distanceOf(p));
        }
    };

    std::size_t index = 0;
    double resortLevel = mNoResortLevel;
    while (!candidates.empty()) {
        if (mAbortFlag && mAbortFlag->load())
            break;
        if (index >= candidates.size())
            break;
        // Among the next few live pairs the one with the fewest views in total goes first: with a
        // range of 3 and totals of 12, 5 and 8, the second is swapped to the front. Ties keep the
        // earlier pair.
        if (mSearchRange > 1 && live(candidates[index])) {
            std::size_t best = index;
            std::size_t bestViews = candidates[index]->getFirst()->size() + candidates[index]->getSecond()->size();
            int looked = 1;
            for (std::size_t j = index + 1; j < candidates.size() && looked < mSearchRange; ++j) {
                if (!live(candidates[j]))
                    continue;
                ++looked;
                const std::size_t views = candidates[j]->getFirst()->size() + candidates[j]->getSecond()->size();
                if (views < bestViews) {
                    best = j;
                    bestViews = views;
                }
            }
            std::swap(candidates[index], candidates[best]);
        }
        ClusterDistance* pair = candidates[index];
        const double v = pair->getValue();
        // The threshold ends the walk only while no re-sort is due; otherwise a smaller, freshly
        // computed value may still lie further on.
        if (v >= mMergeThreshold && resortLevel == mNoResortLevel) {
            if (mSequentialMode && mSequentialActive) {
                logLine("Relaxing sequential constraint.");
                mSequentialActive = false;
                recompute(index, true);
                // A level of 0 makes the next live pair with a non-negative value trigger the
                // re-sort, which puts the recomputed values in order.
                resortLevel = 0.0;
                continue;
            }
            if (mSameIntrinsics) {
                logLine("Relaxing internal parameters constraint.");
                // Clearing the mode as well keeps the next merge from switching the sequential
                // constraint back on.
                mSequentialMode = mSequentialActive = mSameIntrinsics = false;
                recompute(index, true);
                resortLevel = 0.0;
                continue;
            }
            break;
        }
        if (!live(pair)) {
            delete pair;
            candidates[index++] = nullptr;
            continue;
        }
        // Up to this level the old order still holds. If a merge produced a distance of 0.8, pairs
        // below it are handled first, and the first one at about 0.8 causes the re-sort. Dead
        // pairs are deleted on the way, and the slots before index are already null.
        if (v > resortLevel - 1.1920928955078125e-7) {
            std::vector<ClusterDistance*> rest;
            rest.reserve(candidates.size() - index);
            for (std::size_t i = index; i < candidates.size(); ++i) {
                if (live(candidates[i]))
                    rest.push_back(candidates[i]);
                else
                    delete candidates[i];
            }
            candidates.swap(rest);
            std::sort(candidates.begin(), candidates.end(), order);
            resortLevel = mNoResortLevel;
            index = 0;
            continue;
        }
        ViewCluster* A = pair->getFirst();
        ViewCluster* B = pair->getSecond();
        if (!mayMerge(A, B, v) || !A->merge(*B)) {
            // The refused pair moves to the end at the threshold value, so it is tried again only
            // after its distance has been recomputed.
            pair->setValue(mMergeThreshold);
            candidates[index++] = nullptr;
            candidates.push_back(pair);
            continue;
        }
        if (mSequentialMode && A->size() >= 2)
            mSequentialActive = true;
        ViewCluster* survivor = A;
        ViewCluster* absorbed = B;
        // Sizes are read after the merge, and the cluster now holding more views survives.
        if (A->size() < B->size())
            std::swap(survivor, absorbed);
        mMergeRecord.push_back({survivor->getId(), absorbed->getId(), v});
        // The pair is deleted below, so neither set may keep it.
        A->removeDistance(pair);
        B->removeDistance(pair);
        mClusters.remove(absorbed);
        const ViewCluster::DistanceSet retired = absorbed->getDistances();
        for (ClusterDistance* p : retired) {
            ViewCluster* other = p->getFirst() == absorbed ? p->getSecond() : p->getFirst();
            if (other && other != absorbed)
                other->removeDistance(p);
            // Only marked here, since the candidate list still points to these pairs and deletes
            // them later.
            p->setFirst(nullptr);
            p->setSecond(nullptr);
        }
        for (ClusterDistance* p : survivor->getDistances()) {
            p->setValue(distanceOf(p));
            resortLevel = std::min(resortLevel, p->getValue());
        }
        delete absorbed;
        delete pair;
        candidates[index++] = nullptr;
        if (mPreReconstructionStep && static_cast<std::int32_t>(survivor->size()) >= mCamerasToFixIntrinsics) {
            logLine("Cluster reached the maximum size");
            // With adjustment switched off, the cluster fails the precalibration test in mayMerge
            // and grows no further. Lifting the sequential constraint lets single views start
            // another cluster.
            for (const auto& view : survivor->getCameras()) {
                const auto source = survivor->getSourceCalibration(view->getCalibration());
                if (source)
                    source->setAdjustInternalParameters(false);
            }
            mSequentialActive = false;
            recompute(index, false);
            resortLevel = 0.0;
        }
        if (progress)
            progress->update("Merging Clusters...");
    }
    // Retired pairs left in the list belong to nobody else.
    for (ClusterDistance* p : candidates)
        if (p && !live(p))
            delete p;
    // Live pairs left over remain in the clusters' sets and are freed by the destructor.
    return mClusters;
}

} // namespace DozuViD
