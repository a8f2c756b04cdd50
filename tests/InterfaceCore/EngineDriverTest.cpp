/*
 * Runs the job drivers for real, on their own worker threads, and checks what comes back to the
 * caller's thread and to the document. A small EngineDriverQt subclass stands in for an engine: it
 * notes which thread each hook runs on, and its result passes from the run through a queued signal
 * into an undo command. Tests that need that hand-over must let Qt events run after the start,
 * through an event loop or processEvents, because waiting for the worker does not deliver them.
 * The other tests call static helpers of the drivers and the settings mapping directly, with small
 * tables of inputs and expected values.
 */
#include <cmath>
#include <thread>

#include <omp.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"

#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/ApplicationInfo.h"
#include "InterfaceCore/EngineDriverQt.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/StageOptionsMapping.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/DenseCloudOptions.h"
#include "VeskBramor/MeshOptions.h"
#include "VeskBramor/SmallPhotoPolicy.h"
#include "VeskBramor/TextureOptions.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// A driver whose run only writes a value and ends as told; its result is a
// command that counts its redos.
class QuickDriver : public EngineDriverQt {
public:
    QuickDriver(WorkspaceDocument* document, SettingsQt* settings, bool succeed)
        : EngineDriverQt(document, settings), mSucceed(succeed)
    {
    }
    // Stops the worker here and not in the base destructor: run() is virtual and writes the fields
    // below, so the thread must have ended before this part of the object is destroyed.
    ~QuickDriver() override { stopAndWait(); }

    // A default-constructed id means that the hook was not called, which is how the failed run
    // shows that no command was made.
    std::thread::id snapshotThread, runThread, commandThread;
    // Zero until run() has been reached; both are read on the worker, since a budget set for that
    // thread need not show on another.
    int runBudget = 0, runOpenMp = 0;
    int value = 0;
    // Raised through the command's pointer, so it counts redos and not commands made.
    int redone = 0;

protected:
    void takeSnapshot() override { snapshotThread = std::this_thread::get_id(); }
    // Works without an engine: it leaves its marks in the fields, sets the success flag and fills
    // the summary. finishRun comes last, when all that the other thread will read is in place.
    void run() override
    {
        runThread = std::this_thread::get_id();
        runBudget = VeskCore::Threads::workerThreads();
        runOpenMp = omp_get_max_threads();
        // makeAddCommand checks for this number, which shows that the worker's writes are visible
        // on the thread that builds the command.
        value = 42;
        setSucceeded(mSucceed);
        VeskCore::RunSummary summary;
        summary.task = "Quick";
        // A quarter is exact in binary and lies halfway between 0.2 and 0.3; the summary line is
        // expected to print it as "0.2 s".
        summary.seconds = 0.25;
        summary.end(mSucceed ? VeskCore::RunSummary::Termination::Success : VeskCore::RunSummary::Termination::Failed,
                    mSucceed ? "done" : "nothing found");
        finishRun(summary);
    }
    // Builds the command from what run() left behind. It records its own thread so that the test
    // can tell the hand-over from the work.
    UndoCommand* makeAddCommand() override
    {
        commandThread = std::this_thread::get_id();
        EXPECT_EQ(value, 42);
        // The command keeps a pointer into the driver, so no redo may run once the driver is gone.
        // Deleting the command later does no harm, as it does not touch the count.
        struct Counting : UndoCommand {
            explicit Counting(int* count) : UndoCommand("Add Quick Result"), count(count) {}
            void redo() override { ++*count; }
            int* count;
        };
        return new Counting(&redone);
    }
    void controlEngine(Control) override {}
    bool hasEngine() const override { return false; }

private:
    bool mSucceed;
};

} // namespace

