/*
 * Levels a reconstruction in three moves whose order matters: turn, scale, translate. The extent
 * is measured after the turn because its box is axis-aligned, and the translation after the
 * scaling so that it is in final units. setReference makes the moves on copies and hands the
 * document one combined reference system. The applied paths move the engine objects or call
 * transformWorld, either measuring again between moves or planning the steps on copies first.
 */
#include "Workspace/SceneLevelling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Geometry>

#include "DozuViD/Point.h"
#include "VeskCore/Math/MobSacLmeds.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

// Sorts its own copy, so the caller's distances stay paired with their candidates. {4, 1, 3} gives
// 3 and {4, 1, 3, 2} gives 2.5. The input must not be empty: n / 2 - 1 would wrap around.
double median(std::vector<double> values)
{
    const std::size_t n = values.size();
    std::sort(values.begin(), values.end());
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The rotation (axis, -angle0) with angle0 = acos(-a . b) and the axis
// a x b (or (-a) x b); none for (anti)parallel vectors.
Eigen::Vector3d rotationTurning(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double& angle,
                                bool negatedAxis = false)
{
    Eigen::Vector3d axis = negatedAxis ? Eigen::Vector3d((-a).cross(b)) : a.cross(b);
    // For unit vectors phi apart, a0 is pi - phi, so turning by -a0 about a x b carries a onto -b:
    // a = X and b = Y give -90 degrees about Z, and X lands on -Y. The negated axis carries b onto
    // -a instead. The clamp keeps rounding from making acos return NaN.
    const double a0 = std::acos(std::max(-1.0, std::min(1.0, -a.dot(b))));
    // Near 0 or pi the cross product almost vanishes and its direction is mostly rounding noise,
    // so no axis is derived. Callers compare the returned angle with exactly 0.
    if (std::abs(a0) > 1e-6 && std::abs(M_PI - a0) > 1e-6) {
        normalizeVector3(axis);
        angle = -a0;
        return axis;
    }
    angle = 0.0;
    return Eigen::Vector3d::Zero();
}

Eigen::Matrix3d rotationMatrix(const Eigen::Vector3d& axis, double angle)
{
    if (angle == 0.0)
        return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, axis).toRotationMatrix();
}

// Rendering-only: the reference system that maps x to s (R x) + t.
void setReference(WorkspaceDocument* document, Eigen::Matrix3Xd centres, Eigen::Matrix3Xd points,
                  const PointSelection& selection, const Eigen::Vector3d& axis, double angle,
                  const Eigen::Vector3d& up)
{
    if (!document)
        return;
    // centres and points are by-value copies, so these moves serve the measuring only and the
    // engine objects keep their positions.
    const Eigen::Matrix3d R = rotationMatrix(axis, angle);
    centres = R * centres;
    points = R * points;
    // With a grid of 50 and a turned extent of 10, s is 50 / 1.5 / 10 = 3.33, which makes the
    // extent 33.3.
    const double s = gridSize(document->context().settings()) / 1.5 / sceneExtent(centres, points, selection);
    centres *= s;
    points *= s;
    const Eigen::Vector3d t = centringTranslation(centres, points, selection, up, true);
    const Eigen::Vector3d q = angle == 0.0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(axis * std::sin(angle / 2));
    document->setRenderingReferenceSystem({t(0), t(1), t(2)}, s, {q(0), q(1), q(2), std::cos(angle / 2)});
}

// Null entries and those without an engine camera are dropped, so the list can be shorter than the
// input and indices need not match.
EngineCameraList engineCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    EngineCameraList list;
    for (const WorkspaceCameraPtr& c : cameras)
        if (c && c->getCamera())
            list.push_back(c->getCamera());
    return list;
}

} // namespace

// A zero vector stays zero instead of becoming NaN.
void normalizeVector3(Eigen::Vector3d& v)
{
    const double n = v.norm();
    if (n > 0)
        v /= n;
}

Eigen::Vector3d unitDirection(const Eigen::Vector3d& p, const Eigen::Vector3d& q)
{
    Eigen::Vector3d d = p - q;
    normalizeVector3(d);
    return d;
}

double gridSize(const VeskCore::Settings* settings)
{
    if (!settings || !(settings->contains("Rendering", "GridSize") || settings->hasDefault("Rendering", "GridSize")))
        return 50.0;
    return settings->getDouble("Rendering", "GridSize");
}

