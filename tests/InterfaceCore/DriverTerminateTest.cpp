// Terminate of the dense, mesh and texturing drivers while their engine
// runs, on a project of the rendered object ring that the test builds from
// the scene's truth: the true cameras, sparse points three cameras see, the
// object's true mesh and a dense cloud of its vertices.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QTemporaryDir>
#include "Workspace/UndoStack.h"

#include <gtest/gtest.h>

#include "DozuViD/Point.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "VeskBramor/StereoSceneSupport.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/UndoCommand.h"

namespace {

// The ring's project from its truth, into the document.
void buildRingProject(WorkspaceDocument& document, const SettingsQt& settings)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    ASSERT_GT(object.triangles.cols(), 0);
    const std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras = StereoTest::makeCameras(scene);
    // Quarter-size true depth maps tell which cameras see a sparse point.
    const float scale = 0.25f;
    const std::vector<Eigen::MatrixXf> depths = StereoTest::renderTruthDepths(scene, scale, all);
    StereoTest::SparseSeedOptions options;
    options.surfaceSamples = 20000;
    options.maxPoints = 2000;
    VeskTest::SyntheticRandom random(37);
    const StereoTest::SparseSeed seed = StereoTest::makeSparseSeed(
        scene, cameras, all, depths, scale, StereoTest::sceneBox(object, 0.1), options, random);
    Eigen::VectorXi triangles(3 * object.triangles.cols());
    for (Eigen::Index k = 0; k < object.triangles.cols(); ++k)
        triangles.segment<3>(3 * k) = object.triangles.col(k);
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh(
        object.vertices, VeskBramor::StereoMesh::toIndices(triangles), cameras, &settings, true, true, false, true));
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> dense(
        new VeskBramor::StereoPointCloud(*mesh, &settings, true));

    for (const auto& camera : cameras)
        document.addCamera(WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
    document.addPointCloud(WorkspacePointCloudPtr(new WorkspacePointCloud(seed.cloud)));
    document.addStereoPointCloud(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(dense)));
    document.addStereoMesh(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
}

// Records the calls like ProgressRecorder and holds the worker at the first
// progress update of the engine until the test lets it go.
class GateProgress : public InterfaceTest::ProgressRecorder {
public:
    void update(const char* text) override { gate(std::string("update:") + text); }
    void updateGlobal(const char* text) override { gate(std::string("updateGlobal:") + text); }

    // False when the engine reported no update in time.
    bool waitUntilReached(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mGateMutex);
        return mCondition.wait_for(lock, limit, [this] { return mReached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mGateMutex);
        mReleased = true;
        mCondition.notify_all();
    }
    std::string firstUpdate() const
    {
        std::lock_guard<std::mutex> lock(mGateMutex);
        return mFirst;
    }

private:
    void gate(const std::string& call)
    {
        std::unique_lock<std::mutex> lock(mGateMutex);
        if (!mReached) {
            mReached = true;
            mFirst = call;
            mCondition.notify_all();
        }
        mCondition.wait(lock, [this] { return mReleased; });
    }

    mutable std::mutex mGateMutex;
    std::condition_variable mCondition;
    bool mReached = false;
    bool mReleased = false;
    std::string mFirst;
};

// The oriented camera centres and the sparse points, to see that an aborted
// stage leaves the scene where it was.
std::vector<double> sceneCoordinates(const WorkspaceDocument& document)
{
    std::vector<double> values;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        for (Eigen::Index i = 0; i < camera->getCamera()->getCenter().size(); ++i)
            values.push_back(camera->getCamera()->getCenter()(i));
    const auto cloud = document.pointClouds().front()->getPointCloud();
    for (std::uint32_t i = 0; i < cloud->size(); ++i) {
        const Eigen::MatrixXd& p = cloud->getPoint(i)->getPosition();
        values.insert(values.end(), p.data(), p.data() + p.size());
    }
    return values;
}

struct Counts {
    int dense, meshes, textured, commands;
    bool operator==(const Counts& o) const
    {
        return dense == o.dense && meshes == o.meshes && textured == o.textured && commands == o.commands;
    }
};

