#pragma once
// Runs batch files unattended, one after the other, as one job
// (VeskCore::runJob) on a thread the runner owns: per
// file a copy of the application's settings with the file read over it, a
// private document, the selected phases in the order orientation, dense
// cloud, mesh, texture (each with its preset), and the project saved into
// the output folder after every phase that succeeded, under a name of its
// own (stagedProjectPath: <name>.partial.cvn); only when every phase
// succeeded does it replace <name>.cvn, so a run that fails or is killed
// never replaces a finished project with an earlier stage. A phase that
// fails stops its file, leaves the project of the last good phase under
// the staged name, and the next file still runs; failedFiles() says which
// files failed. The application's settings are never written.
//
// A batch file is checked whole before it runs (BatchFile::validate) and the
// output folder is probed for writing before the first phase. A job locks
// the project of every file it runs (ProjectLock: a second job on a project
// that one writes is refused at its start, with the reason) until it ends;
// a host that publishes the projects itself (setPublishing(false)) does so
// under the lock, kept until the runner starts again or goes. The project
// left by an interrupted save is reported (and a whole one kept aside), and
// scratch folders of dead jobs are cleared when a run starts. Every file a
// job writes besides its project goes into its own scratch folder, the
// document's as well as the engines', and goes with it.
// A failing phase's message is logged; the log ends with the summary line of
// every phase that ran.
//
// The runner lives on the thread that makes it; start() runs the job on its
// thread (a VeskCore::BackgroundThread), which runs an event loop while a
// file's chain runs. Its signals
// come from that thread (as a QThread's): finished() once the job has ended
// and result() holds its summary.
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <QDir>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "DozuViD/Camera.h"
#include "InterfaceCore/PresetStore.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/Threads/JobResult.h"

namespace VeskCore {
class BackgroundThread;
} // namespace VeskCore

class ApplicationContext;
class ProjectLock;
class ReconstructionChain;
class SettingsQt;
class WorkspaceDocument;
struct SaveResult;

class BatchDriverQt : public QObject {
    Q_OBJECT
public:
    // The application's context (settings copied for every job, progress
    // display) outlives the runner; each job's document uses it.
    explicit BatchDriverQt(ApplicationContext& context);
    // Waits for a job that still runs.
    ~BatchDriverQt() override;

    // Runs the job on the runner's thread; does nothing while one runs.
    void start();
    // True once the job has ended (or when none was started); what it left
    // is then visible on the calling thread.
    bool wait(unsigned long milliseconds = ULONG_MAX);
    bool isRunning() const;
    bool isFinished() const;
    // How the last job ended: Success when every file succeeded, Failed
    // with the number of failed files and the first one's reason, Aborted
    // after abort(), InvalidInput without a batch file; NotRun before the
    // first job has ended.
    VeskCore::JobResult<void> result() const;

    void addBatchFile(const QString& path) { mBatchFiles.append(path); }
    const QStringList& batchFiles() const { return mBatchFiles; }
    // The store copied for every job; the application's when not set.
    void setApplicationSettings(const SettingsQt* settings) { mApplicationSettings = settings; }
    // The presets the phases take; the application's store unless set.
    void setPresetStore(const PresetStore& store) { mPresets = store; }
    // The store of the one root "Presets" under the folder.
    void setPresetRoot(const QString& folder) { mPresets = PresetStore::under(folder); }
    const PresetStore& presetStore() const { return mPresets; }

