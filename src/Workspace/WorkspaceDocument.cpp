#include "Workspace/WorkspaceDocument.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Geometry>
#include <QCoreApplication>
#include <QFileInfo>

#include "DozuViD/Point.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationServices.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocumentEnvironment.h"

namespace {

WorkspaceDocumentEnvironment& quietEnvironment()
{
    static WorkspaceDocumentEnvironment environment;
    return environment;
}

template <class T>
void removeByIdentity(QVector<VeskCore::Pointer0<T>>& list, const T* element)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].get() == element) {
            list.remove(i);
            return;
        }
    }
}

void releaseName(std::set<std::string>& names, const std::string& name) { names.erase(name); }

// The rotation of the Euler angles (degrees, R = Rx Ry Rz) as a unit axis
// and an angle in radians.
void axisAngle(const std::vector<double>& degrees, Eigen::Vector3d& axis, double& angle)
{
    const double k = M_PI / 180.0;
    const Eigen::Quaterniond q = Eigen::AngleAxisd(degrees[0] * k, Eigen::Vector3d::UnitX()) *
                                 Eigen::AngleAxisd(degrees[1] * k, Eigen::Vector3d::UnitY()) *
                                 Eigen::AngleAxisd(degrees[2] * k, Eigen::Vector3d::UnitZ());
    const Eigen::Quaterniond u(q.normalized().toRotationMatrix());
    const double n2 = u.x() * u.x() + u.y() * u.y() + u.z() * u.z();
    if (n2 < 1e-24) {
        axis = Eigen::Vector3d::UnitX();
        angle = 0.0;
        return;
    }
    angle = 2.0 * std::acos(std::max(-1.0, std::min(1.0, u.w())));
    axis = Eigen::Vector3d(u.x(), u.y(), u.z()) / std::sqrt(n2);
}

} // namespace

WorkspaceDocument::WorkspaceDocument()
    : QObject(nullptr), mUndoStack(new UndoStack), mEnvironment(&quietEnvironment())
{
    resetRenderingReferenceSystem();
}

WorkspaceDocument::~WorkspaceDocument()
{
    cleanup();
    // The commands hold element references; release them while the lists
    // still exist.
    mUndoStack->clear();
    delete mUndoStack;
}

void WorkspaceDocument::setEnvironment(WorkspaceDocumentEnvironment* environment)
{
    mEnvironment = environment ? environment : &quietEnvironment();
}

void WorkspaceDocument::markModified()
{
    mModified = true;
    if (!mChangedSignalBlocked)
        emit changed(true);
}

void WorkspaceDocument::setChanged(bool value)
{
    mModified = value;
    if (!mChangedSignalBlocked)
        emit changed(value);
}

void WorkspaceDocument::setUnitOfMeasurement(const QString& text)
{
    mUnit = text;
    markModified();
    emit unitOfMeasurementChanged(text);
}

void WorkspaceDocument::setProjectionMethod(const QString& text)
{
    mProjection = text;
    markModified();
    emit projectionMethodChanged(text);
}

void WorkspaceDocument::_setFilePath(const QString& path) { mFilePath = QFileInfo(path).absoluteFilePath(); }

void WorkspaceDocument::setProjectFileStream(std::unique_ptr<std::ifstream> stream)
{
    mProjectStream = std::move(stream);
}

void WorkspaceDocument::pushCommand(UndoCommand* command) { mUndoStack->push(command); }

std::string WorkspaceDocument::makeUniqueName(const std::string& name) const
{
    std::string candidate = name;
    for (int n = 2; isNameUsed(candidate); ++n)
        candidate = name + " (" + std::to_string(n) + ")";
    return candidate;
}

// ---- adds, removes and renames

