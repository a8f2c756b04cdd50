/*
 * Adjusts cameras, calibrations and sparse points on private copies and hands the outcome back as
 * an undoable command. The constructor copies the oriented cameras, the points that at least two
 * of them see and the control points' constraints, and notes the project's values as the state
 * before. run works on the copies, once, and fills the result with counts, errors and the summary.
 * After a success, takeCommand carries the copies' values over to the project's objects through
 * the snapshot's maps. The project itself is not written to by the job.
 */
#include "InterfaceCore/Calibration/BundleAdjustmentJob.h"

#include <cmath>
#include <map>
#include <set>

#include <QCoreApplication>

#include "Commands/BundleAdjustmentCommand.h"
#include "DozuViD/Clusterization/ConstrainedBa.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Assert.h"
#include "Workspace/PointTriangulation.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

using DozuViD::Camera;
using DozuViD::CameraCalibration;
using DozuViD::Point;
using VeskCore::Pointer0;

// Ties each copy to its project object in two ways: by index, since before's cameras, calibrations
// and points are appended together with their copies, and by the two maps. Skipping or reordering
// an entry in one list alone would give values to the wrong object.
struct BundleAdjustmentJob::Snapshot {
    std::vector<WorkspacePointCloudPtr> clouds;
    BundleAdjustmentCommand::State before;
    // The copies, in the order of before's lists.
    DozuViD::ConstrainedBa::CameraVector cameras;
    std::vector<Pointer0<CameraCalibration>> calibrations;
    // Owned here as plain pointers and deleted by the destructor; the job holds the snapshot
    // through a unique_ptr, so this happens once.
    std::vector<Point*> points;
    std::vector<DozuViD::PointConstraint> constraints;
    // Each control point's measurements, in the order of before's list.
    std::vector<std::pair<WorkspaceControlPoint::CameraList, WorkspaceControlPoint::PointList>> measurements;
    std::map<const Camera*, Camera*> original; // copy -> project camera
    std::map<const Point*, Point*> originalPoint; // copy -> project point
    bool ran = false;

    ~Snapshot()
    {
        for (Point* p : points)
            delete p;
    }
};