std::vector<double> eulerDegrees(const Eigen::Vector3d& axis, double angle)
{
    if (angle == 0.0)
        return {0.0, 0.0, 0.0};
    // eulerAngles(0, 1, 2) splits the matrix into Rx Ry Rz, the order in which applyWorldStep
    // multiplies them again; the two must agree.
    const Eigen::Vector3d e = rotationMatrix(axis, angle).eulerAngles(0, 1, 2) * (180.0 / M_PI);
    return {e(0), e(1), e(2)};
}

Eigen::Matrix3Xd cameraCentres(const EngineCameraList& cameras)
{
    Eigen::Matrix3Xd c(3, static_cast<Eigen::Index>(cameras.size()));
    for (std::size_t i = 0; i < cameras.size(); ++i)
        c.col(static_cast<Eigen::Index>(i)) = cameras[i]->getCenter().head<3>();
    return c;
}

// Column i holds point i of the cloud, which the indices in a PointSelection rely on.
Eigen::Matrix3Xd pointPositions(const DozuViD::PointCloud& cloud)
{
    const auto& points = cloud.getPoints();
    Eigen::Matrix3Xd p(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        p.col(static_cast<Eigen::Index>(i)) = points[i]->getPosition().col(0).head<3>();
    return p;
}

// Takes the median m of the distances to the mean, then the median of |distance - m| as the
// spread. For distances 1, 2, 3, 4 and 100, m is 3 and the spread 1, so the limit is 5.2 and 100
// is dropped. The test is two-sided: points unusually close to the mean go too.
PointSelection selectReliablePoints(const DozuViD::PointCloud& cloud)
{
    const auto& points = cloud.getPoints();
    const Eigen::Matrix3Xd positions = pointPositions(cloud);
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (Eigen::Index i = 0; i < positions.cols(); ++i)
        mean += (positions.col(i) - mean) / static_cast<double>(i + 1);
    PointSelection candidates;
    std::vector<double> distances;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i]->getCameras().size() >= 3) {
            candidates.push_back(static_cast<std::int32_t>(i));
            distances.push_back((positions.col(static_cast<Eigen::Index>(i)) - mean).norm());
        }
    PointSelection selection;
    if (!distances.empty()) {
        const double m = median(distances);
        std::vector<double> deviations;
        for (double d : distances)
            deviations.push_back(std::abs(d - m));
        const double mad = median(deviations);
        for (std::size_t k = 0; k < candidates.size(); ++k)
            if (std::abs(distances[k] - m) <= 5.2 * mad + kEpsilon)
                selection.push_back(candidates[k]);
    }
    // The fallback ignores the camera count too; an empty cloud gives an empty selection.
    if (selection.size() < 2) {
        selection.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i)
            selection[i] = static_cast<std::int32_t>(i);
    }
    return selection;
}

double sceneExtent(const Eigen::Matrix3Xd& centres, const Eigen::Matrix3Xd& points, const PointSelection& indices)
{
    // Starting inverted lets the first position set both corners; with no positions hi - lo stays
    // negative and the check below returns 1.
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    Eigen::Vector3d hi = Eigen::Vector3d::Constant(-std::numeric_limits<double>::max());
    for (std::int32_t i : indices) {
        lo = lo.cwiseMin(points.col(i));
        hi = hi.cwiseMax(points.col(i));
    }
    for (Eigen::Index i = 0; i < centres.cols(); ++i) {
        lo = lo.cwiseMin(centres.col(i));
        hi = hi.cwiseMax(centres.col(i));
    }
    const double extent = (hi - lo).maxCoeff();
    // The negated comparisons catch NaN as well. Callers divide by the result, so it must not be
    // zero.
    if (!(extent >= kEpsilon) || !(extent < 8.988465674311579e307))
        return 1.0;
    return extent;
}

// Only selected points set the mean, while camera centres also count for the lowest height. Along
// up, points at 2 and 6 and a camera at 1 give mean 4, the camera drops to -3, and t becomes -4 +
// 3 = -1, which puts it at 0. up must have unit length for h * up to cancel h.
Eigen::Vector3d centringTranslation(const Eigen::Matrix3Xd& centres, const Eigen::Matrix3Xd& points,
                                    const PointSelection& indices, const Eigen::Vector3d& up, bool dropToGround)
{
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    int k = 0;
    for (std::int32_t i : indices)
        mean += (points.col(i) - mean) / static_cast<double>(++k);
    Eigen::Vector3d t = -mean;
    // Without a point or centre, h would keep its huge start value and end up in t.
    if (dropToGround && (!indices.empty() || centres.cols() > 0)) {
        double h = std::numeric_limits<double>::max();
        for (std::int32_t i : indices)
            h = std::min(h, (points.col(i) + t).dot(up));
        for (Eigen::Index i = 0; i < centres.cols(); ++i)
            h = std::min(h, (centres.col(i) + t).dot(up));
        t -= h * up;
    }
    return t;
}

