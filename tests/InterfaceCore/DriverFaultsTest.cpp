// Faults inside the drivers' workers: a photograph that cannot be decoded
// among the object ring's, and an error thrown from each driver's worker,
// which ends its run as a failed summary instead of ending the program.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/ConfidenceComputation.h"
#include "VeskCore/Threads/JobResult.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/RunSummary.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/RenderedScene.h"

using InterfaceTest::LogRecorder;
using Termination = VeskCore::RunSummary::Termination;

namespace {

// The first start() (or the first of the given title) throws, as a failing
// stage would; the rest is recorded.
class ThrowingProgress : public InterfaceTest::ProgressRecorder {
public:
    // With an empty title the first start() throws whatever its title is; otherwise starts under
    // other titles pass until the given one comes.
    explicit ThrowingProgress(std::string title = std::string()) : mTitle(std::move(title)) {}
    void start(const char* title, bool global, bool buttons) override
    {
        // The call is recorded before the throw, so calls() still shows the start that failed.
        ProgressRecorder::start(title, global, buttons);
        if (!mThrown && (mTitle.empty() || mTitle == title)) {
            // The flag is set before throwing, so later starts, such as those of a following
            // stage, only get recorded.
            mThrown = true;
            throw std::runtime_error("injected fault");
        }
    }
    bool thrown() const { return mThrown; }

private:
    const std::string mTitle;
    // Atomic because start() can run on a driver's worker thread while the test thread asks
    // thrown().
    std::atomic<bool> mThrown{false};
};

} // namespace

TEST(MiravelDriverOnTheObjectRing, ATruncatedPhotoIsSkippedAndTheOrientationIsKept)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    const QDir images(QString::fromStdString(VeskTest::sceneFolder("object_ring")) + "/images");
    const QStringList names = images.entryList(QDir::Files, QDir::Name);
    // The count is fixed here because names[8] below and the expected numbers of cameras depend on
    // the folder's content.
    ASSERT_EQ(names.size(), 24);
    // The ring's photographs, and beside them a copy of one of them cut to
    // half its length.
    const QString broken = temp.path() + "/broken.jpg";
    {
        // The block closes both files at its end, so the cut copy is completely written before its
        // size is read below.
        QFile whole(images.filePath(names[8]));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(broken);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        ASSERT_EQ(cut.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
    }

    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    SettingsQt application(false, true);
    application.setQString("Workspace", "TempPath", temp.path() + "/");
    BatchPhotoImport import;
    auto cameras = import.import(images.path(), application);
    ASSERT_EQ(cameras.size(), 24u);
    // The driver's handling of the cut photograph is under test, not the
    // orientation: eight neighbouring views of the ring.
    cameras.resize(8);
    // The cut photograph as the wizard's photo list takes it: its header
    // gives the size, and it shares the others' camera model.
    const QSize size = readImageSize(broken);
    // A width above 0 shows that the header survived the cut. The photograph therefore enters the
    // run like the others and fails only when its pixels are decoded.
    ASSERT_GT(size.width(), 0);
    VeskCore::Pointer0<DozuViD::Camera> cut(new DozuViD::Camera);
    cut->setImagePath(broken.toStdString(), size.width(), size.height());
    cut->setName("broken.jpg");
    cut->setCalibration(cameras.front()->getCalibration());
    // Index 4 puts the cut photograph in the middle of nine, with four good ones on each side.
    // Skipping it shifts the places of those behind it, which a mix-up of cameras and photographs
    // would reveal.
    cameras.insert(cameras.begin() + 4, cut);

    InterfaceTest::ProgressRecorder progress;
    ApplicationContext context(&application, &progress);
    WorkspaceDocument document(context);
    LogRecorder log;
    MiravelDriverQt driver(&document, cameras, &settings);
    driver.start();
    ASSERT_TRUE(driver.wait(10 * 60 * 1000));
    // wait() blocks this thread, so whatever the worker queued for it is delivered only now,
    // before the result is added.
    QCoreApplication::processEvents();
    driver.addToWorkspace();

    ASSERT_TRUE(driver.succeeded()) << driver.summary().line();
    // Three is a lower bound for the orientation, whose quality is not the subject here; the count
    // of 8 cameras in the project below is exact.
    EXPECT_GE(driver.orientedCameras().size(), 3u);
    EXPECT_EQ(driver.skippedPhotos(), std::vector<std::string>{"broken.jpg"});
    // The summary has to give the reason beside the name, while skippedPhotos() gives the name
    // alone.
    EXPECT_NE(driver.summary().message.find("skipped broken.jpg: cannot decode"), std::string::npos)
        << driver.summary().line();
    // Both words must stand in the same log line, so that a mention of the file elsewhere does not
    // count as the report.
    bool logged = false;
    for (const std::string& line : log.lines())
        logged = logged || (line.find("broken.jpg") != std::string::npos && line.find("skipped") != std::string::npos);
    EXPECT_TRUE(logged);
    // The project holds the other photographs, oriented as the run left them.
    EXPECT_EQ(getNumberOfCameras(document, false), 8);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        EXPECT_EQ(camera->getName().find("broken"), std::string::npos);
}

