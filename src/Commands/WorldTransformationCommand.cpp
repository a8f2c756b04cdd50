/*
 * Applies a similarity, a list of steps or a point-by-point map to a whole document as an undoable
 * command. The constructors reduce angles or a matrix to one stored rotation, translation, set of
 * Euler angles and scale; redo then adjusts the view's reference system by mode and hands the
 * elements to move. The first move takes a Geometry snapshot before and after the change, and
 * later undos and redos put one of them back without computing anything again. Snapshots find
 * elements by list position, so the document's lists need the same order whenever one is put back.
 */
#include "Commands/WorldTransformationCommand.h"
#include "Workspace/UpAxis.h"

#include "Commands/CommandSupport.h"

#include <cmath>

#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/SceneLevelling.h"

namespace {

// The product turns a vector about Z first, then Y, then X, the order that decompose takes apart
// again. Three entries are needed, as they are read without a size check.
Eigen::Matrix3d eulerMatrix(const std::vector<double>& degrees)
{
    const double k = M_PI / 180.0;
    return (Eigen::AngleAxisd(degrees[0] * k, Eigen::Vector3d::UnitX()) *
            Eigen::AngleAxisd(degrees[1] * k, Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(degrees[2] * k, Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

// Rotations travel as x, y, z, w here, while Eigen's constructor wants w first, hence the shifted
// indices. Fewer than four entries count as no rotation.
Eigen::Quaterniond quaternion(const std::vector<double>& xyzw)
{
    if (xyzw.size() < 4)
        return Eigen::Quaterniond::Identity();
    return Eigen::Quaterniond(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
}

std::vector<double> components(const Eigen::Quaterniond& q) { return {q.x(), q.y(), q.z(), q.w()}; }

} // namespace

// What the world transformation changes, element by element, in the
// document's order: read with take, written back with put.
struct WorldTransformationCommand::Geometry {
    // World-to-camera rotation and translation, so the camera's centre is -R^T t and has to be
    // worked out where it is needed.
    struct Pose {
        Eigen::MatrixXd rotation;
        Eigen::VectorXd translation;
    };
    struct Sparse {
        // One entry per point, an empty matrix where the cloud holds a null, so that the indices
        // here and in the cloud agree.
        std::vector<Eigen::MatrixXd> positions;
        VeskCore::AABB box;
    };
    struct Textured {
        Eigen::MatrixXd vertices;
        Eigen::MatrixXf normals;
    };
    std::vector<Eigen::VectorXd> controlPositions, controlKnown;
    std::vector<Pose> cameras;
    std::vector<Sparse> sparse;
    // Pointers, not contents: move gives the elements copies before it changes anything, so the
    // objects held by the before snapshot keep their old coordinates.
    std::vector<VeskCore::Pointer0<VeskBramor::StereoPointCloud>> clouds;
    std::vector<VeskCore::Pointer0<VeskBramor::StereoMesh>> meshes;
    // Held by value, since textured meshes, unlike dense clouds and meshes, are changed in place.
    std::vector<Textured> textured;
    std::vector<std::vector<Drawing::Polyline::Points>> drawings;
    WorkspaceBox box;
    QVector<CameraKeyPoint> keyPoints;

    static Geometry take(const WorkspaceDocument& d)
    {
        Geometry g;
        for (const WorkspaceControlPointPtr& point : d.controlPoints()) {
            g.controlPositions.push_back(point->position());
            g.controlKnown.push_back(point->knownCoordinates());
        }
        // put and mapMovedPositions pass the same argument, so that index i means the same camera
        // in all three.
        for (const WorkspaceCameraPtr& element : d.getCameras(true)) {
            const DozuViD::Camera& camera = *element->getCamera();
            g.cameras.push_back({camera.getRotation(), camera.getTranslation()});
        }
        for (const WorkspacePointCloudPtr& element : d.pointClouds()) {
            const DozuViD::PointCloud& cloud = *element->getPointCloud();
            Sparse sparse;
            for (const DozuViD::Point* p : cloud.getPoints())
                sparse.positions.push_back(p ? p->getPosition() : Eigen::MatrixXd());
            sparse.box = cloud.getBoundingBox();
            g.sparse.push_back(std::move(sparse));
        }
        for (const WorkspaceStereoPointCloudPtr& element : d.stereoPointClouds())
            g.clouds.push_back(element->getStereoPointCloud());
        for (const WorkspaceStereoMeshPtr& element : d.stereoMeshes())
            g.meshes.push_back(element->getStereoMesh());
        for (const WorkspaceStereoTexturedMeshPtr& element : d.stereoTexturedMeshes()) {
            const auto mesh = element->getStereoTexturedMesh();
            g.textured.push_back(mesh ? Textured{mesh->mVertices, mesh->mNormals} : Textured{});
        }
        for (const WorkspaceDrawingElementPtr& drawing : d.drawingElements()) {
            std::vector<Drawing::Polyline::Points> lines;
            for (const WorkspaceDrawingElement::PolylinePtr& line : drawing->polylines())
                lines.push_back(line ? line->points() : Drawing::Polyline::Points());
            g.drawings.push_back(std::move(lines));
        }
        g.box = d.workspaceBox();
        g.keyPoints = d.cameraKeyPoints();
        return g;
    }

    // The elements are the ones take read (undo and redo keep the
    // document's lists as they were).
    void put(WorkspaceDocument& d) const
    {
        // Each loop stops at the shorter of the live and the saved list, so surplus elements are
        // left untouched.
        const QVector<WorkspaceControlPointPtr> controls = d.controlPoints();
        for (int i = 0; i < controls.size() && i < int(controlPositions.size()); ++i) {
            controls[i]->setPosition(controlPositions[std::size_t(i)]);
            controls[i]->setKnownCoordinates(controlKnown[std::size_t(i)]);
        }
        const QVector<WorkspaceCameraPtr> all = d.getCameras(true);
        for (int i = 0; i < all.size() && i < int(cameras.size()); ++i) {
            DozuViD::Camera& camera = *all[i]->getCamera();
            camera.setRotation(cameras[std::size_t(i)].rotation);
            camera.setTranslation(cameras[std::size_t(i)].translation);
        }
        const QVector<WorkspacePointCloudPtr> points = d.pointClouds();
        for (int i = 0; i < points.size() && i < int(sparse.size()); ++i) {
            DozuViD::PointCloud& cloud = *points[i]->getPointCloud();
            const Sparse& saved = sparse[std::size_t(i)];
            for (std::size_t k = 0; k < cloud.getPoints().size() && k < saved.positions.size(); ++k)
                if (cloud.getPoints()[k])
                    cloud.getPoints()[k]->getPosition() = saved.positions[k];
            cloud.getBoundingBox() = saved.box;
        }
        const QVector<WorkspaceStereoPointCloudPtr> dense = d.stereoPointClouds();
        // For dense clouds and meshes, swapping the pointer is the whole restore. An element that
        // move skipped still has the same pointer and gets no Replaced notice.
        for (int i = 0; i < dense.size() && i < int(clouds.size()); ++i)
            if (dense[i]->getStereoPointCloud() != clouds[std::size_t(i)]) {
                dense[i]->setStereoPointCloud(clouds[std::size_t(i)]);
                d.changeElement(WorkspaceObject(dense[i]), WorkspaceDocument::ElementChange::Replaced);
            }
        const QVector<WorkspaceStereoMeshPtr> stereo = d.stereoMeshes();
        for (int i = 0; i < stereo.size() && i < int(meshes.size()); ++i)
            if (stereo[i]->getStereoMesh() != meshes[std::size_t(i)]) {
                stereo[i]->setStereoMesh(meshes[std::size_t(i)]);
                d.changeElement(WorkspaceObject(stereo[i]), WorkspaceDocument::ElementChange::Replaced);
            }
        const QVector<WorkspaceStereoTexturedMeshPtr> withTexture = d.stereoTexturedMeshes();
        for (int i = 0; i < withTexture.size() && i < int(textured.size()); ++i)
            if (const auto mesh = withTexture[i]->getStereoTexturedMesh()) {
                mesh->mVertices = textured[std::size_t(i)].vertices;
                mesh->mNormals = textured[std::size_t(i)].normals;
            }
        const QVector<WorkspaceDrawingElementPtr> drawn = d.drawingElements();
        for (int i = 0; i < drawn.size() && i < int(drawings.size()); ++i) {
            const WorkspaceDrawingElement::PolylineList& lines = drawn[i]->polylines();
            const std::vector<Drawing::Polyline::Points>& saved = drawings[std::size_t(i)];
            for (int l = 0; l < lines.size() && l < int(saved.size()); ++l)
                if (lines[l])
                    for (int k = 0; k < lines[l]->size() && k < int(saved[std::size_t(l)].size()); ++k)
                        lines[l]->point(k) = saved[std::size_t(l)][std::size_t(k)];
        }
        d.setWorkspaceBox(box);
        d.setCameraKeyPoints(keyPoints);
        d.setChanged(true);
        // Sent last, so whoever listens to this signal finds elements, box and key points all
        // restored.
        emit d.objectsTransformed();
    }
};

// Here the translation is the t of s (R p + t), so it is stored unscaled and multiplied on use.
// The angles pass through decompose, which brings them into its own ranges: 270 degrees about X
// comes back as -90. The scale must not be zero, and both vectors need three entries.
WorldTransformationCommand::WorldTransformationCommand(const QString& text, const std::vector<double>& translation,
                                                       const std::vector<double>& eulerAngles, double scale,
                                                       int referenceMode, bool withVisibilityOnly)
    : mWithVisibilityOnly(withVisibilityOnly), mTranslationScaled(true), mReferenceMode(referenceMode)
{
    setText(text);
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    // Dividing by 1/scale multiplies by scale: for scale 2 the block is 2 R, and decompose, given
    // the factor 0.5, gets R back.
    M.topLeftCorner<3, 3>() = eulerMatrix(eulerAngles) / (1.0 / scale);
    M.block<3, 1>(0, 3) = Eigen::Vector3d(translation[0], translation[1], translation[2]);
    setTransformation(M, 1.0 / scale);
}

// The matrix's last column is the final offset, so appliedTranslation must not scale it again. The
// factor has to match the matrix: for an upper-left block of 2 R it is 0.5.
WorldTransformationCommand::WorldTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix,
                                                       double factor, int referenceMode, bool withVisibilityOnly)
    : mWithVisibilityOnly(withVisibilityOnly), mTranslationScaled(false), mReferenceMode(referenceMode)
{
    setText(text);
    setTransformation(matrix, factor);
}

// Visibility is no condition in this form: each dense cloud and mesh present is copied and moved,
// so the map reaches them all. An empty map leaves the matrix's result.
WorldTransformationCommand::WorldTransformationCommand(const QString& text, const Eigen::Matrix4d& matrix,
                                                       double factor, int referenceMode, PointMap map)
    : mPointMap(std::move(map)), mWithVisibilityOnly(false), mTranslationScaled(false), mReferenceMode(referenceMode)
{
    setText(text);
    setTransformation(matrix, factor);
}

// The similarity members keep their identity defaults. An empty list makes move fall back to that
// identity.
WorldTransformationCommand::WorldTransformationCommand(const QString& text, std::vector<WorldStep> steps,
                                                       bool withVisibilityOnly)
    : mSteps(std::move(steps)), mWithVisibilityOnly(withVisibilityOnly), mTranslationScaled(false), mReferenceMode(Keep)
{
    setText(text);
}

// Defined here because the unique_ptr members need the complete Geometry to destroy it, and the
// header only declares it.
WorldTransformationCommand::~WorldTransformationCommand() = default;

// For R = Rx Ry Rz with angles a, b, g: m(0,2) = sin b, m(1,2) = -sin a cos b, m(2,2) = cos a cos
// b, m(0,1) = -cos b sin g and m(0,0) = cos b cos g, which asin and atan2 turn back into angles.
// The factor must not be zero, and it must cancel the matrix's scale, or the angles do not
// describe the block.
void WorldTransformationCommand::decompose(const Eigen::Matrix4d& M, double x, Eigen::Matrix3d& rotation,
                                           std::vector<double>& translation, std::vector<double>& eulerAngles,
                                           double& scale)
{
    rotation = x * M.topLeftCorner<3, 3>();
    translation = {M(0, 3), M(1, 3), M(2, 3)};
    const Eigen::Matrix3d& m = rotation;
    // Rounding can push the sine just past 1, where asin gives NaN; the clamp turns that into 90
    // degrees.
    const double beta = std::asin(std::max(-1.0, std::min(1.0, m(0, 2))));
    double alpha, gamma;
    if (beta < M_PI / 2 && beta > -M_PI / 2) {
        alpha = std::atan2(-m(1, 2), m(2, 2));
        gamma = std::atan2(-m(0, 1), m(0, 0));
    } else if (beta >= M_PI / 2) {
        // At b = 90 cos b vanishes and only the sum is fixed: m(1,0) = sin(a + g), m(1,1) = cos(a
        // + g). It all goes to a, so (10, 90, 20) comes back as (30, 90, 0), the same rotation.
        gamma = 0.0;
        alpha = std::atan2(m(1, 0), m(1, 1));
    } else {
        // At b = -90 only the difference is fixed, with m(1,0) = -sin(a - g), hence the minus
        // sign: (10, -90, 20) comes back as (-10, -90, 0).
        gamma = 0.0;
        alpha = -std::atan2(m(1, 0), m(1, 1));
    }
    const double k = 180.0 / M_PI;
    eulerAngles = {alpha * k, beta * k, gamma * k};
    scale = 1.0 / x;
}

// To move back, pass the parameters of the original move with inverse set, not inverted
// parameters. A translation or angle vector without exactly three entries counts as zero.
void WorldTransformationCommand::moveBoxAndKeyPoints(WorkspaceDocument& document,
                                                     const std::vector<double>& translation,
                                                     const std::vector<double>& eulerAngles, double scale,
                                                     bool inverse)
{
    const Eigen::Vector3d t = translation.size() == 3 ? Eigen::Vector3d(translation[0], translation[1], translation[2])
                                                      : Eigen::Vector3d::Zero();
    const Eigen::Vector3d r = eulerAngles.size() == 3 ? Eigen::Vector3d(eulerAngles[0], eulerAngles[1], eulerAngles[2])
                                                      : Eigen::Vector3d::Zero();
    const Eigen::Vector3d s = Eigen::Vector3d::Constant(scale);
    const WorkspaceBox box = document.workspaceBox();
    document.setWorkspaceBox(inverse ? box.inverseTransformed(t, r, s) : box.transformed(t, r, s));
    const QVector<CameraKeyPoint> points = document.cameraKeyPoints();
    document.setCameraKeyPoints(inverse ? inverseTransformedKeyPoints(points, t, r, s)
                                        : transformedKeyPoints(points, t, r, s));
}

// Leaves mTranslationScaled as the constructor chose it. To affect the elements, a call has to
// come before the first redo, since later ones put mAfter back without looking at these values.
void WorldTransformationCommand::setTransformation(const Eigen::Matrix4d& M, double x)
{
    decompose(M, x, mRotationMatrix, mTranslation, mEulerAngles, mScale);
}

// s (R p + t) = s R p + s t, so in the angle form (1, 2, 3) with scale 2 gives (2, 4, 6); the
// matrix form's offset passes unchanged.
std::vector<double> WorldTransformationCommand::appliedTranslation() const
{
    const double f = mTranslationScaled ? mScale : 1.0;
    return {f * mTranslation[0], f * mTranslation[1], f * mTranslation[2]};
}

void WorldTransformationCommand::redo()
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    {
        // The reference system is read on each redo, not just the first, so undo returns to the
        // view as it stood right before the latest redo.
        const Eigen::Vector3d t = d->renderingReferenceTranslation();
        mSavedReferenceTranslation = {t(0), t(1), t(2)};
    }
    mSavedReferenceScale = d->renderingReferenceScale();
    {
        const Eigen::Vector4d q = d->renderingReferenceRotation();
        mSavedReferenceRotation = {q(0), q(1), q(2), q(3)};
    }
    const std::vector<double> applied = appliedTranslation();
    const Eigen::Vector3d T(applied[0], applied[1], applied[2]);
    const Eigen::Vector3d tau(d->renderingReferenceTranslation());
    const double ds = mSavedReferenceScale;
    const Eigen::Quaterniond Q = quaternion(mSavedReferenceRotation);
    const Eigen::Matrix3d R = mRotationMatrix;

    if (mReferenceMode == Compensate) {
        // A point drawn at ds Q p + tau is drawn there again once it moved to
        // s R p + T.
        const Eigen::Quaterniond q(Eigen::Matrix3d(Q.toRotationMatrix() * R.transpose()));
        // Solves (ds / s) q (s R p + T) + t2 = ds Q p + tau: with q = Q R^T the terms in p cancel
        // and this offset remains. For Q = R = I, ds = 1, tau = 0, s = 2 and T = (4, 0, 0) the
        // view gets scale 0.5 and offset (-2, 0, 0); p = (1, 0, 0) moves to (6, 0, 0) and is drawn
        // at 3 - 2 = 1, as before.
        const Eigen::Vector3d t2 = tau - (ds / mScale) * (q * T);
        d->setRenderingReferenceSystem({t2(0), t2(1), t2(2)}, ds / mScale, components(q));
    } else if (mReferenceMode == ReferenceOnly) {
        // The elements stay and p is drawn at ds Q (s R p + T) + tau, where the moved point would
        // have appeared. Normalising removes the rounding of the matrix product.
        const Eigen::Quaterniond q = Eigen::Quaterniond(Eigen::Matrix3d(Q.toRotationMatrix() * R)).normalized();
        const Eigen::Vector3d t2 = tau + ds * (Q * T);
        d->setRenderingReferenceSystem({t2(0), t2(1), t2(2)}, mScale * ds, components(q));
    }
    if (mReferenceMode != ReferenceOnly)
        move(*d);
    // Comes after move, so the alignment is handed the document with its elements already moved.
    if (mReferenceMode == FitUpAxis) {
        alignToUpVector(*d, upAxis(d->context().settings()), Eigen::Vector3d::UnitY(), true);
    }
}

// The order of the first run is fixed: mBefore is taken before the copies go in, so that it holds
// the original pointers, and mAfter after the map, so that redo brings back the mapped places.
void WorldTransformationCommand::move(WorkspaceDocument& d)
{
    if (mAfter) {
        mAfter->put(d);
        return;
    }
    mBefore = std::make_unique<Geometry>(Geometry::take(d));
    // The dense clouds and meshes that move, moved as copies: the originals
    // stay as they are, for undo.
    QVector<WorkspaceObject> replaced;
    for (const WorkspaceStereoPointCloudPtr& element : d.stereoPointClouds()) {
        const auto cloud = element->getStereoPointCloud();
        // Skipped elements keep their original object. The same flag goes to transformWorld, which
        // has to pass over the same elements, or it would change an object that undo relies on.
        if (!cloud || (mWithVisibilityOnly && !cloud->hasVisibility()))
            continue;
        element->setStereoPointCloud(
            VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud(*cloud)));
        replaced.append(WorkspaceObject(element));
    }
    for (const WorkspaceStereoMeshPtr& element : d.stereoMeshes()) {
        const auto mesh = element->getStereoMesh();
        if (!mesh || (mWithVisibilityOnly && !mesh->hasVisibility()))
            continue;
        element->setStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*mesh)));
        replaced.append(WorkspaceObject(element));
    }
    if (mSteps.empty()) {
        const std::vector<double> applied = appliedTranslation();
        d.transformWorld(applied, mEulerAngles, mScale, mWithVisibilityOnly);
        moveBoxAndKeyPoints(d, applied, mEulerAngles, mScale, false);
    }
    // Each step starts from the result of the one before, and the box and key points follow within
    // the same step to stay in line with the elements.
    for (const WorldStep& step : mSteps) {
        d.transformWorld(step.translation, step.rotation, step.scale, mWithVisibilityOnly);
        moveBoxAndKeyPoints(d, step.translation, step.rotation, step.scale, false);
    }
    // Has to follow the matrix, because a difference from mBefore is how most moved positions are
    // recognised.
    if (mPointMap)
        mapMovedPositions(d);
    mAfter = std::make_unique<Geometry>(Geometry::take(d));
    // Announced only now, so that listeners find the final coordinates and not copies still
    // waiting to be moved.
    for (const WorkspaceObject& element : replaced)
        d.changeElement(element, WorkspaceDocument::ElementChange::Replaced);
}

