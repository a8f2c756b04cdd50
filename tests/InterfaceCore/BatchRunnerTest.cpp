// The batch runner on the rendered object ring, and the driver's abort.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ProjectLock.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceBoxFit.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceSerializer.h"
#include "support/RenderedScene.h"
#include "support/Waiting.h"

using InterfaceTest::LogRecorder;
using InterfaceTest::projectSummary;
using InterfaceTest::writeBatchXml;

namespace {

QString sceneImages()
{
    return QString::fromStdString(VeskTest::sceneFolder("object_ring")) + "/images";
}

// The first count of the ring's photographs (neighbouring views), copied
// into folder.
QString firstPhotos(const QDir& root, const QString& folder, int count)
{
    return InterfaceTest::copyFirstPhotos(sceneImages(), root.absolutePath(), folder, count);
}

QMap<QString, QVariant> snapshot(const SettingsQt& settings)
{
    QMap<QString, QVariant> values;
    for (const QString& key : settings.categoryKeys(QString()))
        values[key] = settings.value(key);
    return values;
}

} // namespace

TEST(BatchRunnerOnTheObjectRing, AFailingFileStopsAloneAndEveryGoodPhaseIsSaved)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir root(dir.path());
    // A Miravel preset that the batch file's copied value overrides.
    root.mkpath("Presets/Default/Miravel");
    {
        std::ofstream preset(root.absoluteFilePath("Presets/Default/Miravel/p_Ring.xml").toStdString());
        preset << "<?xml version=\"1.0\"?>\n<Settings><Category name=\"Miravel\">"
                  "<Entry key=\"MaxResolution\" value=\"3000\"/><Entry key=\"PresetProbe\" value=\"preset\"/>"
                  "</Category></Settings>\n";
    }
    const QString missing = root.absoluteFilePath("missing.xml");
    const QString skipped = root.absoluteFilePath("skipped.xml");
    const QString ring = root.absoluteFilePath("ring.final.xml");
    writeBatchXml(missing, {{"InputDirectory", "nowhere"}, {"OutputDirectory", "out"}, {"Phase", "Miravel"}});
    writeBatchXml(skipped, {{"InputDirectory", "nowhere"}, {"Phase", "Miravel"}});
    // The runner is under test, not the model: eight neighbouring views of
    // the ring carry every phase.
    const QString photos = firstPhotos(root, "photos", 8);
    ASSERT_FALSE(photos.isEmpty());
    writeBatchXml(ring, {{"InputDirectory", photos.toStdString()},
                         {"OutputDirectory", "out"},
                         {"Phase", "MiravelStereoSurfaceTexture"},
                         {"MiravelPresetCategory", "Default"},
                         {"MiravelPresetName", "Ring"}});
    {
        // The copied preset value of the batch file wins over the preset's.
        // The depth maps go along whole-pixel steps and the fusion's volume
        // has 256 bins a side from the start (the preset's least is 512):
        // the runner is under test here, the quality of the dense cloud is
        // the sample job's (tools.BatchRunsTheSampleScene) and the stereo
        // tests'. The one neighbour asked for is raised to the
        // five that photographs this small get.
        SettingsQt file(ring);
        file.setValue("Miravel", "MaxResolution", 2500);
        file.setValue("Stereo", "NumberOfNearestCameras", 1);
        file.setValue("Stereo", "EpipolarLineStep", 1.0);
        file.setValue("Stereo", "NumberOfBins", 256);
        file.setValue("Stereo", "NumberOfBinsMin", 256);
        ASSERT_TRUE(file.writeXml(ring, QStringList(), false, true));
    }

    SettingsQt application(false, true);
    application.setValue("Miravel", "ReprojectionThreshold", 2.0);
    const QMap<QString, QVariant> before = snapshot(application);

    ApplicationContext context(&application);
    BatchDriverQt runner(context);
    runner.setPresetRoot(dir.path());
    for (const QString& f : {missing, skipped, ring})
        runner.addBatchFile(f);
    QStringList seen;
    QObject::connect(&runner, &BatchDriverQt::batchStarted, [&](QString p) { seen << "started " + QFileInfo(p).fileName(); });
    // When a phase starts, the staged project on disk is the one of the
    // phase before it and loads (the slot runs on the runner's thread); the
    // project's own name comes only with the last phase.
    std::vector<std::string> onDisk;
    // A save of the project is refused while the job writes it.
    std::vector<bool> saveRefused;
    const QString project = root.absoluteFilePath("out/ring.cvn");
    const QString staged = root.absoluteFilePath("out/ring.partial.cvn");
    EXPECT_EQ(BatchDriverQt::stagedProjectPath(project).toStdString(), staged.toStdString());
    QObject::connect(&runner, &BatchDriverQt::batchUpdate, [&](QString p, QString phase) {
        seen << "update " + QFileInfo(p).fileName() + " " + phase;
        if (p != ring)
            return;
        saveRefused.push_back(!ProjectLock(project, ProjectLock::Save).isHeld());
        onDisk.push_back(phase.toStdString() + ": " +
                         (QFileInfo(staged).exists() ? projectSummary(staged) : std::string("none")) +
                         (QFileInfo(project).exists() ? " and ring.cvn" : ""));
    });
    QObject::connect(&runner, &BatchDriverQt::batchFinished, [&](QString p) { seen << "finished " + QFileInfo(p).fileName(); });
    LogRecorder log;
    runner.start();
    // Bounded for a loaded machine.
    ASSERT_TRUE(runner.wait(45 * 60 * 1000));
    std::string lines;
    for (const std::string& line : log.lines())
        lines += line + "\n";
    SCOPED_TRACE(lines);

    EXPECT_EQ(seen.join(" | ").toStdString(),
              "started missing.xml | finished missing.xml | started skipped.xml | finished skipped.xml | "
              "started ring.final.xml | update ring.final.xml Miravel | update ring.final.xml Stereo | "
              "update ring.final.xml Surface | update ring.final.xml Texture | finished ring.final.xml");
    // Both bad files are refused before anything runs, naming what is wrong.
    EXPECT_TRUE(log.contains("BatchDriver: Skipping batch `" + skipped.toStdString() +
                             "`: settings are missing values: Batch/OutputDirectory"));
    EXPECT_TRUE(log.contains("BatchDriver: Skipping batch `" + missing.toStdString() +
                             "`: Batch/InputDirectory: the folder " + root.absoluteFilePath("nowhere").toStdString() +
                             " does not exist"));
    EXPECT_TRUE(log.contains("BatchDriver: running miravel"));
    EXPECT_TRUE(log.contains("BatchDriver: running Stereo"));
    EXPECT_TRUE(log.contains("BatchDriver: running Surface"));
    EXPECT_TRUE(log.contains("BatchDriver: running Texture"));
    EXPECT_EQ(runner.failedFiles().join(" | ").toStdString(), QStringList({missing, skipped}).join(" | ").toStdString());
    EXPECT_FALSE(runner.succeeded());
    EXPECT_EQ(snapshot(application), before);

    // The log ends with the summary line of every phase that ran; the
    // refused files ran none.
    const std::vector<std::string> all = log.lines();
    ASSERT_GE(all.size(), 4u);
    const std::vector<std::string> last(all.end() - 4, all.end());
    const std::string ringSummary = "BatchDriver: summary of batch `" + ring.toStdString() + "`, phase ";
    const std::vector<std::string> starts = {
        ringSummary + "`Miravel`: Orientation: success", ringSummary + "`Stereo`: Dense cloud: success",
        ringSummary + "`Surface`: Mesh: success", ringSummary + "`Texture`: Texture: success"};
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_NE(last[i].find(starts[i]), std::string::npos) << last[i];
    EXPECT_NE(last[3].find("photographs"), std::string::npos) << last[3];
    const auto phases = runner.phaseSummaries(ring);
    ASSERT_EQ(phases.size(), 4);
    for (const auto& phase : phases) {
        EXPECT_TRUE(phase.summary.succeeded()) << phase.summary.line();
        EXPECT_FALSE(phase.summary.stages.empty()) << phase.summary.line();
        EXPECT_GT(phase.summary.seconds, 0.0) << phase.summary.line();
    }
    EXPECT_EQ(runner.phaseSummaries(missing).size(), 0);
    EXPECT_EQ(runner.phaseSummaries(skipped).size(), 0);

    // The failed orientation wrote no project; the ring's project holds its
    // orientation, dense cloud, mesh and textured mesh, named after the batch file up to its
    // first dot.
    EXPECT_FALSE(QFileInfo(root.absoluteFilePath("out/missing.cvn")).exists());
    EXPECT_EQ(onDisk, (std::vector<std::string>{"Miravel: none", "Stereo: 8/8 1 0 0 0", "Surface: 8/8 1 1 0 0",
                                                "Texture: 8/8 1 1 1 0"}));
    EXPECT_EQ(projectSummary(project), "8/8 1 1 1 1");
    EXPECT_FALSE(QFileInfo(staged).exists());
    EXPECT_EQ(saveRefused, std::vector<bool>(4, true));
    // The job let it go when it ended.
    EXPECT_FALSE(QFileInfo(ProjectLock::lockPath(project)).exists());
    EXPECT_TRUE(ProjectLock(project, ProjectLock::Job).isHeld());
    EXPECT_EQ(runner.projectPath(ring).toStdString(), project.toStdString());
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(project, false);
    ASSERT_TRUE(loader.load(stream));
    delete stream;
    ASSERT_NE(loader.serializer(), nullptr);
    auto& cameras = loader.serializer()->cameras();
    ASSERT_EQ(cameras.size(), 8);
    int oriented = 0;
    for (const auto& c : cameras)
        oriented += c->getCamera()->isOriented() ? 1 : 0;
    EXPECT_EQ(oriented, 8);
    ASSERT_EQ(loader.serializer()->pointClouds().size(), 1);
    const auto& cloud = loader.serializer()->pointClouds()[0];
    // Distinct points, each image position of a photograph in one of them
    // (920 measured).
    EXPECT_GT(cloud->getPointCloud()->size(), 850u);
    EXPECT_EQ(cloud->getProperty("MaxResolution"), "2500");
    EXPECT_EQ(cloud->getProperty("PresetProbe"), "preset");
    EXPECT_EQ(cloud->getProperty("Preset"), "Ring");
    ASSERT_EQ(loader.serializer()->stereoPointClouds().size(), 1);
    const auto& dense = loader.serializer()->stereoPointClouds()[0];
    EXPECT_EQ(dense->getName(), "Dense Point Cloud 1");
    ASSERT_NE(dense->getStereoPointCloud(), nullptr);
    EXPECT_GT(dense->getStereoPointCloud()->getNumPoints(), 2u * cloud->getPointCloud()->size());
    EXPECT_FALSE(dense->getProperty("MaxResolution").empty());
    EXPECT_EQ(dense->getProperty("NumberOfBins"), "256");
    EXPECT_EQ(dense->getProperty("NumberOfNearestCameras"), "5");
    ASSERT_EQ(loader.serializer()->stereoMeshes().size(), 1);
    const auto& mesh = loader.serializer()->stereoMeshes()[0];
    EXPECT_EQ(mesh->getName(), "Mesh 1");
    ASSERT_NE(mesh->getStereoMesh(), nullptr);
    EXPECT_GT(mesh->getStereoMesh()->getNumTriangles(), 1000u);
    EXPECT_EQ(mesh->getProperty("UsedShapeFromSilhouette"), dense->getProperty("UseShapeFromSilhouette"));
    ASSERT_EQ(loader.serializer()->stereoTexturedMeshes().size(), 1);
    const auto& textured = loader.serializer()->stereoTexturedMeshes()[0];
    EXPECT_EQ(textured->getName(), "Textured Mesh 1");
    ASSERT_NE(textured->getStereoTexturedMesh(), nullptr);
    EXPECT_TRUE(textured->getStereoTexturedMesh()->hasTexture());
    EXPECT_FALSE(textured->getProperty("ElapsedTime").empty());

    // The saved workspace box is the region the dense phases worked in: the
    // box fitted to the sparse cloud, holding the dense points.
    const WorkspaceBox saved = loader.serializer()->getBoundingBox();
    WorkspaceBox fitted;
    ASSERT_TRUE(WorkspaceBoxFit::fitToCloud(*cloud->getPointCloud(), Eigen::Quaterniond::Identity(), fitted));
    EXPECT_LT((saved.centre - fitted.centre).norm(), 1e-9) << saved.centre.transpose();
    EXPECT_LT((saved.halfExtents - fitted.halfExtents).norm(), 1e-9) << saved.halfExtents.transpose();
    EXPECT_LT(saved.orientation.angularDistance(fitted.orientation), 1e-9);
    EXPECT_GT((saved.halfExtents - WorkspaceBox().halfExtents).norm(), 1e-3) << "not the unit box";
    const Eigen::Matrix3Xd& points = dense->getStereoPointCloud()->positions();
    const Eigen::Matrix3d toBox = saved.orientation.conjugate().toRotationMatrix();
    Eigen::Index inside = 0;
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        inside += ((toBox * (points.col(i) - saved.centre)).cwiseAbs().array() <=
                   saved.halfExtents.array() * 1.001)
                      .all();
    EXPECT_EQ(inside, points.cols());
}