namespace {

// The engine object an element shows under its own name; none for the kinds
// without one.
VeskCore::Object* engineOf(const WorkspaceCamera& e) { return e.getCamera().get(); }
VeskCore::Object* engineOf(const WorkspacePointCloud& e) { return e.getPointCloud().get(); }
VeskCore::Object* engineOf(const WorkspaceStereoPointCloud& e) { return e.getStereoPointCloud().get(); }
VeskCore::Object* engineOf(const WorkspaceStereoMesh& e) { return e.getStereoMesh().get(); }
VeskCore::Object* engineOf(const WorkspaceStereoTexturedMesh& e) { return e.getStereoTexturedMesh().get(); }
VeskCore::Object* engineOf(const WorkspaceControlPoint&) { return nullptr; }
VeskCore::Object* engineOf(const WorkspaceDrawingElement&) { return nullptr; }

// The dense engines compute with the application's settings.
template <class T>
void useApplicationSettings(const T&)
{
}
void useApplicationSettings(const WorkspaceStereoPointCloud& e)
{
    if (e.getStereoPointCloud())
        e.getStereoPointCloud()->setSettings(ApplicationServices::settings());
}
void useApplicationSettings(const WorkspaceStereoMesh& e)
{
    if (e.getStereoMesh())
        e.getStereoMesh()->setSettings(ApplicationServices::settings());
}

} // namespace

template <class T, class Signal>
void WorkspaceDocument::addElement(QVector<VeskCore::Pointer0<T>>& list, const VeskCore::Pointer0<T>& element,
                                   AddOrder order, Signal signal)
{
    element->setName(makeUniqueName(element->getName()));
    if (VeskCore::Object* engine = engineOf(*element))
        engine->setName(element->getName());
    if (order != AddOrder::NameAfterSignal)
        mUsedNames.insert(element->getName());
    useApplicationSettings(*element);
    list.append(element);
    if (order == AddOrder::SignalThenModified)
        signal();
    markModified();
    if (order != AddOrder::SignalThenModified)
        signal();
    if (order == AddOrder::NameAfterSignal)
        mUsedNames.insert(element->getName());
}

template <class T, class Signal>
void WorkspaceDocument::removeElement(QVector<VeskCore::Pointer0<T>>& list, const VeskCore::Pointer0<T>& element,
                                      Signal aboutToBeRemoved)
{
    const VeskCore::Pointer0<T> keep = element;
    aboutToBeRemoved(keep.get());
    removeByIdentity(list, keep.get());
    releaseName(mUsedNames, keep->getName());
    if (VeskCore::Object* engine = engineOf(*keep))
        releaseName(mUsedNames, engine->getName());
    markModified();
}

template <class T>
QString WorkspaceDocument::renameElement(const VeskCore::Pointer0<T>& element, const QString& name)
{
    const QString old = QString::fromStdString(element->getName());
    VeskCore::Object* engine = engineOf(*element);
    releaseName(mUsedNames, element->getName());
    if (engine)
        releaseName(mUsedNames, engine->getName());
    const std::string n = makeUniqueName(name.toStdString());
    element->setName(n);
    if (engine)
        engine->setName(n);
    mUsedNames.insert(n);
    markModified();
    return old;
}

void WorkspaceDocument::addCamera(const WorkspaceCameraPtr& camera)
{
    addElement(mCameras, camera, AddOrder::ModifiedThenSignal, [&] { emit cameraAdded(camera.get()); });
}

void WorkspaceDocument::addPointCloud(const WorkspacePointCloudPtr& cloud)
{
    addElement(mPointClouds, cloud, AddOrder::SignalThenModified, [&] { emit pointCloudAdded(cloud.get()); });
}

void WorkspaceDocument::addStereoPointCloud(const WorkspaceStereoPointCloudPtr& cloud)
{
    addElement(mStereoPointClouds, cloud, AddOrder::ModifiedThenSignal,
               [&] { emit stereoPointCloudAdded(cloud.get()); });
}

void WorkspaceDocument::addStereoMesh(const WorkspaceStereoMeshPtr& mesh)
{
    addElement(mStereoMeshes, mesh, AddOrder::ModifiedThenSignal, [&] { emit stereoMeshAdded(mesh.get()); });
}

void WorkspaceDocument::addStereoTexturedMesh(const WorkspaceStereoTexturedMeshPtr& mesh)
{
    addElement(mStereoTexturedMeshes, mesh, AddOrder::ModifiedThenSignal,
               [&] { emit stereoTexturedMeshAdded(mesh.get()); });
}

