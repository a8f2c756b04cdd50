/*
 * Fits cameras, calibrations and points to ground control measurements, holding the results in
 * copies until they are accepted. `run` fills a WorkingSet from the scene, moves it onto the
 * control points, scales it, then repeats adjustOnce, which adjusts the cameras on a selection of
 * tracks and hands over to refineStructure for the points alone. The set's arrays stay parallel:
 * cameras in the order of mCameras, columns of W in the order of the id-sorted point list, which
 * the observations index. Observations are undistorted between steps and distorted only around the
 * camera adjustment. The stream methods store and restore the inputs.
 */
#include "DozuViD/Clusterization/ConstrainedBa.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include <Eigen/LU>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Clusterization/BundleAdjust.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/ProgressBar.h"

namespace DozuViD {

VESK_DEFINE_CLASS_ID(ConstrainedBa, "DozuViD.ConstrainedBa");

namespace {

const char kTitle[] = "Computing Transformation";

bool byId(const Point* a, const Point* b) { return a->getId() < b->getId(); }

double meanError(const std::vector<Eigen::MatrixXd>& P, const ObservationLists& L, const Eigen::MatrixXd& W)
{
    Eigen::VectorXd e;
    // A mean that is not finite is reported as 0.0, so a zero in the log or from run can also
    // stand for an error that could not be computed.
    const double mse = VeskCore::CvUtils::reprojectionErrors(P, L, W, e);
    return std::isfinite(mse) ? mse : 0.0;
}

// The tie points of one adjustment: the tracks that pass the filter (X84
// rule), thinned to at most maxTiePoints per camera when that is above 0;
// none when only the constraints count.
void selectTiePoints(const std::vector<Eigen::MatrixXd>& P, const ViewCluster::CameraVector& cameras,
                     std::int32_t maxTiePoints, bool constraintsOnly, ObservationLists& L,
                     ConstrainedBa::PointList& p, Eigen::MatrixXd& Wp)
{
    const ViewCluster::Matrices noIntrinsics;
    std::vector<double> errors;
    Eigen::VectorXd e;
    VeskCore::CvUtils::reprojectionErrors(P, L, Wp, e);
    ViewCluster::filterPoints(P, noIntrinsics, L, p, Wp, ViewCluster::kNoBound, {}, ViewCluster::kNoBound);
    VeskCore::CvUtils::reprojectionErrors(P, L, Wp, e);
    errors.assign(e.data(), e.data() + e.size());
    if (maxTiePoints > 0)
        ViewCluster::subsamplePoints(cameras, P, L, p, Wp, errors, maxTiePoints, {});
    // The lists are emptied but not removed: L keeps one entry per camera, which
    // enoughMeasurements reads as L[c].
    if (constraintsOnly) {
        for (CameraObservationList& list : L)
            list.clear();
        p.clear();
        Wp.resize(0, 0);
    }
}

// Every camera has at least 6 measurements: tie points and control
// measurements.
bool enoughMeasurements(const ObservationLists& L, const std::vector<PointConstraint>& constraints, std::size_t n)
{
    std::vector<std::size_t> measurements(n, 0);
    for (std::size_t c = 0; c < n; ++c)
        measurements[c] = L[c].size();
    // Control measurements whose photograph is not in the camera list do not count. A camera with
    // 4 tie points and 2 control measurements just passes with 6; with constraints only, all 6
    // must come from control points.
    for (const PointConstraint& c : constraints)
        for (const PointConstraintObservation& o : c.observations)
            if (o.cameraIndex >= 0 && static_cast<std::size_t>(o.cameraIndex) < n)
                ++measurements[static_cast<std::size_t>(o.cameraIndex)];
    for (std::size_t c = 0; c < n; ++c)
        if (measurements[c] < 6)
            return false;
    return true;
}

// Each camera's observations (the tie points' when given, and all of them)
// distorted with its calibration (in parallel) or undistorted.
void convertWorkingObservations(const std::vector<Eigen::MatrixXd>& K, const std::vector<Eigen::VectorXd>& D,
                         ObservationLists* tiePoints, ObservationLists& all, bool distort)
{
    // Iteration c changes only the lists of camera c, so the loop can run in parallel without
    // locks. K is inverted anew on each call because the adjustment between the two calls may have
    // changed it.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(K.size());
#pragma omp parallel for schedule(dynamic) if (distort)
    for (std::ptrdiff_t c = 0; c < n; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        const Eigen::MatrixXd Kinv = K[i].inverse();
        if (distort) {
            if (tiePoints)
                VeskCore::CvUtils::distortObservations((*tiePoints)[i], K[i], Kinv, D[i]);
            VeskCore::CvUtils::distortObservations(all[i], K[i], Kinv, D[i]);
        } else {
            if (tiePoints)
                VeskCore::CvUtils::undistortObservations((*tiePoints)[i], K[i], Kinv, D[i]);
            VeskCore::CvUtils::undistortObservations(all[i], K[i], Kinv, D[i]);
        }
    }
}

} // namespace

// State of one run, kept apart from the scene so that a failed run can be dropped. The per-camera
// vectors and U have one entry per camera in the order of mCameras; column j of W is point j of
// the sorted list, and the index of an observation in U refers to that same j.
struct ConstrainedBa::WorkingSet {
    std::vector<Eigen::MatrixXd> P, K;
    std::vector<Eigen::VectorXd> D, zero;
    std::vector<char> fixedCameras, fixedIntrinsics;
    // Cameras that share a calibration object share a number: with calibrations a, a, b the
    // entries are 0, 0, 1.
    std::vector<int> calibrationIndex;
    Eigen::MatrixXd W;
    std::map<std::int32_t, Eigen::Index> column; // point id -> column of W
    ObservationLists U;
};

ConstrainedBa::ConstrainedBa() : mOwnPoints(new PointList) { mPoints = mOwnPoints.get(); }

ConstrainedBa::ConstrainedBa(const CameraVector& cameras, PointList* points,
                             const std::vector<PointConstraint>& constraints, VeskCore::ProgressBar* progress)
    : mCameras(cameras), mPoints(points), mConstraints(constraints), mProgressBar(progress)
{
    if (!mPoints) {
        mOwnPoints.reset(new PointList);
        mPoints = mOwnPoints.get();
    }
    for (PointConstraint& c : mConstraints)
        c.resolveCameraIndices(mCameras);
}

ConstrainedBa::~ConstrainedBa()
{
    mNormalization.resize(0, 0);
    mConstraints.clear();
    mCameras.clear();
}

void ConstrainedBa::setIterations(std::int32_t minIterations, std::int32_t maxIterations,
                                  std::int32_t globalIterations)
{
    mMinIterations = std::max(minIterations, 1);
    // The maximum is compared with the minimum already raised, so the order matters: (0, -5, 0)
    // gives 1, 1, 1 and (20, 5, 3) gives 20, 20, 3.
    mMaxIterations = std::max(maxIterations, mMinIterations);
    mGlobalIterations = std::max(globalIterations, 1);
}

// --- stream record -----------------------------------------------------------

std::int64_t ConstrainedBa::getStreamingSize(const std::string& version) const
{
    // Must match save byte for byte. 12 is the three counts, 28 a constraint's three doubles and
    // observation count, 20 an observation's two doubles and camera number, 4 an id. Two
    // constraints with 3 observations in total, 4 cameras and 10 points take 12 + 56 + 60 + 16 +
    // 40 = 184 bytes on top of the base.
    std::int64_t observations = 0;
    for (const PointConstraint& c : mConstraints)
        observations += static_cast<std::int64_t>(c.observations.size());
    return Object::getStreamingSize(version) + 12 + 28 * static_cast<std::int64_t>(mConstraints.size()) +
           20 * observations + 4 * static_cast<std::int64_t>(mCameras.size()) +
           4 * static_cast<std::int64_t>(mPoints->size());
}

void ConstrainedBa::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.write(static_cast<std::int32_t>(mConstraints.size()));
    for (const PointConstraint& c : mConstraints) {
        stream.write(c.x);
        stream.write(c.y);
        stream.write(c.z);
        stream.write(static_cast<std::int32_t>(c.observations.size()));
        for (const PointConstraintObservation& o : c.observations) {
            stream.write(o.x);
            stream.write(o.y);
            stream.write(o.cameraIndex);
        }
    }
    // An object the stream does not know is written as a null link.
    stream.write(static_cast<std::int32_t>(mCameras.size()));
    for (const VeskCore::Pointer0<Camera>& c : mCameras)
        stream.write(stream.getId(c.get()));
    stream.write(static_cast<std::int32_t>(mPoints->size()));
    for (const Point* p : *mPoints)
        stream.write(stream.getId(p));
    stream.checkSavedSize(start, ConstrainedBa::getStreamingSize(stream.getVersion()));
}