// The shipped presets: a job that names them finds them and warns of
// nothing; a job that names none still gets the warnings.
TEST(BatchRunner, TheShippedPresetsAreFoundByName)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString named = root.absoluteFilePath("named.xml"), bare = root.absoluteFilePath("bare.xml");
    // An empty photo folder: the files are valid, the phase finds nothing.
    ASSERT_TRUE(root.mkdir("photos"));
    writeBatchXml(named, {{"InputDirectory", "photos"},
                          {"OutputDirectory", "out"},
                          {"Phase", "Miravel"},
                          {"MiravelPresetCategory", "Close Range"},
                          {"MiravelPresetName", "Default"}});
    writeBatchXml(bare, {{"InputDirectory", "photos"}, {"OutputDirectory", "out"}, {"Phase", "Miravel"}});
    SettingsQt application(false, true);
    for (const QString& file : {named, bare}) {
        SCOPED_TRACE(file.toStdString());
        ApplicationContext context(&application);
        BatchDriverQt runner(context);
        runner.setPresetStore(PresetStore({InterfaceTest::shippedPresets()}));
        runner.addBatchFile(file);
        LogRecorder log;
        runner.start();
        ASSERT_TRUE(runner.wait(5 * 60 * 1000));
        EXPECT_EQ(log.contains("BatchDriver: WARNING"), file == bare);
        EXPECT_EQ(log.contains("bad things will likely happen"), file == bare);
    }
}

