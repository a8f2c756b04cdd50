#include "Workspace/WorkspaceTestSupport.h"

#include "support/TempFolder.h"
#include "Commands/CommandsTestSupport.h"

#include "Commands/AddControlPointCommand.h"
#include "Commands/AddDistanceCommand.h"
#include "Commands/AddDrawingElementCommand.h"
#include "Commands/AddPointsToPolylineCommand.h"
#include "Commands/AddPolylineToDrawingElementCommand.h"
#include "Commands/AddStructuredDataCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/RemoveCameraCommand.h"
#include "Commands/RemoveControlPointCameraCommand.h"
#include "Commands/RemoveControlPointCommand.h"
#include "Commands/RemoveDistanceCommand.h"
#include "Commands/RemoveDrawingElementCommand.h"
#include "Commands/RemovePointCloudCommand.h"
#include "Commands/RemovePolylineFromDrawingElementCommand.h"
#include "Commands/RenameCameraCommand.h"
#include "Commands/RenameControlPointCommand.h"
#include "Commands/RenameDrawingElementCommand.h"
#include "Commands/RenamePointCloudCommand.h"
#include "Commands/RotateCameraCommand.h"
#include "Commands/SetUnitCommand.h"
#include "Workspace/WaitForFuture.h"
#include "DozuViD/Point.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/DocumentCommand.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

#include <stdexcept>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include "Workspace/UndoStack.h"
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

// Turns progress calls into short text lines, so a test can compare a whole sequence at once. For
// example, start("Working...", true, ...) becomes "start Working... global"; without the global
// flag the suffix is missing.
struct RecordingProgress : VeskCore::ProgressBar {
    void start(const char* t, bool global, bool) override { calls.push_back(std::string("start ") + t + (global ? " global" : "")); }
    void finish() override { calls.push_back("finish"); }
    void resetTicks(unsigned n, const char* t) override { calls.push_back("ticks " + std::to_string(n) + " " + t); }
    void resetGlobalTicks(unsigned n, const char* t) override { calls.push_back("global " + std::to_string(n) + " " + t); }
    // Left out of the log, so the expected sequences hold global steps only.
    void update(const char*) override {}
    void updateGlobal(const char*) override { calls.push_back("updateGlobal"); }
    std::vector<std::string> calls;
};

class Commands_ : public ::testing::Test {
protected:
    // Adds the scene to the document directly, without commands, so every test starts with an
    // empty undo history. Points go in before the distances that refer to them.
    Commands_() : dir("commands"), settings(dir.dir().string())
    {
        CommandsTest::application();
        settings.store.setValue("Application", "UpAxis", std::string("Y"));
        settings.context.setProgress(&progress);
        settings.context.setPrompts(&prompts);
        buildProject(scene, dir.dir().string(), 4, 20);
        for (auto& c : scene.cameras)
            addCamera(document, c);
        for (auto& c : scene.clouds)
            addPointCloud(document, c);
        for (auto& p : scene.points)
            addControlPoint(document, p);
        for (auto& d : scene.distanceList)
            addDistance(document, d);
        for (auto& d : scene.drawings)
            addDrawingElement(document, d);
    }
    // Drops the commands while the document, the scene and the recorders still exist; the members
    // are destroyed only after this body, in reverse order of declaration.
    ~Commands_() override
    {
        document.undoStack()->clear();
    }

    // The project as the file would hold it.
    std::string bytes()
    {
        // Each call writes to the same path, so compare the returned strings, not the files.
        const std::string path = dir.path("state.cvn");
        // Whatever stream the saver leaves here belongs to this function. It is deleted before the
        // file is read back, and deleting a null pointer does no harm.
        std::ifstream* stream = nullptr;
        WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), false, false);
        EXPECT_TRUE(saver.save(stream));
        delete stream;
        return readFile(path);
    }

    // The declaration order matters: settings needs the folder's path, while scene and document
    // need settings.context. Destruction runs the other way, so the context outlives the document
    // that uses it.
    TempFolder dir;
    ScopedSettings settings;
    RecordingProgress progress;
    RecordingPrompts prompts;
    FakeDocument scene{&settings.context};
    WorkspaceDocument document{settings.context};
};

