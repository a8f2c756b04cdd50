/*
 * Joins two reconstructed clusters, or adds new cameras to an existing one. For clusters, tracks
 * matched between camera pairs yield a similarity that takes the second cluster into the frame of
 * the first; matched tracks are then fused and the remaining cameras and points moved over. New
 * cameras are first reconstructed among themselves and merged as a cluster, and those left over
 * are oriented singly against known tracks. Both ways need keypoint signatures before matching,
 * and both estimate before they change any track. Cameras, tracks and keypoints refer to one
 * another by raw pointers, so every removal must undo the links first.
 */
#include "DozuViD/ClusterMerger.h"
#include "DozuViD/MiravelMergeEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include <Eigen/Geometry>
#include <Eigen/LU>

#include "DozuViD/Clusterization/TrackMatching.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/DescriptorSignatures.h"
#include "DozuViD/MultiMatch/VivovExtractor.h"
#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/AbsolutePPM.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Math/Pnp.h"
#include "VeskCore/ProgressBar.h"

namespace DozuViD {

namespace {

// The similarity refined by Levenberg-Marquardt on the reprojection errors of
// the inlier tracks in both clusters' cameras (a step of rotation vector,
// translation and log scale applied after the start); the start stays when
// the refinement does not lower the cost.
struct SimilarityCost {
    VeskCore::AbsolutePPM model;
    // One column per inlier track: rows 0 to 2 hold its position in the first cluster, rows 3 to 5
    // its position in the second.
    Eigen::MatrixXd data;
    Eigen::Matrix4d start;

    // Builds the step from rotation vector x[0..2], translation x[3..5] and log scale x[6], and
    // applies it to the left of the start. All zeros give back the start exactly.
    Eigen::Matrix4d matrix(const double* x) const
    {
        const Eigen::Vector3d w(x[0], x[1], x[2]);
        // The length of the rotation vector is its angle; a zero vector has no axis, so the
        // identity replaces a division by zero.
        const double angle = w.norm();
        const Eigen::Matrix3d R =
            angle > 0.0 ? Eigen::AngleAxisd(angle, w / angle).toRotationMatrix() : Eigen::Matrix3d::Identity();
        Eigen::Matrix4d step = Eigen::Matrix4d::Identity();
        // The exponential keeps the scale positive for any step the solver tries: x[6] = 0.01
        // gives about 1.01, and 0 leaves it at 1.
        step.topLeftCorner<3, 3>() = std::exp(x[6]) * R;
        step.block<3, 1>(0, 3) << x[3], x[4], x[5];
        return step * start;
    }