// The job's summary, handed back with finished() from the runner's thread:
// no file to run, and a job aborted before it started, which runs no file.
TEST(BatchRunner, AnOutputFolderThatCannotBeMadeSaysWhy)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("photos"));
    QFile(QDir(dir.path()).absoluteFilePath("file")).open(QIODevice::WriteOnly);
    const struct {
        const char* output;
        const char* reason;
    } cases[] = {{"missing/out", "No such file or directory"}, {"file", "Not a directory"}};
    SettingsQt application(false, true);
    ApplicationContext context(&application);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const QString file = QDir(dir.path()).absoluteFilePath("job.xml");
        writeBatchXml(file, {{"InputDirectory", "photos"}, {"OutputDirectory", c.output}, {"Phase", "Miravel"}});
        BatchDriverQt runner(context);
        runner.addBatchFile(file);
        runner.start();
        ASSERT_TRUE(runner.wait(5 * 60 * 1000));
        EXPECT_EQ(runner.failure(file).toStdString(), "cannot create the output folder " +
                                                          QDir(dir.path()).absoluteFilePath(c.output).toStdString() +
                                                          ": " + c.reason);
    }
}

TEST(BatchRunner, TheJobsSummarySaysHowItEnded)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).absoluteFilePath("photos.xml");
    ASSERT_TRUE(QDir(dir.path()).mkdir("photos"));
    writeBatchXml(file, {{"InputDirectory", "photos"}, {"OutputDirectory", "out"}, {"Phase", "Miravel"}});
    SettingsQt application(false, true);
    ApplicationContext context(&application);
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        BatchDriverQt runner(context);
        EXPECT_EQ(runner.result().summary.termination, VeskCore::RunSummary::Termination::NotRun);
        if (withFile) {
            runner.addBatchFile(file);
            runner.abort();
        }
        std::atomic<bool> ended{false};
        VeskCore::RunSummary::Termination seen = VeskCore::RunSummary::Termination::NotRun;
        QObject::connect(
            &runner, &BatchDriverQt::finished, &runner,
            [&] {
                seen = runner.result().summary.termination;
                ended = true;
            },
            Qt::DirectConnection);
        runner.start();
        ASSERT_TRUE(runner.wait(5 * 60 * 1000));
        EXPECT_TRUE(ended);
        EXPECT_TRUE(runner.isFinished());
        const VeskCore::JobResult<void> result = runner.result();
        EXPECT_EQ(seen, result.summary.termination);
        EXPECT_EQ(result.summary.task, "Batch");
        if (withFile) {
            EXPECT_TRUE(result.cancelled());
            EXPECT_EQ(runner.failedFiles(), QStringList{file});
            EXPECT_EQ(runner.failure(file).toStdString(), "not run: the job was aborted");
            EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).absoluteFilePath("out")));
        } else {
            EXPECT_EQ(result.summary.termination, VeskCore::RunSummary::Termination::InvalidInput);
            EXPECT_EQ(result.error(), "no batch file to run");
        }
    }
}