namespace {

// The map's place of a position that moved (now differs from before).
template <class V> bool mappedPlace(const WorldTransformationCommand::PointMap& map, const V& before, const V& now,
                                    Eigen::Vector3d& place)
{
    // The sizes are tested first because Eigen's == needs equal dimensions; this also leaves empty
    // positions alone. Exact comparison suffices, as a position that nothing touched still holds
    // identical numbers.
    if (before.size() != 3 || now.size() != 3 || before == now)
        return false;
    // The map takes the old place, since it describes the whole change by itself; given the
    // matrix's result it would move the point twice.
    place = map(Eigen::Vector3d(before));
    return place.allFinite();
}

// Columns are not tested for having moved; the caller decides that for the whole matrix. A column
// without a finite place keeps what now holds, the matrix's result. Columns pair by index, so
// differing shapes leave now unchanged.
template <class M> void mapColumnsFrom(const WorldTransformationCommand::PointMap& map, const M& before, M& now)
{
    if (before.rows() != 3 || before.cols() != now.cols() || now.rows() != 3)
        return;
    for (Eigen::Index i = 0; i < now.cols(); ++i) {
        const Eigen::Vector3d place = map(Eigen::Vector3d(before.col(i)));
        if (place.allFinite())
            now.col(i) = place;
    }
}

} // namespace