namespace {

// A count that the remaining bytes can hold at itemBytes per item.
bool readCount(VeskCore::InStream& stream, std::int32_t& n, std::uint64_t itemBytes)
{
    if (!stream.read(n))
        return false;
    // Checked before the caller resizes, so a damaged count cannot ask for more items than the
    // stream could fill. Dividing instead of multiplying avoids overflow: with 100 bytes left and
    // 28 per item, 3 is accepted and 4 refused.
    if (n < 0 || static_cast<std::uint64_t>(n) > stream.remaining() / itemBytes) {
        VESK_ASSERT(false, "Invalid count in stream: %d.", n);
        stream.setError();
        return false;
    }
    return true;
}

} // namespace

void ConstrainedBa::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    Object::load(stream);
    mConstraints.clear();
    mCameras.clear();
    mPoints->clear();
    std::int32_t m = 0;
    if (!readCount(stream, m, 28))
        return;
    mConstraints.resize(static_cast<std::size_t>(m));
    for (PointConstraint& c : mConstraints) {
        std::int32_t k = 0;
        if (!stream.read(c.x) || !stream.read(c.y) || !stream.read(c.z) || !readCount(stream, k, 20))
            return;
        c.observations.resize(static_cast<std::size_t>(k));
        for (PointConstraintObservation& o : c.observations)
            if (!stream.read(o.x) || !stream.read(o.y) || !stream.read(o.cameraIndex))
                return;
    }
    std::int32_t n = 0;
    if (!readCount(stream, n, 4))
        return;
    mCameras.resize(static_cast<std::size_t>(n));
    for (VeskCore::Pointer0<Camera>& c : mCameras)
        if (!stream.readLink(c))
            return;
    if (!readCount(stream, n, 4))
        return;
    mPoints->resize(static_cast<std::size_t>(n), nullptr);
    // The points belong to their cloud, not to the adjustment.
    for (Point*& p : *mPoints)
        if (!stream.readWeakLink(p))
            return;
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), ConstrainedBa::getStreamingSize(stream.getVersion()));
}

