// Joining an aligned cluster into this one.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {

// Adds another cluster's cameras and tracks to this one, then decides track by track what the
// union can use. absorb joins the lists through unionById, gathers a View per usable observation
// and lets recoverTrack position tracks that link both sides. Linking tracks still without a
// position may be removed, and calibrations with the same entry in mCalibrationCopies are reduced
// to one. Both point lists must be sorted by id beforehand, and the result stays sorted.
ViewCluster::PointList unionById(const ViewCluster::PointList& a, const ViewCluster::PointList& b)
{
    ViewCluster::PointList out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                   [](const Point* x, const Point* y) { return x->getId() < y->getId(); });
    out.shrink_to_fit();
    return out;
}

struct View {
    Eigen::MatrixXd observation; // 2 x 1
    Eigen::MatrixXd P;
    Camera* camera;
    Eigen::Vector3d ray;
};

// Triangulates the track from the views, dropping views that see it from
// behind or reproject worst, until the mean squared error is at most T2.
void recoverTrack(Point* track, std::vector<View>& views, double T2, ViewCluster* cluster)
{
    for (;;) {
        // Each round either returns or drops one view, so the loop ends. Four views whose error
        // stays too high go to three, then to two, and the track leaves here without a position.
        // Observations removed on the way stay removed.
        if (views.size() < 3)
            return;
        std::vector<Eigen::MatrixXd> P, observed;
        for (const View& v : views) {
            P.push_back(v.P);
            observed.push_back(v.observation);
        }
        Eigen::MatrixXd X;
        VeskCore::CvUtils::triangulateViews(P, observed, X, 100000.0);
        if (X.cols() < 1 || std::isnan(X(0, 0)))
            return;
        const Eigen::Vector3d x = X.col(0);
        bool removed = false;
        for (std::size_t i = 0; i < views.size(); ++i) {
            const Camera* c = views[i].camera;
            // The third row of R times x plus the third entry of t is the point's depth along this
            // camera's axis. A depth of exactly 0 still passes.
            const double depth = c->getRotation().row(2).dot(x) + c->getTranslation()(2);
            if (depth < 0) {
                track->removeObservation(c);
                views.erase(views.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                break;
            }
        }
        // P, observed and X still include the removed view, so they are rebuilt before any error
        // is measured.
        if (removed)
            continue;
        Eigen::MatrixXd errors;
        const double mean = VeskCore::CvUtils::viewErrors(P, observed, X, errors);
        if (!(mean > T2)) {
            track->setClusterPosition(cluster, X);
            return;
        }
        Eigen::Index worst = 0;
        for (Eigen::Index i = 1; i < errors.rows(); ++i)
            if (errors(i, 0) > errors(worst, 0))
                worst = i;
        // The camera is read from the entry in views, so this has to come before the erase.
        track->removeObservation(views[static_cast<std::size_t>(worst)].camera);
        views.erase(views.begin() + worst);
    }
}

} // namespace

void ViewCluster::absorb(const ViewCluster& other)
{
    const double r = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");
    const double T2 = r * r;
    bool recovery = MiravelDefaults::getBool(mSettings, "PointRecovery");
    if (recovery)
        recovery = !MiravelDefaults::getBool(mSettings, "AdjustablePreReconstructionStep");

    // The other cluster's cameras go in front, and the calibration loop below keeps the
    // calibration of the earlier camera of a pair.
    mCameras.insert(mCameras.begin(), other.mCameras.begin(), other.mCameras.end());
    mPoints = unionById(mPoints, other.mPoints);
    mShortPoints = unionById(mShortPoints, other.mShortPoints);

    std::set<const Camera*> joined, others;
    for (const CameraHandle& c : mCameras)
        joined.insert(c.get());
    for (const CameraHandle& c : other.mCameras)
        others.insert(c.get());

    mReconstructedPointCount = 0;
    std::vector<bool> drop(mPoints.size(), false);
    std::vector<View> views;
    for (std::size_t i = 0; i < mPoints.size(); ++i) {
        Point* track = mPoints[i];
        if (track->hasClusterPosition(this)) {
            ++mReconstructedPointCount;
            continue;
        }
        views.clear();
        std::size_t k = 0;
        for (const auto& o : track->getObservations()) {
            if (others.count(o.first))
                ++k;
            if (!joined.count(o.first) || o.second.size() < 2)
                continue;
            View v;
            v.observation = Eigen::MatrixXd(2, 1);
            v.observation << o.second(0), o.second(1);
            v.P = o.first->getProjectionMatrix();
            v.camera = o.first;
            const Eigen::Vector3d d = o.first->getInverseKR() * Eigen::Vector3d(o.second(0), o.second(1), 1.0);
            v.ray = d / d.norm();
            views.push_back(v);
        }
        const std::size_t n = views.size();
        // At least three usable views are needed, with both sides represented: with n = 5, k = 2
        // passes, while k = 0 or k = 5 means that one side sees the track alone and the merge adds
        // nothing to it.
        if (!(n > 2 && k > 0 && k < n))
            continue;
        bool parallax = false;
        // The rays are unit vectors, so their dot product is the cosine of the angle between them,
        // and 0.999 is about 2.6 degrees. One pair wider than that is enough.
        for (std::size_t a = 0; a < n && !parallax; ++a)
            for (std::size_t b = a + 1; b < n && !parallax; ++b)
                parallax = views[a].ray.dot(views[b].ray) < 0.999;
        if (recovery && parallax)
            recoverTrack(track, views, T2, this);
        // If recovery removed nothing, a count equal to n means that the joined cameras are the
        // only ones observing the track. A track that is also seen from outside stays in the list.
        if (!track->hasClusterPosition(this) && track->getObservations().size() == n)
            drop[i] = true;
    }
    // Compacts in place without reordering, because the next unionById relies on the id order.
    std::size_t w = 0;
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        if (!drop[i])
            mPoints[w++] = mPoints[i];
    mPoints.resize(w);

    if (!mCalibrationCopies.empty() || !other.mCalibrationCopies.empty()) {
        // insert does not overwrite, so an entry this cluster already has for the same calibration
        // stays.
        for (const auto& entry : other.mCalibrationCopies)
            mCalibrationCopies.insert(entry);
        std::vector<CalibrationHandle> queued;
        for (auto a = mCameras.begin(); a != mCameras.end(); ++a)
            for (auto b = a; b != mCameras.end(); ++b) {
                const CalibrationHandle ca = (*a)->getCalibration();
                const CalibrationHandle cb = (*b)->getCalibration();
                if (!ca || !cb || ca.get() == cb.get())
                    continue;
                const auto ia = mCalibrationCopies.find(ca);
                const auto ib = mCalibrationCopies.find(cb);
                if (ia == mCalibrationCopies.end() || ib == mCalibrationCopies.end())
                    continue;
                if (ia->second.get() != ib->second.get() || ca->isAutocalibrated() || cb->isAutocalibrated())
                    continue;
                queued.push_back(cb);
                (*b)->setCalibration(ca);
            }
        // Erased only after the pair loop: with calibrations A, B, B, the third camera still has
        // to find B's entry after the second has moved to A. B is then queued twice, and the
        // second erase finds nothing.
        for (const CalibrationHandle& c : queued)
            mCalibrationCopies.erase(c);
    }
    logLine("Clusters Merged.");
}

} // namespace DozuViD