TEST(MiravelDriverOnTheObjectRing, AbortFromTheProgressDisplayStopsTheRun)
{
    InterfaceTest::ensureApplication();
    ProgressBarQt dialog;
    ApplicationContext context(nullptr, &dialog);
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    SettingsQt application(false, true);
    BatchPhotoImport import;
    const auto cameras = import.import(sceneImages(), application);
    ASSERT_EQ(cameras.size(), 24u);
    // The dialog's display records the engine's calls.
    InterfaceTest::ProgressRecorder progress;
    dialog.setDisplay(&progress);
    WorkspaceDocument document(context);
    {
        LogRecorder log;
        MiravelDriverQt driver(&document, cameras, &settings);
        driver.start();
        // The display opens once the engine exists (an abort before that
        // finds no engine and does nothing). Once it is open and the engine
        // looks at a photograph, pause it, and once its threads have stopped
        // in the pause, abort as the dialog's button does (resume first); the
        // queued slots run on this thread.
        const auto opened = [&progress] {
            const auto calls = progress.calls();
            return std::find(calls.begin(), calls.end(), "start:Ovt Miravel") != calls.end();
        };
        EXPECT_TRUE(VeskTest::waitUntil([&] { return opened() && log.contains("Detecting Keypoints ("); },
                                        std::chrono::minutes(2)));
        ASSERT_TRUE(opened());
        dialog.pressPause();
        QCoreApplication::processEvents();
        EXPECT_TRUE(VeskTest::waitUntilOtherThreadsSleep(std::chrono::minutes(2), [&] { return driver.isFinished(); }));
        dialog.pressAbort();
        QCoreApplication::processEvents();
        ASSERT_TRUE(driver.wait(120000));
        EXPECT_FALSE(driver.succeeded());
        EXPECT_TRUE(driver.orientedCameras().empty());
        driver.addToWorkspace();
    }
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);
}