void ConstrainedBa::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    // A camera whose link stays null keeps its place, since the control measurements refer to
    // cameras by position and removing one would shift the numbers after it; checkInputs then
    // refuses the run.
    for (VeskCore::Pointer0<Camera>& c : mCameras)
        stream.resolveLink(c);
    for (Point*& p : *mPoints)
        stream.resolveLink(p);
    // Points that nothing in the stream owned were dropped.
    mPoints->erase(std::remove(mPoints->begin(), mPoints->end(), nullptr), mPoints->end());
}

void ConstrainedBa::postLink() {}

bool ConstrainedBa::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    // save writes cameras and points as stream ids, so they have to be registered before it runs;
    // one left out would be stored as a null link.
    for (const VeskCore::Pointer0<Camera>& c : mCameras)
        if (c)
            static_cast<VeskCore::Object*>(c.get())->registerObjects(stream);
    for (Point* p : *mPoints)
        if (p)
            static_cast<VeskCore::Object*>(p)->registerObjects(stream);
    return true;
}

// --- frames ------------------------------------------------------------------

void ConstrainedBa::applyTransformation(WorkingSet& w, const Eigen::Matrix4d& T, bool withConstraints)
{
    // Points move by T and cameras by its inverse, so the product of a camera and a point, and
    // with it the projection, stays the same.
    const Eigen::Matrix4d inverse = T.inverse();
    for (Eigen::MatrixXd& P : w.P) {
        P = P * inverse;
        // A projection matrix is defined up to scale; its third row is brought back to unit length
        // so that it yields depths in the new unit. Halving the world turns a third row (0, 0, 1,
        // 4) into (0, 0, 2, 4) and then, divided by 2, into (0, 0, 1, 2): half the distance.
        const double norm = P.block<1, 3>(2, 0).norm();
        if (norm > 0)
            P /= norm;
    }
    const Eigen::Matrix3d A = T.block<3, 3>(0, 0);
    const Eigen::Vector3d b = T.block<3, 1>(0, 3);
    for (Eigen::Index j = 0; j < w.W.cols(); ++j)
        w.W.block<3, 1>(0, j) = A * w.W.block<3, 1>(0, j) + b;
    // Normalization moves the constraints with the world; the move onto the control points leaves
    // them, because they are its target.
    if (withConstraints)
        for (PointConstraint& c : mConstraints) {
            const Eigen::Vector3d x = A * Eigen::Vector3d(c.x, c.y, c.z) + b;
            c.x = x.x();
            c.y = x.y();
            c.z = x.z();
        }
}