void WorkspaceDocument::addControlPoint(const WorkspaceControlPointPtr& point)
{
    addElement(mControlPoints, point, AddOrder::NameAfterSignal, [&] {
        emit controlPointsChanged();
        emit controlPointAdded(point.get());
    });
}

void WorkspaceDocument::addDrawingElement(const WorkspaceDrawingElementPtr& drawing)
{
    addElement(mDrawingElements, drawing, AddOrder::ModifiedThenSignal,
               [&] { emit drawingElementAdded(drawing.get()); });
}

void WorkspaceDocument::addDistance(const WorkspaceDistancePtr& distance)
{
    mDistances.append(distance);
    markModified();
    emit controlDistancesChanged();
}

void WorkspaceDocument::removeCamera(const WorkspaceCameraPtr& camera)
{
    removeElement(mCameras, camera, [this](WorkspaceCamera* e) { emit cameraAboutToBeRemoved(e); });
}

void WorkspaceDocument::removePointCloud(const WorkspacePointCloudPtr& cloud)
{
    removeElement(mPointClouds, cloud, [this](WorkspacePointCloud* e) { emit pointCloudAboutToBeRemoved(e); });
}

void WorkspaceDocument::removeStereoPointCloud(const WorkspaceStereoPointCloudPtr& cloud)
{
    removeElement(mStereoPointClouds, cloud,
                  [this](WorkspaceStereoPointCloud* e) { emit stereoPointCloudAboutToBeRemoved(e); });
}

void WorkspaceDocument::removeStereoMesh(const WorkspaceStereoMeshPtr& mesh)
{
    removeElement(mStereoMeshes, mesh, [this](WorkspaceStereoMesh* e) { emit stereoMeshAboutToBeRemoved(e); });
}

void WorkspaceDocument::removeStereoTexturedMesh(const WorkspaceStereoTexturedMeshPtr& mesh)
{
    removeElement(mStereoTexturedMeshes, mesh,
                  [this](WorkspaceStereoTexturedMesh* e) { emit stereoTexturedMeshAboutToBeRemoved(e); });
}

void WorkspaceDocument::removeDrawingElement(const WorkspaceDrawingElementPtr& drawing)
{
    removeElement(mDrawingElements, drawing,
                  [this](WorkspaceDrawingElement* e) { emit drawingElementAboutToBeRemoved(e); });
}

void WorkspaceDocument::removeControlPoint(const WorkspaceControlPointPtr& point)
{
    const WorkspaceControlPointPtr keep = point;
    const std::string name = keep->getName();
    removeByIdentity(mControlPoints, keep.get());
    markModified();
    emit controlPointRemoved(name);
    emit controlPointsChanged();
    releaseName(mUsedNames, name);
}

void WorkspaceDocument::removeDistance(const WorkspaceDistancePtr& distance)
{
    const WorkspaceDistancePtr keep = distance;
    removeByIdentity(mDistances, keep.get());
    markModified();
    emit controlDistancesChanged();
}

void WorkspaceDocument::renameCamera(const WorkspaceCameraPtr& camera, const QString& name)
{
    emit cameraRenamed(camera.get(), renameElement(camera, name));
}

void WorkspaceDocument::renamePointCloud(const WorkspacePointCloudPtr& cloud, const QString& name)
{
    emit pointCloudRenamed(cloud.get(), renameElement(cloud, name));
}

void WorkspaceDocument::renameStereoPointCloud(const WorkspaceStereoPointCloudPtr& cloud, const QString& name)
{
    emit stereoPointCloudRenamed(cloud.get(), renameElement(cloud, name));
}

void WorkspaceDocument::renameStereoMesh(const WorkspaceStereoMeshPtr& mesh, const QString& name)
{
    emit stereoMeshRenamed(mesh.get(), renameElement(mesh, name));
}

void WorkspaceDocument::renameStereoTexturedMesh(const WorkspaceStereoTexturedMeshPtr& mesh, const QString& name)
{
    emit stereoTexturedMeshRenamed(mesh.get(), renameElement(mesh, name));
}