// Centres the box on the origin, then shifts along up until the min corner has height 0: a box
// from 2 to 6 along an up of Z gives -4, then -4 + 2 = -2. A box without three coordinates gives
// no move.
Eigen::Vector3d boxCentringTranslation(const VeskCore::AABB& box, const Eigen::Vector3d& up, bool dropToGround)
{
    if (box.min.size() != 3 || box.max.size() != 3)
        return Eigen::Vector3d::Zero();
    Eigen::Vector3d t = -box.getCenter();
    if (dropToGround)
        t -= (Eigen::Vector3d(box.min.col(0).head<3>()) + t).dot(up) * up;
    return t;
}

Eigen::Vector3d upRotationFromCameras(const EngineCameraList& cameras, const Eigen::Vector3d& upVector,
                                      double& angle)
{
    Eigen::Vector3d v = Eigen::Vector3d::Zero();
    for (const auto& camera : cameras) {
        const Eigen::Matrix3d R = camera->getRotation().topLeftCorner<3, 3>();
        // The rows of the rotation serve as the camera's axes in world coordinates. y is turned
        // about z by the image rotation, in radians, before averaging, so each camera contributes
        // its corrected direction.
        const Eigen::Vector3d y = R.row(1).transpose(), z = R.row(2).transpose();
        v += Eigen::AngleAxisd(static_cast<double>(camera->getImageRotation()), z.normalized()) * y;
    }
    if (!cameras.empty())
        v /= static_cast<double>(cameras.size());
    return rotationTurning(v, upVector, angle);
}

Eigen::Vector3d upRotationFromCameraPlane(const EngineCameraList& cameras, const DozuViD::PointCloud& cloud,
                                          const Eigen::Vector3d& upVector, double& angle)
{
    const Eigen::Matrix3Xd positions = pointPositions(cloud);
    const Eigen::Vector3d g = positions.cols() ? Eigen::Vector3d(positions.rowwise().mean()) : Eigen::Vector3d::Zero();
    VeskCore::MobSac<VeskCore::PlaneModel> estimator;
    estimator.estimateLmeds(cameraCentres(cameras), 1000, true, false, nullptr, 2.5);
    const Eigen::MatrixXd& c = estimator.model().getPlane().getCoefficients();
    // A plane normal's sign is arbitrary, so the side of the cloud's mean g decides it. With n =
    // (0, 0, 1), c(3) = -10 (cameras at height 10) and g at the origin, the sum is -10 and n flips
    // to point down. Bringing n onto -upVector then leaves the cloud below the cameras.
    Eigen::Vector3d n(c(0), c(1), c(2));
    if (n.dot(g) + c(3) < 0)
        n = -n;
    const double n2 = n.squaredNorm();
    // A normal whose length is not about 1 counts as a failed fit; NaN fails the test too and
    // takes the same fallback.
    if (!(n2 <= 1.1 && n2 >= 0.9))
        return upRotationFromCameras(cameras, upVector, angle);
    return rotationTurning(n, upVector, angle);
}

void autoAlignReconstruction(const EngineCameraList& cameras, const VeskCore::Pointer0<DozuViD::PointCloud>& cloud,
                             const Eigen::Vector3d& upVector, bool renderingOnly, bool useCameraUpVectors,
                             WorkspaceDocument* document)
{
    if (cameras.empty() || !cloud)
        return;
    double angle = 0.0;
    const Eigen::Vector3d axis = useCameraUpVectors ? upRotationFromCameras(cameras, upVector, angle)
                                                    : upRotationFromCameraPlane(cameras, *cloud, upVector, angle);
    // Chosen once, before anything moves; the indices stay usable below as long as the cloud keeps
    // the order of its points.
    const PointSelection selection = selectReliablePoints(*cloud);
    if (renderingOnly) {
        VESK_CHECK(document, , "autoAlignReconstruction: the rendering-only levelling needs a document.");
        setReference(document, cameraCentres(cameras), pointPositions(*cloud), selection, axis, angle, upVector);
        return;
    }
    if (angle != 0.0) {
        for (const auto& camera : cameras)
            camera->rotate(axis(0), axis(1), axis(2), angle);
        cloud->rotate(axis(0), axis(1), axis(2), angle, true);
    }
    // The positions are read afresh, so this is the extent of the turned data. Cameras and cloud
    // must get the same factor to keep fitting together.
    const double s = gridSize(document ? document->context().settings() : nullptr) / 1.5 /
                     sceneExtent(cameraCentres(cameras), pointPositions(*cloud), selection);
    for (const auto& camera : cameras)
        camera->scale(s, s, s);
    cloud->scale(s, s, s);
    const Eigen::Vector3d t =
        centringTranslation(cameraCentres(cameras), pointPositions(*cloud), selection, upVector, true);
    for (const auto& camera : cameras)
        camera->translate(t(0), t(1), t(2));
    cloud->translate(t(0), t(1), t(2), true);
}

