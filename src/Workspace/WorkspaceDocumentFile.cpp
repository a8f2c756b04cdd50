// Loading and saving the open project.
#include "Workspace/WorkspaceDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationServices.h"
#include "DozuViD/MirvoContainer.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/MiravelImport.h"
#include "Workspace/WorkspaceImporter.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceDocumentEnvironment.h"
#include "Workspace/WorkspaceSerializer.h"

namespace {

void processAll()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

} // namespace

WorkspaceDocument::PhotoCheck WorkspaceDocument::checkPhotos(const QVector<WorkspaceCameraPtr>& cameras,
                                                             const QString& projectPath)
{
    PhotoCheck check;
    QString searchFolder = QFileInfo(projectPath).absolutePath();
    QString lastSuffix;
    for (const WorkspaceCameraPtr& element : cameras) {
        processAll();
        if (!element)
            continue;
        check.photosByPath = check.photosByPath || element->isImageStoredAsPath();
        const VeskCore::Pointer0<DozuViD::Camera> camera = element->getCamera();
        if (!camera)
            continue;
        const QString recorded = QString::fromStdString(camera->getImagePath());
        if (fileExists(recorded))
            continue;
        const QFileInfo photo(recorded);
        QString first = searchFolder + "/" + photo.fileName();
        const QString second = searchFolder + "/" + photo.completeBaseName() + "." + lastSuffix;
        if (!fileExists(first) && (lastSuffix.isEmpty() || !fileExists(second))) {
            mEnvironment->showWarningMessage("Failed to load " + QString::fromStdString(element->getName()));
            const QString chosen =
                mEnvironment->locateFile("Locate file " + photo.fileName(), first, "*." + photo.suffix());
            first = chosen;
            searchFolder = QFileInfo(chosen).absolutePath();
            lastSuffix = QFileInfo(chosen).suffix();
            check.located = true;
        }
        if (!fileExists(first) && (lastSuffix.isEmpty() || !fileExists(second))) {
            check.allFound = false;
            break;
        }
        const QString found = fileExists(first) ? first : second;
        QString newPath = found;
        if (!check.photosByPath) {
            // The project keeps its photographs inside the file: the copy
            // goes into the temporary folder under a name that stays there.
            const QString target =
                QString::fromStdString(ApplicationServices::tempPath() +
                                       safeFileNameComponent(QFileInfo(found).fileName().toStdString()));
            if (QFileInfo(target).absoluteFilePath() != QFileInfo(found).absoluteFilePath()) {
                QFile::remove(target);
                VeskCore::logLine("Copying ", found.toStdString(), " to ", target.toStdString());
                QFile::copy(found, target);
            }
            newPath = target;
        }
        camera->setImagePath(newPath.toStdString(), camera->getWidth(), camera->getHeight());
        check.pathChanged = true;
    }
    return check;
}

void WorkspaceDocument::load(QString filePath, bool userRequested)
{
    cleanup();
    auto loader = std::make_unique<WorkspaceAsyncLoader>(filePath, userRequested);
    bool result = false;
    std::ifstream* stream = nullptr;
    waitForFuture(QtConcurrent::run([&] { result = loader->load(stream); }));
    if (!result) {
        mEnvironment->showErrorMessage("Unable to load the file. The file is corrupted or it's not valid.Check the "
                                       "log for more information.");
        return;
    }
    mProjectStream.reset(stream);
    if (userRequested)
        _setFilePath(filePath);

    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    mChangedSignalBlocked = true;
    progress->start("Preparing Workspace...", false, false);
    progress->resetTicks(0, "Preparing Workspace...");

    bool savedByNotice = false;
    WorkspaceSerializer* root = loader->serializer();
    if (!root) {
        progress->finish();
        mEnvironment->showWarningMessage("Failed to load file. Please check log file for more details.");
        // Nothing was added: the change signal must not stay blocked.
        mChangedSignalBlocked = false;
    } else {
        const PhotoCheck photos = checkPhotos(root->cameras(), loader->filePath());
        if (VeskCore::Settings* settings = ApplicationServices::settings())
            settings->setValue("Application", "SaveImagesAsPaths", photos.photosByPath);
        if (!photos.allFound)
            mEnvironment->showWarningMessage(
                "Failed to load some images. The workspace will be opened without the original images. Any "
                "computation involving the original photos will not be possible.");
        mPhotosAvailable = photos.allFound;

        Eigen::Vector3d t;
        Eigen::Vector4d q;
        double s = 1.0;
        root->getRenderingReferenceSystem(t, s, q);
        setRenderingReferenceSystem({t(0), t(1), t(2)}, s, {q(0), q(1), q(2), q(3)});
        processAll();

        for (const WorkspaceCameraPtr& camera : root->cameras()) {
            if (!camera)
                continue;
            addCamera(camera);
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        }
        for (const WorkspacePointCloudPtr& cloud : root->pointClouds()) {
            if (!cloud)
                continue;
            addPointCloud(cloud);
            processAll();
        }
        for (const WorkspaceStereoPointCloudPtr& cloud : root->stereoPointClouds()) {
            if (!cloud)
                continue;
            addStereoPointCloud(cloud);
            processAll();
        }
        for (const WorkspaceStereoMeshPtr& mesh : root->stereoMeshes()) {
            if (!mesh)
                continue;
            addStereoMesh(mesh);
            processAll();
        }
        for (const WorkspaceControlPointPtr& point : root->controlPoints()) {
            if (!point)
                continue;
            addControlPoint(point);
            processAll();
        }
        for (const WorkspaceDistancePtr& distance : root->distances())
            if (distance)
                addDistance(distance);
        processAll();
        for (const WorkspaceDrawingElementPtr& drawing : root->drawingElements())
            if (drawing)
                addDrawingElement(drawing);
        processAll();

        std::vector<double> size, position, orientation;
        root->getBoundingBox(size, position, orientation);
        double turn = 0.0;
        for (double v : orientation)
            turn += std::abs(v);
        if (!orientation.empty() && turn > 0.0)
            mEnvironment->setBoundingBox(position, size, orientation);

        setUnitOfMeasurement(root->unitOfMeasurement());
        setProjectionMethod(root->projectionMethod());
        mEnvironment->addCameraKeyPoints(root->cameraKeyPoints());

        VeskCore::logLine("Workspace loaded succesfully.");
        processAll();
        emit loaded(mFilePath);

        mChangedSignalBlocked = false;
        setChanged(!userRequested || photos.pathChanged);
        const bool latest = loader->isLatestFormat();
        if (!latest)
            setChanged(true);

        const bool relocated = photos.located && photos.allFound;
        if (!latest || relocated) {
            progress->finish();
            const QString text = relocated ? "The images path has changed." : "A new project format is available.";
            const QString info =
                "It is advisable to save your old workspace. Do you want to save changes to " + mFilePath + "?";
            if (mEnvironment->askToSave(text, info)) {
                mEnvironment->raiseProgress();
                save(mFilePath, true, true);
                savedByNotice = true;
            }
        }
    }

    mEnvironment->showBestAvailableObjects(false);
    if (!savedByNotice)
        progress->finish();
    mEnvironment->resetView();
}

