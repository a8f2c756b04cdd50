#include "InterfaceCore/BatchDriverQt.h"

#include <exception>
#include <memory>

#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "InterfaceCore/BatchFile.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/SaveResult.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

void log(const QString& text)
{
    VeskCore::logLine(text.toStdString());
}

QString value(const SettingsQt& settings, const char* category, const QString& key)
{
    const std::string k = key.toStdString();
    return settings.contains(category, k) ? QString::fromStdString(settings.getString(category, k)) : QString();
}

// The mark of a job's scratch folder: a file the job holds locked for as
// long as it runs. A folder whose mark nobody holds is a dead job's.
const char kScratchMark[] = "vesk-batch.lock";

class ScratchMark {
public:
    explicit ScratchMark(const QString& folder)
    {
        if (folder.isEmpty())
            return;
        // Locked under another name first and then renamed: the mark is
        // never seen unlocked.
        const QByteArray path = QDir(folder).absoluteFilePath(kScratchMark).toLocal8Bit();
        const QByteArray made = path + ".new";
        mFd = ::open(made.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (mFd < 0)
            return;
        if (::flock(mFd, LOCK_EX | LOCK_NB) != 0 || ::rename(made.constData(), path.constData()) != 0) {
            ::close(mFd);
            ::unlink(made.constData());
            mFd = -1;
        }
    }
    ~ScratchMark()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ScratchMark(const ScratchMark&) = delete;
    ScratchMark& operator=(const ScratchMark&) = delete;

private:
    int mFd = -1;
};

// Every camera of the document, as the engines take them.
BramorDriverQt::CameraList documentCameras(const WorkspaceDocument& document)
{
    BramorDriverQt::CameraList cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    return cameras;
}

} // namespace

BatchDriverQt::BatchDriverQt(ApplicationContext& context) : QThread(nullptr), mContext(context) {}

BatchDriverQt::~BatchDriverQt() = default;

QString BatchDriverQt::projectPath(const QString& batchFile) const
{
    return mProjectPaths.value(batchFile);
}

QString BatchDriverQt::projectFilePath(const QDir& outputFolder, const QString& batchFile)
{
    const std::string name = safeFileNameComponent(QFileInfo(batchFile).baseName().toStdString());
    return outputFolder.absoluteFilePath(QString::fromStdString(name) + ".cvn");
}

void BatchDriverQt::abort()
{
    mAborted = true;
    std::lock_guard<std::mutex> lock(mDriverLock);
    if (mRunningDriver)
        mRunningDriver->terminate();
}