TEST(DriversOnTheObjectRingProject, AnErrorInAWorkerEndsTheRunAsAFailedSummary)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    WorkspaceDocument document;
    InterfaceTest::buildRingProject(document, settings, true);
    // A failed ASSERT inside buildRingProject only leaves that function, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    const WorkspacePointCloudPtr sparse = document.pointClouds().front();
    // The sum over all element kinds is taken once. Each driver is compared with it after its
    // failed run, so an element left behind by an earlier case would also show in the later ones.
    const int elements = getNumberOfCameras(document, false) + document.getNumberOfPointClouds() +
                         getNumberOfStereoPointClouds(document, true) + getNumberOfStereoMeshes(document, true) +
                         getNumberOfStereoTexturedMeshes(document);

    // The drivers are made by functions and not up front, so that each one is constructed when the
    // document's context already holds the throwing progress of its own case. The lambdas capture
    // locals by reference, which is fine as they are called only within this test.
    struct Case {
        const char* task;
        std::function<std::unique_ptr<EngineDriverQt>()> make;
    } cases[] = {
        {"Orientation",
         [&] { return std::unique_ptr<EngineDriverQt>(new MiravelDriverQt(&document, cameras, &settings)); }},
        {"Dense cloud",
         [&] {
             return std::unique_ptr<EngineDriverQt>(
                 new BramorDriverQt(&document, cameras, sparse->getPointCloud(), &settings));
         }},
        {"Mesh",
         [&] {
             return std::unique_ptr<EngineDriverQt>(
                 new PoissonDriverQt(&document, sparse, getStereoPointClouds(document, true).front(), &settings));
         }},
        {"Texture",
         [&] {
             return std::unique_ptr<EngineDriverQt>(new TexturedMeshDriverQt(
                 &document, cameras, getStereoMeshes(document, true).front()->getStereoMesh(), &settings));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        // Without a title the very first start() of the driver throws. The object is declared
        // before the driver, so it is destroyed after it.
        ThrowingProgress progress;
        document.context().setProgress(&progress);
        LogRecorder log;
        std::unique_ptr<EngineDriverQt> driver = c.make();
        bool ended = false;
        // The queued connection runs the lambda in the thread the driver object belongs to, which
        // is this one. So ended is written only during processEvents() below and needs no lock.
        QObject::connect(driver.get(), &EngineDriverQt::finished, driver.get(), [&] { ended = true; },
                         Qt::QueuedConnection);
        driver->start();
        ASSERT_TRUE(driver->wait(5 * 60 * 1000));
        QCoreApplication::processEvents();
        // A failed run still has to emit finished, or whoever waits for the signal would wait
        // forever.
        EXPECT_TRUE(ended);
        // The context is given the address of a local, so it is cleared before progress goes out
        // of scope at the end of this pass.
        document.context().setProgress(nullptr);
        EXPECT_TRUE(progress.thrown());
        EXPECT_FALSE(driver->succeeded());
        const VeskCore::RunSummary summary = driver->summary();
        EXPECT_EQ(summary.termination, Termination::Failed);
        // The task name is the same one that opens the log line checked below.
        EXPECT_EQ(summary.task, c.task);
        EXPECT_NE(summary.message.find("injected fault"), std::string::npos) << summary.line();
        EXPECT_TRUE(log.contains(std::string(c.task) + " failed: injected fault"));
        // The progress display was closed, and nothing reached the project.
        const auto calls = progress.calls();
        // back() on an empty vector is undefined, hence the ASSERT before it.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "finish");
        // Adding after a failed run must change nothing, so a caller may make the call without
        // asking succeeded() first.
        driver->addToWorkspace();
        EXPECT_EQ(getNumberOfCameras(document, false) + document.getNumberOfPointClouds() +
                      getNumberOfStereoPointClouds(document, true) + getNumberOfStereoMeshes(document, true) +
                      getNumberOfStereoTexturedMeshes(document),
                  elements);
    }

    // The confidence computation, one step of its creator's job: an error of
    // the calculator's progress fails the job with its text.
    {
        // Throws once, at the first step bar opened while armed.
        struct ThrowingTicks : InterfaceTest::ProgressRecorder {
            // Starts disarmed, so step bars opened while the document and the computation are set
            // up do not throw.
            std::atomic<bool> armed{false};
            void resetTicks(unsigned int n, const char* text) override
            {
                ProgressRecorder::resetTicks(n, text);
                // exchange() reads and clears the flag in one step, so two threads opening a step
                // bar together could not both throw.
                if (armed.exchange(false))
                    throw std::runtime_error("injected fault");
            }
        } progress;
        ApplicationContext context(&settings, &progress);
        // This document gets only the sparse cloud; the dense clouds stay in the ring's document
        // and are handed to compute() as an argument.
        WorkspaceDocument own(context);
        addPointCloud(own, sparse);
        ConfidenceComputation computation(own);
        const auto clouds = getStereoPointClouds(document, true);
        LogRecorder log;
        VeskCore::JobControl control(progress);
        progress.armed = true;
        // runJob() catches what compute() throws and returns it as a failed summary with its text,
        // so the exception does not reach the test body.
        const VeskCore::JobResult<void> result = VeskCore::runJob(
            "Confidence", control, [&] { computation.compute(control, {clouds.begin(), clouds.end()}); });
        EXPECT_EQ(result.summary.termination, Termination::Failed);
        EXPECT_NE(result.error().find("injected fault"), std::string::npos);
        EXPECT_TRUE(log.contains("Confidence: injected fault"));
        // Only the exchange() in resetTicks() clears the flag, so false here proves that the fault
        // was really thrown.
        EXPECT_FALSE(progress.armed);
    }
}

TEST(BatchRunnerOnTheObjectRing, AnErrorInAPhaseOrInTheRunnerFailsTheFileAndTheRunnerEnds)
{
    InterfaceTest::ensureApplication();
    const QString images = QString::fromStdString(VeskTest::sceneFolder("object_ring")) + "/images";
    // In the orientation driver's worker, and in the runner's own thread.
    for (const char* title : {"Ovt Miravel", "Running Miravel"}) {
        SCOPED_TRACE(title);
        QTemporaryDir temp;
        // Starts under other titles pass, so the run goes on normally until it reaches the chosen
        // place.
        ThrowingProgress progress(title);
        SettingsQt application(false, true);
        ApplicationContext context(&application, &progress);
        const QString file = temp.path() + "/ring.xml";
        InterfaceTest::writeBatchXml(file, {{"InputDirectory", images.toStdString()},
                                            {"OutputDirectory", "out"},
                                            {"Phase", "Miravel"},
                                            {"MiravelPresetCategory", "Default"},
                                            {"MiravelPresetName", "Ring"}});
        BatchDriverQt runner(context);
        runner.setPresetStore(PresetStore({InterfaceTest::shippedPresets()}));
        runner.addBatchFile(file);
        LogRecorder log;
        runner.start();
        // The runner has to end by itself after the fault; a wait that times out fails the test.
        ASSERT_TRUE(runner.wait(10 * 60 * 1000));
        EXPECT_TRUE(progress.thrown());
        // Wherever the fault arises, the file must be listed as failed.
        EXPECT_EQ(runner.failedFiles(), QStringList{file});
        const auto phases = runner.phaseSummaries(file);
        // In the driver's worker the error becomes that driver's failed summary, and the runner
        // keeps it as the file's one phase. In the runner's own thread no phase summary exists
        // yet, so the list stays empty and the error is looked for in the log.
        if (std::string(title) == "Ovt Miravel") {
            ASSERT_EQ(phases.size(), 1);
            EXPECT_EQ(phases.front().summary.termination, Termination::Failed);
            EXPECT_NE(phases.front().summary.message.find("injected fault"), std::string::npos);
        } else {
            EXPECT_TRUE(phases.isEmpty());
            bool logged = false;
            for (const std::string& line : log.lines())
                logged = logged || line.find("stopped by an error: injected fault") != std::string::npos;
            EXPECT_TRUE(logged);
        }
    }
}
