// Loading and saving the open project.
#include "Workspace/ToEnginePath.h"
#include "Workspace/WorkspaceDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "DozuViD/MirvoContainer.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskBramor/BramorEngine.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskIO/PszImporter.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/MiravelImport.h"
#include "Workspace/WorkspaceImporter.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/SceneLevelling.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

void processAll()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Adds the loaded elements of one kind in list order, skipping null ones;
// events are processed after each add unless eachProcessed is false.
template <class T, class Add>
void addEach(const QVector<VeskCore::Pointer0<T>>& list, Add add, bool eachProcessed = true)
{
    for (const VeskCore::Pointer0<T>& element : list) {
        if (!element)
            continue;
        add(element);
        if (eachProcessed)
            processAll();
    }
}

bool fileExists(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The view draws nothing while the project is read and its elements come
// in: every frame meanwhile held up the opening by as much as it cost.
class FrameHold {
public:
    explicit FrameHold(WorkspaceView& view) : mView(view) { mView.holdFrames(true); }
    ~FrameHold() { mView.holdFrames(false); }
    FrameHold(const FrameHold&) = delete;
    FrameHold& operator=(const FrameHold&) = delete;

private:
    WorkspaceView& mView;
};

} // namespace

namespace {

struct PhotoCheck {
    bool photosByPath = false;
    bool located = false;
    bool allFound = true;
    bool pathChanged = false;
};

// Photographs that moved are looked for in the project's folder, then
// through the environment's file dialog.
PhotoCheck checkPhotos(ApplicationContext& context, const QVector<WorkspaceCameraPtr>& cameras,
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
            context.prompts().showWarning("Failed to load " + QString::fromStdString(element->getName()));
            const QString chosen =
                context.prompts().chooseFile("Locate file " + photo.fileName(), first, "*." + photo.suffix());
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
                QString::fromStdString(context.tempPath() +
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

} // namespace

bool WorkspaceDocument::load(QString filePath, bool userRequested)
{
    // A save of this file that was killed is settled first (the user
    // chooses between its newer file and the older one).
    if (userRequested)
        WorkspaceAsyncLoader::settleInterruptedSave(filePath, mContext->prompts());
    // The file is read first, the photographs it carries into a folder of
    // the read's own: until the read has succeeded the open project, its
    // photographs in the temporary folder included, stays as it is.
    QTemporaryDir staging(QString::fromStdString(mContext->tempPath()) + "opening-XXXXXX");
    ApplicationContext reading(nullptr, &mContext->progress(), &mContext->prompts(), &mContext->viewport());
    reading.shareSettings(*mContext);
    if (staging.isValid())
        reading.setTempPath(QDir(staging.path()).absolutePath().toStdString() + "/");
    auto loader = std::make_unique<WorkspaceAsyncLoader>(filePath, userRequested, reading);
    bool result = false;
    std::ifstream* stream = nullptr;
    // What stopped the read when it threw.
    std::string stopped;
    {
        FrameHold hold(mContext->viewport());
        stopped = waitForJob([&] { result = loader->load(stream); }).error();
    }
    const WorkspaceAsyncLoader::Damage damage = loader->damage();
    const QString damaged = "The project file is damaged: " + damage.lines.join("; ") + ".";
    const QString offer = "Open the rest of the project without what is damaged? The file is left as it is.";
    if (!result && damage.restCanOpen && mContext->prompts().askYesNo(damaged, offer)) {
        loader = std::make_unique<WorkspaceAsyncLoader>(filePath, userRequested, reading);
        loader->setLeaveOutDamaged(true);
        stopped = waitForJob([&] { result = loader->load(stream); }).error();
    }
    if (!result && !damage.lines.isEmpty()) {
        mContext->prompts().showError(damaged);
        return false;
    }
    if (!result) {
        const QString reason = !loader->errorMessage().isEmpty() ? loader->errorMessage()
                               : !stopped.empty()                ? QString::fromStdString(stopped)
                                                                 : QString("the file is not valid");
        VeskCore::logLine("Unable to load ", filePath.toStdString(), ": ", reason.toStdString(), ".");
        QString text = QString("Unable to load the file %1: %2.").arg(QFileInfo(filePath).fileName(), reason);
        if (!isEmpty(*this))
            text += " The open project is unchanged.";
        mContext->prompts().showError(text);
        return false;
    }
    cleanup();
    mProjectStream.reset(stream);
    if (WorkspaceSerializer* read = loader->serializer())
        for (const WorkspaceCameraPtr& camera : read->cameras())
            if (camera && !camera->moveToTempFolder(mContext->tempPath()))
                VeskCore::logLine("Cannot move the photograph of ", camera->getName(), " into ", mContext->tempPath());
    if (userRequested)
        _setFilePath(filePath);

    VeskCore::ProgressBar* progress = &mContext->progress();
    mChangedSignalBlocked = true;
    progress->start("Preparing Workspace...", false, false);
    progress->resetTicks(0, "Preparing Workspace...");

    bool savedByNotice = false;
    WorkspaceSerializer* root = loader->serializer();
    if (!root) {
        progress->finish();
        mContext->prompts().showWarning("Failed to load file. Please check log file for more details.");
        // Nothing was added: the change signal must not stay blocked.
        mChangedSignalBlocked = false;
    } else {
        const PhotoCheck photos = checkPhotos(*mContext, root->cameras(), loader->filePath());
        if (VeskCore::Settings* settings = mContext->settings())
            settings->setValue("Application", "SaveImagesAsPaths", photos.photosByPath);
        if (!photos.allFound)
            mContext->prompts().showWarning(
                "Failed to load some images. The workspace will be opened without the original images. Any "
                "computation involving the original photos will not be possible.");
        mPhotosAvailable = photos.allFound;
        // Released before the questions below.
        std::optional<FrameHold> hold(std::in_place, mContext->viewport());

        Eigen::Vector3d t;
        Eigen::Vector4d q;
        double s = 1.0;
        root->getRenderingReferenceSystem(t, s, q);
        setRenderingReferenceSystem({t(0), t(1), t(2)}, s, {q(0), q(1), q(2), q(3)});
        processAll();

        // Events at most every 100 ms: each round drew the view again, a
        // frame per camera.
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        for (const WorkspaceCameraPtr& camera : root->cameras()) {
            if (!camera)
                continue;
            addElement(WorkspaceObject(camera));
            if (QCoreApplication::instance() && sinceEvents.elapsed() >= 100) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
                sinceEvents.restart();
            }
        }
        addEach(root->pointClouds(), [this](const WorkspacePointCloudPtr& e) { addElement(WorkspaceObject(e)); });
        addEach(root->stereoPointClouds(), [this](const WorkspaceStereoPointCloudPtr& e) { addElement(WorkspaceObject(e)); });
        addEach(root->stereoMeshes(), [this](const WorkspaceStereoMeshPtr& e) { addElement(WorkspaceObject(e)); });
        addEach(root->stereoTexturedMeshes(),
                [this](const WorkspaceStereoTexturedMeshPtr& e) { addElement(WorkspaceObject(e)); });
        addEach(root->controlPoints(), [this](const WorkspaceControlPointPtr& e) { addElement(WorkspaceObject(e)); });
        addEach(root->distances(), [this](const WorkspaceDistancePtr& e) { addElement(WorkspaceObject(e)); }, false);
        processAll();
        addEach(root->drawingElements(), [this](const WorkspaceDrawingElementPtr& e) { addElement(WorkspaceObject(e)); }, false);
        processAll();

        // A file without a box (its orientation all zero) keeps the one
        // fitted to the first sparse cloud.
        const WorkspaceBox box = root->getBoundingBox();
        if (box.orientation.coeffs().cwiseAbs().sum() > 0.0)
            setWorkspaceBox(box);

        setUnitOfMeasurement(root->unitOfMeasurement());
        setProjectionMethod(root->projectionMethod());
        setCameraKeyPoints(root->cameraKeyPoints());

        VeskCore::logLine("Workspace loaded successfully.");
        processAll();
        emit loaded(mFilePath);
        hold.reset();

        mChangedSignalBlocked = false;
        // A project opened without its damaged parts differs from its file.
        setChanged(!userRequested || photos.pathChanged || !loader->leftOut().isEmpty());
        const bool latest = loader->isLatestFormat();
        if (!latest)
            setChanged(true);

        const bool relocated = photos.located && photos.allFound;
        // A project without a file of its own (a restored autosave) is
        // saved under a name the user chooses, not here.
        if ((!latest || relocated) && !mFilePath.isEmpty()) {
            progress->finish();
            const QString text = relocated ? "The images path has changed." : "A new project format is available.";
            const QString info =
                "It is advisable to save your old workspace. Do you want to save changes to " + mFilePath + "?";
            if (mContext->prompts().askToSave(text, info)) {
                mContext->viewport().raiseProgress();
                save(mFilePath, true, true);
                savedByNotice = true;
            }
        }
    }

    mContext->viewport().showBestAvailableObjects(false);
    if (!savedByNotice)
        progress->finish();
    mContext->viewport().resetView();
    return true;
}

SaveResult WorkspaceDocument::save(QString filePath, bool userRequested, bool onASeparateThread)
{
    WorkspaceAsyncSaver saver(this, filePath, userRequested, onASeparateThread);
    // What the file holds is read here, on the GUI thread; the worker thread
    // only writes it.
    saver.takeSnapshot();
    SaveResult result;
    std::ifstream* stream = mProjectStream.release();
    if (onASeparateThread) {
        mContext->viewport().stopRendering();
        const VeskCore::JobResult<void> wrote = waitForJob([&] { result = saver.write(stream); });
        if (!wrote.succeeded())
            result = {false, wrote.error()};
    } else {
        result = saver.write(stream);
    }
    mProjectStream.reset(stream);
    mContext->viewport().startRendering();
    if (userRequested && saver.inPlace())
        _setFilePath(QString::fromStdString(std::filesystem::absolute(filePath.toStdString()).string()));
    if (!result.ok) {
        mContext->prompts().showError(QString::fromStdString(
            "Unable to save the project" + (result.reason.empty() ? std::string() : " (" + result.reason + ")") +
            ". Please try to save to a different location."));
        return result;
    }
    if (userRequested)
        setChanged(false);
    VeskCore::logLine("Workspace saved to ", filePath.toStdString());
    emit saved(mFilePath);
    return result;
}
