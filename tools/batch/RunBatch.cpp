// Runs batch files with the batch runner, without a window: progress on the
// terminal, the engines' log in a file, and per batch file whether it failed
// and why, the project it wrote with its element counts and the exported
// clouds and textured mesh, after the summary line of each phase (a failed
// phase's message first), and the files that were skipped with the reason.
// A job's project and exports replace the folder's as one set, only after
// all of the exports were written (the previous run's exports that it does
// not write are removed with it); an export that fails fails the job.
//   vesk-batch [--log FILE] BATCH_FILE...
//   vesk-batch --version | --help
// Exit status 0 only when every phase of every file succeeded (3: some
// photographs not oriented; 4: a project not placed in its system).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <set>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/ApplicationInfo.h"
#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceCore/Transforms/ProjectCoordinateSystem.h"
#include "InterfaceSettings/SettingsQt.h"
#include "FileSetSwitch.h"
#include "TextProgress.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceSerializer.h"

namespace {

// The files exported beside a project: written into a hidden folder of the
// output folder first, then switched into place with the project as one set
// (FileSetSwitch), so that a failed or killed export never replaces a
// previous file with a part of one, and the folder's project and exports
// come from one run.
struct Exports {
    QDir folder;
    // The published project's base name, which the exports carry.
    QString baseName;
    QDir staging;
    QStringList names;
    // "<file>: <reason>" of the first export that failed.
    QString failure;
    // The report's lines that name an export (index, final file): they
    // name it only once the set is in place.
    std::vector<std::pair<int, QString>> lineFiles;