void WorkspaceDocument::renameControlPoint(const WorkspaceControlPointPtr& point, const QString& name)
{
    const std::string old = renameElement(point, name).toStdString();
    emit controlPointRenamed(point->getName(), old);
    emit controlPointsChanged();
}

void WorkspaceDocument::renameDrawingElement(const WorkspaceDrawingElementPtr& drawing, const QString& name)
{
    emit drawingElementRenamed(drawing.get(), renameElement(drawing, name));
}

void WorkspaceDocument::rotateCamera(const WorkspaceCameraPtr& camera, float delta)
{
    camera->rotate(delta);
    markModified();
    emit cameraRotated(camera.get(), delta);
}

// ---- queries

bool WorkspaceDocument::arePhotosAvailable() const { return mPhotosAvailable && getNumberOfCameras(false) > 0; }

bool WorkspaceDocument::isEmpty() const
{
    return getNumberOfCameras(false) == 0 && mPointClouds.isEmpty() && mStereoPointClouds.isEmpty() &&
           mStereoTexturedMeshes.isEmpty();
}

QVector<WorkspaceStereoPointCloudPtr> WorkspaceDocument::getStereoPointClouds(bool all) const
{
    if (all)
        return mStereoPointClouds;
    QVector<WorkspaceStereoPointCloudPtr> seen;
    for (const WorkspaceStereoPointCloudPtr& cloud : mStereoPointClouds)
        if (cloud->getStereoPointCloud() && cloud->getStereoPointCloud()->hasVisibility())
            seen.append(cloud);
    return seen;
}

QVector<WorkspaceStereoMeshPtr> WorkspaceDocument::getStereoMeshes(bool all) const
{
    if (all)
        return mStereoMeshes;
    QVector<WorkspaceStereoMeshPtr> seen;
    for (const WorkspaceStereoMeshPtr& mesh : mStereoMeshes)
        if (mesh->getStereoMesh() && mesh->getStereoMesh()->hasVisibility())
            seen.append(mesh);
    return seen;
}

QVector<WorkspaceObject> WorkspaceDocument::getStructuredWorkspaceObjects() const
{
    QVector<WorkspaceObject> models;
    for (const WorkspaceStereoPointCloudPtr& cloud : mStereoPointClouds)
        if (!cloud->getStereoPointCloud() || !cloud->getStereoPointCloud()->hasVisibility())
            models.append(WorkspaceObject(cloud));
    for (const WorkspaceStereoMeshPtr& mesh : mStereoMeshes)
        if (!mesh->getStereoMesh() || !mesh->getStereoMesh()->hasVisibility())
            models.append(WorkspaceObject(mesh));
    return models;
}

double WorkspaceDocument::getStereoPointCloudSpacing(const WorkspaceStereoPointCloudPtr& cloud) const
{
    return cloud->getStereoPointCloud()->getAverageSpacing();
}

QVector<WorkspaceCameraPtr> WorkspaceDocument::getCameras(bool all) const
{
    if (all)
        return mCameras;
    QVector<WorkspaceCameraPtr> oriented;
    for (const WorkspaceCameraPtr& camera : mCameras)
        if (camera->getCamera() && camera->getCamera()->isOriented())
            oriented.append(camera);
    return oriented;
}

int WorkspaceDocument::getNumberOfCameras(bool all) const
{
    return all ? mCameras.size() : getCameras(false).size();
}

namespace {

template <class T>
void appendObjects(QVector<WorkspaceObject>& out, const QVector<VeskCore::Pointer0<T>>& list, const QString* name)
{
    for (const VeskCore::Pointer0<T>& e : list)
        if (!name || QString::fromStdString(e->getName()) == *name)
            out.append(WorkspaceObject(e));
}

} // namespace

QVector<WorkspaceObject> WorkspaceDocument::objectsInOrder(const QString* name, bool allDense) const
{
    QVector<WorkspaceObject> out;
    appendObjects(out, getCameras(false), name);
    appendObjects(out, mPointClouds, name);
    appendObjects(out, allDense ? mStereoPointClouds : getStereoPointClouds(false), name);
    appendObjects(out, allDense ? mStereoMeshes : getStereoMeshes(false), name);
    appendObjects(out, mDrawingElements, name);
    appendObjects(out, mStereoTexturedMeshes, name);
    appendObjects(out, mControlPoints, name);
    appendObjects(out, mDistances, name);
    return out;
}