// Needs mBefore set and the document already moved by the matrix. New places are computed from
// mBefore; the current values show what moved and remain as the fallback.
void WorldTransformationCommand::mapMovedPositions(WorkspaceDocument& d) const
{
    const Geometry& before = *mBefore;
    Eigen::Vector3d place;
    const QVector<WorkspaceControlPointPtr> controls = d.controlPoints();
    for (int i = 0; i < controls.size() && i < int(before.controlPositions.size()); ++i) {
        if (mappedPlace(mPointMap, before.controlPositions[std::size_t(i)], controls[i]->position(), place))
            controls[i]->setPosition(place);
        // Tested apart from the position, so either can be mapped without the other.
        if (mappedPlace(mPointMap, before.controlKnown[std::size_t(i)], controls[i]->knownCoordinates(), place))
            controls[i]->setKnownCoordinates(place);
    }
    const QVector<WorkspaceCameraPtr> cameras = d.getCameras(true);
    for (int i = 0; i < cameras.size() && i < int(before.cameras.size()); ++i) {
        DozuViD::Camera& camera = *cameras[i]->getCamera();
        const Geometry::Pose& pose = before.cameras[std::size_t(i)];
        if (pose.rotation.rows() != 3 || pose.rotation.cols() != 3 || pose.translation.size() != 3 ||
            camera.getRotation().rows() != 3 || camera.getRotation().cols() != 3)
            continue;
        const Eigen::Vector3d centre = -(pose.rotation.transpose() * pose.translation);
        if (!centre.allFinite() || camera.getTranslation() == pose.translation)
            continue;
        place = mPointMap(centre);
        if (place.allFinite())
            camera.setTranslation(-(camera.getRotation() * place));
    }
    const QVector<WorkspacePointCloudPtr> sparse = d.pointClouds();
    for (int i = 0; i < sparse.size() && i < int(before.sparse.size()); ++i) {
        const std::vector<DozuViD::Point*>& points = sparse[i]->getPointCloud()->getPoints();
        const std::vector<Eigen::MatrixXd>& old = before.sparse[std::size_t(i)].positions;
        for (std::size_t k = 0; k < points.size() && k < old.size(); ++k)
            if (points[k] && mappedPlace(mPointMap, old[k], points[k]->getPosition(), place))
                points[k]->getPosition() = place;
    }
    // The dense clouds and meshes that moved are copies; the originals hold
    // the places before.
    const QVector<WorkspaceStereoPointCloudPtr> dense = d.stereoPointClouds();
    for (int i = 0; i < dense.size() && i < int(before.clouds.size()); ++i) {
        const auto original = before.clouds[std::size_t(i)];
        const auto moved = dense[i]->getStereoPointCloud();
        // Equal pointers mean that move made no copy; writing here would alter the very object
        // mBefore keeps for undo.
        if (!original || !moved || original == moved)
            continue;
        mapColumnsFrom(mPointMap, original->positions(), moved->positions());
        const auto& from = original->densificationPositions();
        if (from.cols() > 0 && from.cols() == moved->densificationPositions().cols()) {
            // Quantised positions are unpacked, mapped as doubles and packed again. Starting from
            // the moved ones gives mapColumnsFrom its fallback for columns without a finite place.
            Eigen::Matrix<double, 3, Eigen::Dynamic> places = moved->densificationPositions().toMatrix();
            mapColumnsFrom(mPointMap, Eigen::Matrix<double, 3, Eigen::Dynamic>(from.toMatrix()), places);
            moved->densificationPositions() = VeskBramor::QuantisedPositions(places);
        }
    }
    const QVector<WorkspaceStereoMeshPtr> meshes = d.stereoMeshes();
    for (int i = 0; i < meshes.size() && i < int(before.meshes.size()); ++i) {
        const auto original = before.meshes[std::size_t(i)];
        const auto moved = meshes[i]->getStereoMesh();
        if (original && moved && original != moved)
            mapColumnsFrom(mPointMap, original->vertices(), moved->vertices());
    }
    // There is no second mesh object to compare with here; the old vertices are the values saved
    // in mBefore.
    const QVector<WorkspaceStereoTexturedMeshPtr> textured = d.stereoTexturedMeshes();
    for (int i = 0; i < textured.size() && i < int(before.textured.size()); ++i)
        if (const auto mesh = textured[i]->getStereoTexturedMesh())
            mapColumnsFrom(mPointMap, before.textured[std::size_t(i)].vertices, mesh->mVertices);
    // Null lines were saved as empty lists, so line and vertex indices still pair up with the
    // saved ones.
    const QVector<WorkspaceDrawingElementPtr> drawn = d.drawingElements();
    for (int i = 0; i < drawn.size() && i < int(before.drawings.size()); ++i) {
        const WorkspaceDrawingElement::PolylineList& lines = drawn[i]->polylines();
        const std::vector<Drawing::Polyline::Points>& old = before.drawings[std::size_t(i)];
        for (int l = 0; l < lines.size() && l < int(old.size()); ++l)
            if (lines[l])
                for (int k = 0; k < lines[l]->size() && k < int(old[std::size_t(l)].size()); ++k)
                    if (mappedPlace(mPointMap, old[std::size_t(l)][std::size_t(k)], lines[l]->point(k), place))
                        lines[l]->point(k) = place;
    }
}

void WorldTransformationCommand::undo()
{
    WorkspaceDocument* d = document();
    if (!d)
        return;
    // Keep never touched the reference system, so a view changed since redo stays. Otherwise it
    // goes back before put, whose objectsTransformed signal then finds view and elements in
    // agreement.
    if (mReferenceMode != Keep)
        d->setRenderingReferenceSystem(mSavedReferenceTranslation, mSavedReferenceScale, mSavedReferenceRotation);
    // ReferenceOnly moved no elements, and without mBefore no move has run, so there is nothing to
    // put back.
    if (mReferenceMode == ReferenceOnly || !mBefore)
        return;
    mBefore->put(*d);
}