    QString finalPath(const QString& name) const { return folder.absoluteFilePath(name); }
    // Every file the host exports beside a project: a rerun that does not
    // write one of them removes the previous run's with the switch.
    QStringList everyName() const
    {
        return {baseName + "-sparse.ply", baseName + "-dense.ply", baseName + "-textured.obj",
                baseName + "-textured.mtl", baseName + "-textured.png"};
    }
    // Where the writer writes the export named name.
    std::string stagingPath(const QString& name) const { return staging.absoluteFilePath(name).toStdString(); }
    // Notes an export's outcome (its files, or why it failed).
    bool note(bool written, const QStringList& files)
    {
        if (written) {
            names << files;
        } else if (failure.isEmpty()) {
            const std::string& reason = VeskCore::AtomicOutputFile::lastFailureReason();
            failure = finalPath(files.front()) + ": " +
                      (reason.empty() ? QString("the writer failed") : QString::fromStdString(reason));
        }
        return written;
    }
};

// Reads the project back and reports what it holds into lines (shown: the
// name it is reported under); with exports, the clouds are exported as PLY,
// the textured mesh as OBJ + MTL + PNG, into its staging folder. Returns the
// number of its cameras that are not oriented (-1: the project does not
// read back).
int report(const QString& project, const QString& shown, const ApplicationContext& context, Exports* exports,
           QStringList& lines)
{
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(project, false, context);
    if (!loader.load(stream) || !loader.serializer()) {
        // The file read, which is the one that is missing or damaged.
        const QString why = loader.errorMessage();
        lines << QString("  project %1: cannot be read back%2").arg(project, why.isEmpty() ? QString() : ": " + why);
        return -1;
    }
    delete stream;
    WorkspaceSerializer& root = *loader.serializer();
    int oriented = 0;
    QStringList missing;
    for (const auto& camera : root.cameras()) {
        if (camera->getCamera() && camera->getCamera()->isOriented())
            ++oriented;
        else if (camera->getCamera())
            missing << QString::fromStdString(camera->getCamera()->getName());
    }
    lines << QString("  project: %1").arg(shown)
          << QString("  coordinate system: %1").arg(ProjectCoordinateSystem::displayName(root.projectionMethod()))
          << QString("  cameras: %1 of %2 oriented").arg(oriented).arg(root.cameras().size());
    if (!missing.isEmpty())
        lines << "  not oriented: " + missing.join(' ');
    // The calibrations the orientation ended with, shared ones once.
    std::set<const void*> listed;
    for (const auto& camera : root.cameras())
        if (camera->getCamera() && camera->getCamera()->isOriented() && camera->getCamera()->getCalibration()) {
            const auto calibration = camera->getCamera()->getCalibration();
            if (!listed.insert(calibration.get()).second)
                continue;
            const Eigen::Vector2d f = calibration->getFocals(), c = calibration->getPrincipalPoint();
            const Eigen::VectorXd& d = calibration->getDistortion();
            char line[256];
            std::snprintf(line, sizeof line,
                          "  calibration: focal %.2f %.2f px, principal point %.2f %.2f px, distortion %.4g %.4g %.4g "
                          "%.4g %.4g",
                          f(0), f(1), c(0), c(1), d(0), d(1), d(2), d(3), d(4));
            lines << QString::fromUtf8(line);
        }
    // An export's line names its file once the set is switched (publish).
    const auto exported = [&](bool written, const QString& file) {
        if (!written)
            return QString(" (not exported)");
        exports->lineFiles.emplace_back(lines.size(), exports->finalPath(file));
        return QString();
    };
    if (!root.pointClouds().isEmpty()) {
        const auto cloud = root.pointClouds().front()->getPointCloud();
        const QString name = exports ? exports->baseName + "-sparse.ply" : QString();
        const bool written =
            exports && exports->note(cloud && cloud->exportPly(exports->stagingPath(name)), {name});
        lines << QString("  sparse cloud: %1 points%2").arg(cloud ? cloud->size() : std::size_t(0)).arg(exported(written, name));
    }
    if (!root.stereoPointClouds().isEmpty()) {
        const auto cloud = root.stereoPointClouds().front()->getStereoPointCloud();
        const QString name = exports ? exports->baseName + "-dense.ply" : QString();
        const bool written =
            exports && exports->note(cloud && cloud->exportToPly(exports->stagingPath(name), true, true, true), {name});
        // The export holds the main and the densification points.
        const unsigned main = cloud ? cloud->getNumPoints() : 0u;
        const unsigned all = cloud ? main + cloud->getNumDensificationPoints() : 0u;
        lines << QString("  dense cloud: %1 points (%2 main)%3").arg(all).arg(main).arg(exported(written, name));
    }
    if (!root.stereoMeshes().isEmpty()) {
        const auto mesh = root.stereoMeshes().front()->getStereoMesh();
        lines << QString("  mesh: %1 vertices, %2 triangles")
                     .arg(mesh ? mesh->getNumVertices() : 0u)
                     .arg(mesh ? mesh->getNumTriangles() : 0u);
    }
    if (!root.stereoTexturedMeshes().isEmpty()) {
        const auto mesh = root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
        const QString base = exports ? exports->baseName + "-textured" : QString();
        const bool written =
            exports && exports->note(mesh && mesh->exportOBJ(exports->staging.absolutePath().toStdString(),
                                                             base.toStdString(), true),
                                     {base + ".obj", base + ".mtl", base + ".png"});
        lines << QString("  textured mesh: %1 vertices, %2 triangles%3")
                     .arg(mesh ? mesh->getNumVertices() : 0u)
                     .arg(mesh ? mesh->getNumTriangles() : 0u)
                     .arg(exported(written, base + ".obj"));
    }
    return missing.size();
}

// Exports the staged project of a job whose phases all succeeded and, when
// every export was written, switches the exports and the project into
// place as one set. Returns report()'s count; failure says why nothing was
// replaced ("cannot export <file>: <reason>"), restored whether the
// previous set is whole.
int publish(const QString& staged, const QString& project, const ApplicationContext& context, QStringList& lines,
            QString& failure, bool& restored)
{
    const QFileInfo info(project);
    Exports exports;
    exports.folder = info.absoluteDir();
    exports.baseName = info.completeBaseName();
    restored = true;
    FileSetSwitch change(QFile::encodeName(exports.folder.absolutePath()).toStdString(),
                         QFile::encodeName(info.fileName()).toStdString());
    // What a killed run left goes first.
    const std::string recovered = change.recover();
    if (!recovered.empty())
        VeskCore::logLine("vesk-batch: " + recovered);
    const QString staging = exports.folder.absoluteFilePath("." + info.fileName() + ".exports");
    QDir(staging).removeRecursively();
    if (!QDir().mkdir(staging)) {
        failure = "cannot create the folder " + staging + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return 0;
    }
    exports.staging = QDir(staging);
    VeskCore::AtomicOutputFile::clearLastFailure();
    const int missing = report(staged, project, context, &exports, lines);
    if (!exports.failure.isEmpty())
        failure = "cannot export " + exports.failure;
    bool switched = false;
    if (missing >= 0 && failure.isEmpty()) {
        for (const QString& name : exports.names)
            change.add(QFile::encodeName(exports.staging.absoluteFilePath(name)).toStdString(),
                       QFile::encodeName(name).toStdString());
        // The previous run's exports that this run does not write go with
        // the switch (and come back when it is rolled back).
        for (const QString& name : exports.everyName())
            if (!exports.names.contains(name))
                change.remove(QFile::encodeName(name).toStdString());
        change.add(QFile::encodeName(staged).toStdString(), QFile::encodeName(info.fileName()).toStdString());
        switched = change.commit();
        if (!switched) {
            failure = QString::fromStdString(change.error());
            restored = change.restored();
        }
    }
    exports.staging.removeRecursively();
    // The exports are named only when they are in place.
    for (const auto& line : exports.lineFiles)
        lines[line.first] += switched ? ": " + line.second : QString(" (not exported)");
    for (const std::string& name : switched ? change.removed() : std::vector<std::string>())
        lines << "  removed: " + exports.finalPath(QFile::decodeName(name.c_str())) + " (not written by this run)";
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    QCoreApplication application(argc, argv);
    // The product's name and version, as the desktop program's: the
    // elements' "App Version" reads them.
    ApplicationInfo::identify();
    std::setlocale(LC_ALL, "C");
    VeskCore::InitTerm::executeInitializers();
    // Every CPU this process may use, until a batch file's Batch/Threads
    // says otherwise.
    VeskCore::Threads::setMaxNumThreads();

    QStringList files;
    QString logPath;
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args == QStringList{"--version"}) {
        std::printf("%s\n%s\n", ApplicationInfo::nameAndVersion().toUtf8().constData(),
                    ApplicationInfo::runtimeLibraries().toUtf8().constData());
        return 0;
    }
    const char* const usage = "usage: vesk-batch [--log FILE] BATCH_FILE...\n"
                              "       vesk-batch --version\n"
                              "       vesk-batch --help\n";
    if (args == QStringList{"--help"} || args == QStringList{"-h"}) {
        std::printf("%s", usage);
        return 0;
    }
    // What the command line gets wrong, said before the usage.
    QString wrong;
    for (int i = 0; i < args.size() && wrong.isEmpty(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size())
            logPath = args[++i];
        else if (args[i] == "--log")
            wrong = "--log takes a FILE";
        else if (args[i].startsWith('-'))
            wrong = "unknown option '" + args[i] + "'";
        else
            files << QFileInfo(args[i]).absoluteFilePath();
    }
    if (wrong.isEmpty() && files.isEmpty())
        wrong = "no BATCH_FILE given";
    if (!wrong.isEmpty()) {
        std::fprintf(stderr, "vesk-batch: %s\n%s", wrong.toLocal8Bit().constData(), usage);
        return 2;
    }
    if (logPath.isEmpty())
        logPath = QFileInfo(files.front()).absoluteDir().absoluteFilePath("batch.log");
    // The log replaces the previous one when the run ends (a killed run's
    // is left as a hidden file beside it).
    VeskCore::AtomicOutputFile logFile(QFile::encodeName(logPath).toStdString());
    if (!logFile.isOpen())
        std::fprintf(stderr, "vesk-batch: %s\n", logFile.error().c_str());
    VeskCore::LogListenerOStream log(logFile.isOpen() ? &logFile.stream() : nullptr);
    if (logFile.isOpen())
        VeskCore::Logger::instance().addListener(&log, 100);
    // The logs of killed runs, left as temporaries beside it, go.
    for (const std::string& file :
         VeskCore::AtomicOutputFile::removeAbandoned(QFile::encodeName(QFileInfo(logPath).absolutePath()).toStdString()))
        VeskCore::logLine("vesk-batch: removed " + file + ", a temporary file of a run that no longer runs");