// Puts each command through push, undo, redo and undo again, comparing the saved project each
// time. To cover a new command, add a row whose push changes the saved bytes.
TEST_F(Commands_, DoUndoRedoReturnTheProjectToTheSameBytes)
{
    WorkspaceDocument* d = &document;
    // Looked up when the row runs, not when the table is built.
    auto lastCamera = [&] { return document.getCameras(true).back(); };
    WorkspaceControlPointPtr extra(new WorkspaceControlPoint);
    extra->setName("Extra");
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    // The second end stays unset, so this row also covers saving and undoing a half-defined
    // distance.
    distance->setFirstControlPoint(scene.points[1]);
    WorkspaceDrawingElementPtr drawing(new WorkspaceDrawingElement);
    drawing->setName("Sketch");
    VeskCore::Pointer0<Drawing::Polyline> line(new Drawing::Polyline);
    struct Case {
        const char* what;
        // A factory rather than a finished command: each command is built only when its turn
        // comes, against the project as the previous row left it.
        std::function<UndoCommand*()> make;
    } cases[] = {
        {"add control point", [&] { return new AddControlPointCommand(extra); }},
        {"add distance", [&] { return new AddDistanceCommand(d, distance); }},
        {"add drawing", [&] { return new AddDrawingElementCommand(drawing); }},
        {"remove distance", [&] { return new RemoveDistanceCommand(d, scene.distanceList[0]); }},
        {"remove drawing", [&] { return new RemoveDrawingElementCommand(scene.drawings[0]); }},
        {"remove cloud", [&] { return new RemovePointCloudCommand(d, scene.clouds[0]); }},
        {"remove control point", [&] { return new RemoveControlPointCommand(d, scene.points[1]); }},
        {"rename camera", [&] { return new RenameCameraCommand(d, scene.cameras[1], "photo_2"); }},
        {"rename cloud", [&] { return new RenamePointCloudCommand(d, scene.clouds[0], "Cloud"); }},
        {"rename control point", [&] { return new RenameControlPointCommand(d, scene.points[0], "P"); }},
        {"rename drawing", [&] { return new RenameDrawingElementCommand(scene.drawings[0], "D"); }},
        {"add polyline", [&] { return new AddPolylineToDrawingElementCommand(scene.drawings[0], line); }},
        {"add points",
         [&] {
             return new AddPointsToPolylineCommand(scene.drawings[0], scene.drawings[0]->polylines()[0],
                                                   {{1, 1, 1}, {2, 2, 2}});
         }},
        {"set unit", [&] { return new SetUnitCommand(QString::fromUtf8("\xc2\xb5m ")); }},
        {"remove camera", [&] { return new RemoveCameraCommand(d, lastCamera()); }},
    };
    for (const Case& c : cases) {
        // The command is built before the snapshot is taken, so a difference between before and
        // done comes from the push and not from the constructor.
        UndoCommand* command = c.make();
        const std::string before = bytes();
        document.pushCommand(command);
        const std::string done = bytes();
        // Without this check, a command that does nothing would pass all the comparisons below.
        EXPECT_TRUE(done != before) << c.what;
        document.undoStack()->undo();
        EXPECT_TRUE(bytes() == before) << c.what << ": undo";
        document.undoStack()->redo();
        EXPECT_TRUE(bytes() == done) << c.what << ": redo";
        // A second undo shows that redo left the command with what it needs to go back once more,
        // not just the state captured at first.
        document.undoStack()->undo();
        EXPECT_TRUE(bytes() == before) << c.what << ": second undo";
        // The command is dropped in its undone state, so the next row starts from the unchanged
        // project.
        document.undoStack()->clear();
    }
}