// Triangulates each control point from its own measurements and estimates the transformation that
// takes these model positions to the given coordinates. It reads the poses from the cameras
// instead of w.P, so it has to run while both still agree, straight after buildWorkingSet. With
// fewer than three usable points the model keeps its frame and the run goes on.
void ConstrainedBa::transformToControlPoints(WorkingSet& w)
{
    if (mConstraints.empty())
        return;
    VeskCore::logLine("Transforming world using Control Points constraints");
    std::vector<Eigen::Matrix<double, 6, 1>> columns;
    for (const PointConstraint& c : mConstraints) {
        if (c.observations.size() < 2 || std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z))
            continue;
        std::vector<Eigen::MatrixXd> P, x;
        for (const PointConstraintObservation& o : c.observations) {
            // A measurement in a photograph outside the list has no camera.
            if (o.cameraIndex < 0 || static_cast<std::size_t>(o.cameraIndex) >= mCameras.size())
                continue;
            const Camera* camera = mCameras[static_cast<std::size_t>(o.cameraIndex)].get();
            if (!camera || !camera->isOriented() || !camera->getCalibration())
                continue;
            const CameraCalibration& k = *camera->getCalibration();
            double u = o.x, v = o.y;
            VeskCore::CvUtils::undistortPoint(u, v, k.getK(), k.getKInverse(), k.getDistortion());
            P.push_back(camera->getProjectionMatrix());
            Eigen::MatrixXd uv(2, 1);
            uv << u, v;
            x.push_back(uv);
        }
        if (P.size() < 2)
            continue;
        Eigen::MatrixXd X;
        VeskCore::CvUtils::triangulateViews(P, x, X, 100000);
        // A failed triangulation would poison the estimate.
        if (X.cols() != 1 || X.rows() < 3 || !X.block<3, 1>(0, 0).allFinite())
            continue;
        Eigen::Matrix<double, 6, 1> col;
        col << c.x, c.y, c.z, X(0, 0), X(1, 0), X(2, 0);
        columns.push_back(col);
    }
    if (columns.size() < 3) {
        VeskCore::logLine("Not enough valid point constraints");
        return;
    }
    Eigen::MatrixXd correspondences(6, static_cast<Eigen::Index>(columns.size()));
    for (std::size_t i = 0; i < columns.size(); ++i)
        correspondences.col(static_cast<Eigen::Index>(i)) = columns[i];
    VeskCore::Absolute absolute(true);
    if (!absolute.compute(correspondences)) {
        VeskCore::logLine("Not enough valid point constraints");
        return;
    }
    applyTransformation(w, Eigen::Matrix4d(absolute.getMatrix()), false);
}

void ConstrainedBa::normalizeWorld(WorkingSet& w)
{
    Eigen::Vector3d m = Eigen::Vector3d::Zero();
    if (w.W.cols() > 0)
        m = w.W.topRows(3).rowwise().mean();
    double s = 0.0;
    for (Eigen::Index j = 0; j < w.W.cols(); ++j) {
        const Eigen::Vector3d d = w.W.block<3, 1>(0, j) - m;
        s = std::max(s, std::fabs(d.maxCoeff()));
    }
    // An empty or single-point cloud keeps its scale.
    if (!(s > 0) || !std::isfinite(s))
        s = 1.0;
    // N maps the centroid m to the origin and divides by s. For points at x = 8 and x = 12 on the
    // x axis, m is 10 and s is 2, so they land at 8/2 - 5 = -1 and 12/2 - 5 = 1.
    Eigen::Matrix4d N = Eigen::Matrix4d::Identity();
    N.block<3, 3>(0, 0) /= s;
    N.block<3, 1>(0, 3) = -m / s;
    mNormalization = N;
    applyTransformation(w, N, true);
    if (mProgressBar)
        mProgressBar->update(kTitle);
}