// Starts one successful and one failing driver on the same document, so the undo count of 1 left
// by the first also shows that the second added nothing.
TEST(EngineDriver, ResultsComeBackThroughTheQueuedSignalAsOneCommandBeforeFinished)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings(false, false);
    WorkspaceDocument document;
    // Declared after the settings and the document, so it is destroyed first and its worker cannot
    // outlive either of them.
    QuickDriver driver(&document, &settings, true);
    // Minus one tells "the slot did not run" from "the slot ran and found an empty stack".
    int commandsAtFinish = -1;
    QEventLoop loop;
    // Connected before the start so that the signal cannot be missed. Being queued to the loop's
    // thread, the slot waits as an event if the worker ends before exec() is reached, so the quit
    // is not lost, and the undo stack is read on its own thread.
    QObject::connect(&driver, &EngineDriverQt::finished, &loop, [&] {
        commandsAtFinish = document.undoStack()->count();
        loop.quit();
    }, Qt::QueuedConnection);
    driver.start();
    loop.exec();
    // The loop ends on the signal; the worker itself may still be winding down, so its end is
    // awaited before its fields are read.
    ASSERT_TRUE(driver.wait(60000));
    EXPECT_TRUE(driver.succeeded());
    EXPECT_EQ(commandsAtFinish, 1);
    EXPECT_EQ(driver.redone, 1);
    const std::thread::id here = std::this_thread::get_id();
    EXPECT_EQ(driver.snapshotThread, here);
    EXPECT_NE(driver.runThread, here);
    EXPECT_EQ(driver.commandThread, here);
    EXPECT_EQ(document.undoStack()->undoText(), "Add Quick Result");
    EXPECT_EQ(driver.summary().line(), "Quick: success in 0.2 s: done");
    // Once only.
    driver.addToWorkspace();
    // The result was already taken by the queued hand-over, so the explicit call must find nothing
    // left to add.
    EXPECT_EQ(document.undoStack()->count(), 1);

    // A failed run hands nothing back; its summary says why.
    QuickDriver failing(&document, &settings, false);
    failing.start();
    ASSERT_TRUE(failing.wait(60000));
    // Delivers whatever the worker queued. Without it the unchanged count would prove nothing, as
    // a wrong hand-over could still be pending.
    QCoreApplication::processEvents();
    failing.addToWorkspace();
    EXPECT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(failing.commandThread, std::thread::id());
    EXPECT_EQ(failing.summary().message, "nothing found");
}

// Reads the budget in three places: inside run(), in OpenMP on the same worker, and on the calling
// thread after the job.
TEST(EngineDriver, TheJobsThreadBudgetHoldsOnItsWorkerAndNowhereElse)
{
    InterfaceTest::ensureApplication();
    SettingsQt settings(false, false);
    WorkspaceDocument document;
    const int process = VeskCore::Threads::workerThreads();
    // Two different budgets, so at least one of them differs from the process's own and a setting
    // that is ignored cannot pass unnoticed.
    for (const int threads : {1, 3}) {
        QuickDriver driver(&document, &settings, true);
        driver.setThreads(threads);
        driver.start();
        ASSERT_TRUE(driver.wait(60000));
        // Lets the queued hand-over happen while this pass's driver still exists.
        QCoreApplication::processEvents();
        EXPECT_EQ(driver.runBudget, threads);
        EXPECT_EQ(driver.runOpenMp, threads);
        EXPECT_EQ(VeskCore::Threads::workerThreads(), process);
    }
    // None given: the process's budget.
    QuickDriver driver(&document, &settings, true);
    driver.start();
    ASSERT_TRUE(driver.wait(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(driver.runBudget, process);
}

TEST(EngineDriver, GenerationInfoListsTheGroupThenTimeApplicationDateAndLog)
{
    // The names the hosts give, for this test only.
    struct Names {
        // The initialisers save the current names when the object is made, and the destructor puts
        // them back even when a failed ASSERT leaves the test early. It must therefore be built
        // before identify() changes them.
        QString name = QCoreApplication::applicationName(), version = QCoreApplication::applicationVersion(),
                organisation = QCoreApplication::organizationName(), domain = QCoreApplication::organizationDomain();
        ~Names()
        {
            QCoreApplication::setApplicationName(name);
            QCoreApplication::setApplicationVersion(version);
            QCoreApplication::setOrganizationName(organisation);
            QCoreApplication::setOrganizationDomain(domain);
        }
    } restore;
    ApplicationInfo::identify();
    SettingsQt settings(false, false);
    // The two keys are set in the reverse of the order expected below, so the list cannot be
    // repeating the order of insertion. The Surface key must not appear at all: 2 Stereo keys and
    // 4 general entries make the 6.
    settings.setValue("Stereo", "WindowSize", 7);
    settings.setValue("Stereo", "MaxResolution", 2000);
    settings.setValue("Surface", "Sharp", true);
    // The time is given in milliseconds and listed in whole seconds, cut and not rounded: 59900
    // gives 59, where rounding would give 60.
    const ElementProperties info = EngineDriverQt::generationInfo(settings, "Stereo", 59900);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0], ElementProperty("MaxResolution", "2000"));
    EXPECT_EQ(info[1], ElementProperty("WindowSize", "7"));
    EXPECT_EQ(info[2], ElementProperty("ElapsedTime", "59"));
    // The product's name and version, whichever host runs the driver.
    EXPECT_EQ(info[3], ElementProperty("AppId", "Ovt Corvane 3.100"));
    EXPECT_EQ(info[4].first, "Date");
    // The moment itself cannot be known in advance, so the text is parsed back with the expected
    // format, which yields an invalid date if the layout differs.
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(info[4].second), "hh:mm:ss dd.MM.yyyy").isValid())
        << info[4].second;
    EXPECT_EQ(info[5].first, "Log");
    // Every field of the date is padded.
    EXPECT_EQ(EngineDriverQt::generationDate(QDateTime(QDate(2027, 1, 2), QTime(0, 20, 1))), "00:20:01 02.01.2027");
    EXPECT_EQ(EngineDriverQt::generationDate(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
              "23:59:59 31.12.2026");
}