TEST_F(Commands_, SignalsOfACommandAreThoseOfTheDocumentOperation)
{
    std::vector<std::string> log;
    // Declared after log and therefore destroyed before it, which cuts the connections while the
    // vector they write to still exists.
    QObject context;
    QObject::connect(&document, &WorkspaceDocument::changed, &context, [&](bool v) { log.push_back(v ? "changed 1" : "changed 0"); });
    QObject::connect(&document, &WorkspaceDocument::elementRemoved, &context,
                     [&](const WorkspaceObject& e) { log.push_back("removed " + e.typeName().toStdString()); });
    QObject::connect(&document, &WorkspaceDocument::elementAdded, &context,
                     [&](const WorkspaceObject& e) { log.push_back("added " + e.typeName().toStdString()); });
    onControlPointsChanged(document, &context, [&] { log.push_back("points"); });
    onControlDistancesChanged(document, &context, [&] { log.push_back("distances"); });
    document.pushCommand(new RemoveControlPointCommand(&document, scene.points[0]));
    // The distance that uses the point goes first and the point second, each with its own changed
    // signal, so listeners never see a distance whose point has already left the document.
    EXPECT_EQ(log, (std::vector<std::string>{"changed 1", "removed Distance", "distances", "changed 1",
                                             "removed Control Point", "points"}));
    log.clear();
    document.undoStack()->undo();
    // Undo mirrors the removal: the point returns before the distance that needs it. Undoing also
    // reports the document as changed.
    EXPECT_EQ(log, (std::vector<std::string>{"changed 1", "added Control Point", "points", "changed 1",
                                             "added Distance", "distances"}));
}

TEST_F(Commands_, BatchesUndoTheirChildrenInReverse)
{
    // The second rename takes the name that the first one freed: undone in
    // forward order the first would come back as "Mesh (2)".
    WorkspaceDrawingElementPtr other(new WorkspaceDrawingElement);
    other->setName("Other");
    addDrawingElement(document, other);
    scene.drawings[0]->setName("Mesh");
    auto* batch = new BatchCommand("Rename Drawings", true);
    batch->addCommand(new RenameDrawingElementCommand(scene.drawings[0], "Tmp"));
    batch->addCommand(new RenameDrawingElementCommand(other, "Mesh"));
    renameDrawingElement(document, scene.drawings[0], "Mesh");
    document.pushCommand(batch);
    EXPECT_EQ(other->getName(), "Mesh");
    // Two children give a global count of 2 and one global step each, between a single start and
    // finish.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"start Working... global", "global 2 Working...",
                                                        "updateGlobal", "updateGlobal", "finish"}));
    // Empties the log so that index 1 below is the tick count of the undo, not that of the push.
    progress.calls.clear();
    document.undoStack()->undo();
    EXPECT_EQ(scene.drawings[0]->getName(), "Mesh");
    EXPECT_EQ(other->getName(), "Other");
    EXPECT_EQ(progress.calls[1], "global 0 Working...");

    // A one-child batch reads like its child; without progress it shows none.
    progress.calls.clear();
    auto* single = new BatchCommand("Remove Distances", false);
    single->addCommand(new RemoveDistanceCommand(&document, scene.distanceList[0]));
    document.pushCommand(single);
    // The stack's index is the number of commands applied, so the latest one sits at index() - 1.
    // Its text comes from the child and not from the title "Remove Distances".
    EXPECT_EQ(document.undoStack()->command(document.undoStack()->index() - 1)->text(), "Delete Control Point");
    EXPECT_TRUE(progress.calls.empty());
}

// Merging needs the same kind of command on the same element. Renaming camera 0 to "a" and then
// "b" leaves one entry; camera 1 and a control point add one each, which makes three.
TEST_F(Commands_, RenamesAndRotationsOfOneElementMerge)
{
    UndoStack& stack = *document.undoStack();
    document.pushCommand(new RenameCameraCommand(&document, scene.cameras[0], "a"));
    document.pushCommand(new RenameCameraCommand(&document, scene.cameras[0], "b"));
    EXPECT_EQ(stack.count(), 1);
    document.pushCommand(new RenameCameraCommand(&document, scene.cameras[1], "c"));
    document.pushCommand(new RenameControlPointCommand(&document, scene.points[0], "d"));
    EXPECT_EQ(stack.count(), 3);
    stack.undo();
    stack.undo();
    stack.undo();
    // The merged entry must keep the name from before the first rename. Had it taken over the
    // second command's old name, undo would stop at "a".
    EXPECT_EQ(scene.cameras[0]->getName(), "photo_0");

    stack.clear();
    document.pushCommand(new RotateCameraCommand(&document, scene.cameras[0], -1.5707964f));
    document.pushCommand(new RotateCameraCommand(&document, scene.cameras[0], 1.5707964f));
    // Asserted rather than expected, because the cast below relies on entry 0 being the merged
    // rotation. The angles add up, -1.5707964 + 1.5707964 = 0, and the entry stays on the stack
    // even though nothing is left to turn.
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(static_cast<const RotateCameraCommand*>(stack.command(0))->angle(), 0.0f);
}