void ConstrainedBa::denormalizeWorld(WorkingSet& w)
{
    applyTransformation(w, Eigen::Matrix4d(mNormalization).inverse(), true);
}

double ConstrainedBa::fail(double code, const char* message)
{
    mSuccessful = false;
    VeskCore::logLine(message);
    mSummary.end(VeskCore::RunSummary::Termination::Failed, message);
    if (mProgressBar)
        mProgressBar->finish();
    return code;
}

// --- run ---------------------------------------------------------------------

bool ConstrainedBa::checkInputs() const
{
    // buildWorkingSet dereferences the cameras, their calibrations and the points without a test,
    // so a null has to be caught here.
    for (const VeskCore::Pointer0<Camera>& c : mCameras)
        VESK_CHECK(c && c->getCalibration(), false, "A camera without calibration.");
    for (const Point* q : *mPoints)
        VESK_CHECK(q, false, "A null point in the list.");
    return true;
}

void ConstrainedBa::buildWorkingSet(WorkingSet& w)
{
    const std::size_t n = mCameras.size();
    std::map<const CameraCalibration*, int> calibrationNumber;
    for (const VeskCore::Pointer0<Camera>& c : mCameras) {
        const CameraCalibration* k = c->getCalibration().get();
        w.P.push_back(c->getProjectionMatrix());
        w.K.push_back(k->getK());
        w.D.push_back(k->getDistortion());
        w.zero.push_back(Eigen::VectorXd::Zero(5));
        const auto it = calibrationNumber.find(k);
        if (it != calibrationNumber.end()) {
            w.calibrationIndex.push_back(it->second);
        } else {
            const int next = static_cast<int>(calibrationNumber.size());
            calibrationNumber.emplace(k, next);
            w.calibrationIndex.push_back(next);
        }
    }
    w.fixedCameras.assign(n, 0);
    w.fixedIntrinsics.assign(n, 0);

    PointList& points = *mPoints;
    // Sorting comes before W, column and U are built, since all three number the points by their
    // place in this list.
    std::sort(points.begin(), points.end(), byId);
    w.W.resize(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t j = 0; j < points.size(); ++j) {
        const Eigen::MatrixXd& x = points[j]->getPosition();
        const Eigen::Index c = static_cast<Eigen::Index>(j);
        if (x.size() >= 3)
            w.W.col(c) << x(0), x(1), x(2);
        else
            w.W.col(c).setConstant(std::numeric_limits<double>::quiet_NaN());
        w.column[points[j]->getId()] = c;
    }
    ViewCluster all;
    for (const VeskCore::Pointer0<Camera>& c : mCameras)
        all.getCameras().push_back(c);
    w.U = ViewCluster::buildObservations(all, points);
}