WorkspaceObject WorkspaceDocument::findObjectByName(const QString& name) const
{
    const QVector<WorkspaceObject> found = objectsInOrder(&name, true);
    return found.isEmpty() ? WorkspaceObject() : found.front();
}

QVector<WorkspaceObject> WorkspaceDocument::getAllWorkspaceObjects() const { return objectsInOrder(nullptr, false); }

namespace {

// The box around the positions of every element that has some;
// positions(element, points) fills points and says whether it had any.
template <class List, class Positions>
VeskCore::AABB boxOfAll(const List& elements, Positions positions)
{
    VeskCore::AABB box;
    bool first = true;
    for (const auto& element : elements) {
        Eigen::MatrixXd points;
        if (!positions(element, points))
            continue;
        VeskCore::AABB part;
        part.compute(points);
        if (first)
            box = part;
        else
            box.merge(part);
        first = false;
    }
    return box;
}

} // namespace

VeskCore::AABB WorkspaceDocument::boundingBox() const
{
    if (!mPointClouds.isEmpty()) {
        const VeskCore::Pointer0<DozuViD::PointCloud> cloud = mPointClouds.front()->getPointCloud();
        cloud->computeBoundingBox(Eigen::MatrixXd::Identity(3, 3), 1, 0.05f);
        return cloud->getBoundingBox();
    }
    if (!mStereoPointClouds.isEmpty())
        return boxOfAll(mStereoPointClouds, [](const WorkspaceStereoPointCloudPtr& element, Eigen::MatrixXd& points) {
            const auto cloud = element->getStereoPointCloud();
            if (cloud)
                points = cloud->getAllPositions();
            return static_cast<bool>(cloud);
        });
    if (!mStereoMeshes.isEmpty())
        return boxOfAll(mStereoMeshes, [](const WorkspaceStereoMeshPtr& element, Eigen::MatrixXd& points) {
            const auto mesh = element->getStereoMesh();
            if (mesh)
                points = mesh->vertices();
            return static_cast<bool>(mesh);
        });
    VeskCore::AABB empty;
    empty.min = Eigen::VectorXd();
    empty.max = Eigen::VectorXd();
    return empty;
}

double WorkspaceDocument::getPointCloudSpacing(const WorkspacePointCloudPtr& cloud) const
{
    return cloud->getPointCloud()->getAverageSpacing();
}

void WorkspaceDocument::getBoundingBox(std::vector<double>& size, std::vector<double>& position,
                                       std::vector<double>& orientation) const
{
    mEnvironment->getBoundingBox(size, position, orientation);
}

QVector<CameraKeyPoint> WorkspaceDocument::cameraKeyPoints() const { return mEnvironment->cameraKeyPoints(); }

// ---- rendering reference system

void WorkspaceDocument::resetRenderingReferenceSystem()
{
    mReferenceTranslation = {0.0, 0.0, 0.0};
    mReferenceScale = 1.0;
    mReferenceRotation = {0.0, 0.0, 0.0, 1.0};
    const VeskCore::Settings* settings = ApplicationServices::settings();
    const QString up = settings ? QString::fromStdString(settings->getString("Application", "UpAxis")) : "Z";
    if (up.compare("Y", Qt::CaseInsensitive) != 0) {
        const double h = std::sqrt(2.0) / 2.0;
        mReferenceRotation = {-h, 0.0, 0.0, h};
    }
    emit renderingReferenceSystemChanged();
}

void WorkspaceDocument::setRenderingReferenceSystem(const std::vector<double>& translation, double scale,
                                                    const std::vector<double>& rotation)
{
    mReferenceTranslation = translation;
    mReferenceScale = scale;
    mReferenceRotation = rotation;
    emit renderingReferenceSystemChanged();
}

Eigen::Vector3d WorkspaceDocument::renderingReferenceTranslation() const
{
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    for (int i = 0; i < 3 && i < int(mReferenceTranslation.size()); ++i)
        t(i) = mReferenceTranslation[i];
    return t;
}