    // The host's application context: its settings and its progress display
    // on the terminal; no view and no one to ask.
    SettingsQt settings(false, true);
    TextProgress terminal;
    ProgressBarQt progress;
    progress.setDisplay(&terminal);
    ApplicationContext context(&settings, &progress);

    BatchDriverQt runner(context);
    // A switch of a project and its exports that a killed run left half
    // done is finished or rolled back, under the project's lock, before
    // anything of its file runs.
    runner.setFileStart([](const QString&, const QString& project) {
        const QFileInfo info(project);
        const std::string done = FileSetSwitch(QFile::encodeName(info.absolutePath()).toStdString(),
                                               QFile::encodeName(info.fileName()).toStdString())
                                     .recover();
        if (!done.empty()) {
            VeskCore::logLine("vesk-batch: " + done);
            std::printf("%s\n", done.c_str());
            std::fflush(stdout);
        }
    });
    for (const QString& file : files)
        runner.addBatchFile(file);
    // Seconds since the start at every phase and at the end of each file.
    QElapsedTimer clock;
    clock.start();
    const auto seconds = [&clock] { return clock.elapsed() / 1000.0; };
    QObject::connect(&runner, &BatchDriverQt::batchStarted, [&](QString path) {
        std::printf("batch %s at %.1f s\n", path.toLocal8Bit().constData(), seconds());
        std::fflush(stdout);
    });
    QObject::connect(&runner, &BatchDriverQt::batchUpdate, [&](QString, QString phase) {
        std::printf("phase %s at %.1f s\n", phase.toLocal8Bit().constData(), seconds());
        std::fflush(stdout);
    });
    QObject::connect(&runner, &BatchDriverQt::batchMessage, [&](QString, QString text) {
        std::printf("%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    QObject::connect(&runner, &BatchDriverQt::batchFinished, [&](QString path) {
        std::printf("batch end %s at %.1f s\n", path.toLocal8Bit().constData(), seconds());
        std::fflush(stdout);
    });
    // The host publishes each project after its exports.
    runner.setPublishing(false);
    runner.start();
    runner.wait();

    if (logFile.isOpen())
        std::printf("log: %s\n", logPath.toLocal8Bit().constData());
    bool partial = false, unreadable = false, unexported = false, unplaced = false;
    for (const QString& file : files) {
        bool failed = runner.failedFiles().contains(file);
        // Why it failed: the first line beside the file, the others (a
        // refused file's further problems) below it.
        QStringList why = runner.failure(file).split('\n', Qt::SkipEmptyParts);
        // The project and its exports: a job whose phases all succeeded
        // replaces the folder's project and exports; a failed one keeps
        // the project of its last good phase under the staged name.
        QStringList lines;
        int missing = 0;
        const QString staged = runner.projectPath(file);
        if (!staged.isEmpty() && failed) {
            missing = report(staged, staged, context, nullptr, lines);
        } else if (!staged.isEmpty()) {
            const QString project = BatchDriverQt::projectFilePath(QFileInfo(staged).absoluteDir(), file);
            QString failure;
            bool restored = true;
            missing = publish(staged, project, context, lines, failure, restored);
            if (!failure.isEmpty()) {
                lines.replaceInStrings("  project: " + project, "  project: " + staged);
                failed = unexported = true;
                why.prepend(failure);
                lines << (restored ? "  the project stays at " + staged + "; " + project +
                                         " and its exports are as they were"
                                   : "  the project stays at " + staged + "; the previous " + project +
                                         " and its exports could not all be put back (see above)");
            }
        }
        partial = partial || missing > 0;
        if (missing < 0) {
            // A project that does not read back fails its file: its line
            // (the last) is the reason.
            unreadable = true;
            if (!failed)
                why.prepend(lines.takeLast().trimmed());
            failed = true;
        }
        if (failed && why.isEmpty())
            why << "see the log";
        std::printf("%s: %s%s\n", file.toLocal8Bit().constData(), failed ? "FAILED: " : "done",
                    failed ? why.takeFirst().toLocal8Bit().constData() : "");
        for (const QString& line : why)
            std::printf("  %s\n", line.toLocal8Bit().constData());
        for (const QString& photo : runner.skippedPhotos(file))
            std::printf("  %s\n", photo.toLocal8Bit().constData());
        for (const QString& warning : runner.warnings(file))
            std::printf("  WARNING: %s\n", warning.toLocal8Bit().constData());
        unplaced = unplaced || runner.isUnplaced(file);
        // How each phase ended; a failed phase's message first.
        const QVector<BatchDriverQt::PhaseSummary> phases = runner.phaseSummaries(file);
        if (runner.failedFiles().contains(file) && !phases.isEmpty() && !phases.back().summary.succeeded())
            std::printf("  failed phase %s: %s\n", phases.back().phase.toLocal8Bit().constData(),
                        phases.back().summary.message.c_str());
        for (const BatchDriverQt::PhaseSummary& phase : phases)
            std::printf("  phase %s: %s\n", phase.phase.toLocal8Bit().constData(), phase.summary.line().c_str());
        for (const QString& line : lines)
            std::printf("%s\n", line.toLocal8Bit().constData());
    }
    VeskCore::Logger::instance().removeListener(&log);
    if (logFile.isOpen() && !logFile.commit())
        std::fprintf(stderr, "vesk-batch: %s\n", logFile.error().c_str());
    if (!runner.succeeded() || unreadable || unexported)
        return 1;
    // Every phase ran, but some photographs have no camera.
    if (partial) {
        std::printf("done, but some photographs were not oriented (listed above)\n");
        return 3;
    }
    if (unplaced) {
        std::printf("done, but a project could not be placed in the coordinate system it names (see above)\n");
        return 4;
    }
    return 0;
}
