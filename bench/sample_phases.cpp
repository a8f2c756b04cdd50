// Runs the sample job's later phases again on a project it saved, as the
// batch runner does (the shipped "Close Range" / "Default" presets, then the
// settings the drivers derive), so that one phase can be measured and
// changed without the orientation and the phases before it:
//   sample_phases PROJECT OUT.cvn PHASES [Group/Key=value ...]
// PHASES is a word of Stereo, Surface and Texture ("SurfaceTexture"); the
// elements the first of them makes are dropped from the project first. The
// given values win over the presets'. Times each phase. With
// --true-cameras=SCENE_FOLDER the cameras take the scene's true calibration
// and poses first, and the sparse cloud follows them into the scene's frame
// (a similarity on the camera centres): the phases then run without the
// orientation's errors. With --log=FILE the engines' log goes to FILE.
// --threads=N runs the phases on N threads, as a batch file's Batch/Threads
// does (by default on every CPU the process may use).
#include <clocale>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>

#include <Eigen/Geometry>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/RenderedScene.h"
#include "support/TestPaths.h"

namespace {

// The engines' log into a file while it lives.
class LogToFile {
public:
    // Registers the listener only once the file is open. After a false return the logger knows
    // nothing of this object, and the destructor has nothing to undo.
    bool open(const std::string& path)
    {
        mFile.open(path);
        if (!mFile)
            return false;
        mListener = std::make_unique<VeskCore::LogListenerOStream>(&mFile);
        VeskCore::Logger::instance().addListener(mListener.get(), 0);
        return true;
    }
    // The logger was given a bare pointer, so the listener has to be taken off before the members
    // go, or later log lines would reach a destroyed object.
    ~LogToFile()
    {
        if (mListener)
            VeskCore::Logger::instance().removeListener(mListener.get());
    }

private:
    // Declared before the listener, which writes through a pointer to it: members are destroyed in
    // reverse order, so the stream outlives its user.
    std::ofstream mFile;
    std::unique_ptr<VeskCore::LogListenerOStream> mListener;
};

// Turns the asynchronous driver into a blocking call: the event loop runs here until the driver
// reports its end, so signals queued to this thread are still delivered meanwhile.
bool runToEnd(EngineDriverQt& driver)
{
    QEventLoop loop;
    // Queued on purpose: a driver that finishes before exec() is entered leaves its quit waiting
    // in the event queue. A direct call to quit() at that moment would have no effect and the loop
    // would never end.
    QObject::connect(&driver, &EngineDriverQt::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // A direct connection runs the lambda in the thread that emits started, and the thread setting
    // is meant for that one; a queued connection would apply it to the thread the driver object
    // belongs to.
    QObject::connect(&driver, &EngineDriverQt::started, &driver, [] { VeskCore::Threads::applyToThisThread(); },
                     Qt::DirectConnection);
    driver.start();
    loop.exec();
    // Waits before the summary is read and before the caller lets the driver go out of scope.
    driver.wait();
    std::printf("  %s\n", driver.summary().line().c_str());
    return driver.succeeded();
}

std::vector<VeskCore::Pointer0<DozuViD::Camera>> camerasOf(const WorkspaceDocument& document)
{
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    return cameras;
}

// Works in a fixed order: fit the similarity from the estimated centres to the true ones, move the
// sparse clouds by it, and only then overwrite the cameras. Overwriting first would lose the
// centres the fit needs. The result is false only when the scene cannot be read.
bool useTrueCameras(WorkspaceDocument& document, const std::string& folder)
{
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(folder, scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::map<std::string, const VeskTest::SceneCamera*> truth;
    for (const VeskTest::SceneCamera& c : scene.cameras)
        truth[c.name] = &c;
    // Parallel lists: entry k of both belongs to the same camera. Only cameras that are oriented
    // and known to the scene take part in the fit.
    std::vector<Eigen::Vector3d> from, to;
    for (const WorkspaceCameraPtr& element : document.getCameras(false)) {
        const auto camera = element->getCamera();
        if (camera->isOriented() && truth.count(camera->getName())) {
            from.push_back(camera->getCenter().head<3>());
            to.push_back(truth[camera->getName()]->centre());
        }
    }
    Eigen::Matrix3Xd a(3, Eigen::Index(from.size())), b(3, Eigen::Index(from.size()));
    for (std::size_t k = 0; k < from.size(); ++k) {
        a.col(Eigen::Index(k)) = from[k];
        b.col(Eigen::Index(k)) = to[k];
    }
    // The last argument lets the fit include a scale, since the project's units need not be the
    // scene's.
    const Eigen::Matrix4d T = Eigen::umeyama(a, b, true);
    for (const WorkspacePointCloudPtr& cloud : document.pointClouds()) {
        cloud->getPointCloud()->transform(T, false);
        // The points have just moved, so the box has to be worked out again in the new frame.
        cloud->getPointCloud()->computeBoundingBox(Eigen::Matrix3d::Identity(), 1, 0.05f);
    }
    for (const WorkspaceCameraPtr& element : document.getCameras(false)) {
        const auto camera = element->getCamera();
        // Matching goes by name alone here: a camera that was not oriented, and so had no say in
        // the fit, also takes its true pose. Cameras the scene does not know stay as they are.
        if (!truth.count(camera->getName()))
            continue;
        const VeskTest::SceneCamera& c = *truth[camera->getName()];
        camera->getCalibration()->setK(c.K);
        camera->getCalibration()->setDistortion(c.distortion(0), c.distortion(1), c.distortion(2), c.distortion(3),
                                                c.distortion(4));
        camera->setRotation(c.R);
        camera->setTranslation(c.t);
        camera->refreshProjection();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Has to follow the application object, which on Unix takes the locale from the environment. A
    // locale with a decimal comma would change how the C library reads and prints numbers.
    std::setlocale(LC_ALL, "C");
    VeskCore::InitTerm::executeInitializers();
    // The default for a run without --threads; the option below replaces it.
    VeskCore::Threads::setMaxNumThreads();
    if (argc < 4) {
        std::fprintf(stderr, "usage: sample_phases PROJECT OUT.cvn PHASES [Group/Key=value ...]\n");
        return 2;
    }
    const QString phases = argv[3];
    const QString presets = QDir::cleanPath(QString(VESK_TEST_SOURCE_DIR) + "/../presets/Close Range");

    SettingsQt settings(false, true);
    ProgressBarQt progress;
    ApplicationContext context(&settings, &progress);
    WorkspaceDocument document(context);
    document.load(QString::fromLocal8Bit(argv[1]), false);
    // The load's outcome is judged by its effect: a project without cameras is treated as one that
    // could not be read.
    if (document.getCameras(false).isEmpty()) {
        std::fprintf(stderr, "the project %s does not read\n", argv[1]);
        return 2;
    }
    // The presets and the values from the command line go into job, which the drivers get; the
    // document's context goes on using settings.
    SettingsQt job(settings);
    const QString temp = QDir::temp().absoluteFilePath("sample-phases-" + QString::number(QCoreApplication::applicationPid()));
    QDir().mkpath(temp);
    job.setQString("Workspace", "TempPath", temp + "/");
    // Read before the arguments, because a later value replaces an earlier one. That order is what
    // lets the command line win.
    for (const char* phase : {"Stereo", "Surface"})
        job.parseXml(presets + "/" + phase + "/2_Default.xml", false);
    LogToFile logFile;
    // Arguments take effect from left to right, so of two values for one key the last holds. The
    // number passed to mid() is the length of each option's prefix.
    for (int i = 4; i < argc; ++i) {
        const QString given = argv[i];
        if (given.startsWith("--log=")) {
            if (!logFile.open(given.mid(6).toLocal8Bit().toStdString())) {
                std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(given.mid(6)));
                return 2;
            }
            continue;
        }
        if (given.startsWith("--threads=")) {
            VeskCore::Threads::setNumThreads(given.mid(10).toInt());
            continue;
        }
        if (given.startsWith("--true-cameras=")) {
            if (!useTrueCameras(document, given.mid(15).toStdString()))
                return 2;
            continue;
        }
        // "Surface/OctreeDepth=10" has its slash at 7 and its equals sign at 19, which gives group
        // "Surface", an 11-character key "OctreeDepth" and value "10". A missing equals sign is -1
        // and so also fails the test. Slashes inside the value do no harm, as the first one is
        // used.
        const int slash = given.indexOf('/'), equal = given.indexOf('=');
        if (slash < 0 || equal < slash) {
            std::fprintf(stderr, "not Group/Key=value: %s\n", argv[i]);
            return 2;
        }
        job.setQString(given.left(slash).toStdString(), given.mid(slash + 1, equal - slash - 1).toStdString(),
                       given.mid(equal + 1));
    }

    // Textured meshes go in every case, since each phase either remakes them or changes what they
    // were made from.
    const auto drop = [&](bool stereo, bool surface) {
        if (stereo)
            for (const auto& cloud : getStereoPointClouds(document, true))
                removeStereoPointCloud(document, cloud);
        if (surface)
            for (const auto& mesh : getStereoMeshes(document, true))
                removeStereoMesh(document, mesh);
        for (const auto& mesh : document.stereoTexturedMeshes())
            removeStereoTexturedMesh(document, mesh);
    };
    // A new dense cloud makes the old meshes stale, so Stereo drops them as well. "SurfaceTexture"
    // keeps the dense cloud; "Texture" alone keeps cloud and mesh.
    drop(phases.contains("Stereo"), phases.contains("Stereo") || phases.contains("Surface"));

    QElapsedTimer clock;
    // The phases run in this order however the word is spelt, since each takes the first result of
    // the one before from the document. A failing phase ends the program before the save, so no
    // output project is written.
    if (phases.contains("Stereo")) {
        clock.start();
        BramorDriverQt driver(&document, camerasOf(document), document.pointClouds().front()->getPointCloud(), &job);
        VeskCore::OrientedBox region;
        // The driver gets a region only if one can be derived from the sparse cloud.
        if (BramorDriverQt::cloudRegion(*document.pointClouds().front()->getPointCloud(), region))
            driver.setRegion(region);
        if (!runToEnd(driver))
            return 1;
        std::printf("Stereo: %.1f s\n", clock.elapsed() / 1000.0);
    }
    if (phases.contains("Surface")) {
        clock.start();
        // After a Stereo run the old dense clouds are gone, so front() is the new one; otherwise
        // it is the first one the project was saved with. The texture phase picks its mesh in the
        // same way.
        PoissonDriverQt driver(&document, document.pointClouds().front(), getStereoPointClouds(document, true).front(),
                               &job);
        VeskCore::OrientedBox region;
        if (BramorDriverQt::cloudRegion(*document.pointClouds().front()->getPointCloud(), region))
            driver.setRegion(region);
        if (!runToEnd(driver))
            return 1;
        std::printf("Surface: %.1f s\n", clock.elapsed() / 1000.0);
    }
    if (phases.contains("Texture")) {
        clock.start();
        TexturedMeshDriverQt driver(&document, camerasOf(document),
                                    getStereoMeshes(document, true).front()->getStereoMesh(), &job);
        if (!runToEnd(driver))
            return 1;
        std::printf("Texture: %.1f s\n", clock.elapsed() / 1000.0);
    }
    QDir(temp).removeRecursively();
    if (!document.save(QString::fromLocal8Bit(argv[2]), false, false)) {
        std::fprintf(stderr, "cannot save %s\n", argv[2]);
        return 1;
    }
    return 0;
}