Eigen::Vector4d WorkspaceDocument::renderingReferenceRotation() const
{
    Eigen::Vector4d q(0, 0, 0, 1);
    for (int i = 0; i < 4 && i < int(mReferenceRotation.size()); ++i)
        q(i) = mReferenceRotation[i];
    return q;
}

// ---- world transformation

void WorkspaceDocument::transformWorld(const std::vector<double>& translation, const std::vector<double>& rotation,
                                       double scale, bool withVisibilityOnly)
{
    applyWorld(translation, rotation, scale, false, withVisibilityOnly);
}

void WorkspaceDocument::inverseTransformWorld(const std::vector<double>& translation,
                                              const std::vector<double>& rotation, double scale,
                                              bool withVisibilityOnly)
{
    applyWorld(translation, rotation, scale, true, withVisibilityOnly);
}

void WorkspaceDocument::applyWorld(const std::vector<double>& translation, const std::vector<double>& rotation,
                                   double scale, bool inverse, bool withVisibilityOnly)
{
    const Eigen::Vector3d t0(translation[0], translation[1], translation[2]);
    const bool translating = t0.cwiseAbs().maxCoeff() > 1e-12;
    const bool rotating =
        std::abs(rotation[0]) > 1e-12 || std::abs(rotation[1]) > 1e-12 || std::abs(rotation[2]) > 1e-12;
    const bool scaling = !(scale == 0.0) && !(scale == 1.0);
    Eigen::Vector3d axis;
    double angle = 0.0;
    axisAngle(rotation, axis, angle);

    // Forward: scale, rotate, translate. Back: translate by -t, rotate by
    // -angle, scale by 1/s, which undoes a negative scale as well.
    const Eigen::Vector3d t = inverse ? Eigen::Vector3d(-t0) : t0;
    const double a = inverse ? -angle : angle;
    const double f = inverse ? 1.0 / scale : scale;
    auto steps = [&](auto&& doScale, auto&& doRotate, auto&& doTranslate) {
        if (!inverse) {
            if (scaling) doScale();
            if (rotating) doRotate();
            if (translating) doTranslate();
        } else {
            if (translating) doTranslate();
            if (rotating) doRotate();
            if (scaling) doScale();
        }
    };

    // The forward operation leaves control points without a valid related
    // object in place, so the inverse must leave the same ones.
    for (const WorkspaceControlPointPtr& point : mControlPoints) {
        if (!point->toWorkspaceObject().isValid())
            continue;
        steps([&] { point->scale(f); }, [&] { point->rotate(axis, a); }, [&] { point->translate(t); });
    }
    for (const WorkspaceCameraPtr& element : mCameras) {
        const VeskCore::Pointer0<DozuViD::Camera> camera = element->getCamera();
        steps([&] { camera->scale(f, f, f); }, [&] { camera->rotate(axis(0), axis(1), axis(2), a); },
              [&] { camera->translate(t(0), t(1), t(2)); });
    }
    for (const WorkspacePointCloudPtr& element : mPointClouds) {
        const VeskCore::Pointer0<DozuViD::PointCloud> cloud = element->getPointCloud();
        steps([&] { cloud->scale(f, f, f); }, [&] { cloud->rotate(axis(0), axis(1), axis(2), a, true); },
              [&] { cloud->translate(t(0), t(1), t(2), true); });
    }
    for (const WorkspaceStereoPointCloudPtr& element : mStereoPointClouds) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
        if (!cloud || (withVisibilityOnly && !cloud->hasVisibility()))
            continue;
        steps([&] { cloud->scale(f, f, f); }, [&] { cloud->rotate(axis(0), axis(1), axis(2), a); },
              [&] { cloud->translate(t(0), t(1), t(2)); });
    }
    for (const WorkspaceStereoMeshPtr& element : mStereoMeshes) {
        const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = element->getStereoMesh();
        if (!mesh || (withVisibilityOnly && !mesh->hasVisibility()))
            continue;
        steps([&] { mesh->scale(f, f, f); }, [&] { mesh->rotate(axis(0), axis(1), axis(2), a); },
              [&] { mesh->translate(t(0), t(1), t(2)); });
    }
    // Textured meshes always move: their vertices, and normals by the turn.
    for (const WorkspaceStereoTexturedMeshPtr& element : mStereoTexturedMeshes) {
        const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh = element->getStereoTexturedMesh();
        if (!mesh || mesh->mVertices.rows() != 3)
            continue;
        const Eigen::Matrix3d turn = Eigen::AngleAxisd(a, axis).toRotationMatrix();
        steps([&] { mesh->mVertices *= f; },
              [&] {
                  mesh->mVertices = turn * mesh->mVertices;
                  if (mesh->mNormals.rows() == 3)
                      mesh->mNormals = turn.cast<float>() * mesh->mNormals;
              },
              [&] { mesh->mVertices.colwise() += t; });
    }
    for (const WorkspaceDrawingElementPtr& drawing : mDrawingElements)
        steps([&] { drawing->scale(f); }, [&] { drawing->rotate(axis, a); }, [&] { drawing->translate(t); });

    markModified();
    emit objectsTransformed();
    emit controlPointsChanged();
}