TEST_F(Commands_, ControlPointRemovalTakesItsDistancesAndGivesBackOnlyMissingOnes)
{
    // Joins the same two points as the fixture's distance, so removing points[0] has to take both.
    WorkspaceDistancePtr second(new WorkspaceDistance);
    second->setFirstControlPoint(scene.points[1]);
    second->setSecondControlPoint(scene.points[0]);
    addDistance(document, second);
    document.pushCommand(new RemoveControlPointCommand(&document, scene.points[0]));
    EXPECT_EQ(getNumberOfDistances(document), 0);
    // Puts one distance back behind the command's back. Undo must then add only the other one: the
    // count goes from 0 to 1 here and to 2 after the undo, not 3.
    addDistance(document, second);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfDistances(document), 2);
    EXPECT_EQ(getNumberOfControlPoints(document), 2);
}

TEST_F(Commands_, MeasurementRemovalRemovesAPointLeftWithOneView)
{
    const WorkspaceControlPointPtr point = scene.points[0];
    // Starting with exactly two views is what makes the removal of one leave a single view, and
    // that takes the whole point out: the count drops from 2 to 1.
    ASSERT_EQ(point->measurementCameras().size(), 2u);
    const WorkspaceCameraPtr camera = scene.cameras[0];
    document.pushCommand(new RemoveControlPointCameraCommand(point, camera));
    EXPECT_EQ(getNumberOfControlPoints(document), 1);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfControlPoints(document), 2);
    EXPECT_EQ(point->measurementCameras().size(), 2u);
}

TEST_F(Commands_, StructuredDataMovesItsPointsSoOnlyOneCloudOwnsThem)
{
    VeskCore::Pointer0<DozuViD::PointCloud> scan(new DozuViD::PointCloud);
    for (int i = 0; i < 5; ++i) {
        // Allocated raw and handed to the cloud, which owns it from then on. Point i lies at (i,
        // 2i, 3i), so the last one has z = 3 * 4 = 12.
        auto* p = new DozuViD::Point;
        p->setPosition(i, 2 * i, 3 * i);
        scan->addPoint(p);
    }
    WorkspacePointCloudPtr scanCloud(new WorkspacePointCloud(scan));
    const auto target = scene.clouds[0]->getPointCloud();
    const std::size_t before = target->size();
    document.pushCommand(new AddStructuredDataCommand({}, scanCloud));
    EXPECT_EQ(target->size(), before + 5);
    document.undoStack()->undo();
    EXPECT_EQ(target->size(), before);
    // Undo hands the five points back to the scan, which must own them again for the redo to have
    // something to move.
    EXPECT_EQ(scan->size(), 5u);
    document.undoStack()->redo();
    // The command goes with the history; the project keeps valid points.
    scanCloud = nullptr;
    // With the test's own references gone, clearing the history can destroy the command and the
    // scan. If the scan still owned the points, the target would be left with dangling pointers.
    scan = nullptr;
    document.undoStack()->clear();
    ASSERT_EQ(target->size(), before + 5);
    EXPECT_EQ(target->getPoints().back()->getPosition()(2), 12.0);
}