bool ConstrainedBa::adjustOnce(WorkingSet& w)
{
    const std::size_t n = mCameras.size();
    // The selection works on copies. Tracks it drops stay in w, are triangulated again in
    // refineStructure and can be chosen in the next round.
    Eigen::MatrixXd Wp = w.W;
    ObservationLists L = w.U;
    PointList p = *mPoints;
    selectTiePoints(w.P, mCameras, mMaxTiePoints, mConstraintsOnly, L, p, Wp);
    if (!enoughMeasurements(L, mConstraints, n))
        return false;

    const double before = mConstraintsOnly ? 0.0 : meanError(w.P, L, Wp);
    // The adjustment estimates the distortion in w.D itself, so it needs distorted observations.
    // w.U is converted along with L because undistorting it afterwards with the new calibration is
    // what brings the observations of all tracks up to date; converting L alone would leave w.U
    // tied to the old calibration.
    convertWorkingObservations(w.K, w.D, mConstraintsOnly ? nullptr : &L, w.U, true);
    BundleAdjustmentOptions options;
    options.minIterations = mMinIterations;
    options.maxIterations = mMaxIterations;
    options.robustThreshold = std::sqrt(mThresholdSquared);
    options.fixConstraintPoints = mFixControlPoints;
    options.adjustFocal = options.adjustPrincipalPoint = mAdjustInternals;
    options.adjustRadialDistortion = options.adjustK3 = mAdjustRadialDistortion;
    options.adjustTangentialDistortion = mAdjustTangentialDistortion;
    const int iterations =
        bundleAdjust(options, w.K, w.D, w.P, w.fixedCameras, w.fixedIntrinsics, w.calibrationIndex, L, Wp, mConstraints);
    mIterations += iterations;
    convertWorkingObservations(w.K, w.D, mConstraintsOnly ? nullptr : &L, w.U, false);
    const double after = mConstraintsOnly ? 0.0 : meanError(w.P, L, Wp);
    VeskCore::logLine("Bundle Adjustment done! Points: ", static_cast<long>(Wp.cols()),
                      "  Cameras: ", static_cast<long>(n));
    VeskCore::logLine("Iterations: ", iterations, " MSE Before: ", before, " MSE After: ", after);

    // Wp has fewer columns than W once tracks were dropped, so each column finds its way back by
    // point id: with ids 4, 7, 9 and 7 dropped, column 1 of Wp is id 9 and goes to column 2 of W.
    // With constraints only, p is empty and nothing is copied.
    for (std::size_t j = 0; j < p.size(); ++j)
        w.W.col(w.column[p[j]->getId()]) = Wp.col(static_cast<Eigen::Index>(j));
    refineStructure(w, iterations);
    return true;
}

void ConstrainedBa::refineStructure(WorkingSet& w, int iterations)
{
    Eigen::MatrixXd T;
    // All tracks are triangulated anew with the adjusted cameras, including those left out of the
    // adjustment. A column that comes back as NaN keeps its earlier position.
    VeskCore::CvUtils::triangulateTracks(w.P, VeskCore::CvUtils::transposeObservations(w.U), T, 100000);
    for (Eigen::Index j = 0; j < T.cols() && j < w.W.cols(); ++j)
        if (!std::isnan(T(0, j)))
            w.W.col(j) = T.block<3, 1>(0, j);

    BundleAdjustmentOptions structure;
    structure.minIterations = std::max(iterations, mMinIterations);
    structure.maxIterations = mMaxIterations;
    structure.robustThreshold = 3.4028234663852886e38;
    structure.adjustPositions = structure.adjustRotations = false;
    // A copy goes in, so the calibrations found by adjustOnce cannot change here; no constraints
    // are passed, and zero distortion matches the undistorted w.U.
    std::vector<Eigen::MatrixXd> K = w.K;
    bundleAdjust(structure, K, w.zero, w.P, w.fixedCameras, w.fixedIntrinsics, w.calibrationIndex, w.U, w.W);
    // The next round needs zeros again, whatever the call left in them.
    for (Eigen::VectorXd& z : w.zero)
        z.setZero();
    if (mProgressBar)
        mProgressBar->update(kTitle);
}

bool ConstrainedBa::deleteOutliers(WorkingSet& w)
{
    const std::size_t n = mCameras.size();
    const ViewCluster::Matrices noIntrinsics;
    PointList& points = *mPoints;
    // Filtering and the check run on copies, so a false return deletes no point and leaves w and
    // the list as they were.
    PointList p = points;
    ObservationLists U = w.U;
    Eigen::MatrixXd W = w.W;
    ViewCluster::filterPoints(w.P, noIntrinsics, U, p, W, mThresholdSquared, {}, ViewCluster::kNoBound);
    if (!ViewCluster::checkVisiblePoints(U, ViewCluster::CameraFlags(n, 0), false))
        return false;
    // p keeps the id order of the list, so U still indexes it.
    PointList gone;
    // Both ranges must be sorted by byId: ids 1, 2, 3, 4 with 1 and 3 kept give 2 and 4. A point
    // listed twice can come out twice, and without unique it would be deleted twice.
    std::set_difference(points.begin(), points.end(), p.begin(), p.end(), std::back_inserter(gone), byId);
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (Point* q : gone) {
        for (const VeskCore::Pointer0<Camera>& c : mCameras)
            c->removePoint(q);
        delete q;
    }
    VeskCore::logLine("Deleted ", static_cast<long>(gone.size()), " Points");
    // List, observations and positions are replaced together, since writeBack pairs them by index.
    // w.column still has the old numbering and must not be used from here on.
    points = p;
    w.U = U;
    w.W = W;
    return true;
}

