// Runs batch files with the batch runner, without a window: progress on the
// terminal, the engines' log in a file, and per batch file whether it failed
// and why, the project it wrote with its element counts and the exported
// clouds and textured mesh, after the summary line of each phase (a failed
// phase's message first), and the files that were skipped with the reason.
//   vesk-batch [--log FILE] BATCH_FILE...
//   vesk-batch --version
// Exit status 0 only when every phase of every file succeeded.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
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
#include "InterfaceSettings/SettingsQt.h"
#include "TextProgress.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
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

// Reads the project back and reports what it holds; the clouds are exported
// as PLY, the textured mesh as OBJ + MTL + PNG, beside it. Returns the
// number of its cameras that are not oriented (-1: the project does not
// read back).
int report(const QString& project, const ApplicationContext& context)
{
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(project, false, context);
    if (!loader.load(stream) || !loader.serializer()) {
        std::printf("  project %s: cannot be read back\n", project.toLocal8Bit().constData());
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
    std::printf("  project: %s\n  cameras: %d of %d oriented\n", project.toLocal8Bit().constData(), oriented,
                static_cast<int>(root.cameras().size()));
    if (!missing.isEmpty())
        std::printf("  not oriented: %s\n", missing.join(' ').toLocal8Bit().constData());
    // The calibrations the orientation ended with, shared ones once.
    std::set<const void*> shown;
    for (const auto& camera : root.cameras())
        if (camera->getCamera() && camera->getCamera()->isOriented() && camera->getCamera()->getCalibration()) {
            const auto calibration = camera->getCamera()->getCalibration();
            if (!shown.insert(calibration.get()).second)
                continue;
            const Eigen::Vector2d f = calibration->getFocals(), c = calibration->getPrincipalPoint();
            const Eigen::VectorXd& d = calibration->getDistortion();
            std::printf("  calibration: focal %.2f %.2f px, principal point %.2f %.2f px, distortion %.4g %.4g %.4g "
                        "%.4g %.4g\n",
                        f(0), f(1), c(0), c(1), d(0), d(1), d(2), d(3), d(4));
        }
    if (!root.pointClouds().isEmpty()) {
        const auto cloud = root.pointClouds().front()->getPointCloud();
        const QFileInfo info(project);
        const QString ply = info.absoluteDir().absoluteFilePath(info.completeBaseName() + "-sparse.ply");
        const bool written = cloud && cloud->exportPly(ply.toStdString());
        std::printf("  sparse cloud: %zu points%s%s\n", cloud ? cloud->size() : std::size_t(0),
                    written ? ": " : " (not exported)", written ? ply.toLocal8Bit().constData() : "");
    }
    const QFileInfo info(project);
    const QDir folder = info.absoluteDir();
    if (!root.stereoPointClouds().isEmpty()) {
        const auto cloud = root.stereoPointClouds().front()->getStereoPointCloud();
        const QString ply = folder.absoluteFilePath(info.completeBaseName() + "-dense.ply");
        const bool written = cloud && cloud->exportToPly(ply.toStdString(), true, true, true);
        // The export holds the main and the densification points.
        const unsigned main = cloud ? cloud->getNumPoints() : 0u;
        const unsigned all = cloud ? main + cloud->getNumDensificationPoints() : 0u;
        std::printf("  dense cloud: %u points (%u main)%s%s\n", all, main, written ? ": " : " (not exported)",
                    written ? ply.toLocal8Bit().constData() : "");
    }
    if (!root.stereoMeshes().isEmpty()) {
        const auto mesh = root.stereoMeshes().front()->getStereoMesh();
        std::printf("  mesh: %u vertices, %u triangles\n", mesh ? mesh->getNumVertices() : 0u,
                    mesh ? mesh->getNumTriangles() : 0u);
    }
    if (!root.stereoTexturedMeshes().isEmpty()) {
        const auto mesh = root.stereoTexturedMeshes().front()->getStereoTexturedMesh();
        const std::string base = info.completeBaseName().toStdString() + "-textured";
        const bool written = mesh && mesh->exportOBJ(folder.absolutePath().toStdString(), base, true);
        const QString obj = folder.absoluteFilePath(QString::fromStdString(base) + ".obj");
        std::printf("  textured mesh: %u vertices, %u triangles%s%s\n", mesh ? mesh->getNumVertices() : 0u,
                    mesh ? mesh->getNumTriangles() : 0u, written ? ": " : " (not exported)",
                    written ? obj.toLocal8Bit().constData() : "");
    }
    return missing.size();
}

} // namespace

int main(int argc, char** argv)
{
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
        std::printf("%s\nbatch runner on Qt %s\n", ApplicationInfo::nameAndVersion().toUtf8().constData(), qVersion());
        return 0;
    }
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size())
            logPath = args[++i];
        else
            files << QFileInfo(args[i]).absoluteFilePath();
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: vesk-batch [--log FILE] BATCH_FILE...\n       vesk-batch --version\n");
        return 2;
    }
    if (logPath.isEmpty())
        logPath = QFileInfo(files.front()).absoluteDir().absoluteFilePath("batch.log");
    std::ofstream logFile(logPath.toStdString());
    VeskCore::LogListenerOStream log(&logFile);
    VeskCore::Logger::instance().addListener(&log, 100);

    // The host's application context: its settings and its progress display
    // on the terminal; no view and no one to ask.
    SettingsQt settings(false, true);
    TextProgress terminal;
    ProgressBarQt progress;
    progress.setDisplay(&terminal);
    ApplicationContext context(&settings, &progress);

    BatchDriverQt runner(context);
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
    runner.start();
    runner.wait();

    std::printf("log: %s\n", logPath.toLocal8Bit().constData());
    bool partial = false, unreadable = false;
    for (const QString& file : files) {
        const bool failed = runner.failedFiles().contains(file);
        // Why it failed: the first line beside the file, the others (a
        // refused file's further problems) below it.
        QStringList why = runner.failure(file).split('\n', Qt::SkipEmptyParts);
        if (failed && why.isEmpty())
            why << "see the log";
        std::printf("%s: %s%s\n", file.toLocal8Bit().constData(), failed ? "FAILED: " : "done",
                    failed ? why.takeFirst().toLocal8Bit().constData() : "");
        for (const QString& line : why)
            std::printf("  %s\n", line.toLocal8Bit().constData());
        for (const QString& photo : runner.skippedPhotos(file))
            std::printf("  %s\n", photo.toLocal8Bit().constData());
        // How each phase ended; a failed phase's message first.
        const QVector<BatchDriverQt::PhaseSummary> phases = runner.phaseSummaries(file);
        if (failed && !phases.isEmpty() && !phases.back().summary.succeeded())
            std::printf("  failed phase %s: %s\n", phases.back().phase.toLocal8Bit().constData(),
                        phases.back().summary.message.c_str());
        for (const BatchDriverQt::PhaseSummary& phase : phases)
            std::printf("  phase %s: %s\n", phase.phase.toLocal8Bit().constData(), phase.summary.line().c_str());
        if (!runner.projectPath(file).isEmpty()) {
            const int missing = report(runner.projectPath(file), context);
            partial = partial || missing > 0;
            unreadable = unreadable || missing < 0;
        }
    }
    VeskCore::Logger::instance().removeListener(&log);
    if (!runner.succeeded() || unreadable)
        return 1;
    // Every phase ran, but some photographs have no camera.
    if (partial) {
        std::printf("done, but some photographs were not oriented (listed above)\n");
        return 3;
    }
    return 0;
}