QStringList BatchDriverQt::clearStaleScratchFolders(const QDir& temp)
{
    QStringList removed;
    const QStringList names =
        temp.entryList(QStringList{"vesk-batch-??????"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString folder = temp.absoluteFilePath(name);
        // Ours only: a real folder of this user with the mark in it, and
        // the mark locked by no running job.
        struct stat info {};
        const QByteArray folderPath = folder.toLocal8Bit();
        if (::lstat(folderPath.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        const QByteArray mark = QDir(folder).absoluteFilePath(kScratchMark).toLocal8Bit();
        const int fd = ::open(mark.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool unused = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                            ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (unused && QDir(folder).removeRecursively())
            removed << folder;
        ::close(fd);
    }
    return removed;
}

void BatchDriverQt::run()
{
    mFailedFiles.clear();
    mFailures.clear();
    mProjectPaths.clear();
    mSkippedPhotos.clear();
    for (const QString& folder : clearStaleScratchFolders(QDir::temp()))
        log("BatchDriver: removed the scratch folder " + folder + " of a job that no longer runs.");
    mSummaries.clear();
    for (const QString& path : mBatchFiles) {
        // An error that escapes a file's job fails that file alone.
        bool ok = false;
        try {
            ok = runBatchFile(path);
        } catch (const std::exception& e) {
            log("BatchDriver: batch `" + path + "` stopped by an error: " + QString::fromUtf8(e.what()));
            mContext.progress().finish();
            emit batchFinished(path);
        } catch (...) {
            log("BatchDriver: batch `" + path + "` stopped by an unknown error.");
            mContext.progress().finish();
            emit batchFinished(path);
        }
        if (!ok)
            mFailedFiles.append(path);
    }
    // The log ends with how every phase that ran ended.
    for (const QString& path : mBatchFiles)
        for (const PhaseSummary& phase : mSummaries.value(path))
            log("BatchDriver: summary of batch `" + path + "`, phase `" + phase.phase +
                "`: " + QString::fromStdString(phase.summary.line()));
}

bool BatchDriverQt::fail(const QString& path, const QString& reason)
{
    VESK_FAIL("BatchDriver: batch `%s`: %s", qUtf8Printable(path), qUtf8Printable(reason));
    mFailures[path] = reason;
    emit batchFinished(path);
    return false;
}

bool BatchDriverQt::runBatchFile(const QString& path)
{
    mCurrentFile = path;
    emit batchStarted(path);
    if (mAborted) {
        log("BatchDriver: batch `" + path + "` not run: the job was aborted.");
        mFailures[path] = "not run: the job was aborted";
        return false;
    }

    // The job's own store: the application's values, then the file's.
    const SettingsQt* application = mApplicationSettings;
    if (!application)
        application = mContext.settingsStore();
    std::unique_ptr<SettingsQt> settings(application ? new SettingsQt(*application) : new SettingsQt(false, true));
    // The file is checked whole before anything runs: its XML, its keys,
    // its phases and every value against its range.
    QStringList problems;
    if (!BatchFile::validate(path, problems)) {
        for (const QString& problem : problems)
            log("BatchDriver: Skipping batch `" + path + "`: " + problem);
        mFailures[path] = problems.join('\n');
        emit batchFinished(path);
        return false;
    }
    settings->parseXml(path, false);

    // Every stage's threads: Batch/Threads when positive, else the CPUs the
    // process may use; a file's choice does not outlive it.
    const int threads = settings->contains("Batch", "Threads") ? settings->getInt("Batch", "Threads") : 0;
    if (threads > 0)
        VeskCore::Threads::setNumThreads(threads);
    else
        VeskCore::Threads::setMaxNumThreads();
    // Qt's pool (the drivers' concurrent maps) keeps to it as well.
    QThreadPool::globalInstance()->setMaxThreadCount(VeskCore::Threads::workerThreads());
    log("BatchDriver: " + QString::number(VeskCore::Threads::workerThreads()) + " threads");

    const QDir base(QFileInfo(path).absolutePath());
    mInputFolder = QDir(base.absoluteFilePath(value(*settings, "Batch", "InputDirectory")));
    mOutputFolder = QDir(base.absoluteFilePath(value(*settings, "Batch", "OutputDirectory")));
    const QString phases = value(*settings, "Batch", "Phase");
    if (!mOutputFolder.exists())
        QDir().mkdir(mOutputFolder.absolutePath()); // one level
    if (!mOutputFolder.exists())
        return fail(path, "cannot create the output folder " + mOutputFolder.absolutePath());
    // A folder the project cannot be written into fails now, not after
    // the first phase has run.
    QString unwritable;
    if (!BatchFile::canWriteInto(mOutputFolder.absolutePath(), &unwritable))
        return fail(path, "cannot write into the output folder " + mOutputFolder.absolutePath() + ": " + unwritable);
    const QString project = projectFilePath(mOutputFolder, path);
    // What a killed save of an earlier run left is found (and a whole
    // project kept aside) before this run saves over it.
    QString interrupted;
    if (WorkspaceAsyncLoader::recoverInterruptedSave(project, &interrupted))
        log("BatchDriver: batch `" + path + "`: " + interrupted);

    // Every file the job writes besides its project goes to a folder of
    // its own, marked as in use for as long as the job runs and removed
    // with it: the engines' scratch files and the document's (thumbnails,
    // undistortion tables).
    QTemporaryDir scratch(QDir::temp().absoluteFilePath("vesk-batch-XXXXXX"));
    if (!scratch.isValid())
        return fail(path, "cannot create a scratch folder in " + QDir::tempPath() + ": " + scratch.errorString());
    const ScratchMark mark(scratch.path());
    const QString temp = scratch.path() + "/";
    settings->setQString("Workspace", "TempPath", temp);

    // The job's private document: the application's settings and progress
    // display, nothing of its view or its questions, the job's scratch
    // folder.
    ApplicationContext jobContext(nullptr, &mContext.progress());
    jobContext.shareSettings(mContext);
    jobContext.setTempPath(temp.toStdString());
    WorkspaceDocument document(jobContext);
    VeskCore::ProgressBar* bar = &mContext.progress();
    bar->start("Running Miravel", true, false);
    bar->resetGlobalTicks(0, "");
    bar->resetTicks(0, "");

    struct Phase {
        const char* word;
        const char* logLine;
        const char* globalText;
        bool (BatchDriverQt::*procedure)(WorkspaceDocument&, SettingsQt&);
    };
    const Phase table[] = {
        {"Miravel", "BatchDriver: running miravel", "Running Miravel...", &BatchDriverQt::runMiravelPhase},
        {"Stereo", "BatchDriver: running Stereo", "Running Stereo...", &BatchDriverQt::runStereoPhase},
        {"Surface", "BatchDriver: running Surface", "Running Surface...", &BatchDriverQt::runSurfacePhase},
        {"Texture", "BatchDriver: running Texture", "Running Texture...", &BatchDriverQt::runTexturePhase},
    };
    bool ok = true;
    for (const Phase& phase : table) {
        if (!phases.contains(phase.word))
            continue;
        const QString word = phase.word;
        if (word == "Stereo" && document.getNumberOfPointClouds() == 0)
            continue;
        if (word == "Surface" && document.getNumberOfStereoPointClouds(true) == 0)
            continue;
        if (word == "Texture" && document.getNumberOfStereoMeshes(true) == 0)
            continue;
        log(phase.logLine);
        bar->resetGlobalTicks(0, phase.globalText);
        emit batchUpdate(path, word);
        if (mAborted || !(this->*phase.procedure)(document, *settings)) {
            // The project of the last good phase stays as it is on disk.
            log("BatchDriver: phase `" + word + "` of batch `" + path + "` failed; its later phases are not run.");
            const QVector<PhaseSummary> ran = mSummaries.value(path);
            QString failure = "phase " + word + " failed";
            if (!ran.isEmpty() && ran.back().phase == word) {
                log("BatchDriver: phase `" + word + "` of batch `" + path +
                    "` failed: " + QString::fromStdString(ran.back().summary.message));
                if (!ran.back().summary.message.empty())
                    failure += ": " + QString::fromStdString(ran.back().summary.message);
            } else if (mAborted) {
                failure += ": the batch job was aborted";
            }
            if (!mFailures.contains(path))
                mFailures[path] = failure;
            ok = false;
            break;
        }
        const SaveResult saved = save(document, project);
        if (!saved.ok) {
            const QString reason = QString::fromStdString(saved.reason);
            VESK_FAIL("BatchDriver: batch `%s`: cannot save the project %s%s", qUtf8Printable(path),
                      qUtf8Printable(project), qUtf8Printable(reason.isEmpty() ? QString() : ": " + reason));
            mFailures[path] = "cannot save the project " + project + (reason.isEmpty() ? QString() : ": " + reason);
            ok = false;
            break;
        }
        mProjectPaths[path] = project;
    }
    bar->finish();
    emit batchFinished(path);
    return ok;
}

SaveResult BatchDriverQt::save(WorkspaceDocument& document, const QString& path)
{
    return document.save(path, false, false);
}

void BatchDriverQt::applyPreset(const QString& phase, SettingsQt& settings)
{
    QString category = value(settings, "Batch", phase + "PresetCategory");
    QString name = value(settings, "Batch", phase + "PresetName");
    if (category.isEmpty() || name.isEmpty()) {
        if (phase == "Miravel") {
            log("BatchDriver: WARNING: no preset category or name for Miravel were found... bad things will likely happen.");
        } else {
            log("BatchDriver: WARNING: no preset category or name for phase `" + phase +
                "` were found... using the ones used in the previous phase");
            category = mLastPresetCategory;
            name = mLastPresetName;
        }
    }
    settings.setQString(phase.toStdString(), "PresetCategory", category);
    settings.setQString(phase.toStdString(), "Preset", name);

    // Category and name come from the batch file: the store takes them only
    // as single folder and file names.
    const QString presetFile = mPresets.findPresetFile(category, phase, name);
    if (presetFile.isEmpty()) {
        log("BatchDriver: WARNING: preset file `" + presetFile + "` not found");
        return;
    }
    mLastPresetCategory = category;
    mLastPresetName = name;
    settings.parseXml(presetFile, false);
    // Values copied into the batch file win over the preset's.
    settings.parseXml(mCurrentFile, false);
}

bool BatchDriverQt::runDriver(EngineDriverQt& driver, const QString& phase)
{
    // An abort of the progress dialog reaches the driver through a direct
    // connection, while this thread waits in its event loop.
    QMetaObject::Connection connection;
    if (ProgressBarQt* dialog = ProgressBarQt::of(&mContext))
        connection = QObject::connect(dialog, &ProgressBarQt::aborted, &driver, &EngineDriverQt::terminate,
                                      Qt::DirectConnection);
    {
        std::lock_guard<std::mutex> lock(mDriverLock);
        mRunningDriver = &driver;
    }
    // The driver hands its results back through its queued signal, before
    // its queued finished() ends the loop.
    QEventLoop loop;
    QObject::connect(&driver, &EngineDriverQt::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The OpenMP thread count is per thread: the driver's thread takes the
    // job's budget before its run begins.
    const QMetaObject::Connection budget =
        QObject::connect(&driver, &EngineDriverQt::started, &driver, [] { VeskCore::Threads::applyToThisThread(); },
                         Qt::DirectConnection);
    driver.start(QThread::InheritPriority);
    if (mAborted)
        driver.terminate();
    loop.exec();
    driver.wait();
    {
        std::lock_guard<std::mutex> lock(mDriverLock);
        mRunningDriver = nullptr;
    }
    QObject::disconnect(connection);
    QObject::disconnect(budget);
    VeskCore::RunSummary summary = driver.summary();
    if (mAborted && summary.termination == VeskCore::RunSummary::Termination::Success)
        summary.end(VeskCore::RunSummary::Termination::Aborted, "the batch job was aborted");
    mSummaries[mCurrentFile].append(PhaseSummary{phase, summary});
    return driver.succeeded() && !mAborted;
}

bool BatchDriverQt::runMiravelPhase(WorkspaceDocument& document, SettingsQt& settings)
{
    BatchPhotoImport import;
    const QString calibrationFile = value(settings, "Batch", "CalibrationFile");
    if (!calibrationFile.isEmpty()) {
        const QString path = QFileInfo(mCurrentFile).absoluteDir().absoluteFilePath(calibrationFile);
        std::vector<VeskCore::Pointer0<DozuViD::CameraCalibration>> given;
        if (!DozuViD::readFromXml(given, toEnginePath(path))) {
            const QString reason = "the calibration file " + path + " cannot be read as a calibration list";
            log("BatchDriver: " + reason);
            mFailures[mCurrentFile] = "phase Miravel failed: " + reason;
            return false;
        }
        import.setGivenCalibrations(given);
        log("BatchDriver: " + QString::number(given.size()) + " calibrations given in " + path +
            "; photos of their sizes keep them fixed");
    }
    const BatchPhotoImport::CameraList cameras = import.import(mInputFolder.absolutePath(), settings);
    QStringList& skipped = mSkippedPhotos[mCurrentFile];
    for (const BatchPhotoImport::SkippedPhoto& photo : import.skippedPhotos())
        skipped << photo.line;
    VESK_ASSERT(!cameras.empty(), "BatchDriver: no readable photograph in %s",
                qUtf8Printable(mInputFolder.absolutePath()));
    for (const QString& warning : import.warnings())
        emit batchMessage(mCurrentFile, warning);
    applyPreset("Miravel", settings);
    MiravelDriverQt driver(&document, cameras, &settings);
    driver.setCreateWorkspaceElements(true);
    if (!runDriver(driver, "Miravel"))
        return false;
    // Which photographs the orientation left out.
    QStringList missing;
    for (const auto& camera : cameras)
        if (!camera->isOriented())
            missing << QString::fromStdString(camera->getName());
    if (!missing.isEmpty()) {
        const QString text = QString("WARNING: %1 of %2 photographs were not oriented: %3")
                                 .arg(missing.size())
                                 .arg(cameras.size())
                                 .arg(missing.join(' '));
        log("BatchDriver: " + text);
        emit batchMessage(mCurrentFile, text);
    }
    return true;
}

bool BatchDriverQt::runStereoPhase(WorkspaceDocument& document, SettingsQt& settings)
{
    applyPreset("Stereo", settings);
    const BramorDriverQt::CameraList cameras = documentCameras(document);
    const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
    if (clouds.isEmpty())
        return false;
    BramorDriverQt driver(&document, cameras, clouds.front()->getPointCloud(), &settings);
    return runDriver(driver, "Stereo");
}

bool BatchDriverQt::runSurfacePhase(WorkspaceDocument& document, SettingsQt& settings)
{
    applyPreset("Surface", settings);
    const QVector<WorkspacePointCloudPtr> clouds = document.pointClouds();
    const QVector<WorkspaceStereoPointCloudPtr> dense = document.getStereoPointClouds(true);
    if (clouds.isEmpty() || dense.isEmpty())
        return false;
    PoissonDriverQt driver(&document, clouds.front(), dense.front(), &settings);
    return runDriver(driver, "Surface");
}

bool BatchDriverQt::runTexturePhase(WorkspaceDocument& document, SettingsQt& settings)
{
    const TexturedMeshDriverQt::CameraList cameras = documentCameras(document);
    const QVector<WorkspaceStereoMeshPtr> meshes = document.getStereoMeshes(true);
    if (meshes.isEmpty())
        return false;
    TexturedMeshDriverQt driver(&document, cameras, meshes.front()->getStereoMesh(), &settings);
    return runDriver(driver, "Texture");
}
