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

bool Miravel::triangulateTracks(bool adjust)
{
    const VeskCore::Settings* s = settings();
    auto byIndex = [](const Point* a, const Point* b) { return a->getIndex() < b->getIndex(); };

    // 1. Distinct tracks.
    std::vector<Point*> tracks;
    {
        std::size_t total = 0;
        for (const Pointer0<ViewMatch>& v : mViewMatches)
            total += v->getPoints().size();
        tracks.reserve(total);
        for (const Pointer0<ViewMatch>& v : mViewMatches)
            tracks.insert(tracks.end(), v->getPoints().begin(), v->getPoints().end());
        std::sort(tracks.begin(), tracks.end(), byIndex);
        tracks.erase(std::unique(tracks.begin(), tracks.end(),
                                 [](const Point* a, const Point* b) { return a->getIndex() == b->getIndex(); }),
                     tracks.end());
    }
    const Eigen::Index N = static_cast<Eigen::Index>(tracks.size());
    const std::size_t M = mCameras.size();

    // 2. Cameras and observations.
    std::vector<Eigen::MatrixXd> P(M), K(M), O(M);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t j = 0; j < M; ++j) {
        P[j] = mCameras[j]->getProjectionMatrix();
        K[j] = mCameras[j]->getK();
        O[j] = Eigen::MatrixXd::Constant(2, N, nan);
        for (Eigen::Index k = 0; k < N; ++k) {
            Eigen::Vector2d x;
            if (tracks[static_cast<std::size_t>(k)]->getObservation(mCameras[j].get(), x))
                O[j].col(k) = x;
        }
    }

    // 3. Positions.
    Eigen::MatrixXd X;
    VeskCore::CvUtils::triangulatePoints(P, O, X, 100000.0);
    const double t = MiravelDefaults::getDouble(s, "ReprojectionThreshold");
    VeskCore::logLine(static_cast<std::int64_t>(N), " total tracks.");

    // Tracks that cannot be triangulated take part in nothing.
    std::vector<Point*> surviving;
    {
        std::vector<Eigen::Index> finite;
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
    }

    ObservationLists lists;
    if (adjust) {
        bool radialAll = true, tangentialAll = true;
        std::vector<Eigen::VectorXd> D(M);
        std::vector<int> number(M);
        std::map<CameraCalibration*, int> numbers;
        std::vector<char> fixedCameras(M, 0);
        for (std::size_t j = 0; j < M; ++j) {
            const Pointer0<CameraCalibration> c = mCameras[j]->getCalibration();
            radialAll = radialAll && c && c->getAdjustRadialDistortion();
            tangentialAll = tangentialAll && c && c->getAdjustTangentialDistortion();
            D[j] = c ? c->getDistortion() : Eigen::VectorXd::Zero(5);
            auto it = numbers.find(c.get());
            if (it == numbers.end())
                it = numbers.emplace(c.get(), static_cast<int>(numbers.size())).first;
            number[j] = it->second;
        }
        const int minIt = MiravelDefaults::getInt(s, "MinBAIterations");
        const int maxIt = MiravelDefaults::getInt(s, "MaxBAIterations");
        Eigen::VectorXd errors;
        const double before = VeskCore::CvUtils::meanSquaredReprojectionError(P, O, X, errors);
        if (radialAll)
            for (std::size_t j = 0; j < M; ++j)
                VeskCore::CvUtils::distortPoints(O[j], K[j], K[j].inverse(), D[j]);
        BundleAdjustmentOptions options;
        options.minIterations = minIt;
        options.maxIterations = maxIt;
        options.robustThreshold = t;
        options.adjustFocal = true;
        options.adjustPrincipalPoint = true;
        options.adjustRadialDistortion = radialAll;
        options.adjustK3 = radialAll;
        options.adjustTangentialDistortion = tangentialAll;
        lists = VeskCore::CvUtils::toObservationLists(O);
        Eigen::VectorXd residuals;
        // The second flag vector is only stored with the cameras: every
        // camera's intrinsics move here.
        const std::vector<char> noFixedIntrinsics(M, 0);
        const int iterations =
            bundleAdjust(options, K, D, P, fixedCameras, noFixedIntrinsics, number, lists, X, residuals);
        if (radialAll)
            for (std::size_t j = 0; j < M; ++j)
                VeskCore::CvUtils::undistortPoints(O[j], K[j], K[j].inverse(), D[j]);
        const double after = VeskCore::CvUtils::meanSquaredReprojectionError(P, O, X, errors);
        lists = VeskCore::CvUtils::toObservationLists(O);
        VeskCore::logLine("BA Stats - Iterations: ", iterations, " MSE Before: ", before, " MSE After: ", after);
        for (std::size_t j = 0; j < M; ++j) {
            mCameras[j]->setProjectionMatrix(P[j]);
            if (mCameras[j]->getCalibration() && D[j].size() >= 5)
                mCameras[j]->getCalibration()->setDistortion(D[j](0), D[j](1), D[j](2), D[j](3), D[j](4));
        }
    } else {
        lists = VeskCore::CvUtils::toObservationLists(O);
        ViewCluster::PointList kept(surviving.begin(), surviving.end());
        validateTracks(P, K, lists, kept, X, t * t, ViewCluster::PointList(), std::numeric_limits<double>::max());
        surviving.assign(kept.begin(), kept.end());
    }
    VeskCore::logLine(static_cast<std::uint64_t>(surviving.size()), " points after validation.");

    // 8. The new cloud.
    mPointCloud = new PointCloud;
    mPointCloud->clearPoints();
    // Per camera, the observation of each surviving track (by column).
    for (std::size_t k = 0; k < surviving.size(); ++k) {
        Point* point = surviving[k];
        const Eigen::Index col = static_cast<Eigen::Index>(k);
        point->setPosition(X(0, col), X(1, col), X(2, col));
        mPointCloud->addPoint(point);
    }
    for (std::size_t j = 0; j < M; ++j) {
        for (const CameraObservation& o : lists[j]) {
            const std::size_t k = static_cast<std::size_t>(o.index);
            if (k >= surviving.size())
                continue;
            surviving[k]->addCamera(mCameras[j].get());
            mCameras[j]->addPoint(surviving[k], Eigen::Vector2d(o.x, o.y));
        }
    }

    // 9. Tracks that did not survive are deleted and leave the view matches.
    std::set<Point*> kept(surviving.begin(), surviving.end());
    for (const Pointer0<ViewMatch>& v : mViewMatches) {
        std::list<Point*>& list = v->getPoints();
        list.remove_if([&kept](Point* p) { return kept.count(p) == 0; });
    }
    for (Point* point : tracks)
        if (!kept.count(point))
            delete point;

    mPointCloud->setName("Sparse Point Cloud");
    if (surviving.empty())
        return false;
    mPointCloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
    colorPoints();
    return true;
}

} // namespace DozuViD