TEST_F(Commands_, CameraRemovalDetachesAndRestoresObservations)
{
    const WorkspaceCameraPtr camera = scene.cameras[0];
    DozuViD::Camera* engine = camera->getCamera().get();
    const std::size_t observations = engine->getPoints().size();
    // With no observations, the loops below would check nothing and pass.
    ASSERT_GT(observations, 0u);
    // Copied out beforehand, because the removal empties the camera's own list and the points must
    // still be checked afterwards.
    std::vector<DozuViD::Point*> seen;
    for (auto& o : engine->getPoints())
        seen.push_back(o.first);
    document.pushCommand(new RemoveCameraCommand(&document, camera));
    EXPECT_TRUE(engine->getPoints().empty());
    // The link is stored on both sides, so each point must have forgotten the camera as well.
    for (DozuViD::Point* p : seen)
        EXPECT_EQ(p->getCameras().count(engine), 0u);
    // Other oriented cameras remain, so the cloud stays.
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    document.undoStack()->undo();
    EXPECT_EQ(engine->getPoints().size(), observations);
    for (DozuViD::Point* p : seen)
        EXPECT_EQ(p->getCameras().count(engine), 1u);

    // The last oriented cameras take the sparse cloud with them.
    document.undoStack()->clear();
    auto* batch = new BatchCommand("Remove Cameras", true);
    // All commands are created before the first one runs, so the list being walked does not change
    // under the loop.
    for (const auto& c : document.getCameras(true))
        batch->addCommand(new RemoveCameraCommand(&document, c));
    document.pushCommand(batch);
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    document.undoStack()->undo();
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    // Counts all four cameras the fixture was built with, so undoing the batch has restored each
    // one together with the cloud.
    EXPECT_EQ(getNumberOfCameras(document, false), 4);
}

TEST_F(Commands_, EmptiedDrawingIsRemovedAsItsOwnEntryOnYes)
{
    // A single yes is enough: only the removal that empties the drawing may ask.
    prompts.answers = {true};
    // A lambda, so each check reads the current number of prompts.
    auto asked = [&] { return prompts.lines.size(); };
    const WorkspaceDrawingElementPtr drawing = scene.drawings[0];
    ASSERT_EQ(drawing->polylines().size(), 2);
    document.pushCommand(new RemovePolylineFromDrawingElementCommand(drawing, drawing->polylines()[1]));
    EXPECT_EQ(asked(), 0u);
    document.pushCommand(new RemovePolylineFromDrawingElementCommand(drawing, drawing->polylines()[0]));
    ASSERT_EQ(asked(), 1u);
    // rfind() with position 0 can match only at the start, which makes this a "begins with" test.
    EXPECT_EQ(prompts.lines[0].rfind("yesno ", 0), 0u) << prompts.lines[0];
    // Deferred deletes are not delivered by a plain processEvents() outside a running loop, so
    // they are sent explicitly. processEvents() then carries out the queued removal of the
    // drawing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    UndoStack& stack = *document.undoStack();
    // Two polyline removals plus the drawing's own entry.
    ASSERT_EQ(stack.count(), 3);
    EXPECT_EQ(stack.command(2)->text(), "Delete Drawing Element");
    EXPECT_EQ(getNumberOfDrawingElements(document), 0);
    // The first undo brings the drawing back, the second its last polyline; the other polyline
    // stays removed.
    stack.undo();
    stack.undo();
    EXPECT_EQ(drawing->polylines().size(), 1);
    stack.redo();
    // Redoing the removal that empties the drawing must not ask again, so the count stays at 1.
    EXPECT_EQ(asked(), 1u);
}