TEST(EngineDriver, ElementNamesTakeTheFirstFreeCounter)
{
    InterfaceTest::ensureApplication();
    WorkspaceDocument document;
    // The prefix brings its own trailing space; the counter is appended directly and starts at 1
    // in an empty document.
    EXPECT_EQ(EngineDriverQt::uniqueElementName(document, "Dense Point Cloud "), "Dense Point Cloud 1");
    for (const char* name : {"Dense Point Cloud 1", "Dense Point Cloud 2"}) {
        WorkspacePointCloudPtr cloud(new WorkspacePointCloud);
        cloud->setName(name);
        addPointCloud(document, cloud);
    }
    EXPECT_EQ(EngineDriverQt::uniqueElementName(document, "Dense Point Cloud "), "Dense Point Cloud 3");
    // Frees number 1 while 2 stays taken. Counting the matching names and adding one would give 2
    // and clash with the cloud that is left.
    renamePointCloud(document, document.pointClouds()[0], "Sparse");
    EXPECT_EQ(EngineDriverQt::uniqueElementName(document, "Dense Point Cloud "), "Dense Point Cloud 1");
}

TEST(MiravelDriver, AFailedRunRestoresTheThresholdsAndAddsNothing)
{
    InterfaceTest::ensureApplication();
    // Gives the run a temporary folder of its own, which is removed with its contents when the
    // test ends.
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    settings.setValue("Miravel", "ReprojectionThreshold", 2.0);
    settings.setValue("Miravel", "FinalMaxReprojectionError", 3.0);
    settings.setValue("Miravel", "MaxResolution", 4000);
    WorkspaceDocument document;
    // The display opens after the thresholds were scaled for the run.
    struct Watch : InterfaceTest::ProgressRecorder {
        // Must be set before the driver starts, since start() reads the settings through it.
        SettingsQt* settings = nullptr;
        // The thresholds as they stand when the display opens. Zeros left here would mean that it
        // was not opened.
        double during[2] = {0, 0};
        void start(const char* title, bool g, bool b) override
        {
            during[0] = settings->getDouble("Miravel", "ReprojectionThreshold");
            during[1] = settings->getDouble("Miravel", "FinalMaxReprojectionError");
            ProgressRecorder::start(title, g, b);
        }
    } progress;
    progress.settings = &settings;
    // The context holds a plain pointer to a local that is destroyed before the document, which is
    // why it is set back to null after the run.
    document.context().setProgress(&progress);
    // Two photographs that do not exist: the engine fails at once.
    MiravelDriverQt::CameraList cameras;
    for (int i = 0; i < 2; ++i) {
        VeskCore::Pointer0<DozuViD::Camera> c(new DozuViD::Camera);
        // The size is given by hand, so the thresholds can be scaled although no file is there to
        // be read.
        c->setImagePath(std::string("/nowhere.jpg"), 6000, 4000);
        cameras.push_back(c);
    }
    MiravelDriverQt driver(&document, cameras, &settings);
    driver.start();
    ASSERT_TRUE(driver.wait(60000));
    document.context().setProgress(nullptr);
    EXPECT_FALSE(driver.succeeded());
    // Both thresholds are divided by 0.75 for the run: 2.0 becomes about 2.667 and 3.0 becomes
    // 4.0. The plain ratio 4000/6000 would give 3.0 and 4.5.
    EXPECT_NEAR(progress.during[0], 2.0 / 0.75, 1e-9);
    EXPECT_NEAR(progress.during[1], 4.0, 1e-9);
    // The caller's settings object is the one that was changed for the run, so a failed run must
    // put the old values back as well.
    EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "ReprojectionThreshold"), 2.0);
    EXPECT_DOUBLE_EQ(settings.getDouble("Miravel", "FinalMaxReprojectionError"), 3.0);
    EXPECT_TRUE(driver.orientedCameras().empty());
    driver.addToWorkspace();
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    const auto calls = progress.calls();
    // Stops the test on an empty list, on which front() and back() would be undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "start:Ovt Miravel");
    // A failed run must close the display too, or it would stay open.
    EXPECT_EQ(calls.back(), "finish");
    // The slots find no engine after the run.
    driver.terminate();
    // Nothing is compared here: the three calls pass by returning although the engine is gone.
    driver.pause();
    driver.resume();
}

