/*
 * Merges pairs of points and can take them apart again. Redo runs fuse on each pair in order,
 * recording in the matching Done what it changed, and then filters the absorbed points out of the
 * cloud. Undo runs separate in the opposite order from those records and inserts the points again.
 * The flag mFused keeps the two alternating and also tells who owns the absorbed points.
 */
#include "Commands/FuseTracksCommand.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <QCoreApplication>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

FuseTracksCommand::FuseTracksCommand(std::vector<Fusion> fusions) : mFusions(std::move(fusions))
{
    setText(QCoreApplication::translate("QCoreApplication", "Fuse matched tracks"));
}

FuseTracksCommand::~FuseTracksCommand()
{
    // While not fused, the absorbed points are back in the cloud and are not the command's to
    // delete.
    if (!mFused)
        return;
    // No camera lists them any more; they still own their keypoints.
    for (const Fusion& f : mFusions) {
        f.second->getCameras().clear();
        delete f.second;
    }
}

// If the kept point is seen in cameras A and B and the other in B and C, the other leaves the
// lists of B and C, and the kept point gains C alone. The other's own cameras and observations are
// not altered, so separate has no need to rebuild them.
void FuseTracksCommand::fuse(const Fusion& fusion, Done& done) const
{
    DozuViD::Point* kept = fusion.first;
    DozuViD::Point* other = fusion.second;
    done.added.clear();
    done.left.clear();
    Eigen::Vector2d uv;
    for (DozuViD::Camera* c : other->getCameras()) {
        if (!c)
            continue;
        DozuViD::Camera::PointList& list = c->getPoints();
        const auto at = std::find_if(list.begin(), list.end(),
                                     [other](const DozuViD::Camera::Observation& o) { return o.first == other; });
        if (at != list.end()) {
            done.left.push_back({c, static_cast<std::size_t>(std::distance(list.begin(), at)), at->second});
            list.erase(at);
        }
        // A photo that sees the kept point already keeps its own observation.
        if (kept->hasCamera(c) || !other->getObservation(c, uv))
            continue;
        kept->addCamera(c);
        kept->addObservation(c, Eigen::MatrixXd(uv));
        c->addPoint(kept, uv);
        done.added.push_back(c);
    }
    auto& keypoints = other->getFeaturePoints();
    // Keypoints move for the newly added cameras only; one in a camera both points share stays
    // with the absorbed point.
    for (auto it = keypoints.begin(); it != keypoints.end();) {
        DozuViD::FeaturePointFrame* k = *it;
        if (k && std::find(done.added.begin(), done.added.end(), k->getCamera()) != done.added.end()) {
            k->setPoint(kept);
            kept->getFeaturePoints().push_back(k);
            it = keypoints.erase(it);
        } else {
            ++it;
        }
    }
}

void FuseTracksCommand::separate(const Fusion& fusion, const Done& done) const
{
    DozuViD::Point* kept = fusion.first;
    DozuViD::Point* other = fusion.second;
    auto& keypoints = kept->getFeaturePoints();
    // Keypoints are recognised by camera, not by a stored pointer. The kept point was not seen in
    // these cameras before the fusion, so those found there are taken to be the partner's.
    for (auto it = keypoints.begin(); it != keypoints.end();) {
        DozuViD::FeaturePointFrame* k = *it;
        if (k && std::find(done.added.begin(), done.added.end(), k->getCamera()) != done.added.end()) {
            k->setPoint(other);
            other->getFeaturePoints().push_back(k);
            it = keypoints.erase(it);
        } else {
            ++it;
        }
    }
    // The kept point must leave these lists before the old entries return, because their positions
    // were noted without it.
    for (DozuViD::Camera* c : done.added) {
        c->removePoint(kept);
        kept->removeCamera(c);
        kept->removeObservation(c);
    }
    for (auto it = done.left.rbegin(); it != done.left.rend(); ++it) {
        DozuViD::Camera::PointList& list = it->camera->getPoints();
        auto at = list.begin();
        std::advance(at, static_cast<std::ptrdiff_t>(std::min(it->position, list.size())));
        list.insert(at, DozuViD::Camera::Observation(other, it->uv));
    }
}

void FuseTracksCommand::redo()
{
    WorkspaceDocument* document = this->document();
    if (!document || document->pointClouds().isEmpty() || mFusions.empty() || mFused)
        return;
    const WorkspacePointCloudPtr target = document->pointClouds().front();
    std::vector<DozuViD::Point*>& points = target->getPointCloud()->getPoints();
    mDone.assign(mFusions.size(), Done());
    std::map<const DozuViD::Point*, std::size_t> absorbed;
    for (std::size_t i = 0; i < mFusions.size(); ++i) {
        fuse(mFusions[i], mDone[i]);
        absorbed.emplace(mFusions[i].second, i);
    }
    std::vector<DozuViD::Point*> remaining;
    remaining.reserve(points.size());
    // The index noted is the place in the full cloud, before any absorbed point has been taken
    // out.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto found = absorbed.find(points[i]);
        if (found == absorbed.end())
            remaining.push_back(points[i]);
        else
            mDone[found->second].index = i; // where it stood, for undo
    }
    points.swap(remaining);
    mFused = true;
    document->changeElement(WorkspaceObject(target));
}

void FuseTracksCommand::undo()
{
    WorkspaceDocument* document = this->document();
    if (!document || document->pointClouds().isEmpty() || !mFused)
        return;
    const WorkspacePointCloudPtr target = document->pointClouds().front();
    std::vector<DozuViD::Point*>& points = target->getPointCloud()->getPoints();
    // Last fusion first, since each list position was noted after the earlier fusions had erased
    // theirs. From p, q, r, absorbing p and then q notes 0 twice; putting q back first and then p
    // gives p, q, r again.
    for (std::size_t i = mFusions.size(); i-- > 0;)
        separate(mFusions[i], mDone[i]);
    // Back in their places, lowest first.
    std::vector<std::size_t> order(mFusions.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // From a, b, c, d with a and c absorbed, b and d remain: a goes in at 0, then c at 2,
    // restoring the order. Inserting c first would put it behind d.
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return mDone[a].index < mDone[b].index; });
    for (std::size_t i : order)
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(std::min(mDone[i].index, points.size())),
                      mFusions[i].second);
    mFused = false;
    document->changeElement(WorkspaceObject(target));
}
