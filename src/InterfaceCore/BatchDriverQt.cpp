#include "InterfaceCore/BatchDriverQt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DozuViD/CalibrationXml.h"
#include "DozuViD/Camera.h"
#include "InterfaceCore/BatchFile.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/BatchScratchFolder.h"
#include "InterfaceCore/GpsCameraConstraints.h"
#include "VeskCore/Threads/BackgroundThread.h"

#include <chrono>
#include <climits>
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "Output/WktParser.h"
#include "InterfaceCore/ReconstructionChain.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ProjectLock.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/SaveResult.h"
#include "Workspace/WorkspaceCamera.h"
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

} // namespace

BatchDriverQt::BatchDriverQt(ApplicationContext& context)
    : mContext(context), mControl(context.progress()), mThread(new VeskCore::BackgroundThread)
{
}

BatchDriverQt::~BatchDriverQt()
{
    wait();
}

void BatchDriverQt::setFileStart(FileStart start)
{
    mFileStart = std::move(start);
}

void BatchDriverQt::start()
{
    if (isRunning())
        return;
    mThread->start(
        [this] {
            VeskCore::JobResult<void> result = VeskCore::runJob("Batch", mControl, [this] { runFiles(); });
            if (result.succeeded() && mBatchFiles.isEmpty()) {
                result.summary.end(VeskCore::RunSummary::Termination::InvalidInput, "no batch file to run");
            } else if (result.succeeded() && !mFailedFiles.isEmpty()) {
                const QString first = mFailedFiles.front();
                const QString reason = mFailures.value(first).section('\n', 0, 0);
                result.summary.end(VeskCore::RunSummary::Termination::Failed,
                                   QString("%1 of %2 batch files failed; %3: %4")
                                       .arg(mFailedFiles.size())
                                       .arg(mBatchFiles.size())
                                       .arg(first, reason.isEmpty() ? QString("failed") : reason)
                                       .toStdString());
            }
            {
                std::lock_guard<std::mutex> lock(mResultLock);
                mResult = std::move(result);
            }
            // What the files' jobs left for deletion on this thread goes
            // with them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        {},
        // As a QThread's: emitted on the runner's thread once the job has
        // ended.
        [this] { emit finished(); });
}

bool BatchDriverQt::wait(unsigned long milliseconds)
{
    return milliseconds == ULONG_MAX ? mThread->wait() : mThread->wait(std::chrono::milliseconds(milliseconds));
}

bool BatchDriverQt::isRunning() const
{
    return mThread->isRunning();
}

bool BatchDriverQt::isFinished() const
{
    return mThread->isFinished();
}

VeskCore::JobResult<void> BatchDriverQt::result() const
{
    std::lock_guard<std::mutex> lock(mResultLock);
    return mResult;
}

QString BatchDriverQt::projectPath(const QString& batchFile) const
{
    return mProjectPaths.value(batchFile);
}

QString BatchDriverQt::projectFilePath(const QDir& outputFolder, const QString& batchFile)
{
    const std::string name = safeFileNameComponent(QFileInfo(batchFile).baseName().toStdString());
    return outputFolder.absoluteFilePath(QString::fromStdString(name) + ".cvn");
}

QString BatchDriverQt::stagedProjectPath(const QString& project)
{
    const QFileInfo info(project);
    return info.absoluteDir().absoluteFilePath(info.completeBaseName() + ".partial." + info.suffix());
}

bool BatchDriverQt::publishProject(const QString& staged, const QString& project, QString* reason)
{
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(project).constData()) != 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The rename reaches the disk.
    const int folder = ::open(QFile::encodeName(QFileInfo(project).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void BatchDriverQt::abort()
{
    mControl.cancel();
    std::lock_guard<std::mutex> lock(mChainLock);
    if (mRunningChain)
        mRunningChain->abort("the batch job was aborted");
}

QStringList BatchDriverQt::clearStaleScratchFolders(const QDir& temp)
{
    return BatchScratchFolder::clearStale(temp);
}

void BatchDriverQt::runFiles()
{
    mFailedFiles.clear();
    mFailures.clear();
    mProjectPaths.clear();
    mSkippedPhotos.clear();
    mWarnings.clear();
    mUnplaced.clear();
    mLocks.clear();
    for (const QString& folder : clearStaleScratchFolders(QDir::temp()))
        log("BatchDriver: removed the scratch folder " + folder + " of a job that no longer runs.");
    mSummaries.clear();
    for (const QString& path : mBatchFiles) {
        // An error that escapes a file's job fails that file alone (its
        // progress scope has closed the display).
        bool ok = false;
        try {
            ok = runBatchFile(path);
        } catch (const std::exception& e) {
            log("BatchDriver: batch `" + path + "` stopped by an error: " + QString::fromUtf8(e.what()));
            emit batchFinished(path);
        } catch (...) {
            log("BatchDriver: batch `" + path + "` stopped by an unknown error.");
            emit batchFinished(path);
        }
        if (!ok)
            mFailedFiles.append(path);
    }
    // A runner that published the projects itself is done with them; a
    // host that publishes them keeps them locked until it starts the
    // runner again or lets it go.
    if (mPublishing)
        mLocks.clear();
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
    if (mControl.cancelled()) {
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

    // Every job's threads: Batch/Threads when positive, else the process's
    // budget; a field of this file's jobs, nothing the process keeps.
    const int threads = settings->contains("Batch", "Threads") ? settings->getInt("Batch", "Threads") : 0;
    log("BatchDriver: " + QString::number(threads > 0 ? threads : VeskCore::Threads::workerThreads()) + " threads");

    const QDir base(QFileInfo(path).absolutePath());
    mInputFolder = QDir(base.absoluteFilePath(value(*settings, "Batch", "InputDirectory")));
    mOutputFolder = QDir(base.absoluteFilePath(value(*settings, "Batch", "OutputDirectory")));
    const QString phases = value(*settings, "Batch", "Phase");
    if (!mOutputFolder.exists() &&
        ::mkdir(QFile::encodeName(mOutputFolder.absolutePath()).constData(), 0777) != 0 && errno != EEXIST) // one level
        return fail(path, "cannot create the output folder " + mOutputFolder.absolutePath() + ": " +
                              QString::fromLocal8Bit(std::strerror(errno)));
    if (!mOutputFolder.exists())
        return fail(path, "cannot create the output folder " + mOutputFolder.absolutePath() + ": " +
                              QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    // What killed runs left in the folder goes: their write probes and the
    // temporaries of their output files.
    for (const QString& file : BatchFile::removeAbandonedFiles(mOutputFolder.absolutePath()))
        log("BatchDriver: removed " + file + ", a temporary file of a run that no longer runs.");
    // A folder the project cannot be written into fails now, not after
    // the first phase has run.
    QString unwritable;
    if (!BatchFile::canWriteInto(mOutputFolder.absolutePath(), &unwritable))
        return fail(path, "cannot write into the output folder " + mOutputFolder.absolutePath() + ": " + unwritable);
    const QString project = projectFilePath(mOutputFolder, path);
    // One job at a time writes a project (a file of this job that names
    // the same one runs under the lock taken for it).
    if (mLocks.find(project) == mLocks.end()) {
        auto lock = std::make_unique<ProjectLock>(project, ProjectLock::Job);
        if (!lock->isHeld())
            return fail(path, lock->reason());
        mLocks[project] = std::move(lock);
    }
    if (mFileStart)
        mFileStart(path, project);
    // Every phase's save goes to the staged name; the project replaces
    // <name>.cvn only when the last phase has run.
    const QString staged = stagedProjectPath(project);
    // What a killed save of an earlier run left, of the project or of a
    // phase's, is found (a whole project kept aside, and named in the
    // file's summary) before this run saves over it.
    for (const QString& saved : {project, staged}) {
        QString interrupted;
        QStringList kept;
        if (WorkspaceAsyncLoader::recoverInterruptedSave(saved, &interrupted, saved == staged, &kept))
            log("BatchDriver: batch `" + path + "`: " + interrupted);
        for (const QString& file : kept)
            warn("a save of " + saved + " was interrupted after it had written the whole project; it is kept as " +
                 file);
    }

    // Every file the job writes besides its project goes to a folder of
    // its own, marked as in use for as long as the job runs and removed
    // with it: the engines' scratch files and the document's (thumbnails,
    // undistortion tables).
    const BatchScratchFolder scratch(QDir::temp());
    if (!scratch.isValid())
        return fail(path, "cannot create a scratch folder in " + QDir::tempPath() + ": " + scratch.errorString());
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
    VeskCore::ProgressScope shown(*bar, "Running Miravel", false, true);
    bar->resetGlobalTicks(0, "");
    bar->resetTicks(0, "");

    ReconstructionChain chain(document, *settings);
    ReconstructionChain::Options options;
    options.orientation = phases.contains("Miravel");
    options.denseCloud = phases.contains("Stereo");
    options.mesh = phases.contains("Surface");
    options.texture = phases.contains("Texture");
    options.threads = threads;
    chain.setOptions(options);
    chain.setBeforePhase([&](ReconstructionChain::Phase phase) {
        const QString word = ReconstructionChain::groupName(phase);
        log(phase == ReconstructionChain::Phase::Orientation ? QString("BatchDriver: running miravel")
                                                             : "BatchDriver: running " + word);
        bar->resetGlobalTicks(0, qUtf8Printable("Running " + word + "..."));
        emit batchUpdate(path, word);
        if (mControl.cancelled())
            return false;
        if (phase == ReconstructionChain::Phase::Orientation)
            return prepareOrientation(chain, *settings);
        // The texture phase keeps the mesh's preset.
        if (phase != ReconstructionChain::Phase::Texture)
            applyPreset(word, *settings);
        return true;
    });
    bool saveFailed = false;
    chain.setAfterPhase([&](const ReconstructionChain::PhaseRun& run) {
        const QString word = ReconstructionChain::groupName(run.phase);
        mSummaries[path].append(PhaseSummary{word, run.summary});
        if (!run.succeeded)
            return false;
        if (run.phase == ReconstructionChain::Phase::Orientation)
            reportUnoriented(chain.orientationInput().cameras);
        const SaveResult saved = save(document, staged);
        if (!saved.ok) {
            const QString reason = QString::fromStdString(saved.reason);
            VESK_FAIL("BatchDriver: batch `%s`: cannot save the project %s%s", qUtf8Printable(path),
                      qUtf8Printable(staged), qUtf8Printable(reason.isEmpty() ? QString() : ": " + reason));
            mFailures[path] = "cannot save the project " + staged + (reason.isEmpty() ? QString() : ": " + reason);
            saveFailed = true;
            return false;
        }
        mProjectPaths[path] = staged;
        return true;
    });
    {
        std::lock_guard<std::mutex> lock(mChainLock);
        mRunningChain = &chain;
    }
    if (mControl.cancelled())
        chain.abort("the batch job was aborted");
    // The chain runs from this thread's events; its finished() ends the
    // loop (queued, so that a chain that ends at once still does).
    QEventLoop loop;
    QObject::connect(&chain, &ReconstructionChain::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    chain.start();
    loop.exec();
    {
        std::lock_guard<std::mutex> lock(mChainLock);
        mRunningChain = nullptr;
    }
    bool ok = !chain.failed();
    if (ok && mPublishing && mProjectPaths.value(path) == staged) {
        QString reason;
        if (publishProject(staged, project, &reason)) {
            mProjectPaths[path] = project;
        } else {
            mFailures[path] = "cannot replace the project " + project + ": " + reason;
            VESK_FAIL("BatchDriver: batch `%s`: %s", qUtf8Printable(path), qUtf8Printable(mFailures[path]));
            ok = false;
        }
    }
    if (chain.failed() && !saveFailed) {
        // The project of the last good phase stays on disk under the staged
        // name; the project of an earlier run stays as it was.
        if (mProjectPaths.contains(path))
            log("BatchDriver: batch `" + path + "`: the project of the last good phase is " + staged);
        const QString word = ReconstructionChain::groupName(chain.failedPhase());
        log("BatchDriver: phase `" + word + "` of batch `" + path + "` failed; its later phases are not run.");
        const QVector<PhaseSummary> ran = mSummaries.value(path);
        QString failure = "phase " + word + " failed";
        if (!ran.isEmpty() && ran.back().phase == word) {
            log("BatchDriver: phase `" + word + "` of batch `" + path +
                "` failed: " + QString::fromStdString(ran.back().summary.message));
            if (!ran.back().summary.message.empty())
                failure += ": " + QString::fromStdString(ran.back().summary.message);
        } else if (mControl.cancelled()) {
            failure += ": the batch job was aborted";
        }
        if (!mFailures.contains(path))
            mFailures[path] = failure;
    }
    shown.finish();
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

bool BatchDriverQt::prepareOrientation(ReconstructionChain& chain, SettingsQt& settings)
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
    chain.orientationInput().cameras.assign(cameras.begin(), cameras.end());
    return applyCoordinateSystem(chain, settings);
}

bool BatchDriverQt::applyCoordinateSystem(ReconstructionChain& chain, const SettingsQt& settings)
{
    const QString given = value(settings, "Batch", "CoordinateSystem").trimmed();
    ReconstructionChain::OrientationInput& input = chain.orientationInput();
    const std::list<GpsCameraConstraints::CameraPtr> cameras(input.cameras.begin(), input.cameras.end());
    QString wkt;
    if (given.compare("GPS", Qt::CaseInsensitive) == 0) {
        wkt = GpsCameraConstraints::defaultSystem(cameras);
        if (wkt.isEmpty()) {
            // Asked to be placed, and not placed: marked as such.
            mUnplaced.insert(mCurrentFile);
            const QString why = GpsCameraConstraints::whyUnusable(cameras);
            warn("Batch/CoordinateSystem GPS: " +
                 (why.isEmpty() ? QString("the photographs' GPS positions lie in no UTM zone") : why + " to use") +
                 "; the project stays in local coordinates");
        }
    } else {
        QString error;
        if (!ProjectCoordinateSystem::fromUserText(given, wkt, error)) {
            log("BatchDriver: Batch/CoordinateSystem: " + error);
            mFailures[mCurrentFile] = "phase Miravel failed: Batch/CoordinateSystem: " + error;
            return false;
        }
    }
    input.projectionMethod.clear();
    if (wkt.isEmpty())
        return true;
    const std::vector<DozuViD::CameraConstraint> gps = GpsCameraConstraints::inSystem(cameras, WktParser(wkt.toStdString()));
    if (gps.empty()) {
        // A project its positions do not place stays local: no file of it
        // names a system its coordinates are not in.
        mUnplaced.insert(mCurrentFile);
        const QString system = ProjectCoordinateSystem::displayName(wkt);
        const QString why = GpsCameraConstraints::whyUnusable(cameras);
        warn((why.isEmpty() ? "the photographs' GPS positions cannot be converted into " + system
                            : why + " to place the project in " + system) +
             ": it stays in local coordinates, and no file names a system");
        return true;
    }
    input.projectionMethod = wkt;
    input.cameraConstraints = gps;
    if (const QString shift = ProjectCoordinateSystem::shiftWarning(wkt); !shift.isEmpty())
        warn(shift);
    log("BatchDriver: the photographs' GPS positions place the project in " + ProjectCoordinateSystem::displayName(wkt));
    std::vector<std::pair<double, double>> positions;
    for (const DozuViD::CameraConstraint& c : GpsCameraConstraints::geographic(cameras))
        positions.emplace_back(c.x, c.y);
    const QString outside = ProjectCoordinateSystem::areaWarning(wkt, positions, "camera positions");
    if (!outside.isEmpty())
        warn(outside);
    return true;
}

void BatchDriverQt::warn(const QString& warning)
{
    log("BatchDriver: WARNING: " + warning);
    mWarnings[mCurrentFile] << warning;
}

void BatchDriverQt::reportUnoriented(const ReconstructionChain::CameraList& cameras)
{
    // Which photographs the orientation left out.
    QStringList missing;
    for (const auto& camera : cameras)
        if (!camera->isOriented())
            missing << QString::fromStdString(camera->getName());
    if (missing.isEmpty())
        return;
    const QString text = QString("WARNING: %1 of %2 photographs were not oriented: %3")
                             .arg(missing.size())
                             .arg(cameras.size())
                             .arg(missing.join(' '));
    log("BatchDriver: " + text);
    emit batchMessage(mCurrentFile, text);
}
