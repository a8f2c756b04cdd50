// Triangulation of the tracks for cameras whose orientation is known.
#include "DozuViD/Miravel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ViewMatch.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

using VeskCore::Pointer0;

namespace {

// 2. Per camera its projection and calibration matrices and the pixel of
// each track in it (a column per track; NaN where it does not see it).
void observeTracks(const Miravel::CameraList& cameras, const std::vector<Point*>& tracks,
                   std::vector<Eigen::MatrixXd>& P, std::vector<Eigen::MatrixXd>& K, std::vector<Eigen::MatrixXd>& O)
{
    // Columns follow the order of tracks, and P, K and O share the camera index. Later steps
    // address a track by its column number alone, so this order must hold in all of them.
    const Eigen::Index N = static_cast<Eigen::Index>(tracks.size());
    const std::size_t M = cameras.size();
    P.assign(M, Eigen::MatrixXd());
    K.assign(M, Eigen::MatrixXd());
    O.assign(M, Eigen::MatrixXd());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t j = 0; j < M; ++j) {
        P[j] = cameras[j]->getProjectionMatrix();
        K[j] = cameras[j]->getK();
        // NaN marks a missing observation, since any finite pair, even (0, 0), would read as a
        // measured pixel.
        O[j] = Eigen::MatrixXd::Constant(2, N, nan);
        for (Eigen::Index k = 0; k < N; ++k) {
            Eigen::Vector2d x;
            if (tracks[static_cast<std::size_t>(k)]->getObservation(cameras[j].get(), x))
                O[j].col(k) = x;
        }
    }
}

// Tracks that cannot be triangulated take part in nothing: the tracks with
// a finite position, whose columns alone X and O keep.
std::vector<Point*> keepTriangulated(const std::vector<Point*>& tracks, Eigen::MatrixXd& X,
                                     std::vector<Eigen::MatrixXd>& O)
{
    // Collects the column numbers to keep, then copies those columns. With three tracks where
    // column 1 holds a NaN, finite becomes {0, 2}, and old column 2 ends up as column 1 in X and
    // in each O. A dropped track is only left out here; dropLostTracks frees it later and needs
    // the full list for that.
    const Eigen::Index N = static_cast<Eigen::Index>(tracks.size());
    const std::size_t M = O.size();
    std::vector<Point*> surviving;
    std::vector<Eigen::Index> finite;
    // The column count is tested first, so a track beyond the end of X counts as not triangulated
    // instead of being read out of range.
    for (Eigen::Index k = 0; k < N; ++k)
        if (X.cols() > k && X.col(k).allFinite())
            finite.push_back(k);
    Eigen::MatrixXd Xf(3, static_cast<Eigen::Index>(finite.size()));
    std::vector<Eigen::MatrixXd> Of(M);
    for (std::size_t j = 0; j < M; ++j)
        Of[j].resize(2, Xf.cols());
    for (std::size_t i = 0; i < finite.size(); ++i) {
        const Eigen::Index k = finite[i];
        surviving.push_back(tracks[static_cast<std::size_t>(k)]);
        Xf.col(static_cast<Eigen::Index>(i)) = X.col(k);
        for (std::size_t j = 0; j < M; ++j)
            Of[j].col(static_cast<Eigen::Index>(i)) = O[j].col(k);
    }
    X = Xf;
    O = Of;
    return surviving;
}