Counts counts(const WorkspaceDocument& document)
{
    return {document.getNumberOfStereoPointClouds(true), document.getNumberOfStereoMeshes(true),
            document.getNumberOfStereoTexturedMeshes(), document.undoStack()->count()};
}

} // namespace

TEST(DriversOnTheObjectRingProject, TerminateDuringTheRunStopsItAndTheProjectKeepsItsState)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    WorkspaceDocument document;
    buildRingProject(document, settings);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(document.getNumberOfCameras(false), 24);
    ASSERT_EQ(document.getNumberOfPointClouds(), 1);
    ASSERT_EQ(document.getNumberOfStereoPointClouds(true), 1);
    ASSERT_EQ(document.getNumberOfStereoMeshes(true), 1);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    const WorkspacePointCloudPtr sparse = document.pointClouds().front();
    VeskCore::OrientedBox region;
    ASSERT_TRUE(BramorDriverQt::cloudRegion(*sparse->getPointCloud(), region));

    struct Case {
        const char* name;
        const char* title;
        // Builds the driver; add puts its result into the document.
        std::function<std::unique_ptr<EngineDriverQt>(std::function<void()>& add)> make;
    } cases[] = {
        {"dense", "Multi-View Stereo",
         [&](std::function<void()>& add) {
             auto* d = new BramorDriverQt(&document, cameras, sparse->getPointCloud(), &settings);
             d->setRegion(region);
             add = [d] {
                 EXPECT_FALSE(d->stereoPointCloudElement());
                 d->addToWorkspace();
             };
             return std::unique_ptr<EngineDriverQt>(d);
         }},
        {"mesh", "Computing Mesh",
         [&](std::function<void()>& add) {
             auto* d = new PoissonDriverQt(&document, sparse, document.getStereoPointClouds(true).front(), &settings);
             d->setRegion(region);
             add = [d] {
                 EXPECT_FALSE(d->meshElement());
                 d->addToWorkspace();
             };
             return std::unique_ptr<EngineDriverQt>(d);
         }},
        {"texture", "Calculating Stereo Textured Mesh",
         [&](std::function<void()>& add) {
             auto* d = new TexturedMeshDriverQt(&document, cameras,
                                                document.getStereoMeshes(true).front()->getStereoMesh(), &settings);
             add = [d] {
                 EXPECT_FALSE(d->texturedMeshElement());
                 d->addToWorkspace();
             };
             return std::unique_ptr<EngineDriverQt>(d);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Counts before = counts(document);
        const std::vector<double> scene = sceneCoordinates(document);
        GateProgress progress;
        document.context().setProgress(&progress);
        std::function<void()> add;
        std::unique_ptr<EngineDriverQt> driver = c.make(add);
        driver->start();
        // Terminate from this thread while the worker is held inside the
        // engine's first progress update, then let it go on.
        const bool reached = progress.waitUntilReached(std::chrono::seconds(120));
        EXPECT_TRUE(reached) << "the engine reported no progress update";
        driver->terminate();
        progress.release();
        const auto released = std::chrono::steady_clock::now();
        ASSERT_TRUE(driver->wait(5 * 60 * 1000));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
        document.context().setProgress(nullptr);
        // A liveness bound, not a speed goal: the engine looks at its abort
        // flag between steps, not only at its end.
        EXPECT_LT(seconds, 60.0) << "after " << progress.firstUpdate();
        EXPECT_FALSE(driver->succeeded());
        add();
        EXPECT_TRUE(counts(document) == before);
        const std::vector<double> after = sceneCoordinates(document);
        ASSERT_EQ(after.size(), scene.size());
        double moved = 0.0;
        for (std::size_t i = 0; i < scene.size(); ++i)
            moved = std::max(moved, std::abs(after[i] - scene[i]));
        EXPECT_LT(moved, 1e-9);
        const auto calls = progress.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), std::string("start:") + c.title);
        EXPECT_EQ(calls.back(), "finish");
    }
    // What stays is still a project that saves and loads as it was.
    const QString copy = temp.path() + "/after.cvn";
    ASSERT_TRUE(document.save(copy, false, false));
    EXPECT_EQ(InterfaceTest::projectSummary(copy), "20+/24 1 1 1 0");
    // No driver pushed a command, so none of them is undone.
    EXPECT_EQ(document.undoStack()->count(), 0);
}