void autoAlignCameras(const QVector<WorkspaceCameraPtr>& cameras, const WorkspacePointCloudPtr& cloud,
                      const Eigen::Vector3d& upVector, bool renderingOnly, bool useCameraUpVectors,
                      WorkspaceDocument* document)
{
    if (!cloud)
        return;
    autoAlignReconstruction(engineCameras(cameras), cloud->getPointCloud(), upVector, renderingOnly,
                            useCameraUpVectors, document);
}

// Applied mode takes the same steps as autoAlignReconstruction but sends each through
// transformWorld, with the turn as Euler degrees. It relies on transformWorld having moved these
// same cameras and this cloud before they are measured for the next step.
void autoAlignWorkspace(WorkspaceDocument& workspace, const Eigen::Vector3d& upVector, bool renderingOnly,
                        bool useCameraUpVectors)
{
    WorkspaceDocument* document = &workspace;
    if (getNumberOfCameras(*document, false) == 0 || document->pointClouds().isEmpty())
        return;
    const EngineCameraList cameras = engineCameras(document->getCameras(false));
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud = document->pointClouds().front()->getPointCloud();
    if (renderingOnly) {
        autoAlignReconstruction(cameras, cloud, upVector, true, useCameraUpVectors, document);
        return;
    }
    double angle = 0.0;
    const Eigen::Vector3d axis = useCameraUpVectors ? upRotationFromCameras(cameras, upVector, angle)
                                                    : upRotationFromCameraPlane(cameras, *cloud, upVector, angle);
    const PointSelection selection = selectReliablePoints(*cloud);
    if (angle != 0.0)
        document->transformWorld({0, 0, 0}, eulerDegrees(axis, angle), 1.0, false);
    const double s = gridSize(document->context().settings()) / 1.5 /
                     sceneExtent(cameraCentres(cameras), pointPositions(*cloud), selection);
    document->transformWorld({0, 0, 0}, {0, 0, 0}, s, false);
    const Eigen::Vector3d t =
        centringTranslation(cameraCentres(cameras), pointPositions(*cloud), selection, upVector, true);
    document->transformWorld({t(0), t(1), t(2)}, {0, 0, 0}, 1.0, false);
}

// ---- the document's alignments

void applyWorldStep(const WorldStep& step, Eigen::Matrix3Xd& positions)
{
    const double k = M_PI / 180.0;
    const Eigen::Matrix3d R = (Eigen::AngleAxisd(step.rotation[0] * k, Eigen::Vector3d::UnitX()) *
                               Eigen::AngleAxisd(step.rotation[1] * k, Eigen::Vector3d::UnitY()) *
                               Eigen::AngleAxisd(step.rotation[2] * k, Eigen::Vector3d::UnitZ()))
                                  .toRotationMatrix();
    const Eigen::Vector3d t(step.translation[0], step.translation[1], step.translation[2]);
    // The scale is uniform, so its order with R does not matter. Scale 2, 90 degrees about Z and
    // translation (1, 0, 0) take (1, 0, 0) to (0, 2, 0), then to (1, 2, 0).
    positions = ((step.scale * R) * positions).colwise() + t;
}

std::vector<WorldStep> upVectorAlignment(Eigen::Matrix3Xd& centres, Eigen::Matrix3Xd& points,
                                         const PointSelection& selection, const Eigen::Vector3d& upVector,
                                         const Eigen::Vector3d& targetUp, double grid)
{
    std::vector<WorldStep> steps;
    // Each step moves the caller's matrices as it is recorded, so the next is measured on the
    // positions it will meet. The list must therefore be replayed in order.
    auto take = [&](const WorldStep& step) {
        applyWorldStep(step, centres);
        applyWorldStep(step, points);
        steps.push_back(step);
    };
    double angle = 0.0;
    const Eigen::Vector3d axis = rotationTurning(upVector, targetUp, angle, true);
    if (angle != 0.0) {
        WorldStep turn;
        turn.rotation = eulerDegrees(axis, angle);
        take(turn);
    }
    WorldStep fit;
    fit.scale = grid / 1.5 / sceneExtent(centres, points, selection);
    take(fit);
    const Eigen::Vector3d t = centringTranslation(centres, points, selection, targetUp, true);
    WorldStep centre;
    centre.translation = {t(0), t(1), t(2)};
    take(centre);
    return steps;
}