// The adjustment of the cameras' intrinsics (the distortion when every
// calibration refines it) and the points, with the poses fixed; writes the
// projections and distortions back. The observation lists afterwards.
ObservationLists adjustIntrinsics(const Miravel::CameraList& cameras, const VeskCore::Settings* s, double threshold,
                                  std::vector<Eigen::MatrixXd>& P, std::vector<Eigen::MatrixXd>& K,
                                  std::vector<Eigen::MatrixXd>& O, Eigen::MatrixXd& X)
{
    const std::size_t M = cameras.size();
    // One camera without a calibration, or with one that does not refine the term, switches that
    // term off for all cameras.
    bool radialAll = true, tangentialAll = true;
    std::vector<Eigen::VectorXd> D(M);
    std::vector<int> number(M);
    std::map<CameraCalibration*, int> numbers;
    std::vector<char> fixedCameras(M, 0);
    for (std::size_t j = 0; j < M; ++j) {
        const Pointer0<CameraCalibration> c = cameras[j]->getCalibration();
        radialAll = radialAll && c && c->getAdjustRadialDistortion();
        tangentialAll = tangentialAll && c && c->getAdjustTangentialDistortion();
        D[j] = c ? c->getDistortion() : Eigen::VectorXd::Zero(5);
        // Cameras that share a calibration object get the same number, given out in order of first
        // appearance: calibrations a, a, b give 0, 0, 1.
        auto it = numbers.find(c.get());
        if (it == numbers.end())
            it = numbers.emplace(c.get(), static_cast<int>(numbers.size())).first;
        number[j] = it->second;
    }
    const int minIt = MiravelDefaults::getInt(s, "MinBAIterations");
    const int maxIt = MiravelDefaults::getInt(s, "MaxBAIterations");
    Eigen::VectorXd errors;
    const double before = VeskCore::CvUtils::meanSquaredReprojectionError(P, O, X, errors);
    // When the distortion is refined, the adjustment has to see pixels that contain it, so it is
    // put into O first. Otherwise O goes in unchanged.
    if (radialAll)
        for (std::size_t j = 0; j < M; ++j)
            VeskCore::CvUtils::distortPoints(O[j], K[j], K[j].inverse(), D[j]);
    BundleAdjustmentOptions options;
    options.minIterations = minIt;
    options.maxIterations = maxIt;
    options.robustThreshold = threshold;
    options.adjustFocal = true;
    options.adjustPrincipalPoint = true;
    options.adjustRadialDistortion = radialAll;
    options.adjustK3 = radialAll;
    options.adjustTangentialDistortion = tangentialAll;
    for (const Pointer0<Camera>& c : cameras)
        options.imageSizes.emplace_back(static_cast<int>(c->getWidth()), static_cast<int>(c->getHeight()));
    ObservationLists lists = VeskCore::CvUtils::toObservationLists(O);
    Eigen::VectorXd residuals;
    // The second flag vector is only stored with the cameras: every
    // camera's intrinsics move here.
    const std::vector<char> noFixedIntrinsics(M, 0);
    const int iterations = bundleAdjust(options, K, D, P, fixedCameras, noFixedIntrinsics, number, lists, X, residuals);
    // K and D now hold the adjusted values, so this removes the distortion just estimated rather
    // than restoring the old pixels. The lists are rebuilt from O below because those given to
    // bundleAdjust were made from distorted pixels.
    if (radialAll)
        for (std::size_t j = 0; j < M; ++j)
            VeskCore::CvUtils::undistortPoints(O[j], K[j], K[j].inverse(), D[j]);
    const double after = VeskCore::CvUtils::meanSquaredReprojectionError(P, O, X, errors);
    lists = VeskCore::CvUtils::toObservationLists(O);
    VeskCore::logLine("BA Stats - Iterations: ", iterations, " MSE Before: ", before, " MSE After: ", after);
    for (std::size_t j = 0; j < M; ++j) {
        cameras[j]->setProjectionMatrix(P[j]);
        if (cameras[j]->getCalibration() && D[j].size() >= 5)
            cameras[j]->getCalibration()->setDistortion(D[j](0), D[j](1), D[j](2), D[j](3), D[j](4));
    }
    return lists;
}

