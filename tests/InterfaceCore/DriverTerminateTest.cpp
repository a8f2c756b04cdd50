// Terminate of the dense, mesh and texturing drivers while their engine
// runs, on a project of the rendered object ring that the test builds from
// the scene's truth: the true cameras, sparse points three cameras see, the
// object's true mesh and a dense cloud of its vertices.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include <QTemporaryDir>
#include "Workspace/UndoStack.h"

#include <gtest/gtest.h>

#include "DozuViD/Point.h"
#include "InterfaceCore/BramorDriverQt.h"
#include "InterfaceCore/PoissonDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceCore/TexturedMeshDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/UndoCommand.h"

namespace {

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
    return {getNumberOfStereoPointClouds(document, true), getNumberOfStereoMeshes(document, true),
            getNumberOfStereoTexturedMeshes(document), document.undoStack()->count()};
}

} // namespace

TEST(DriversOnTheObjectRingProject, TerminateDuringTheRunStopsItAndTheProjectKeepsItsState)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir temp;
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    WorkspaceDocument document;
    InterfaceTest::buildRingProject(document, settings, true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(getNumberOfCameras(document, false), 24);
    ASSERT_EQ(document.getNumberOfPointClouds(), 1);
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 1);
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 1);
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
             auto* d = new PoissonDriverQt(&document, sparse, getStereoPointClouds(document, true).front(), &settings);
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
                                                getStereoMeshes(document, true).front()->getStereoMesh(), &settings);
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
        InterfaceTest::GateProgress progress;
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
    InterfaceTest::buildRingProject(document, settings, true);
    ASSERT_FALSE(HasFatalFailure());
    // A textured mesh of the project already takes the second name.
    WorkspaceStereoTexturedMeshPtr second(
        new WorkspaceStereoTexturedMesh(VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(new VeskBramor::StereoTexturedMesh)));
    second->setName("Textured Mesh 2");
    addStereoTexturedMesh(document, second);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        cameras.push_back(camera->getCamera());
    const auto mesh = getStereoMeshes(document, true).front()->getStereoMesh();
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
        InterfaceTest::GateProgress gate;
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
        EXPECT_EQ(getNumberOfStereoTexturedMeshes(document), 1);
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
    ASSERT_EQ(getNumberOfStereoTexturedMeshes(document), 2);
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
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"start:Calculating Stereo Textured Mesh",
                                        "ticks:Calculating Stereo Textured Mesh", "ticks:Texture Generation"}));
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"ticks:Adding textured mesh to workspace", "finish"}));
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(document.undoStack()->command(0)->text(), "New Stereo Textured Mesh");
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoTexturedMeshes(document), 1);
    document.undoStack()->redo();
    EXPECT_EQ(getNumberOfStereoTexturedMeshes(document), 2);
}