// ---- closing

void WorkspaceDocument::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void WorkspaceDocument::cleanupFast()
{
    if (mProjectStream) {
        mProjectStream->close();
        mProjectStream.reset();
    }
}

void WorkspaceDocument::cleanup()
{
    const bool wasEmpty = isEmpty();
    mChangedSignalBlocked = true;
    emit aboutToBeCleaned();
    processEvents();
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    if (!wasEmpty) {
        progress->start("Cleaning Workspace...", false, false);
        progress->resetTicks(0, "Cleaning Workspace...");
    }
    if (VeskCore::Settings* settings = ApplicationServices::settings())
        settings->setValue("Application", "SaveImagesAsPaths", true);
    mUsedNames.clear();
    processEvents();

    for (const WorkspaceCameraPtr& camera : QVector<WorkspaceCameraPtr>(mCameras)) {
        if (camera->getCamera())
            camera->getCamera()->clearPoints();
        removeCamera(camera);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    for (const WorkspacePointCloudPtr& cloud : QVector<WorkspacePointCloudPtr>(mPointClouds)) {
        if (cloud->getPointCloud())
            for (DozuViD::Point* point : cloud->getPointCloud()->getPoints())
                point->getCameras().clear();
        removePointCloud(cloud);
        processEvents();
    }
    for (const WorkspaceStereoPointCloudPtr& cloud : QVector<WorkspaceStereoPointCloudPtr>(mStereoPointClouds)) {
        removeStereoPointCloud(cloud);
        processEvents();
    }
    for (const WorkspaceStereoMeshPtr& mesh : QVector<WorkspaceStereoMeshPtr>(mStereoMeshes)) {
        removeStereoMesh(mesh);
        processEvents();
    }
    for (const WorkspaceControlPointPtr& point : QVector<WorkspaceControlPointPtr>(mControlPoints))
        removeControlPoint(point);
    processEvents();
    for (const WorkspaceDistancePtr& distance : QVector<WorkspaceDistancePtr>(mDistances))
        removeDistance(distance);
    for (const WorkspaceDrawingElementPtr& drawing : QVector<WorkspaceDrawingElementPtr>(mDrawingElements))
        removeDrawingElement(drawing);
    for (const WorkspaceStereoTexturedMeshPtr& mesh : QVector<WorkspaceStereoTexturedMeshPtr>(mStereoTexturedMeshes)) {
        removeStereoTexturedMesh(mesh);
        processEvents();
    }

    mProjection.clear();
    mModified = true;
    emit projectionMethodChanged(mProjection);
    cleanupFast();
    mUndoStack->clear();
    mFilePath.clear();
    mEnvironment->clearScene();
    resetRenderingReferenceSystem();
    mEnvironment->cleanTemporaryFolder();
    mModified = false;
    mChangedSignalBlocked = false;
    emit changed(false);
    emit cleaned();
    mPhotosAvailable = true;
    if (!wasEmpty)
        progress->finish();
    mEnvironment->resetView();
}