namespace {

// Root mean square distance between the observations and the projections
// of their points (without distortion); the count of observations.
double rmsOf(const DozuViD::ConstrainedBa::CameraVector& cameras, int& count)
{
    // Distances of 3 and 4 pixels give sqrt((9 + 16) / 2) = 3.54. Each observation weighs the
    // same, so a camera with many points counts for more than one with few.
    double sum = 0.0;
    count = 0;
    for (const Pointer0<Camera>& camera : cameras)
        for (const Camera::Observation& o : camera->getPoints()) {
            const Eigen::MatrixXd& X = o.first->getPosition();
            if (X.size() < 3)
                continue;
            const Eigen::Vector3d x = camera->getProjectionMatrix() * Eigen::Vector4d(X(0), X(1), X(2), 1.0);
            const double d = (x.head<2>() / x(2) - o.second).squaredNorm();
            // A point in the camera's own plane has x(2) = 0 and projects to infinity or NaN; one
            // such value would spoil the whole sum, so it is left out of the count as well.
            if (!std::isfinite(d))
                continue;
            sum += d;
            ++count;
        }
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

} // namespace

BundleAdjustmentJob::BundleAdjustmentJob(const WorkspaceDocument& document, const Options& options)
    : mSnapshot(std::make_unique<Snapshot>()), mOptions(options)
{
    Snapshot& s = *mSnapshot;
    // Keyed by the project's objects, to find the copy that belongs to a camera met later in a
    // point's or a control point's list.
    std::map<const Camera*, Camera*> copyOf;
    std::map<const CameraCalibration*, Pointer0<CameraCalibration>> calibrationCopy;
    for (const WorkspaceCameraPtr& element : document.getCameras(true)) {
        const Pointer0<Camera> camera = element ? element->getCamera() : Pointer0<Camera>();
        if (!camera || !camera->isOriented() || !camera->getCalibration())
            continue;
        const Pointer0<CameraCalibration> k = camera->getCalibration();
        // With onlyCalibration set, the job is limited to the cameras that share this very object;
        // an equal calibration held by another object does not count.
        if (options.onlyCalibration && k.get() != options.onlyCalibration)
            continue;
        auto found = calibrationCopy.find(k.get());
        // Cameras that share a calibration in the project share its copy too, so they are adjusted
        // with one common set of values. Three cameras on one calibration give three camera
        // entries and one calibration entry.
        if (found == calibrationCopy.end()) {
            found = calibrationCopy.emplace(k.get(), Pointer0<CameraCalibration>(new CameraCalibration(*k))).first;
            s.before.calibrations.push_back({k, k->getK(), k->getDistortion()});
            s.calibrations.push_back(found->second);
        }
        Pointer0<Camera> copy(new Camera);
        copy->setId(camera->getId());
        copy->setIndex(camera->getIndex());
        // The size without the photograph: no file is opened.
        copy->setImagePath(std::string(), camera->getWidth(), camera->getHeight());
        copy->setCalibration(found->second);
        copy->setRotation(camera->getRotation());
        copy->setTranslation(camera->getTranslation());
        copyOf[camera.get()] = copy.get();
        s.original[copy.get()] = camera.get();
        s.cameras.push_back(copy);
        // Keeps the full list of observations, also those of points that are not copied;
        // takeCommand starts from this list and so loses none of them.
        s.before.cameras.push_back({element, camera->getRotation(), camera->getTranslation(), camera->getPoints()});
    }

    // The points seen by two of those cameras, with their observations in them.
    std::set<const Point*> taken;
    std::map<const Point*, Point*> pointCopy;
    for (const WorkspacePointCloudPtr& element : document.pointClouds()) {
        const Pointer0<DozuViD::PointCloud> cloud =
            element ? element->getPointCloud() : Pointer0<DozuViD::PointCloud>();
        if (!cloud)
            continue;
        // A cloud goes into the command's list when at least one of its points was copied.
        bool used = false;
        for (Point* p : cloud->getPoints()) {
            // A point held by two clouds is copied once, for the first of them. The insertion
            // stands last, so null points and those without three coordinates do not get into the
            // set.
            if (!p || p->getPosition().size() < 3 || !taken.insert(p).second)
                continue;
            int seen = 0;
            for (const auto& o : p->getObservations())
                seen += copyOf.count(o.first) ? 1 : 0;
            // One view leaves the depth of a point open. A point observed in A, B and C, of which
            // A and B were copied, counts 2 and is taken; its observation in C is left out of the
            // copy but stays in before.
            if (seen < 2)
                continue;
            Point* copy = new Point;
            copy->setId(p->getId());
            const Eigen::MatrixXd& X = p->getPosition();
            copy->setPosition(X(0), X(1), X(2));
            for (const auto& o : p->getObservations()) {
                const auto c = copyOf.find(o.first);
                if (c != copyOf.end())
                    copy->addObservation(c->second, o.second);
            }
            s.points.push_back(copy);
            s.originalPoint[copy] = p;
            pointCopy[p] = copy;
            s.before.points.push_back({p, p->getPosition(), p->getObservations()});
            used = true;
        }
        if (used)
            s.clouds.push_back(element);
    }
    // The cameras' lists in their own order.
    for (std::size_t c = 0; c < s.cameras.size(); ++c)
        for (const Camera::Observation& o : s.before.cameras[c].observations) {
            // Observations of points without a copy are dropped, so the copy's list can be shorter
            // than the one in before. This is why takeCommand matches observations by point and
            // camera and not by index.
            const auto q = pointCopy.find(o.first);
            if (q != pointCopy.end())
                s.cameras[c]->addPoint(q->second, o.second);
        }

    for (const WorkspaceControlPointPtr& control : document.controlPoints())
        if (control) {
            // Noted for each control point, whether or not it constrains the adjustment, since
            // takeCommand computes the positions of all of them again.
            s.before.controls.push_back({control, control->position()});
            s.measurements.emplace_back(control->measurementCameras(), control->measurementPoints());
        }
    if (options.useControlPoints)
        for (const WorkspaceControlPointPtr& control : document.controlPoints()) {
            // A control point without known coordinates has no target to pull towards, so it gives
            // no constraint.
            if (!control || !control->hasKnownCoordinates())
                continue;
            DozuViD::PointConstraint constraint;
            constraint.name = control->getName();
            const Eigen::VectorXd& known = control->knownCoordinates();
            constraint.x = known(0);
            constraint.y = known(1);
            constraint.z = known(2);
            constraint.threshold = options.constraintConfidence;
            const auto& cameras = control->measurementCameras();
            const auto& pixels = control->measurementPoints();
            for (std::size_t m = 0; m < cameras.size() && m < pixels.size(); ++m) {
                const auto c = copyOf.find(cameras[m].get());
                // Measurements in cameras that take no part are passed over, as are those without
                // two pixel coordinates.
                if (c == copyOf.end() || pixels[m].size() < 2)
                    continue;
                DozuViD::PointConstraintObservation observation;
                // copyOf holds plain pointers, while the observation needs the shared one, so it
                // is searched among the copies.
                for (const Pointer0<Camera>& copy : s.cameras)
                    if (copy.get() == c->second)
                        observation.camera = copy;
                observation.x = pixels[m](0);
                observation.y = pixels[m](1);
                constraint.observations.push_back(observation);
            }
            // A control point measured solely in other cameras gives no constraint, and the count
            // of control points in the result does not include it.
            if (!constraint.observations.empty())
                s.constraints.push_back(constraint);
        }
    mResult.cameras = static_cast<int>(s.cameras.size());
    mResult.points = static_cast<int>(s.points.size());
    mResult.controlPoints = static_cast<int>(s.constraints.size());
    // Has to follow the filling of the cameras' lists, since it walks them. It also sets the
    // number of observations, which problem checks.
    mResult.rmsBefore = rmsOf(s.cameras, mResult.observations);
}

// Defaulted below the definition of Snapshot, because unique_ptr needs the complete type to delete
// it.
BundleAdjustmentJob::~BundleAdjustmentJob() = default;

// An empty string means that the job can run; run asks the same question itself, so calling this
// first is optional.
QString BundleAdjustmentJob::problem() const
{
    if (mSnapshot->cameras.empty())
        return QCoreApplication::translate("BundleAdjustmentJob", "There is no oriented camera to adjust.");
    if (mSnapshot->points.empty() || mResult.observations == 0)
        return QCoreApplication::translate("BundleAdjustmentJob",
                                           "The oriented cameras share no sparse point to adjust with.");
    return QString();
}

const BundleAdjustmentJob::Result& BundleAdjustmentJob::run(VeskCore::ProgressBar* progress)
{
    Snapshot& s = *mSnapshot;
    // The run changes the copies in place, while rmsBefore and the state before still describe the
    // project; a second run would start from adjusted values and no longer fit them.
    VESK_CHECK(!s.ran, mResult, "The adjustment runs once.");
    s.ran = true;
    const QString why = problem();
    // Ends as invalid input before the adjustment is set up, with the same words a caller gets
    // from problem.
    if (!why.isEmpty()) {
        mResult.summary.task = "Constrained adjustment";
        mResult.summary.end(VeskCore::RunSummary::Termination::InvalidInput, why.toStdString());
        return mResult;
    }
    DozuViD::ConstrainedBa adjustment(s.cameras, &s.points, s.constraints, progress);
    adjustment.setIterations(mOptions.minIterations, mOptions.maxIterations, mOptions.outerLoopIterations);
    adjustment.setAdjustInternals(mOptions.adjustInternals);
    adjustment.setAdjustRadialDistortion(mOptions.adjustRadialDistortion);
    adjustment.setAdjustTangentialDistortion(mOptions.adjustTangentialDistortion);
    adjustment.setReprojectionThreshold(mOptions.reprojectionThreshold);
    adjustment.setMaxTiePoints(mOptions.tiePointsPerCamera);
    // The set of points has to stay as it was copied: takeCommand reaches each copy through
    // originalPoint and reads its position, so a copy deleted on the way would leave a dangling
    // pointer there.
    adjustment.setDeleteOutliers(false);
    adjustment.run();
    mResult.summary = adjustment.summary();
    mResult.iterations = adjustment.getIterations();
    // A count of its own, so that the result keeps the number of observations from before the run.
    int observations = 0;
    // After a failure the error from before is repeated, so the result does not show a change that
    // did not take place.
    mResult.rmsAfter = adjustment.isSuccessful() ? rmsOf(s.cameras, observations) : mResult.rmsBefore;
    return mResult;
}

Pointer0<CameraCalibration> BundleAdjustmentJob::adjustedCalibration() const
{
    // Gives the calibration of the first camera taken, which is the sole one when the job was
    // limited by onlyCalibration. The caller gets a new object, so changing it does not reach the
    // snapshot.
    if (!mResult.summary.succeeded() || mSnapshot->calibrations.empty())
        return Pointer0<CameraCalibration>();
    return Pointer0<CameraCalibration>(new CameraCalibration(*mSnapshot->calibrations.front()));
}

std::unique_ptr<BundleAdjustmentCommand> BundleAdjustmentJob::takeCommand(const QString& text)
{
    Snapshot& s = *mSnapshot;
    if (!mResult.summary.succeeded())
        return nullptr;
    // Starting from a copy of the state before, anything that is not overwritten below keeps its
    // project value.
    BundleAdjustmentCommand::State after = s.before;
    for (std::size_t i = 0; i < after.calibrations.size(); ++i) {
        after.calibrations[i].K = s.calibrations[i]->getK();
        after.calibrations[i].distortion = s.calibrations[i]->getDistortion();
    }
    // The copies' observations by their project objects; values change
    // (they are undistorted with the new calibration), membership does not.
    std::map<std::pair<const Point*, const Camera*>, Eigen::Vector2d> observed;
    for (Point* copy : s.points) {
        const Point* p = s.originalPoint.at(copy);
        // Both lookups with at() find their entry, because the constructor gave the copies
        // observations in copied cameras alone.
        for (const auto& o : copy->getObservations())
            observed[{p, s.original.at(o.first)}] = Eigen::Vector2d(o.second(0), o.second(1));
    }
    for (std::size_t c = 0; c < after.cameras.size(); ++c) {
        BundleAdjustmentCommand::CameraState& camera = after.cameras[c];
        camera.rotation = s.cameras[c]->getRotation();
        camera.translation = s.cameras[c]->getTranslation();
        const Camera* project = camera.camera->getCamera().get();
        // An observation of a point that was not copied is not found and keeps its pixel.
        for (Camera::Observation& o : camera.observations) {
            const auto v = observed.find({o.first, project});
            if (v != observed.end())
                o.second = v->second;
        }
    }
    // The reverse of originalPoint, since the state's entries name the project's points.
    std::map<const Point*, const Point*> copyOfPoint;
    for (const auto& entry : s.originalPoint)
        copyOfPoint[entry.second] = entry.first;
    for (BundleAdjustmentCommand::PointState& p : after.points) {
        p.position = copyOfPoint.at(p.point)->getPosition();
        for (auto& o : p.observations) {
            const auto v = observed.find({p.point, o.first});
            // Writes the first two coordinates in place and leaves further ones alone. For the
            // point seen in A, B and C above, the values in A and B are replaced and the one in C
            // stays.
            if (v != observed.end() && o.second.size() >= 2) {
                o.second(0) = v->second(0);
                o.second(1) = v->second(1);
            }
        }
    }
    // The control points triangulated again with the adjusted cameras (the
    // others as they are), as WorkspaceControlPoint::triangulate does: from
    // two measured views on, else where they were.
    std::map<const Camera*, Pointer0<Camera>> adjusted;
    for (const Pointer0<Camera>& copy : s.cameras)
        adjusted[s.original.at(copy.get())] = copy;
    for (std::size_t i = 0; i < after.controls.size(); ++i) {
        const auto& [cameras, pixels] = s.measurements[i];
        // The second test lets the loop below index pixels by the camera's number.
        if (cameras.size() < 2 || pixels.size() < cameras.size())
            continue;
        CameraObservations views;
        for (std::size_t m = 0; m < cameras.size(); ++m) {
            if (!cameras[m] || pixels[m].size() < 2)
                continue;
            const auto copy = adjusted.find(cameras[m].get());
            // The views are keyed by camera, so two measurements in the same camera count as one
            // view, the later pixel replacing the earlier.
            views[copy != adjusted.end() ? copy->second : cameras[m]] = Eigen::Vector2d(pixels[m](0), pixels[m](1));
        }
        // Checked again, because skipped or repeated measurements can leave fewer views than the
        // list had: three measurements, two of them without a camera, leave one view, and the
        // position stays.
        if (views.size() >= 2)
            after.controls[i].position = triangulatePoint(views, true);
    }
    // The state before is copied and not moved, so the snapshot remains complete.
    return std::make_unique<BundleAdjustmentCommand>(text, s.clouds, s.before, std::move(after));
}

QString BundleAdjustmentJob::Result::text() const
{
    const auto tr = [](const char* s) { return QCoreApplication::translate("BundleAdjustmentJob", s); };
    QString out = QString::fromStdString(summary.line());
    out += "\n" + tr("Cameras: %1, points: %2, observations: %3, control points: %4")
                      .arg(cameras)
                      .arg(points)
                      .arg(observations)
                      .arg(controlPoints);
    out += "\n" + tr("RMS reprojection error before: %1 px").arg(rmsBefore, 0, 'f', 4);
    // Without a success there is no adjusted error to show, so the text ends with the error
    // before. That one reads 0.0000 px when there was no observation to measure.
    if (summary.succeeded()) {
        out += "\n" + tr("RMS reprojection error after: %1 px").arg(rmsAfter, 0, 'f', 4);
        out += "\n" + tr("Iterations: %1").arg(iterations);
    }
    return out;
}