TEST_F(Commands_, APushedCommandIsHandedItsDocumentAndALaterPushWaitsForTheEventLoop)
{
    // Notes the document it acts on at every step; may push a follow-up.
    struct Probe : DocumentCommand {
        // Both targets belong to the test and must outlive the probe, since its destructor may
        // still write to deleted.
        Probe(std::vector<WorkspaceDocument*>& seen, bool* deleted = nullptr) : seen(seen), deleted(deleted)
        {
            setText("probe");
        }
        ~Probe() override
        {
            if (deleted)
                *deleted = true;
        }
        void redo() override
        {
            seen.push_back(document());
            if (UndoCommand* next = follow) {
                // Cleared before the hand-over, so a later redo of this probe does not push the
                // same command twice.
                follow = nullptr;
                document()->pushCommandLater(next);
            }
        }
        void undo() override { seen.push_back(document()); }
        std::vector<WorkspaceDocument*>& seen;
        bool* deleted;
        UndoCommand* follow = nullptr;
    };
    using Seen = std::vector<WorkspaceDocument*>;
    Seen seen;
    UndoStack& stack = *document.undoStack();
    auto* first = new Probe(seen);
    // A command has no document until it is pushed.
    EXPECT_EQ(first->document(), nullptr);
    first->follow = new Probe(seen);
    document.pushCommand(first);
    EXPECT_EQ(seen, Seen{&document});
    // The follow-up decided inside the redo waits until the push returned.
    EXPECT_EQ(stack.count(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(seen, (Seen{&document, &document}));
    stack.undo();
    stack.undo();
    // Two redos and two undos, each noting the document once.
    EXPECT_EQ(seen.size(), 4u);

    // A batch hands the document on to its children.
    seen.clear();
    auto* batch = new BatchCommand("Both", false);
    batch->addCommand(new Probe(seen));
    batch->addCommand(new Probe(seen));
    document.pushCommand(batch);
    EXPECT_EQ(seen, (Seen{&document, &document}));

    // A later push for a document that closes first (its cleanup runs the
    // event loop) deletes the command unpushed.
    seen.clear();
    // Set by the probe's destructor, since the test can't look at the probe itself once it is
    // gone.
    bool deleted = false;
    {
        WorkspaceDocument gone{settings.context};
        gone.pushCommandLater(new Probe(seen, &deleted));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(deleted);
    // No redo ran, so the command was deleted without ever acting on the closed document.
    EXPECT_TRUE(seen.empty());
}

TEST_F(Commands_, WaitForJobReturnsWhenTheWorkIsDoneAndSaysWhyItFailed)
{
    std::atomic<int> value{0};
    EXPECT_TRUE(waitForJob([&] {
                    // The delay makes it likely that the wait begins while the work is still
                    // running; a wait that returned early would then read 0 below.
                    QThread::msleep(20);
                    value = 1;
                }).succeeded());
    EXPECT_EQ(value.load(), 1);
    // Work that throws: the wait says it failed and why instead of
    // rethrowing on this thread.
    const VeskCore::JobResult<void> failed = waitForJob([] { throw std::runtime_error("work failed"); });
    EXPECT_FALSE(failed.succeeded());
    // A standard exception passes on its what() text. The next two checks cover the exceptions
    // that get a fixed message: running out of memory, and a thrown value that is not an exception
    // class, such as an int.
    EXPECT_EQ(failed.error(), "work failed");
    EXPECT_EQ(waitForJob([] { throw std::bad_alloc(); }).error(), "There is not enough memory.");
    EXPECT_EQ(waitForJob([] { throw 1; }).error(), "Unknown error.");
}

// A wait started from inside another wait's loop (a timer's slot) runs its
// own loop and returns its own result; the outer wait then returns its own.
TEST_F(Commands_, AWaitNestedInsideAnotherWaitsLoopReturnsItsOwnResultFirst)
{
    // Atomic because the jobs poll these flags while timer callbacks and the inner wait's caller
    // set them.
    std::atomic<bool> releaseInner{false}, releaseOuter{false};
    std::vector<std::string> order;
    int inner = 0;
    int outer = 0;
    // A zero timer fires only once an event loop runs, here the loop of the outer wait below, and
    // that is what nests the inner wait inside it.
    QTimer::singleShot(0, [&] {
        // Released by a timer of the inner loop, so the inner work is still
        // running when the inner wait starts.
        QTimer::singleShot(10, [&] { releaseInner = true; });
        EXPECT_TRUE(waitForJob([&] {
                        while (!releaseInner)
                            QThread::msleep(2);
                        inner = 7;
                    }).succeeded());
        order.push_back("inner");
        // Set only after the inner wait has returned, so the outer job can't end earlier and the
        // order is fixed rather than a matter of timing.
        releaseOuter = true;
    });
    // If this wait blocked without running events, the timer would never fire, releaseOuter would
    // stay false and the test would hang.
    EXPECT_TRUE(waitForJob([&] {
                    while (!releaseOuter)
                        QThread::msleep(2);
                    outer = 3;
                }).succeeded());
    order.push_back("outer");
    EXPECT_EQ(inner, 7);
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

} // namespace