    // Callback for the solver, with one residual per track. It also leaves the model set to the
    // matrix of the last x it was given.
    static int residuals(void* userData, int m, int, const double* x, double* fvec, double*, int)
    {
        SimilarityCost* cost = static_cast<SimilarityCost*>(userData);
        cost->model.setMatrix(cost->matrix(x));
        Eigen::VectorXd e;
        cost->model.computeErrors(cost->data, e);
        // The solver squares its residuals, so the root makes the sum it minimises equal to the
        // sum of the model's errors: an error of 4 becomes 2. Missing and non-finite errors count
        // as 0, so they neither stop the solver nor pull on the result.
        for (int j = 0; j < m; ++j)
            fvec[j] = j < e.size() && std::isfinite(e[j]) ? std::sqrt(std::max(0.0, e[j])) : 0.0;
        return 0;
    }
};

Eigen::MatrixXd refineSimilarity(const Eigen::MatrixXd& T, const Eigen::MatrixXd& D, const std::vector<std::int32_t>& I,
                                 const std::vector<Eigen::MatrixXd>& projections, int nFixed,
                                 const std::vector<Eigen::MatrixXd>& observations)
{
    // There are seven unknowns and one residual per track, so eight tracks are the least that
    // leave one equation to spare. With fewer, or with an unusable matrix, T is handed back as it
    // came.
    if (T.rows() != 4 || T.cols() != 4 || !T.allFinite() || I.size() < 8)
        return T;
    const Eigen::Index k = static_cast<Eigen::Index>(I.size());
    std::vector<Eigen::MatrixXd> seen;
    // Only the inlier columns are kept, in the order of I, so that column j of the observations
    // and of the data describe the same track. With I = {4, 9}, column 1 is track 9 in both.
    for (const Eigen::MatrixXd& o : observations) {
        Eigen::MatrixXd s(2, k);
        for (Eigen::Index j = 0; j < k; ++j)
            s.col(j) = o.col(I[static_cast<std::size_t>(j)]);
        seen.push_back(s);
    }
    SimilarityCost cost{VeskCore::AbsolutePPM(projections, nFixed, seen), Eigen::MatrixXd(6, k), T};
    for (Eigen::Index j = 0; j < k; ++j)
        cost.data.col(j) = D.col(I[static_cast<std::size_t>(j)]);
    double x[7] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::vector<double> before(static_cast<std::size_t>(k)), after(static_cast<std::size_t>(k));
    // With x all zero this measures the cost of T itself, the figure that the refinement has to
    // beat.
    SimilarityCost::residuals(&cost, static_cast<int>(k), 7, x, before.data(), nullptr, 1);
    VeskCore::LevenbergMarquardt lm;
    if (lm.minimize(&SimilarityCost::residuals, &cost, static_cast<int>(k), 7, x,
                    VeskCore::LevenbergMarquardt::defaultTolerance()) == VeskCore::LevenbergMarquardt::kNotRun)
        return T;
    // Measured again at the final x, so the comparison does not depend on which trial step the
    // solver evaluated last.
    SimilarityCost::residuals(&cost, static_cast<int>(k), 7, x, after.data(), nullptr, 1);
    double a = 0.0, b = 0.0;
    for (Eigen::Index j = 0; j < k; ++j) {
        b += before[static_cast<std::size_t>(j)] * before[static_cast<std::size_t>(j)];
        a += after[static_cast<std::size_t>(j)] * after[static_cast<std::size_t>(j)];
    }
    const Eigen::Matrix4d refined = cost.matrix(x);
    // A cost that is equal or NaN fails the comparison, so T is returned in those cases as well.
    return a < b && refined.allFinite() ? Eigen::MatrixXd(refined) : T;
}


const char kMerging[] = "Merging Clusters";

bool contains(const ClusterMerger::CameraList& list, const Camera* c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

// The cameras in the order of their list.
std::vector<Camera*> ordered(const std::set<Camera*>& cameras, const ClusterMerger::CameraList& list)
{
    // A set of pointers is ordered by address, which can change from run to run. Walking the list
    // instead keeps the order of cameras repeatable, and the search in out drops a camera listed
    // twice.
    std::vector<Camera*> out;
    for (Camera* c : list)
        if (cameras.count(c) && std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    return out;
}

// Pairs each keypoint that lies in q with the track it belongs to. A track with two keypoints in q
// appears twice, so the matches built on this can repeat a track.
TrackSamples trackSamples(Camera* q)
{
    TrackSamples out;
    for (const Camera::Observation& o : q->getPoints()) {
        Point* p = o.first;
        if (!p)
            continue;
        for (FeaturePointFrame* f : p->getFeaturePoints())
            if (f && f->getCamera() == q)
                out.emplace_back(f, p);
    }
    return out;
}

// Keypoints of the cameras' tracks that still lack a signature.
void collectUnsigned(Camera* c, std::vector<FeaturePointFrame*>& out)
{
    for (const Camera::Observation& o : c->getPoints()) {
        if (!o.first)
            continue;
        for (FeaturePointFrame* f : o.first->getFeaturePoints())
            if (f && f->getCamera() == c && !f->hasSignature())
                out.push_back(f);
    }
}

// False (logged) when the signatures cannot be computed.
bool signKeypoints(const std::vector<FeaturePointFrame*>& keypoints)
{
    VeskCore::logLine("Computing descriptors signatures...");
    // Fewer than two keypoints count as success without computing anything.
    if (keypoints.size() < 2)
        return true;
    if (!computeDescriptorSignatures(keypoints)) {
        VeskCore::logLine("Problem computing hash. Probably using an old CPU. Aborting.");
        return false;
    }
    VeskCore::logLine("Done.");
    return true;
}

bool invertible(const Eigen::MatrixXd& T)
{
    return T.rows() == 4 && T.cols() == 4 && T.allFinite() && std::fabs(T.determinant()) > 0.0;
}

// A keypoint that is deleted leaves its camera's keypoint vector too.
void deleteKeypoint(FeaturePointFrame* f)
{
    // Only the camera's list is cleaned here. The caller must already have taken the keypoint out
    // of its track's list.
    if (Camera* c = f->getCamera()) {
        std::vector<FeaturePointFrame*>& v = c->getFeaturePoints();
        v.erase(std::remove(v.begin(), v.end(), f), v.end());
    }
    delete f;
}

// Compares only the first camera of neighbouring pairs: (a, x), (a, y), (b, x), (a, z) becomes (a,
// x), (b, x), (a, z).
void removeConsecutiveRepeats(ClusterMerger::PairList& list)
{
    list.unique([](const ClusterMerger::CameraPair& a, const ClusterMerger::CameraPair& b) {
        return a.first == b.first;
    });
}

// Forgets what an engine run left in a camera that was not merged: its
// observations of the engine's tracks and its keypoints, which the tracks
// own and which go with the engine's cloud.
void resetCamera(Camera* c)
{
    // The tracks must still be alive here, as each one is told to forget the camera before the
    // camera drops its own list.
    for (const Camera::Observation& o : c->getPoints())
        if (o.first) {
            o.first->removeCamera(c);
            o.first->removeObservation(c);
        }
    c->clearPoints();
    std::vector<FeaturePointFrame*>& v = c->getFeaturePoints();
    for (FeaturePointFrame* f : v) {
        if (!f)
            continue;
        // The track's list is cleaned before the keypoint is deleted; otherwise the track would
        // keep a dangling pointer.
        if (Point* p = f->getPoint())
            p->getFeaturePoints().remove(f);
        delete f;
    }
    v.clear();
}

} // namespace

ClusterMerger::ClusterMerger(const VeskCore::Settings* settings, VeskCore::ProgressBar* progress)
    : mSettings(settings), mProgress(progress), mEngineFactory(MiravelMergeEngine::factory())
{
}

// Squared because the estimators are given squared errors to compare: a threshold of 2 pixels
// becomes 4.
double ClusterMerger::squaredThreshold() const
{
    const double t = MiravelDefaults::getDouble(mSettings, "ReprojectionThreshold");
    return t * t;
}

// --- correspondences -------------------------------------------------------------

ClusterMerger::TrackMatches ClusterMerger::findCommonTracks(Camera* a, Camera* b) const
{
    // Callers sign the keypoints of both cameras before they come here.
    TrackSamples s = trackSamples(a);
    TrackSamples t = trackSamples(b);
    TrackMatches out = matchTrackLists(s, t);
    VeskCore::logLine("Found ", static_cast<unsigned long>(out.size()), " between ", a->getName(), " and ",
                      b->getName());
    return out;
}

ClusterMerger::KeypointMatches ClusterMerger::findTrackToKeypointMatches(Camera* a, Camera* b) const
{
    TrackSamples s = trackSamples(a);
    Keypoints k = b->getFeaturePoints();
    KeypointMatches out = matchTracksToKeypoints(s, k);
    VeskCore::logLine("Found ", static_cast<unsigned long>(out.size()), " between ", a->getName(), " and ",
                      b->getName());
    return out;
}

// --- clusters ----------------------------------------------------------------------

int ClusterMerger::estimateByMatching(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA,
                                      CloudHandle cloudB, const PairList& pairs, Eigen::MatrixXd& transformation)
{
    TrackMatches fused;
    return estimateByMatching(camerasA, camerasB, cloudA, cloudB, pairs, transformation, fused);
}

// Estimates only: apart from adding signatures it leaves cameras and tracks as they are. A
// positive result is the number of inliers, 0 means no merge was found and -3 an unusable
// similarity. In the last two cases fused is empty and transformation is untouched.
int ClusterMerger::estimateByMatching(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA,
                                      CloudHandle cloudB, const PairList& pairs, Eigen::MatrixXd& transformation,
                                      TrackMatches& fused)
{
    TrackMatches M;
    std::vector<std::int32_t> I;
    fused.clear();
    const int estimated = estimate(camerasA, camerasB, cloudA, cloudB, pairs, M, I, transformation);
    if (estimated > 0)
        fused = fusedTracks(M, I);
    return estimated;
}

// Reduces the inlier matches to the fusions to carry out. A track of the second cluster may be
// used once, because merging deletes it, while one of the first can take in several. From (a1,
// b1), (a1, b2) and (a2, b1) the first two remain.
ClusterMerger::TrackMatches ClusterMerger::fusedTracks(const TrackMatches& M, const std::vector<std::int32_t>& I)
{
    TrackMatches fuse;
    std::set<const Point*> seen;
    for (const std::int32_t i : I) {
        const std::pair<Point*, Point*>& m = M[static_cast<std::size_t>(i)];
        if (seen.insert(m.second).second && m.first != m.second)
            fuse.push_back(m);
    }
    return fuse;
}

int ClusterMerger::estimate(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                            const PairList& pairs, TrackMatches& M, std::vector<std::int32_t>& I,
                            Eigen::MatrixXd& transformation)
{
    const double T2 = squaredThreshold();
    if (mProgress)
        mProgress->resetGlobalTicks(3, kMerging);
    VESK_CHECK(!camerasA.empty() && !camerasB.empty(), 0, "Empty clusters");
    VESK_CHECK(cloudA && cloudB && cloudA->size() > 0 && cloudB->size() > 0, 0, "Empty Point Cloud");

    std::set<Camera*> involved, setA, setB;
    std::vector<CameraPair> kept;
    for (const CameraPair& p : pairs) {
        // The order within a pair matters: first must belong to camerasA and second to camerasB,
        // and other pairs are dropped.
        if (!contains(camerasA, p.first) || !contains(camerasB, p.second))
            continue;
        involved.insert(p.first);
        involved.insert(p.second);
        setA.insert(p.first);
        setB.insert(p.second);
        kept.push_back(p);
    }
    if (mProgress)
        mProgress->updateGlobal(kMerging);

    std::vector<FeaturePointFrame*> unsignedKeypoints;
    for (Camera* c : ordered(setA, camerasA))
        collectUnsigned(c, unsignedKeypoints);
    for (Camera* c : ordered(setB, camerasB))
        collectUnsigned(c, unsignedKeypoints);
    if (!signKeypoints(unsignedKeypoints))
        return 0;

    M.clear();
    for (const CameraPair& p : kept) {
        const TrackMatches found = findCommonTracks(p.first, p.second);
        M.insert(M.end(), found.begin(), found.end());
    }
    if (mProgress)
        mProgress->updateGlobal(kMerging);
    // At least six matches are needed to go on, and the same limit applies to the inliers below.
    if (M.size() <= 5)
        return 0;

    const Eigen::Index n = static_cast<Eigen::Index>(M.size());
    // Each column stacks the two positions of one match, the first cluster's on top, in the layout
    // that AbsolutePPM and SimilarityCost share.
    Eigen::MatrixXd D(6, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::MatrixXd& a = M[static_cast<std::size_t>(i)].first->getPosition();
        const Eigen::MatrixXd& b = M[static_cast<std::size_t>(i)].second->getPosition();
        D.block<3, 1>(0, i) = a.topRows(3);
        D.block<3, 1>(3, i) = b.topRows(3);
    }
    // The first cluster's cameras come first, and their number is passed on as the border between
    // the two groups. Projections and observations must keep this order.
    const std::vector<Camera*> fixedCameras = ordered(setA, camerasA);
    std::vector<Camera*> V = fixedCameras;
    const std::vector<Camera*> movedCameras = ordered(setB, camerasB);
    V.insert(V.end(), movedCameras.begin(), movedCameras.end());
    std::vector<Eigen::MatrixXd> projections, observations;
    Eigen::Vector2d uv;
    for (std::size_t k = 0; k < V.size(); ++k) {
        projections.push_back(V[k]->getProjectionMatrix());
        // NaN stays in the columns of tracks that this camera did not observe.
        Eigen::MatrixXd o = Eigen::MatrixXd::Constant(2, n, std::numeric_limits<double>::quiet_NaN());
        // With two cameras from the first cluster and three from the second, k = 0 and 1 look up
        // the first track of each match, and k = 2 to 4 the second.
        const bool inA = k < fixedCameras.size();
        for (Eigen::Index i = 0; i < n; ++i) {
            const Point* p = inA ? M[static_cast<std::size_t>(i)].first : M[static_cast<std::size_t>(i)].second;
            if (p->getObservation(V[k], uv))
                o.col(i) = uv;
        }
        observations.push_back(o);
    }

    VeskCore::AbsolutePPM model(projections, static_cast<int>(fixedCameras.size()), observations);
    // Restarting the C generator from a fixed seed makes draws from it repeat for equal input. The
    // generator is global, so other users of std::rand in the process are restarted too.
    std::srand(1);
    VeskCore::MobSac<VeskCore::AbsolutePPM> estimator(model);
    I = estimator.run(D, T2, 1000, true, false, nullptr);
    if (I.size() <= 5) {
        VeskCore::logLine("Clusters merge failed. ", "(pts ", static_cast<unsigned long>(M.size()), " inliers ",
                          static_cast<unsigned long>(I.size()), ")");
        return 0;
    }
    // The similarity is checked before any track changes.
    const Eigen::MatrixXd T = refineSimilarity(estimator.model().getMatrix(), D, I, projections,
                                               static_cast<int>(fixedCameras.size()), observations);
    // Later steps invert this matrix, so it is rejected here while both clusters are still
    // unchanged.
    if (!invertible(T)) {
        VESK_ASSERT(false, "Invalid Transformation");
        return -3;
    }
    transformation = T;
    return static_cast<int>(I.size());
}

// Estimates first and returns before touching a track if that fails. On success it fuses the
// matched tracks, removes the absorbed ones from cloudB and moves the rest across. The result is
// then the number of cameras moved, not the number of inliers.
int ClusterMerger::mergeClusters(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA, CloudHandle cloudB,
                                 const PairList& pairs, Eigen::MatrixXd& transformation)
{
    TrackMatches M;
    std::vector<std::int32_t> I;
    Eigen::MatrixXd T;
    const int estimated = estimate(camerasA, camerasB, cloudA, cloudB, pairs, M, I, T);
    if (estimated <= 0)
        return estimated;
    VeskCore::logLine("Clusters merged successfully. Points used: ", static_cast<unsigned long>(I.size()));

    const TrackMatches fuse = fusedTracks(M, I);
    std::vector<Point*> fused;
    Eigen::MatrixXd xy(2, 1);
    for (const std::pair<Point*, Point*>& m : fuse) {
        Point* pA = m.first;
        Point* pB = m.second;
        if (pA == pB)
            continue;
        // The list is copied and then emptied, so that pB no longer refers to keypoints that move
        // to pA or are deleted, and the loop does not walk a list that is changing.
        const Point::FeaturePointList track = pB->getFeaturePoints();
        pB->getFeaturePoints().clear();
        for (FeaturePointFrame* f : track) {
            Camera* c = f->getCamera();
            // A track keeps one keypoint per camera. If pA has already absorbed a track seen by
            // camera 7, a second absorbed track also seen by camera 7 brings a surplus keypoint,
            // which is deleted.
            if (!pA->hasCamera(c)) {
                xy << f->getX(), f->getY();
                c->addPoint(pA, Eigen::Vector2d(xy(0), xy(1)));
                pA->addCamera(c);
                pA->addObservation(c, xy);
                f->setPoint(pA);
                pA->getFeaturePoints().push_back(f);
            } else {
                f->setPoint(nullptr);
                deleteKeypoint(f);
            }
        }
        fused.push_back(pB);
    }
    // std::set_difference needs both ranges sorted by the same rule. Ids 1, 2, 3, 4 without the
    // fused 2 and 4 leave 1 and 3, which relies on ids being unique within cloudB.
    auto byId = [](const Point* a, const Point* b) { return a->getId() < b->getId(); };
    std::vector<Point*> remaining = cloudB->getPoints();
    std::sort(remaining.begin(), remaining.end(), byId);
    std::sort(fused.begin(), fused.end(), byId);
    std::vector<Point*> difference;
    std::set_difference(remaining.begin(), remaining.end(), fused.begin(), fused.end(),
                        std::back_inserter(difference), byId);
    // The cloud is given its reduced list before the fused tracks are deleted, so it is not left
    // with pointers to them.
    cloudB->setPoints(difference);
    for (Point* p : fused)
        delete p;
    if (mProgress)
        mProgress->updateGlobal(kMerging);

    transformation = T;
    return applyTransformation(camerasA, camerasB, cloudA, cloudB, transformation);
}

// Moves the second cluster into the first. The matrix maps points of B into the frame of A. The
// cameras of B join camerasA, while the points arrive in cloudA as copies, so cloudB can be
// discarded afterwards. Returns the number of cameras in camerasB.
int ClusterMerger::applyTransformation(CameraList& camerasA, CameraList& camerasB, CloudHandle cloudA,
                                       CloudHandle cloudB, const Eigen::MatrixXd& transformation)
{
    if (mProgress)
        mProgress->resetTicks(0, kMerging);
    VESK_CHECK(invertible(transformation), -3, "Invalid Transformation");
    // Points move by T and cameras get its inverse, because P * T^-1 * (T * X) = P * X: each point
    // keeps its place in the images.
    const Eigen::MatrixXd Tinv = transformation.inverse();
    // Must precede the loop below; once B's cameras were in camerasA, their own ids would raise
    // the offset.
    renumberIds(camerasA, camerasB, cloudA, cloudB);

    for (Camera* c : camerasB) {
        c->transform(Tinv);
        camerasA.push_back(c);
    }
    if (cloudB) {
        cloudB->transform(transformation, true);
        std::vector<Point*> copies;
        copies.reserve(cloudB->size());
        Eigen::Vector2d uv;
        for (Point* p : cloudB->getPoints()) {
            Point* q = new Point(*p);
            // The copy takes over the keypoints, and each camera then swaps the old point for the
            // new one. Without the swap, cameras would still point into cloudB after it is gone.
            q->takeFeaturePoints(*p);
            for (Camera* c : q->getCameras()) {
                c->removePoint(p);
                if (q->getObservation(c, uv))
                    c->addPoint(q, uv);
            }
            copies.push_back(q);
        }
        if (cloudA) {
            cloudA->addPoints(copies);
            // Box and error are computed last, when the points have been added and the cameras
            // already stand in the common frame.
            cloudA->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
            cloudA->computeReprojectionError();
        } else {
            // Nobody would own them.
            for (Point* q : copies) {
                // The keypoints are detached first so that deleting the copy does not take them
                // along; their cameras still list them.
                for (FeaturePointFrame* f : q->getFeaturePoints())
                    f->setPoint(nullptr);
                q->getFeaturePoints().clear();
                delete q;
            }
        }
    }
    if (cloudA)
        for (Point* p : cloudA->getPoints())
            p->pruneFeaturePoints();
    return static_cast<int>(camerasB.size());
}

// Shifts B's ids past the highest id of A: with A = 0, 4, 7 and B = 0, 2, the ids of B become 8
// and 10. A constant shift keeps ids that differed within B different. Unsigned arithmetic wraps
// on overflow, where signed arithmetic would be undefined.
void ClusterMerger::renumberIds(const CameraList& camerasA, const CameraList& camerasB, CloudHandle cloudA,
                                CloudHandle cloudB)
{
    std::uint32_t m = 0;
    for (const Camera* c : camerasA)
        m = std::max(m, static_cast<std::uint32_t>(c->getId()));
    for (Camera* c : camerasB)
        c->setId(static_cast<std::int32_t>(static_cast<std::uint32_t>(c->getId()) + m + 1));
    // With a null cloud only the cameras are renumbered, which is how orientCamera uses this.
    if (cloudA && cloudB) {
        std::uint32_t n = 0;
        for (const Point* p : cloudA->getPoints())
            n = std::max(n, static_cast<std::uint32_t>(p->getId()));
        for (Point* p : cloudB->getPoints())
            p->setId(static_cast<std::int32_t>(static_cast<std::uint32_t>(p->getId()) + n + 1));
    }
}

// --- new cameras -------------------------------------------------------------------

int ClusterMerger::mergeCameras(CameraList& cameras, const CameraList& newCameras, CloudHandle cloud,
                                const PairList& pairs)
{
    if (mProgress)
        mProgress->resetGlobalTicks(0, kMerging);
    CameraList remaining = newCameras;
    PairList references = pairs;
    removeConsecutiveRepeats(references);
    int result = 0;
    // Three or more new cameras are first reconstructed on their own, since a whole cluster can be
    // tied to the existing one through its tracks. Whatever this does not place goes through the
    // single-camera path below.
    if (newCameras.size() >= 3 && mEngineFactory) {
        const std::vector<Camera*> list(newCameras.begin(), newCameras.end());
        std::unique_ptr<Engine> engine = mEngineFactory(list, mSettings, mProgress);
        if (engine && engine->runPipeline()) {
            const std::vector<Camera*> oriented = engine->getOrientedCameras();
            CameraList orientedList(oriented.begin(), oriented.end());
            Eigen::MatrixXd T;
            const int r = mergeClusters(cameras, orientedList, cloud, engine->getPointCloud(), pairs, T);
            if (r > 0) {
                result = r;
                for (Camera* c : oriented) {
                    remaining.remove(c);
                    // Only the first member of a reference is read later, so the second can be
                    // null.
                    references.emplace_back(c, nullptr);
                }
            }
        }
        // The cameras left for the one-at-a-time merge keep nothing of the
        // engine's run, whose cloud goes with the engine.
        for (Camera* c : remaining)
            resetCamera(c);
        // The engine may go only now, because resetCamera has just followed the cameras'
        // observations into its tracks.
        engine.reset();
    }
    removeConsecutiveRepeats(references);
    for (Camera* c : remaining)
        if (mergeCamera(cameras, c, cloud, references) > 0) {
            // A camera just placed serves as a reference for those after it, so the order of the
            // list influences which ones succeed. If the engine places three of five cameras and
            // one more succeeds here, the result is 4.
            references.emplace_back(c, nullptr);
            ++result;
        }
    return result;
}

int ClusterMerger::mergeCamera(CameraList& cameras, Camera* e, CloudHandle cloud, const PairList& references)
{
    cloud = nullptr;
    if (mProgress)
        mProgress->resetGlobalTicks(3, kMerging);
    VESK_CHECK(!cameras.empty(), 0, "Empty cluster");
    VESK_CHECK(e, 0, "No camera to merge.");

    std::atomic<bool> abortFlag{false}, pauseFlag{false};
    VeskCore::Pointer0<Camera> handle(e);
    VivovExtractor extractor(handle, mSettings, &abortFlag, &pauseFlag, nullptr);
    // Keypoints have to be found before descriptors can be computed for them.
    extractor.computeKeypoints();
    extractor.computeDescriptors();
    const float s = extractor.getCoordinateScale();
    std::vector<FeaturePointFrame*>& keypoints = e->getFeaturePoints();
    for (const VivovKeypoint* r : extractor.getKeypoints()) {
        if (!r || r->getOrientationCount() < 1)
            continue;
        // Position and size are scaled back from the extractor's coordinates to the photo's: x =
        // 100 with s = 2 becomes 200. Only the first orientation of a keypoint is used, converted
        // from radians to degrees, so 1.5708 becomes about 90.
        keypoints.push_back(new FeaturePointFrame(handle, r->getX() * s, r->getY() * s, r->getSigma() * s,
                                                  static_cast<float>(r->getOrientation(0) * 180.0 / 3.141592653589793),
                                                  r->getDescriptor(0), r->getResponse(), true, r->getLabel(0)));
    }
    return orientCamera(cameras, e, references);
}

// Finds the pose of e from matches between known 3-D tracks and its keypoints, then links it into
// those tracks. Returns 1 when placed, otherwise 0. Once the pose has been estimated, the keypoint
// list of e ends up empty either way: keypoints joined to a track live on there, the others are
// deleted.
int ClusterMerger::orientCamera(CameraList& cameras, Camera* e, const PairList& references)
{
    VESK_CHECK(!cameras.empty(), 0, "Empty cluster");
    VESK_CHECK(e, 0, "No camera to merge.");
    const double T2 = squaredThreshold();
    std::vector<FeaturePointFrame*>& keypoints = e->getFeaturePoints();
    std::vector<FeaturePointFrame*> K;
    for (FeaturePointFrame* f : keypoints)
        if (f && !f->hasSignature())
            K.push_back(f);
    if (mProgress)
        mProgress->updateGlobal(kMerging);
    for (const CameraPair& r : references)
        if (r.first)
            collectUnsigned(r.first, K);
    if (!signKeypoints(K))
        return 0;

    // A track visible in several reference cameras can be matched once through each, so M may hold
    // repeats. They are removed after the estimation.
    KeypointMatches M;
    for (const CameraPair& r : references) {
        if (!r.first)
            continue;
        const KeypointMatches found = findTrackToKeypointMatches(r.first, e);
        M.insert(M.end(), found.begin(), found.end());
    }
    const Eigen::Index n = static_cast<Eigen::Index>(M.size());
    // Rows 0 to 2 hold the 3-D position of the track, rows 3 and 4 the keypoint in the image.
    Eigen::MatrixXd D(5, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::MatrixXd& X = M[static_cast<std::size_t>(i)].first->getPosition();
        const FeaturePointFrame* f = M[static_cast<std::size_t>(i)].second;
        D.block<3, 1>(0, i) = X.topRows(3);
        D(3, i) = f->getX();
        D(4, i) = f->getY();
    }
    // The camera matrix is taken as known, so only the pose is estimated.
    VeskCore::Pnp model(e->getK());
    std::srand(1);
    VeskCore::MobSac<VeskCore::Pnp> estimator(model);
    const std::vector<std::int32_t> I = estimator.run(D, T2, 1000, false, true, nullptr);

    // A track or a keypoint counts once.
    std::vector<std::pair<Point*, FeaturePointFrame*>> kept;
    std::set<const Point*> tracks;
    std::set<const FeaturePointFrame*> used;
    for (const std::int32_t i : I) {
        const std::pair<Point*, FeaturePointFrame*>& m = M[static_cast<std::size_t>(i)];
        // The first inlier wins: of (t1, k1), (t1, k2), (t2, k1), (t3, k3) the first and last
        // remain.
        if (tracks.count(m.first) || used.count(m.second))
            continue;
        tracks.insert(m.first);
        used.insert(m.second);
        kept.push_back(m);
    }
    const Eigen::MatrixXd P = estimator.model().getProjectionMatrix();
    if (mProgress)
        mProgress->updateGlobal(kMerging);
    // Counted after repeats are dropped, so eight inliers that reduce to five pairs are a failure.
    if (kept.size() <= 5 || P.rows() != 3 || P.cols() != 4 || !P.allFinite()) {
        VeskCore::logLine("Clusters merge failed. ", "(pts ", static_cast<unsigned long>(M.size()), " inliers ",
                          static_cast<unsigned long>(kept.size()), ")");
        // None of these keypoints has been joined to a track in this call yet, so there are no
        // track lists to clean up.
        for (FeaturePointFrame* f : keypoints)
            delete f;
        keypoints.clear();
        return 0;
    }
    VeskCore::logLine("Camera merged successfully. Points used: ", static_cast<unsigned long>(kept.size()));
    e->setPose(P);
    Eigen::MatrixXd xy(2, 1);
    for (const std::pair<Point*, FeaturePointFrame*>& m : kept) {
        Point* p = m.first;
        FeaturePointFrame* f = m.second;
        xy << f->getX(), f->getY();
        // The links must go both ways, from camera to track to keypoint and back. trackSamples
        // follows this chain when e serves as a reference for the next camera.
        e->addPoint(p, Eigen::Vector2d(xy(0), xy(1)));
        p->addCamera(e);
        p->getFeaturePoints().push_back(f);
        p->addObservation(e, xy);
        f->setPoint(p);
    }
    // After the loop above, a keypoint without a track belongs to nobody else, so it is deleted
    // before the list is cleared.
    for (FeaturePointFrame* f : keypoints)
        if (!f->getPoint())
            delete f;
    keypoints.clear();
    // Done before e joins the list, so that its own id does not count towards the maximum: with
    // ids 0 to 9 present, an id of 0 becomes 10.
    renumberIds(cameras, CameraList{e}, nullptr, nullptr);
    cameras.push_back(e);
    if (mProgress)
        mProgress->updateGlobal(kMerging);
    return 1;
}

} // namespace DozuViD