void ConstrainedBa::writeBack(const WorkingSet& w)
{
    const std::size_t n = mCameras.size();
    PointList& points = *mPoints;
    // Both directions of the links are cleared and rebuilt from U, so observations removed by the
    // outlier deletion vanish from points and cameras alike.
    for (Point* q : points)
        q->clearObservations();
    for (const VeskCore::Pointer0<Camera>& c : mCameras)
        c->clearPoints();
    Eigen::MatrixXd uv(2, 1);
    for (std::size_t c = 0; c < n; ++c)
        for (const CameraObservation& o : w.U[c]) {
            Point* q = points[o.index];
            uv << o.x, o.y;
            q->addObservation(mCameras[c].get(), uv);
            mCameras[c]->addPoint(q);
        }
    for (std::size_t j = 0; j < points.size(); ++j) {
        const Eigen::Index c = static_cast<Eigen::Index>(j);
        points[j]->setPosition(w.W(0, c), w.W(1, c), w.W(2, c));
    }
    for (std::size_t c = 0; c < n; ++c) {
        CameraCalibration& k = *mCameras[c]->getCalibration();
        k.setK(w.K[c]);
        const Eigen::VectorXd& d = w.D[c];
        k.setDistortion(d(0), d(1), d(2), d(3), d(4));
        mCameras[c]->setPose(w.P[c]);
    }
}

double ConstrainedBa::run()
{
    mSuccessful = false;
    mIterations = 0;
    const auto started = std::chrono::steady_clock::now();
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Constrained adjustment";
    if (!checkInputs()) {
        mSummary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        mSummary.message = "a camera without calibration or a null point";
        return -1.0;
    }
    if (mProgressBar) {
        mProgressBar->start(kTitle, false, false);
        // One tick for normalizeWorld and one per refineStructure: 5 rounds give 6.
        mProgressBar->resetTicks(static_cast<unsigned>(mGlobalIterations + 1), kTitle);
    }

    WorkingSet w;
    buildWorkingSet(w);
    // Alignment comes before normalization: the control coordinates are still in their own unit,
    // and normalizeWorld then scales world and constraints by the same matrix.
    transformToControlPoints(w);
    normalizeWorld(w);
    for (std::int32_t g = 0; g < mGlobalIterations; ++g)
        if (!adjustOnce(w))
            return fail(-1.0, "Not enough tie points during minimization. Try to increase the reprojection "
                              "error or to decrease the constraints variance. ");

    // Measured before the outlier deletion, so the returned error includes points that may be
    // deleted next.
    const double mse = meanError(w.P, w.U, w.W);
    VeskCore::logLine("Final MSE on all points: ", mse);
    denormalizeWorld(w);
    if (mDeleteOutliers && !deleteOutliers(w))
        return fail(-2.0, "Not enough tie points after minimization. Try to increase the reprojection error "
                          "or to decrease the constraints variance. ");
    // The failure exits all lie before this call, so poses, calibrations and positions are
    // replaced only by a finished result.
    writeBack(w);
    mSuccessful = true;
    mSummary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    mSummary.addStage("adjustment", mSummary.seconds)
        .count("cameras", std::int64_t(mCameras.size()))
        .count("points", std::int64_t(mPoints->size()))
        .count("constraints", std::int64_t(mConstraints.size()))
        .count("iterations", std::int64_t(mIterations));
    mSummary.end(VeskCore::RunSummary::Termination::Success,
                 "mean squared reprojection error " + std::to_string(mse) + " px^2");
    if (mProgressBar)
        mProgressBar->finish();
    return mse;
}

} // namespace DozuViD