TEST(BramorDriver, MemoryCheckCountsWholeGibibytesAgainstTheBins)
{
    // Kept in 64 bits, as 8 GiB is 2 to the power 33 and overflows a 32-bit integer.
    const std::uint64_t GiB = 1ull << 30;
    struct Case {
        std::uint64_t bytes;
        int bins;
        bool sufficient;
    };
    // The table fits 256 bins for each whole GiB: 8 GiB carry 2048, while 7.9 GiB count as 7 and
    // carry 1792, too few for 2048. Half a GiB still passes with 255 bins, and a size of zero
    // bytes passes even with 4096.
    const Case cases[] = {
        {8 * GiB, 2048, true}, {8 * GiB - GiB / 10, 2048, false}, {2 * GiB, 512, true},
        {GiB, 512, false},     {GiB / 2, 255, true},             {0, 4096, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BramorDriverQt::isMemorySufficient(c.bytes, c.bins), c.sufficient) << c.bytes << " " << c.bins;
}

TEST(BramorDriver, SettingsFollowTheMasksAndTheLargestPhotograph)
{
    struct Case {
        unsigned int largest;
        int percent;
        int masked;
        int resolution;
        bool silhouette;
    };
    // The resolution is a percentage of the largest side, held between 512 and 32768: 25% of 6000
    // is 1500, 1% is 60 and rises to 512, and 200000 drops to 32768. Three masks switch the
    // silhouette off, four keep it.
    const Case cases[] = {
        {6000, 25, 3, 1500, false}, {6000, 1, 4, 512, true}, {200000, 100, 50, 32768, true}, {0, 25, 0, 512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        SettingsQt settings(false, false);
        // Both flags start as true, so a false afterwards must come from adaptSettings.
        settings.setValue("Stereo", "UseShapeFromSilhouette", true);
        settings.setValue("Stereo", "UseShapeFromSilhouetteForInitialization", true);
        settings.setValue("Stereo", "MaxResolutionPercent", c.percent);
        // A value that no case expects, so a resolution left unwritten shows up.
        settings.setValue("Stereo", "MaxResolution", 99);
        BramorDriverQt::adaptSettings(settings, c.largest, c.masked);
        EXPECT_EQ(settings.getInt("Stereo", "MaxResolution"), c.resolution);
        EXPECT_EQ(settings.getBool("Stereo", "UseShapeFromSilhouette"), c.silhouette);
        EXPECT_EQ(settings.getBool("Stereo", "UseShapeFromSilhouetteForInitialization"), c.silhouette);
    }
}

// The mapping reads the shipped defaults as the options' own defaults, and a
// commit writes only the changed fields, with the text the store gives them
// (the generation info of an element lists that text).
TEST(StageOptionsMapping, DefaultsAgreeAndACommitWritesOnlyWhatChanged)
{
    SettingsQt settings(false, true);
    // An empty text from check() means that it has no complaint about the options read.
    EXPECT_EQ(StageOptionsMapping::denseCloud(settings).check(), "");
    const VeskBramor::MeshOptions defaults;
    const VeskBramor::MeshOptions read = StageOptionsMapping::mesh(settings);
    EXPECT_EQ(read.sharp, defaults.sharp);
    EXPECT_EQ(read.octreeDepth, defaults.octreeDepth);
    EXPECT_EQ(read.depthTrim, defaults.depthTrim);
    EXPECT_EQ(read.pointWeight, defaults.pointWeight);
    EXPECT_EQ(read.normalNeighbours, defaults.normalNeighbours);
    EXPECT_EQ(read.refine, defaults.refine);
    const VeskBramor::RefinementOptions& r = read.refinement;
    const VeskBramor::RefinementOptions& d = defaults.refinement;
    // Each row pairs the value read with the default, so a field added to the options needs a row
    // here to be covered. The comparison is exact: a stored text that parses to a neighbouring
    // double fails.
    const double doubles[][2] = {{r.maxResolutionPercent, d.maxResolutionPercent},
                                 {r.gradientStep, d.gradientStep},
                                 {r.ratioElasticity, d.ratioElasticity},
                                 {r.weightRegularity, d.weightRegularity},
                                 {r.varianceThreshold, d.varianceThreshold},
                                 {r.maxSimilarityError, d.maxSimilarityError},
                                 {r.maxViewAngle, d.maxViewAngle},
                                 {r.maxPairAngle, d.maxPairAngle},
                                 {r.minPairAngle, d.minPairAngle},
                                 {r.convergenceThreshold, d.convergenceThreshold},
                                 {r.targetReprojectionArea, d.targetReprojectionArea}};
    for (const auto& pair : doubles)
        EXPECT_EQ(pair[0], pair[1]);
    const int ints[][2] = {{r.subdivisions, d.subdivisions},
                           {r.maxVertices, d.maxVertices},
                           {r.neighbours, d.neighbours},
                           {r.gradientWindowSize, d.gradientWindowSize},
                           {r.meanWindowSize, d.meanWindowSize},
                           {r.blurWindowSize, d.blurWindowSize},
                           {r.maxIterations, d.maxIterations},
                           {r.verboseLevel, d.verboseLevel},
                           {r.remesherType, d.remesherType},
                           {r.computeScore, d.computeScore},
                           {r.symmetricPairs, d.symmetricPairs}};
    for (const auto& pair : ints)
        EXPECT_EQ(pair[0], pair[1]);
    EXPECT_EQ(StageOptionsMapping::texture(settings).imageResolution, VeskBramor::TextureOptions().imageResolution);

    // The small-photo adaptation, committed, reads back; the untouched keys
    // keep their text.
    settings.setQString("Surface", "PCGradientWindowSize", "5");
    VeskBramor::MeshOptions mesh = read;
    VeskBramor::SmallPhotoPolicy::adapt(mesh, 640);
    StageOptionsMapping::commit(mesh, settings);
    // Compared as text because a number check would also accept "100.0" for "100", which would
    // change what the generation info lists.
    EXPECT_EQ(settings.getString("Surface", "UsePhotoconsistency"), "1");
    EXPECT_EQ(settings.getString("Surface", "PCMaxResolutionPercent"), "100");
    EXPECT_EQ(settings.getString("Surface", "PCMaxIterations"), "228");
    EXPECT_EQ(settings.getString("Surface", "PCTargetReprojectionArea"), "14");
    EXPECT_EQ(settings.getString("Surface", "DepthTrim"), "7");
    EXPECT_EQ(settings.getString("Surface", "PointWeight"), "10");
    EXPECT_EQ(settings.getString("Surface", "PCNumberOfNeighbors"), "3");
    // Printing the double with 17 digits would turn this into 0.20000000000000001.
    EXPECT_EQ(settings.getString("Surface", "PCGradientStep"), "0.2");
    EXPECT_EQ(settings.getString("Surface", "PCGradientWindowSize"), "5");
    EXPECT_EQ(settings.getString("Surface", "PCVarianceThreshold"), "0.0001");
    EXPECT_EQ(StageOptionsMapping::mesh(settings).refinement.maxIterations, 228);

    // A store without a key gives the option's default; the commit adds it.
    SettingsQt bare(false, false);
    EXPECT_EQ(StageOptionsMapping::mesh(bare).octreeDepth, 8);
    VeskBramor::DenseCloudOptions dense;
    dense.nearestCameras = 6;
    StageOptionsMapping::commit(dense, bare);
    EXPECT_EQ(bare.getInt("Stereo", "NumberOfNearestCameras"), 6);
    // The percentage was not touched on `dense`, yet it is written: a key missing from the store
    // counts as changed even when the option holds its default.
    EXPECT_EQ(bare.getInt("Stereo", "MaxResolutionPercent"), 25);
}

TEST(BramorDriver, RegionTurnsTheBoxQuaternionIntoAxisAndAngle)
{
    // The cosine and sine of 45 degrees. With Eigen's order w, x, y, z the quaternion (h, 0, 0, h)
    // is a turn of 90 degrees about z, so the axis is (0, 0, 1) and the angle pi/2, kept in the
    // fourth component.
    const double h = std::sqrt(0.5);
    const VeskCore::OrientedBox box = BramorDriverQt::region(
        WorkspaceBox{Eigen::Vector3d(4, 5, 6), Eigen::Vector3d(1, 2, 3), Eigen::Quaterniond(h, 0, 0, h)});
    // Size and centre have different numbers, so swapping the two in the conversion would be
    // caught.
    EXPECT_EQ(box.size, Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(box.center, Eigen::Vector3d(4, 5, 6));
    EXPECT_NEAR(box.rotation(2), 1.0, 1e-12);
    EXPECT_NEAR(box.rotation(3), M_PI / 2, 1e-12);
    // Without a turn any axis would do; the result is fixed to the x axis with angle zero, so the
    // axis keeps unit length.
    EXPECT_EQ(BramorDriverQt::region(WorkspaceBox()).rotation, Eigen::Vector4d(1, 0, 0, 0));
}