void WorkspaceDocument::importFromMiravel(QString dirPath)
{
    cleanup();
    MiravelImport record(dirPath);
    waitForFuture(QtConcurrent::run([&record] { record.run(); }));
    if (record.succeeded()) {
        const WorkspacePointCloudPtr cloud = record.pointClouds().isEmpty() ? nullptr : record.pointClouds().front();
        if (cloud)
            autoAlignCameras(record.cameras(), cloud, Eigen::Vector3d(0, 1, 0), true, true, this);
        for (const WorkspaceCameraPtr& camera : record.cameras())
            addCamera(camera);
        for (const WorkspacePointCloudPtr& c : record.pointClouds())
            addPointCloud(c);
        if (cloud)
            mEnvironment->recomputeAndResetBoundingBox(cloud);
    }
    mEnvironment->showBestAvailableObjects(false);
    mModified = false;
    if (!mChangedSignalBlocked)
        emit changed(false);
}

void WorkspaceDocument::importFromQVK(QString dirPath)
{
    cleanup();
    WorkspaceImporter importer(this);
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    bool result = false;
    waitForFuture(QtConcurrent::run([&] {
        progress->start("Importing file...", false, false);
        progress->resetTicks(0, "Reading file...");
        result = importer.open(dirPath, nullptr);
    }));
    if (result && importer.relocateImages()) {
        progress->start("Importing file...", false, false);
        progress->resetTicks(0, "Importing...");
        const bool imported = importer.importIntoWorkspace();
        progress->finish();
        mEnvironment->showBestAvailableObjects(false);
        if (!imported)
            mEnvironment->showErrorMessage("Import failed");
        return;
    }
    progress->finish();
    mEnvironment->showErrorMessage("Import failed");
}

void WorkspaceDocument::importFromMirvoQVK(QString dirPath)
{
    VeskCore::Pointer0<VeskBramor::BramorContainer> container(new VeskBramor::BramorContainer(nullptr));
    cleanup();
    WorkspaceImporter importer(this);
    VeskCore::ProgressBar* progress = ApplicationServices::progressBar();
    bool result = false;
    waitForFuture(QtConcurrent::run([&] {
        progress->start("Importing file...", false, false);
        progress->resetTicks(0, "Reading file...");
        VeskCore::InStream in(dirPath.toStdString());
        if (!in.loadFromFile("Pelvar_0430", 1) || in.getNumObjects() == 0)
            return;
        // Anything but an orientation container is refused.
        auto* mirvo = dynamic_cast<DozuViD::MirvoContainer*>(in.getObjectAt(0));
        if (!mirvo)
            return;
        for (const auto& camera : mirvo->getCameras())
            container->addCamera(camera, false);
        for (const auto& cloud : mirvo->getPointClouds())
            container->addSparsePointCloud(cloud);
        result = importer.open(dirPath, container.get());
    }));
    if (result && importer.relocateImages()) {
        progress->start("Importing file...", false, false);
        progress->resetTicks(0, "Importing...");
        if (importer.importIntoWorkspace())
            mEnvironment->showBestAvailableObjects(false);
        progress->finish();
        return;
    }
    progress->finish();
    mEnvironment->showErrorMessage("Import failed");
}

bool WorkspaceDocument::save(QString filePath, bool userRequested, bool onASeparateThread)
{
    WorkspaceAsyncSaver saver(this, filePath, userRequested, onASeparateThread);
    bool result = false;
    std::ifstream* stream = mProjectStream.release();
    if (onASeparateThread) {
        mEnvironment->stopRendering();
        waitForFuture(QtConcurrent::run([&] { result = saver.save(stream); }));
    } else {
        result = saver.save(stream);
    }
    mProjectStream.reset(stream);
    mEnvironment->startRendering();
    if (!result) {
        mEnvironment->showErrorMessage("Unable to save the project. Please try to save to a different location.Check "
                                       "the log for more information.");
        return false;
    }
    if (userRequested) {
        mModified = false;
        if (!mChangedSignalBlocked)
            emit changed(false);
    }
    VeskCore::logLine("Workspace saved to ", filePath.toStdString());
    emit saved(mFilePath);
    return true;
}