std::vector<WorldStep> threeVectorAlignment(Eigen::Matrix3Xd& centres, Eigen::Matrix3Xd& points,
                                            const PointSelection& selection, const Eigen::Vector3d& P,
                                            const Eigen::Vector3d& Q, const Eigen::Vector3d& R, double grid)
{
    std::vector<WorldStep> steps;
    const Eigen::Vector3d u = Q.normalized();
    // For a unit P this is the direction of u without its part along P. P = (0, 0, 1) and Q = (0,
    // 3, 4) give u = (0, 0.6, 0.8) and d = (0, 1, 0); theta is 90 degrees, and -90 degrees about X
    // x d = Z brings d onto X.
    const Eigen::Vector3d d = unitDirection(u, u.dot(P) * P);
    const double theta = std::acos(std::max(-1.0, std::min(1.0, d.dot(Eigen::Vector3d::UnitX()))));
    WorldStep turn;
    if (std::abs(theta) > 1e-6 && std::abs(std::abs(theta) - M_PI) > 1e-6) {
        Eigen::Vector3d axis = Eigen::Vector3d::UnitX().cross(d);
        normalizeVector3(axis);
        turn.rotation = eulerDegrees(axis, -theta);
    }
    applyWorldStep(turn, centres);
    applyWorldStep(turn, points);
    // Recorded even when it is the identity, so this turn is always the first step and
    // upVectorAlignment's two or three follow.
    steps.push_back(turn);
    const Eigen::Vector3d n = Q.cross(R).normalized();
    for (const WorldStep& step : upVectorAlignment(centres, points, selection, P.normalized(), -n, grid))
        steps.push_back(step);
    return steps;
}

void alignToUpVector(WorkspaceDocument& document, const Eigen::Vector3d& upVector, const Eigen::Vector3d& targetUp,
                     bool renderingOnly)
{
    double angle = 0.0;
    const Eigen::Vector3d axis = rotationTurning(upVector, targetUp, angle, true);
    const bool withCloud = !document.pointClouds().isEmpty();
    const EngineCameraList cameras = withCloud ? engineCameras(document.getCameras(false)) : EngineCameraList();
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud =
        withCloud ? document.pointClouds().front()->getPointCloud() : VeskCore::Pointer0<DozuViD::PointCloud>();
    // Without a cloud the two corners from boxCorners stand in for the points, and 0 and 1 select
    // both.
    const PointSelection selection = withCloud ? selectReliablePoints(*cloud) : PointSelection{0, 1};
    auto boxCorners = [&document] {
        const VeskCore::AABB box = boundingBox(document);
        Eigen::Matrix3Xd corners = Eigen::Matrix3Xd::Zero(3, 2);
        if (box.min.size() == 3 && box.max.size() == 3) {
            corners.col(0) = box.min.col(0).head<3>();
            corners.col(1) = box.max.col(0).head<3>();
        }
        return corners;
    };

    if (renderingOnly) {
        setReference(&document, cameraCentres(cameras), withCloud ? pointPositions(*cloud) : boxCorners(), selection,
                     axis, angle, targetUp);
        return;
    }
    if (withCloud) {
        Eigen::Matrix3Xd centres = cameraCentres(cameras), points = pointPositions(*cloud);
        // The steps are decided on copies first, then replayed on the document in the same order.
        for (const WorldStep& step :
             upVectorAlignment(centres, points, selection, upVector, targetUp, gridSize(document.context().settings())))
            document.transformWorld(step.translation, step.rotation, step.scale, false);
        return;
    }
    if (angle != 0.0)
        document.transformWorld({0, 0, 0}, eulerDegrees(axis, angle), 1.0, false);
    // For a flat square box, diagonal / sqrt(2) is its side: 10 by 10 gives 14.14 / 1.414 = 10.
    // The box is asked for again after the turn and after the scaling, since both change it.
    double extent = boundingBox(document).getDiagonal() / std::sqrt(2.0);
    if (!(extent >= kEpsilon) || !(extent < 8.988465674311579e307))
        extent = 1.0;
    document.transformWorld({0, 0, 0}, {0, 0, 0}, gridSize(document.context().settings()) / 1.5 / extent, false);
    const Eigen::Vector3d t = boxCentringTranslation(boundingBox(document), targetUp, true);
    document.transformWorld({t(0), t(1), t(2)}, {0, 0, 0}, 1.0, false);
}