TEST(DriversOnTheObjectRingProject, TexturingFromTheProgressDialogAndItsUndoableResult)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    // The mesh itself, not a resampled copy.
    settings.setValue("Texture", "MaxNumberOfVertices", 0);
    WorkspaceDocument document;
    buildRingProject(document, settings);
    ASSERT_FALSE(HasFatalFailure());
    // A textured mesh of the project already takes the second name.
    WorkspaceStereoTexturedMeshPtr second(
        new WorkspaceStereoTexturedMesh(VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(new VeskBramor::StereoTexturedMesh)));
    second->setName("Textured Mesh 2");
    document.addStereoTexturedMesh(second);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    const auto mesh = document.getStereoMeshes(true).front()->getStereoMesh();
    const auto waitForEnd = [](EngineDriverQt& driver) {
        // The driver's results and end come back through this thread's
        // event loop.
        bool ended = false;
        QObject::connect(&driver, &EngineDriverQt::finished, &driver, [&] { ended = true; }, Qt::QueuedConnection);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!ended && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ended;
    };

    // Pause and abort are the progress dialog's buttons: their signals
    // reach the running engine, which stops; nothing is added.
    {
        GateProgress gate;
        ProgressBarQt dialog;
        dialog.setDisplay(&gate);
        document.context().setProgress(&dialog);
        TexturedMeshDriverQt driver(&document, cameras, mesh, &settings);
        driver.start();
        ASSERT_TRUE(gate.waitUntilReached(std::chrono::seconds(120)));
        dialog.pressPause();
        dialog.pressAbort();
        // The queued signals reach the driver's slots on this thread.
        QCoreApplication::processEvents();
        gate.release();
        EXPECT_TRUE(waitForEnd(driver));
        EXPECT_FALSE(driver.succeeded());
        EXPECT_FALSE(driver.texturedMesh());
        EXPECT_TRUE(driver.texturedMeshName().empty());
        document.context().setProgress(nullptr);
        EXPECT_EQ(document.getNumberOfStereoTexturedMeshes(), 1);
        EXPECT_EQ(document.undoStack()->count(), 0);
    }

    // An abort before the engine exists does nothing to the run; the result
    // is one undo step under the first free name, described by the Texture
    // settings.
    InterfaceTest::ProgressRecorder progress;
    InterfaceTest::LogRecorder log;
    document.context().setProgress(&progress);
    TexturedMeshDriverQt driver(&document, cameras, mesh, &settings);
    driver.terminate();
    driver.start();
    ASSERT_TRUE(waitForEnd(driver));
    document.context().setProgress(nullptr);
    ASSERT_TRUE(driver.succeeded());
    EXPECT_EQ(driver.texturedMeshName(), "Textured Mesh 1");
    EXPECT_FALSE(log.contains("Mesh updating..."));
    ASSERT_EQ(document.getNumberOfStereoTexturedMeshes(), 2);
    const WorkspaceStereoTexturedMeshPtr made = document.stereoTexturedMeshes().back();
    EXPECT_EQ(made->getName(), "Textured Mesh 1");
    EXPECT_EQ(made->getStereoTexturedMesh().get(), driver.texturedMesh().get());
    EXPECT_TRUE(made->getStereoTexturedMesh()->hasTexture());
    std::vector<std::string> keys;
    for (const ElementProperty& p : made->getProperties())
        keys.push_back(p.first);
    std::vector<std::string> expected;
    for (const QString& key : settings.categoryKeys("Texture"))
        expected.push_back(key.toStdString());
    for (const char* key : {"ElapsedTime", "AppId", "Date", "Log"})
        expected.push_back(key);
    EXPECT_EQ(keys, expected);
    // The driver's own steps around the engine's.
    const auto calls = progress.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"start:Calculating Stereo Textured Mesh", "ticks:Texture Generation"}));
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"ticks:Adding textured mesh to workspace", "finish"}));
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(document.undoStack()->command(0)->text(), "New Stereo Textured Mesh");
    document.undoStack()->undo();
    EXPECT_EQ(document.getNumberOfStereoTexturedMeshes(), 1);
    document.undoStack()->redo();
    EXPECT_EQ(document.getNumberOfStereoTexturedMeshes(), 2);
}