TEST(BatchRunnerOnTheObjectRing, AbortOfTheProgressDisplayReachesTheRunningPhase)
{
    InterfaceTest::ensureApplication();
    ProgressBarQt dialog;
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).absoluteFilePath("ring.xml");
    writeBatchXml(file, {{"InputDirectory", sceneImages().toStdString()}, {"OutputDirectory", "./"}, {"Phase", "Miravel"}});
    SettingsQt application(false, true);
    ApplicationContext context(&application, &dialog);
    BatchDriverQt runner(context);
    runner.addBatchFile(file);
    QStringList phases;
    QObject::connect(&runner, &BatchDriverQt::batchUpdate, [&](QString, QString phase) { phases << phase; });
    LogRecorder log;
    runner.start();
    // Once the orientation phase's engine looks at a photograph, abort. The
    // runner's thread waits in its event loop: the abort goes through the
    // direct connection to the running driver.
    EXPECT_TRUE(VeskTest::waitUntil([&] { return log.contains("Detecting Keypoints ("); }, std::chrono::minutes(2)));
    dialog.pressAbort();
    ASSERT_TRUE(runner.wait(120000));
    EXPECT_EQ(phases, QStringList({"Miravel"}));
    EXPECT_EQ(runner.failedFiles(), QStringList({file}));
    // The failed phase's message is logged.
    EXPECT_TRUE(log.contains("BatchDriver: phase `Miravel` of batch `" + file.toStdString() +
                             "` failed: the orientation was aborted"));
    EXPECT_FALSE(QFileInfo(QDir(dir.path()).absoluteFilePath("ring.cvn")).exists());
}