    // After the run: the files that were skipped or had a failing phase, and
    // the project file each finished file wrote (empty when none).
    QStringList failedFiles() const { return mFailedFiles; }
    // Why a failed file failed, its first line the main reason ("cannot
    // save the project ...: No space left on device"; a refused file's
    // problems one a line); empty for a file that did not fail.
    QString failure(const QString& batchFile) const { return mFailures.value(batchFile); }
    bool succeeded() const { return mFailedFiles.isEmpty() && !mBatchFiles.isEmpty(); }
    // The published project, or the staged one of a file that failed (or
    // of every file when the host publishes them itself).
    QString projectPath(const QString& batchFile) const;
    // A host that writes files of its own beside the project (its exports)
    // publishes the staged projects itself, after its files
    // (publishProject), so that the folder's project and files always come
    // from one run.
    void setPublishing(bool publish) { mPublishing = publish; }
    // Called on the runner's thread once a file's project is locked,
    // before anything of the file runs (a host finishes what a killed run
    // of its own left there).
    using FileStart = std::function<void(const QString& batchFile, const QString& project)>;
    void setFileStart(FileStart start);
    // <folder>/<name>.partial.cvn of <folder>/<name>.cvn.
    static QString stagedProjectPath(const QString& project);
    // Renames the staged project over the project; false with the
    // system's reason.
    static bool publishProject(const QString& staged, const QString& project, QString* reason);
    // The files of a batch file's photo folder that were not taken, each as
    // its line ("not a photograph: K.txt").
    QStringList skippedPhotos(const QString& batchFile) const { return mSkippedPhotos.value(batchFile); }
    // What the user must know of a file that ran, one a line: a project
    // that could not be placed in the system it names (it stays in local
    // coordinates), camera positions outside the system's area of use.
    QStringList warnings(const QString& batchFile) const { return mWarnings.value(batchFile); }
    // Whether a file's project names a system (or GPS, the zone of the
    // positions) its photographs could not place it in (left in local
    // coordinates).
    bool isUnplaced(const QString& batchFile) const { return mUnplaced.contains(batchFile); }
    // The phases of a batch file that ran an engine, in their order, with
    // how each ended.
    struct PhaseSummary {
        QString phase;
        VeskCore::RunSummary summary;
    };
    QVector<PhaseSummary> phaseSummaries(const QString& batchFile) const { return mSummaries.value(batchFile); }

    // Stops the phase that runs and every later phase and file (also of a
    // job started later).
    void abort();

    // The project file of a batch file: its base name (up to the first dot)
    // reduced to one safe file-name component, with ".cvn", in the folder.
    static QString projectFilePath(const QDir& outputFolder, const QString& batchFile);

    // Removes the scratch folders ("vesk-batch-XXXXXX") of jobs that no
    // longer run from the folder: only real folders of this user holding
    // the mark a job keeps locked while it runs, when nobody holds that
    // lock. Returns the folders removed. Every job calls it first.
    static QStringList clearStaleScratchFolders(const QDir& temp);

signals:
    void batchStarted(QString path);
    void batchUpdate(QString path, QString phase);
    void batchFinished(QString path);
    // A line for the user beside the log: a guessed focal length, the
    // photographs an orientation left out.
    void batchMessage(QString path, QString text);
    void finished();

private:
    // The job: every file in turn, on the runner's thread.
    void runFiles();
    bool runBatchFile(const QString& path);
    // Logs the reason as a failed check and keeps it as the file's failure.
    bool fail(const QString& path, const QString& reason);
    void applyPreset(const QString& phase, SettingsQt& settings);
    // The photographs imported (and the calibration file read) for the
    // chain's orientation, and its preset applied.
    bool prepareOrientation(ReconstructionChain& chain, SettingsQt& settings);
    // Batch/CoordinateSystem: the project's system ("local", "GPS" for the
    // photographs' UTM zone, an EPSG code or well-known text) and, when
    // projected, the GPS positions as camera constraints in it.
    bool applyCoordinateSystem(ReconstructionChain& chain, const SettingsQt& settings);
    // Logs a warning and keeps it for the current file's summary.
    void warn(const QString& warning);
    void reportUnoriented(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras);
    SaveResult save(WorkspaceDocument& document, const QString& path);

    QStringList mBatchFiles;
    QString mCurrentFile;
    QDir mInputFolder;
    QDir mOutputFolder;
    QString mLastPresetCategory;
    QString mLastPresetName;
    PresetStore mPresets;
    const SettingsQt* mApplicationSettings = nullptr;
    QStringList mFailedFiles;
    QMap<QString, QString> mProjectPaths;
    QMap<QString, QString> mFailures;
    QMap<QString, QStringList> mSkippedPhotos;
    QMap<QString, QStringList> mWarnings;
    QSet<QString> mUnplaced;
    QMap<QString, QVector<PhaseSummary>> mSummaries;

    bool mPublishing = true;
    FileStart mFileStart;
    // The projects this job writes, locked.
    std::map<QString, std::unique_ptr<ProjectLock>> mLocks;
    std::mutex mChainLock;
    ReconstructionChain* mRunningChain = nullptr;
    ApplicationContext& mContext;
    // The job's progress display and cancel flag (never cleared).
    VeskCore::JobControl mControl;
    mutable std::mutex mResultLock;
    VeskCore::JobResult<void> mResult;
    std::unique_ptr<VeskCore::BackgroundThread> mThread;
};
