#include "DozuViD/Clusterization/MergeSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "DozuViD/Clusterization/MergePointFilter.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/Point.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {
namespace MergeSupport {

namespace {
int clamp100(int v) { return std::min(std::max(v, 0), 100); }
} // namespace

Settings::Settings(const VeskCore::Settings* s, int floor)
{
    minimumMatches = std::max(MiravelDefaults::getInt(s, "MinimumMatches"), floor);
    const double r = MiravelDefaults::getDouble(s, "ReprojectionThreshold");
    const double q = MiravelDefaults::getDouble(s, "ReprojectionThresholdBeforeRatio");
    squaredThreshold = r * r;
    fitThreshold = q * squaredThreshold * q;
    ransacIterations = MiravelDefaults::getInt(s, "RansacMaxIterations");
    pInlier = MiravelDefaults::getDouble(s, "PInlier");
    sigmaNoise = MiravelDefaults::getDouble(s, "SigmaNoise");
    minBAIterations = MiravelDefaults::getInt(s, "MinBAIterations");
    maxBAIterations = MiravelDefaults::getInt(s, "MaxBAIterations");
    outerIterations = MiravelDefaults::getInt(s, "MaxOuterLoopBAIterations");
    bucketsPerWidth = MiravelDefaults::getInt(s, "NBucketsPerWidth");
    localBa = MiravelDefaults::getBool(s, "LocalBa");
    localBaOnAutocalibration = MiravelDefaults::getBool(s, "LocalBaOnAutocalibration");
    tracksPerCamera = MiravelDefaults::getInt(s, "MaximumTracksPerCameraOnBA");
    tracksPerCameraAutocalibration = MiravelDefaults::getInt(s, "MaximumTracksPerCameraOnBAAC");
    camerasToAdjustRadial = MiravelDefaults::getInt(s, "NCamerasToAdjustRDist");
    camerasToAdjustTangential = MiravelDefaults::getInt(s, "NCamerasToAdjustTangential");
    camerasToAdjustPrincipalPoint = MiravelDefaults::getInt(s, "NCamerasToAdjustPP");
    camerasToAdjustFocal = MiravelDefaults::getInt(s, "NCamerasToAdjustFocalLength");
    camerasToFixIntrinsics = clamp100(MiravelDefaults::getInt(s, "NCamerasToFixIntrinsics"));
    camerasToUpgrade = clamp100(MiravelDefaults::getInt(s, "NCamerasToPerformEuclideanUpgrade"));
}

HeldPositions heldPositions(const ViewCluster& reference, const ViewCluster::PointList& tracks,
                            const MergePointFilter& filter, Model model)
{
    HeldPositions held;
    if (model != Model::Euclidean)
        return held;
    ViewCluster* key = const_cast<ViewCluster*>(&reference);
    Eigen::MatrixXd X;
    for (Point* p : tracks)
        if (filter.seenOnlyByHeld(p) && p->getClusterPosition(key, X))
            held.emplace_back(p, X);
    return held;
}

void restoreHeldPositions(const HeldPositions& held, ViewCluster& joined)
{
    for (const auto& h : held)
        h.first->setClusterPosition(&joined, h.second);
}

ViewCluster::PointList commonTracks(const ViewCluster::PointList& a, const ViewCluster::PointList& b)
{
    ViewCluster::PointList out;
    out.reserve(std::max(a.size(), b.size()));
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                          [](const Point* x, const Point* y) { return x->getId() < y->getId(); });
    return out;
}

ViewCluster::PointList unionTracks(const ViewCluster::PointList& a, const ViewCluster::PointList& b)
{
    ViewCluster::PointList out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out),
                   [](const Point* x, const Point* y) { return x->getId() < y->getId(); });
    return out;
}

const CameraCalibration* sourceOf(const ViewCluster& cluster, const Camera* camera)
{
    return cluster.getSourceCalibration(camera->getCalibration()).get();
}

std::vector<int> groupsOf(const std::vector<const CameraCalibration*>& keys)
{
    std::vector<int> groups(keys.size(), 0);
    std::map<const CameraCalibration*, int> number;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto it = number.find(keys[i]);
        if (it != number.end()) {
            groups[i] = it->second;
        } else {
            groups[i] = static_cast<int>(number.size());
            number[keys[i]] = groups[i];
        }
    }
    return groups;
}

Eigen::MatrixXd rewrite(const Eigen::MatrixXd& P, const Eigen::Matrix4d& inverseTransform)
{
    Eigen::MatrixXd Q = P * inverseTransform;
    Q /= Q.block(2, 0, 1, 3).norm();
    return Q;
}

void metricCamera(Eigen::MatrixXd& P, Eigen::MatrixXd& K)
{
    Eigen::MatrixXd R;
    Eigen::VectorXd t;
    VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
    if (K.rows() != 3 || R.rows() != 3 || t.size() != 3)
        return;
    K(0, 1) = 0.0;
    Eigen::MatrixXd Rt(3, 4);
    Rt << R, t;
    P = K * Rt;
}

double fitError(const Eigen::VectorXd& residuals, const std::vector<std::int32_t>& inliers)
{
    if (inliers.empty())
        return 0.0;
    double sum = 0.0;
    for (std::int32_t i : inliers)
        sum += std::sqrt(residuals[i]);
    return sum / static_cast<double>(inliers.size());
}

std::vector<std::uint32_t> toIndices(const std::vector<std::int32_t>& inliers)
{
    return std::vector<std::uint32_t>(inliers.begin(), inliers.end());
}

} // namespace MergeSupport
} // namespace DozuViD