// 8. The cloud of the surviving tracks at their positions (column by
// column); each camera lists its observations of them.
void fillCloud(PointCloud& cloud, const Miravel::CameraList& cameras, const std::vector<Point*>& surviving,
               const Eigen::MatrixXd& X, const ObservationLists& lists)
{
    // Entry k of surviving, column k of X and an observation with index k must all mean the same
    // track, and lists needs one entry per camera.
    cloud.clearPoints();
    for (std::size_t k = 0; k < surviving.size(); ++k) {
        Point* point = surviving[k];
        const Eigen::Index col = static_cast<Eigen::Index>(k);
        point->setPosition(X(0, col), X(1, col), X(2, col));
        cloud.addPoint(point);
    }
    for (std::size_t j = 0; j < cameras.size(); ++j) {
        for (const CameraObservation& o : lists[j]) {
            // A negative index becomes a huge unsigned number in this cast, so the one test below
            // rejects both ends of the range.
            const std::size_t k = static_cast<std::size_t>(o.index);
            if (k >= surviving.size())
                continue;
            surviving[k]->addCamera(cameras[j].get());
            cameras[j]->addPoint(surviving[k], Eigen::Vector2d(o.x, o.y));
        }
    }
}

// 9. Tracks that did not survive are deleted and leave the view matches.
void dropLostTracks(const Miravel::ViewMatchList& viewMatches, const std::vector<Point*>& tracks,
                    const std::vector<Point*>& surviving)
{
    // The lists are cleaned before anything is deleted, because a track can stand in several view
    // matches and each would keep a dangling pointer. The deletion relies on tracks naming no
    // point twice; a repeated lost track would be freed twice.
    std::set<Point*> kept(surviving.begin(), surviving.end());
    for (const Pointer0<ViewMatch>& v : viewMatches) {
        std::list<Point*>& list = v->getPoints();
        list.remove_if([&kept](Point* p) { return kept.count(p) == 0; });
    }
    for (Point* point : tracks)
        if (!kept.count(point))
            delete point;
}

} // namespace

// Narrows one list of tracks step by step: those without a finite position go first, then, without
// adjustment, those that validateTracks takes out. Only at the end are the points that fell out
// deleted, by comparing the full list with the survivors.
bool Miravel::triangulateTracks(bool adjust)
{
    const VeskCore::Settings* s = settings();
    // 1. The distinct tracks.
    const std::vector<Point*> tracks = distinctTracks(mViewMatches);
    std::vector<Eigen::MatrixXd> P, K, O;
    observeTracks(mCameras, tracks, P, K, O);

    // 3. Positions.
    Eigen::MatrixXd X;
    VeskCore::CvUtils::triangulatePoints(P, O, X, 100000.0);
    const double t = MiravelDefaults::getDouble(s, "ReprojectionThreshold");
    VeskCore::logLine(static_cast<std::int64_t>(tracks.size()), " total tracks.");
    std::vector<Point*> surviving = keepTriangulated(tracks, X, O);

    ObservationLists lists;
    // Adjusting passes the threshold on as it is and keeps every track that has a position. The
    // other branch hands over its square, 9 for a threshold of 3, and takes back the list that
    // validateTracks leaves.
    if (adjust) {
        lists = adjustIntrinsics(mCameras, s, t, P, K, O, X);
    } else {
        lists = VeskCore::CvUtils::toObservationLists(O);
        ViewCluster::PointList kept(surviving.begin(), surviving.end());
        validateTracks(P, K, lists, kept, X, t * t, ViewCluster::PointList(), std::numeric_limits<double>::max());
        surviving.assign(kept.begin(), kept.end());
    }
    VeskCore::logLine(static_cast<std::uint64_t>(surviving.size()), " points after validation.");

    mPointCloud = new PointCloud;
    fillCloud(*mPointCloud, mCameras, surviving, X, lists);
    // From here on tracks holds dangling pointers for the lost points, so nothing below may use
    // it.
    dropLostTracks(mViewMatches, tracks, surviving);
    mPointCloud->setName("Sparse Point Cloud");
    // By now the new cloud, empty but named, has replaced the old one and the view matches have
    // lost all their tracks. A caller that gets false finds that state, not the earlier one.
    if (surviving.empty())
        return false;
    mPointCloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
    colorPoints();
    return true;
}

} // namespace DozuViD
