/*
 * Owns the ordered point list and measures, moves or stores it as a whole. The destructor deletes
 * whatever the list still holds, while the removal methods hand points back to the caller. Null
 * entries are allowed: the loops pass over them, and the searches first build a compact list
 * without them. Box, reprojection error and mean radius are stored results, refreshed by their
 * compute methods; the transforms can carry the box along. Loading takes three steps in order:
 * load reads links, link turns them into points, and postLink may then measure their positions.
 */
#include "DozuViD/PointCloud.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/internal/StreamHelpers.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

namespace VeskCore {
template <>
Object* makeAndLoad<DozuViD::PointCloud>(InStream& stream)
{
    return DozuViD::PointCloud::createFromStream(stream);
}
} // namespace VeskCore

namespace DozuViD {

using namespace StreamHelpers;

VESK_DEFINE_CLASS_ID(PointCloud, "DozuViD.PointCloud");

namespace {

// Rodrigues' formula with the angle in radians; cross is the matrix form of the cross product with
// a. The axis is used as given, so it has to have unit length. Axis (0, 0, 1) and angle pi/2 take
// (1, 0, 0) to (0, 1, 0).
Eigen::Matrix3d cloudRotation(double ax, double ay, double az, double angle)
{
    const Eigen::Vector3d a(ax, ay, az);
    Eigen::Matrix3d cross;
    cross << 0, -az, ay, az, 0, -ax, -ay, ax, 0;
    return std::cos(angle) * Eigen::Matrix3d::Identity() + (1 - std::cos(angle)) * a * a.transpose() +
           std::sin(angle) * cross;
}

// Needs at least three coefficients; a point straight from the tagged constructor has none until
// its record is read.
Eigen::Vector3d position(const Point* p)
{
    const Eigen::MatrixXd& m = p->getPosition();
    return Eigen::Vector3d(m(0), m(1), m(2));
}

std::vector<Point*> nonNull(const std::vector<Point*>& points)
{
    std::vector<Point*> out;
    out.reserve(points.size());
    for (Point* p : points)
        if (p)
            out.push_back(p);
    return out;
}

Eigen::MatrixXd positions(const std::vector<Point*>& points)
{
    Eigen::MatrixXd m(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        m.col(static_cast<Eigen::Index>(i)) = position(points[i]);
    return m;
}

} // namespace

PointCloud::PointCloud() : mReprojectionError(0), mMeanPointRadius(0)
{
    mBoundingBox.setCorners(Eigen::Vector3d(-1, -1, -1), Eigen::Vector3d(1, 1, 1));
}

PointCloud::PointCloud(LoadingTag) : mReprojectionError(0), mMeanPointRadius(0) {}

PointCloud::~PointCloud()
{
    // A point taking itself out of its cameras scans each camera's whole
    // list, so releasing a cloud point by point grows with the square of the
    // observations per camera. Every camera drops this cloud's points in
    // one pass instead; the points then have no camera left to visit.
    std::unordered_set<const Point*> own;
    std::set<Camera*> cameras;
    for (Point* p : mPoints)
        if (p) {
            own.insert(p);
            for (Camera* c : p->getCameras())
                if (c)
                    cameras.insert(c);
        }
    // The cameras are dereferenced here, so they have to outlive the cloud.
    for (Camera* c : cameras)
        c->getPoints().remove_if([&own](const Camera::Observation& o) { return o.first && own.count(o.first); });
    for (Point* p : mPoints) {
        // With an empty camera set, the point's destructor makes no call to removePoint.
        if (p)
            p->getCameras().clear();
        delete p;
    }
    mPoints.clear();
}

VeskCore::Object* PointCloud::createFromStream(VeskCore::InStream& stream)
{
    PointCloud* cloud = new PointCloud(LoadingTag{});
    static_cast<Object*>(cloud)->load(stream);
    return cloud;
}

// ------------------------------------------------------------ point list

Point* PointCloud::getPoint(std::uint32_t index) const
{
    VESK_CHECK(index < mPoints.size(), nullptr, "Invalid input.");
    return mPoints[index];
}

std::uint32_t PointCloud::indexOfPoint(const Point* point) const
{
    auto it = std::find(mPoints.begin(), mPoints.end(), point);
    return it == mPoints.end() ? std::numeric_limits<std::uint32_t>::max()
                               : static_cast<std::uint32_t>(it - mPoints.begin());
}

// The cloud takes ownership and does not look for duplicates, so a point must be added once only:
// the destructor deletes entry by entry.
std::uint32_t PointCloud::addPoint(Point* point)
{
    mPoints.push_back(point);
    return static_cast<std::uint32_t>(mPoints.size() - 1);
}

std::uint32_t PointCloud::appendPoints(const std::vector<Point*>& points)
{
    const std::uint32_t first = static_cast<std::uint32_t>(mPoints.size());
    mPoints.insert(mPoints.end(), points.begin(), points.end());
    return first;
}

// Ownership returns to the caller, the point keeps its cameras, and the points behind it move down
// one index.
bool PointCloud::removePoint(Point* point)
{
    auto it = std::find(mPoints.begin(), mPoints.end(), point);
    if (it == mPoints.end())
        return false;
    mPoints.erase(it);
    return true;
}

bool PointCloud::removePointAt(std::uint32_t index)
{
    VESK_CHECK(index < mPoints.size(), false, "Invalid input.");
    mPoints.erase(mPoints.begin() + index);
    return true;
}

bool PointCloud::removePoints(const std::vector<char>& flags)
{
    if (flags.size() != mPoints.size())
        return false;
    // Order is kept: flags {0, 1, 0} leave points 0 and 2, the latter now at index 1. Nothing
    // deletes the dropped ones, so the caller needs their pointers beforehand.
    std::vector<Point*> kept;
    kept.reserve(mPoints.size());
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        if (flags[i] == 0)
            kept.push_back(mPoints[i]);
    mPoints.swap(kept);
    return true;
}

// Builds the search tree anew on each call, so pass many queries together. A query without a hit
// adds nothing and an empty cloud gives an empty result, so check the length before pairing
// results with queries.
std::vector<Point*> PointCloud::findNearestPoints(const std::vector<Eigen::Vector3d>& queries) const
{
    std::vector<Point*> result;
    const std::vector<Point*> points = nonNull(mPoints);
    if (points.empty())
        return result;
    const Eigen::MatrixXd m = positions(points);
    VeskCore::NFKdTree<double, 3> tree(m, 10);
    std::vector<double> d(1);
    // Indices found by the tree refer to the compact list, not to mPoints, whose null entries
    // shift the numbering.
    std::vector<std::size_t> idx(1);
    for (const Eigen::Vector3d& q : queries)
        if (VeskCore::computeKNN(tree, q.data(), d, idx, 1, 0.0f, true) > 0)
            result.push_back(points[idx[0]]);
    return result;
}

// ------------------------------------------------------------ keypoints

bool PointCloud::hasFeaturePointsForAllCameras() const
{
    // Compares counts alone, not which camera a keypoint belongs to; an empty cloud gives true.
    for (const Point* p : mPoints)
        if (p && p->getFeaturePoints().size() != p->getCameras().size())
            return false;
    return true;
}

void PointCloud::releaseFeaturePoints()
{
    for (Point* p : mPoints)
        if (p)
            p->deleteFeaturePoints();
}

// ------------------------------------------------------------ box, error, radius

void PointCloud::computeBox(const std::vector<Point*>& list, const Eigen::MatrixXd& rotation, int robust, float margin)
{
    // Points seen by three or more cameras decide the box; with fewer than three such points, all
    // non-null ones do.
    std::vector<const Point*> candidates;
    for (const Point* p : list)
        if (p && p->getCameras().size() >= 3)
            candidates.push_back(p);
    if (candidates.size() < 3) {
        candidates.clear();
        for (const Point* p : list)
            if (p)
                candidates.push_back(p);
    }
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    double n = 0;
    for (const Point* p : candidates) {
        // Running mean: for x values 2, 4 and 9, c goes 2, 3, 5.
        n += 1;
        c += (position(p) - c) / n;
    }
    std::vector<double> distances;
    distances.reserve(candidates.size());
    for (const Point* p : candidates)
        distances.push_back((position(p) - c).norm());
    std::vector<std::uint32_t> inliers;
    if (robust)
        inliers = VeskCore::CvUtils::selectInliersByMad(distances, 5.2, nullptr, 2.220446049250313e-16);
    // An empty selection falls back to all candidates, so past this block inliers is empty just
    // when there are no points.
    if (!robust || inliers.empty()) {
        inliers.resize(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i)
            inliers[i] = static_cast<std::uint32_t>(i);
    }
    const double big = std::numeric_limits<double>::max();
    Eigen::Vector3d lo(big, big, big), hi(-big, -big, -big);
    // A rotation of another size counts as identity. The corners are measured in the rotated
    // frame, not in the points' own.
    const Eigen::Matrix3d R = rotation.rows() == 3 && rotation.cols() == 3 ? Eigen::Matrix3d(rotation)
                                                                              : Eigen::Matrix3d::Identity();
    for (std::uint32_t i : inliers) {
        const Eigen::Vector3d q = R * position(candidates[i]);
        lo = lo.cwiseMin(q);
        hi = hi.cwiseMax(q);
    }
    if (inliers.empty())
        return; // no points: the box stays as it was
    const double f = margin < 0 ? 0.0 : static_cast<double>(margin);
    if (f > 0) {
        // The margin is a share of the full extent, split over both sides: length 10 with 0.05
        // grows by 0.25 at each end to 10.5.
        const Eigen::Vector3d e = (hi - lo) * f * 0.5;
        lo -= e;
        hi += e;
    }
    mBoundingBox.setCorners(lo, hi);
}

void PointCloud::computeBoundingBox(const Eigen::MatrixXd& rotation, int robust, float margin)
{
    computeBox(mPoints, rotation, robust, margin);
}

void PointCloud::computeBoundingBoxInCameras(const std::vector<Camera*>& cameras, const Eigen::MatrixXd& rotation)
{
    std::vector<Point*> selected;
    for (Point* p : mPoints) {
        if (!p)
            continue;
        // A point has to project into all the given cameras. An empty list therefore selects the
        // whole cloud, and a null camera selects nothing.
        bool inside = true;
        Eigen::Vector2d pixel;
        for (const Camera* c : cameras)
            if (!c || !c->projectPoint(position(p), pixel, false)) {
                inside = false;
                break;
            }
        if (inside)
            selected.push_back(p);
    }
    // Ten or fewer selected points fall back to the whole cloud. computeBox then applies its own
    // three-camera preference to either list.
    computeBox(selected.size() < 11 ? mPoints : selected, rotation, 0, 0.05f);
}

double PointCloud::computeReprojectionError()
{
    double sum = 0;
    std::size_t count = 0;
    for (const Point* p : mPoints) {
        if (!p)
            continue;
        // The cameras that see the point in the result; a track keeps the
        // observations of cameras left out of the orientation.
        for (const Camera* c : p->getCameras()) {
            Eigen::Vector2d observed, pixel;
            if (!c || !p->getObservation(c, observed))
                continue;
            c->projectPoint(position(p), pixel, false);
            const double e = std::hypot(pixel(0) - observed(0), pixel(1) - observed(1));
            // One non-finite distance would spoil the mean, so it is left out of both sum and
            // count. Observations weigh the same, so a point seen by ten cameras counts ten times
            // as much as one seen by a single camera.
            if (std::isfinite(e)) {
                sum += e;
                ++count;
            }
        }
    }
    mReprojectionError = count ? sum / static_cast<double>(count) : 0.0;
    return mReprojectionError;
}

void PointCloud::computeMeanPointRadius()
{
    const std::vector<Point*> points = nonNull(mPoints);
    if (points.size() < 2) {
        mMeanPointRadius = 0;
        return;
    }
    const Eigen::MatrixXd m = positions(points);
    VeskCore::NFKdTree<double, 3> tree(m, 10);
    // The query point is in the tree itself and comes back at distance 0, so two neighbours are
    // asked for. The larger distance belongs to another point, and is 0 for coincident points.
    std::vector<double> d(2);
    std::vector<std::size_t> idx(2);
    double sum = 0;
    for (Eigen::Index i = 0; i < m.cols(); ++i) {
        const Eigen::Vector3d q = m.col(i);
        const std::size_t found = VeskCore::computeKNN(tree, q.data(), d, idx, 2, 0.0f, true);
        const double largest = found ? std::max(d[0], found > 1 ? d[1] : 0.0) : 0.0;
        // The distances are squared. Two points 2 apart give 0 and 4, so each adds 0.5 * 2 = 1.
        sum += 0.5 * std::sqrt(largest);
    }
    mMeanPointRadius = sum / static_cast<double>(m.cols());
}

double PointCloud::getMeanPointRadius()
{
    if (mMeanPointRadius < 0)
        computeMeanPointRadius();
    return mMeanPointRadius;
}

// ------------------------------------------------------------ transforms

void PointCloud::transform(const Eigen::MatrixXd& M, bool updateBox)
{
    VESK_CHECK(M.rows() == 4 && M.cols() == 4, , "Invalid input.");
    auto apply = [&M](const Eigen::Vector3d& p) {
        const Eigen::Vector4d h = M * Eigen::Vector4d(p(0), p(1), p(2), 1.0);
        // Dividing by the fourth coordinate lets the last row of M act: identity with 2 in the
        // bottom right corner takes (2, 4, 6) to (1, 2, 3).
        return Eigen::Vector3d(h(0) / h(3), h(1) / h(3), h(2) / h(3));
    };
    for (Point* p : mPoints)
        if (p) {
            const Eigen::Vector3d q = apply(position(p));
            p->setPosition(q(0), q(1), q(2));
        }
    if (updateBox)
        mBoundingBox.setCorners(apply(Eigen::Vector3d(mBoundingBox.min)), apply(Eigen::Vector3d(mBoundingBox.max)));
}

void PointCloud::translate(double dx, double dy, double dz, bool updateBox)
{
    const Eigen::Vector3d d(dx, dy, dz);
    for (Point* p : mPoints)
        if (p) {
            // Typed as Vector3d, not auto: Eigen would otherwise keep an expression that refers to
            // the dead temporary from position().
            const Eigen::Vector3d q = position(p) + d;
            p->setPosition(q(0), q(1), q(2));
        }
    if (updateBox)
        mBoundingBox.setCorners(Eigen::Vector3d(Eigen::Vector3d(mBoundingBox.min) + d),
                                Eigen::Vector3d(Eigen::Vector3d(mBoundingBox.max) + d));
}

void PointCloud::rotate(double ax, double ay, double az, double angle, bool updateBox)
{
    const Eigen::Matrix3d R = cloudRotation(ax, ay, az, angle);
    for (Point* p : mPoints)
        if (p) {
            const Eigen::Vector3d q = R * position(p);
            p->setPosition(q(0), q(1), q(2));
        }
    if (updateBox)
        mBoundingBox.setCorners(Eigen::Vector3d(R * Eigen::Vector3d(mBoundingBox.min)),
                                Eigen::Vector3d(R * Eigen::Vector3d(mBoundingBox.max)));
}

void PointCloud::rotateAbout(double cx, double cy, double cz, double ax, double ay, double az, double angle,
                             bool updateBox)
{
    // The pivot goes to the origin, the cloud turns, and the pivot goes back. About (1, 0, 0) by
    // pi/2 round z, (2, 0, 0) becomes (1, 0, 0), then (0, 1, 0), and ends at (1, 1, 0).
    translate(-cx, -cy, -cz, updateBox);
    rotate(ax, ay, az, angle, updateBox);
    translate(cx, cy, cz, updateBox);
}

void PointCloud::scale(double sx, double sy, double sz)
{
    const Eigen::Vector3d s(sx, sy, sz);
    for (Point* p : mPoints)
        if (p) {
            const Eigen::Vector3d q = position(p).cwiseProduct(s);
            p->setPosition(q(0), q(1), q(2));
        }
    // Scaling is about the origin, and the box follows without a flag to hold it back.
    mBoundingBox.setCorners(Eigen::Vector3d(Eigen::Vector3d(mBoundingBox.min).cwiseProduct(s)),
                            Eigen::Vector3d(Eigen::Vector3d(mBoundingBox.max).cwiseProduct(s)));
}

// ------------------------------------------------------------ streams

std::int64_t PointCloud::getStreamingSize(const std::string& version) const
{
    // 52 is the 4-byte count and six 8-byte box values; a link takes 4 bytes. With 100 points the
    // newest layout is 52 + 400 + 16 = 468 bytes on top of the base.
    std::int64_t s = Object::getStreamingSize(version) + 52 + 4 * static_cast<std::int64_t>(mPoints.size());
    if (since(version, "Pelvar_0403"))
        s += 8;
    if (since(version, "Pelvar_0418"))
        s += 8;
    return s;
}

void PointCloud::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.write(static_cast<std::int32_t>(mPoints.size()));
    for (const Point* p : mPoints)
        stream.writeLink(p);
    for (int i = 0; i < 3; ++i)
        stream.write(mBoundingBox.min(i));
    for (int i = 0; i < 3; ++i)
        stream.write(mBoundingBox.max(i));
    stream.write(mReprojectionError);
    stream.write(mMeanPointRadius);
    stream.checkSavedSize(start, PointCloud::getStreamingSize(stream.getVersion()));
}

void PointCloud::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    std::int32_t n = 0;
    stream.read(n);
    // The count is checked before the list is sized from it, so a rejected one allocates nothing.
    if (!checkCount(stream, n, 4))
        return;
    mPoints.assign(static_cast<std::size_t>(n), nullptr);
    for (Point*& p : mPoints)
        if (!stream.readLink(p))
            return;
    Eigen::Vector3d lo, hi;
    for (int i = 0; i < 3; ++i)
        stream.read(lo(i));
    for (int i = 0; i < 3; ++i)
        stream.read(hi(i));
    mBoundingBox.setCorners(lo, hi);
    // Defaults for older records, which lack one or both values; a radius of 0 makes postLink
    // compute it.
    mReprojectionError = 0;
    mMeanPointRadius = 0;
    if (since(version, "Pelvar_0403"))
        stream.read(mReprojectionError);
    if (since(version, "Pelvar_0418"))
        stream.read(mMeanPointRadius);
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), PointCloud::getStreamingSize(version));
}

// Until this has run, the entries must not be used as points.
void PointCloud::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    for (Point*& p : mPoints)
        stream.resolveLink(p);
}

void PointCloud::postLink()
{
    Object::postLink();
    // Reads the positions of the points, so their links must be resolved by now. A stored 0 is
    // computed again as well.
    if (mMeanPointRadius <= 0)
        computeMeanPointRadius();
}

bool PointCloud::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    // Points register in list order, and a point's own registerObjects goes on to its cameras.
    for (Point* p : mPoints)
        if (p)
            static_cast<VeskCore::Object*>(p)->registerObjects(stream);
    return true;
}

} // namespace DozuViD
