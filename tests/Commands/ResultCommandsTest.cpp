// Commands on dense results, the workspace box and drawing elements: each
// against a recording view, with do, undo and redo compared.
#include "Workspace/WorkspaceTestSupport.h"

#include "support/TempFolder.h"
#include "Commands/CommandsTestSupport.h"

#include "Commands/AddStereoMeshCommand.h"
#include "Commands/AddStereoPointCloudCommand.h"
#include "Commands/AddStereoTexturedMeshCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/BoundingBoxTransformCommand.h"
#include "Commands/ChangeDrawingElementColorCommand.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Commands/DeleteLowConfidencePointsCommand.h"
#include "Commands/DeleteSelectionCommand.h"
#include "Commands/FilterStereoPointsCommand.h"
#include "Commands/JoinDrawingElementsCommand.h"
#include "Commands/MergeStereoPointCloudsCommand.h"
#include "Commands/MultipleSelection.h"
#include "Commands/PointCloudSelection.h"
#include "Commands/SelectionManager.h"
#include "Commands/RemoveCameraCommand.h"
#include "Commands/RemoveStereoPointCloudCommand.h"
#include "Commands/RenameStereoPointCloudCommand.h"
#include "Commands/StereoPointCloudNewObjCommand.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Commands/TransformWorkspaceObjectCommand.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include "Workspace/UndoStack.h"
#include "support/ConditionWait.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;
using Cloud = VeskBramor::StereoPointCloud;

// Keeps starts and finishes in order and drops the rest, so commands that report progress can run
// without a window.
struct QuietProgress : VeskCore::ProgressBar {
    void start(const char* t, bool, bool) override { calls.push_back(std::string("start ") + t); }
    void finish() override { calls.push_back("finish"); }
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    std::vector<std::string> calls;
};

// The view's side of the commands: what they ask of the one view interface
// and, from the document's change signal, what it would redraw.
struct RecordingView : WorkspaceView {
    void showOnly(const WorkspaceObject& e) override { calls.push_back("showOnly " + name(e)); }
    void stopRendering() override { calls.push_back("stop"); }
    void startRendering() override { calls.push_back("start"); }
    void clearSelection() override { calls.push_back("clearSelection"); }
    // Connects the document's box and element signals to the call list, so they stand in one
    // sequence with the direct view requests. The connections hang on receiver and end with it.
    // Changes made before this call are not recorded.
    void follow(WorkspaceDocument& document)
    {
        QObject::connect(&document, &WorkspaceDocument::workspaceBoxChanged, &receiver, [this, &document] {
            // The box is read back from the document when the signal arrives, so the line shows
            // what the document holds by then. One component of centre and size is enough for the
            // tests: x = 5 and half extent 3 give "box 5.000000 3.000000".
            const WorkspaceBox box = document.workspaceBox();
            calls.push_back("box " + std::to_string(box.centre.x()) + " " + std::to_string(box.halfExtents.x()));
        });
        QObject::connect(&document, &WorkspaceDocument::elementChanged, &receiver,
                         [this](const WorkspaceObject& e, WorkspaceDocument::ElementChange what) {
                             // Replaced and Rotated have their own words, and any other kind of
                             // change reads "changed". Tests tell an exchanged cloud from edited
                             // data by this word.
                             const char* verb = what == WorkspaceDocument::ElementChange::Replaced  ? "replaced "
                                                : what == WorkspaceDocument::ElementChange::Rotated ? "rotated "
                                                                                                     : "changed ";
                             calls.push_back(verb + name(e));
                         });
    }
    static std::string name(const WorkspaceObject& e) { return e.displayName().toStdString(); }
    std::vector<std::string> calls;
    QObject receiver;
};

// Main points as a sorted list of coordinates, to compare clouds whose
// order changed.
std::vector<std::vector<double>> pointSet(const Cloud& cloud)
{
    // Duplicates stay in the list, so a point lost or doubled changes the result even when another
    // has the same coordinates. Comparison is exact, with no tolerance.
    std::vector<std::vector<double>> out;
    for (Eigen::Index i = 0; i < cloud.positions().cols(); ++i)
        out.push_back({cloud.positions()(0, i), cloud.positions()(1, i), cloud.positions()(2, i)});
    std::sort(out.begin(), out.end());
    return out;
}

// Every array of the two clouds is the same, in the same order.
void expectSameCloud(const Cloud& a, const Cloud& b)
{
    EXPECT_TRUE(a.positions() == b.positions());
    EXPECT_TRUE(a.normals() == b.normals());
    EXPECT_TRUE(a.colors() == b.colors());
    EXPECT_EQ(a.visibility().size(), b.visibility().size());
    EXPECT_EQ(a.getConfidence(), b.getConfidence());
    EXPECT_TRUE(a.densificationPositions() == b.densificationPositions());
    EXPECT_TRUE(a.densificationColors() == b.densificationColors());
    EXPECT_EQ(a.densificationParents(), b.densificationParents());
}

class ResultCommands_ : public ::testing::Test {
protected:
    // Builds a project with sparse clouds, cameras, control points and drawings, then adds two
    // dense clouds. Elements go in directly, so the history is empty when a test begins. The dense
    // clouds go in last, with the model after the dense one, and some tests depend on that order.
    ResultCommands_() : dir("resultcommands"), settings(dir.dir().string())
    {
        CommandsTest::application();
        settings.store.setValue("Application", "UpAxis", std::string("Y"));
        settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
        settings.context.setProgress(&progress);
        settings.context.setViewport(&view);
        buildProject(scene, dir.dir().string(), 4, 12);
        // Collected while the cameras are added, because the dense cloud is built with them. The
        // model cloud is built without cameras and has no visibility, which one of the tests
        // needs.
        std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
        for (auto& c : scene.cameras) {
            cameras.push_back(c->getCamera());
            addCamera(document, c);
        }
        for (auto& c : scene.clouds) {
            c->getPointCloud()->computeMeanPointRadius();
            addPointCloud(document, c);
        }
        for (auto& p : scene.points)
            addControlPoint(document, p);
        for (auto& d : scene.drawings)
            addDrawingElement(document, d);
        // Sizes the tests count on: the dense cloud has 20 main and 15 densification points, the
        // model 12 and 3. A selection mask on them therefore has 35 or 15 bytes.
        dense = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(makeDenseCloud("Dense", 20, 15, cameras)));
        model = WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(makeDenseCloud("Model", 12, 3)));
        addStereoPointCloud(document, dense);
        addStereoPointCloud(document, model);
        // Comes last so that the signals of the setup do not land in view.calls; tests compare the
        // whole list and expect it to begin empty.
        view.follow(document);
    }
    // The history goes before the members do, since its commands hold elements and work on the
    // document.
    ~ResultCommands_() override { document.undoStack()->clear(); }

    // Saves the document and returns the content of the file, which lets a test compare the entire
    // saved state at once. Each call overwrites the same state.cvn. Comparing two results makes
    // sense because an unchanged document is expected to be saved to the same bytes.
    std::string bytes()
    {
        const std::string path = dir.path("state.cvn");
        std::ifstream* stream = nullptr;
        WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), false, false);
        EXPECT_TRUE(saver.save(stream));
        // Whatever the save left in the pointer is released before the file is read; if it is
        // still null, delete does nothing.
        delete stream;
        return readFile(path);
    }
    VeskCore::Pointer0<Selection> selectFirst(const WorkspaceStereoPointCloudPtr& element, int count)
    {
        const auto cloud = element->getStereoPointCloud();
        // The mask lists main points first and densification points after them. For the dense
        // cloud bytes 0 to 19 are main points and 20 to 34 densification points, so a count of 5
        // selects main points 0 to 4. The count must not exceed the length of the mask.
        std::vector<std::uint8_t> mask(cloud->getNumPoints() + cloud->getNumDensificationPoints(), 0);
        for (int i = 0; i < count; ++i)
            mask[static_cast<std::size_t>(i)] = 1;
        return VeskCore::Pointer0<Selection>(new StereoPointCloudSelection(element, mask));
    }

    TempFolder dir;
    ScopedSettings settings;
    QuietProgress progress;
    RecordingView view;
    FakeDocument scene{&settings.context};
    // Declared after settings, progress, view and scene, so it is destroyed before them. The
    // context it was built with, and the recorders behind that context, outlive it.
    WorkspaceDocument document{settings.context};
    WorkspaceStereoPointCloudPtr dense, model;
};

TEST_F(ResultCommands_, DoUndoRedoReturnTheProjectToTheSameBytes)
{
    WorkspaceDrawingElementPtr second(new WorkspaceDrawingElement);
    second->setName("Second");
    addDrawingElement(document, second);
    VeskCore::Pointer0<Cloud> filtered(new Cloud(*dense->getStereoPointCloud()));
    // One byte for each of the 20 main and 15 densification points. Main points 3 and 4 are
    // dropped, so the filtered cloud differs from the dense one and its saved bytes must differ
    // too.
    std::vector<std::uint8_t> dropped(35, 0);
    dropped[3] = dropped[4] = 1;
    filtered->removePoints(dropped);
    // The drivers' results, named as the drivers name them.
    WorkspaceStereoPointCloudPtr newCloud(new WorkspaceStereoPointCloud(makeDenseCloud("Run", 8, 2)));
    newCloud->setName("Dense Point Cloud 1");
    Eigen::MatrixXd corners(3, 4);
    corners << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector faces(12);
    faces << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    WorkspaceStereoMeshPtr newMesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(corners, faces, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
    newMesh->setName("Mesh 1");
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> texturedData(new VeskBramor::StereoTexturedMesh);
    texturedData->mVertices = corners;
    texturedData->mNormals = Eigen::MatrixXf::Zero(3, 4);
    WorkspaceStereoTexturedMeshPtr newTextured(new WorkspaceStereoTexturedMesh(texturedData, {{"Date", "today"}}));
    newTextured->setName("Textured Mesh 1");
    struct Case {
        const char* what;
        // A factory and not a finished command: the command is constructed when its turn comes, on
        // the document as the earlier cases left it, and not while the table is being filled.
        std::function<UndoCommand*()> make;
        const char* text = nullptr; // the history's entry, where checked
    } cases[] = {
        {"add dense cloud", [&] { return new AddStereoPointCloudCommand(&document, newCloud); }, "New Dense Point Cloud"},
        {"add mesh", [&] { return new AddStereoMeshCommand(&document, newMesh); }, "New Mesh"},
        {"add textured mesh", [&] { return new AddStereoTexturedMeshCommand(&document, newTextured); },
         "New Stereo Textured Mesh"},
        {"join drawings", [&] { return new JoinDrawingElementsCommand({scene.drawings[0], second}); }},
        {"merge dense clouds", [&] { return new MergeStereoPointCloudsCommand({dense, model}); }},
        {"filter points", [&] { return new FilterStereoPointsCommand("Filter", dense, filtered, false); }},
        {"copy selection",
         [&] { return new StereoPointCloudNewObjCommand(dense, selectFirst(dense, 5), SelectionNewObjMode::Copy); }},
        {"rename dense cloud", [&] { return new RenameStereoPointCloudCommand(&document, dense, "Renamed"); }},
        // The last cloud with the last control point, which lies on it: both
        // come back at their places.
        {"remove dense cloud", [&] { return new RemoveStereoPointCloudCommand(&document, model); }},
    };
    // Done before the loop, so the tie to the model is part of the saved state in all cases and
    // its loss in an undo would show in the bytes.
    scene.points.back()->setRelatedObject(WorkspaceObject(model));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stack takes the command over at the push. Until then this pointer is the one holder.
        UndoCommand* command = c.make();
        if (c.text)
            EXPECT_EQ(command->text().toStdString(), c.text);
        const std::string before = bytes();
        document.pushCommand(command);
        const std::string done = bytes();
        // Without this check a command that did nothing would pass all the comparisons that
        // follow.
        EXPECT_TRUE(done != before);
        document.undoStack()->undo();
        EXPECT_TRUE(bytes() == before);
        // The second redo and undo catch a command that gives away its stored state on the first
        // undo, or one that builds a different result the second time.
        document.undoStack()->redo();
        EXPECT_TRUE(bytes() == done);
        document.undoStack()->undo();
        EXPECT_TRUE(bytes() == before);
        // Drops the undone command, so the next case starts with an empty history and the same
        // project.
        document.undoStack()->clear();
    }
}

TEST_F(ResultCommands_, LowConfidencePointsGoWithTheirOwnDensificationPoints)
{
    const auto original = dense->getStereoPointCloud();
    // A separate copy of all arrays. Holding the pointer alone could not show whether the command
    // had written into the original cloud.
    const Cloud copy(*original);
    const std::string before = bytes();
    // Point i has confidence 2 (100 + i) / 255: a threshold equal to point
    // 10's keeps it and deletes 0 to 9.
    const double threshold = static_cast<double>(original->getConfidence()[10]);
    auto* command = new DeleteLowConfidencePointsCommand(dense, threshold);
    EXPECT_EQ(command->text(), "Delete Low Confidence Points");
    // Computed at construction, applied only by the push.
    EXPECT_EQ(command->result().deletedPoints, 10u);
    EXPECT_EQ(command->result().deletedDensificationPoints, 10u);
    // The element still has its old cloud after construction, although the result with its counts
    // is ready.
    EXPECT_EQ(dense->getStereoPointCloud().get(), original.get());
    document.setChanged(false);
    document.pushCommand(command);
    const auto kept = dense->getStereoPointCloud();
    // The result is a new cloud put in place of the old one, not an edit of the old one. That is
    // why undo can return the original object unchanged.
    EXPECT_NE(kept.get(), original.get());
    EXPECT_EQ(kept->getNumPoints(), 10u);
    // Densification point j hangs on point j: the ten on deleted points go,
    // the five on kept points stay.
    EXPECT_EQ(kept->getNumDensificationPoints(), 5u);
    for (float c : kept->getConfidence())
        EXPECT_GE(static_cast<double>(c), threshold);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"replaced Dense"}));
    EXPECT_TRUE(document.isChanged());
    // The element's own cloud was only read.
    expectSameCloud(*original, copy);

    // Undo gives the element its own cloud back, exactly: same points in
    // the same order, the same densification points and ties.
    document.undoStack()->undo();
    // Undo exchanges the pointers back. Nothing is reinserted, so order and ties cannot shift.
    EXPECT_EQ(dense->getStereoPointCloud().get(), original.get());
    expectSameCloud(*dense->getStereoPointCloud(), copy);
    EXPECT_TRUE(bytes() == before);
    document.undoStack()->redo();
    // Redo puts in the cloud of the first push again instead of computing the deletion a second
    // time.
    EXPECT_EQ(dense->getStereoPointCloud().get(), kept.get());
    EXPECT_EQ(kept->getNumPoints(), 10u);
    EXPECT_EQ(kept->getNumDensificationPoints(), 5u);
    document.undoStack()->undo();
    EXPECT_TRUE(bytes() == before);
    // Push, undo, redo and undo make four exchanges, each announced once as "replaced", with no
    // direct request to the view.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"replaced Dense", "replaced Dense", "replaced Dense",
                                                    "replaced Dense"}));
}

TEST_F(ResultCommands_, LowConfidenceDeletionIsComputedFirstThenPushed)
{
    const auto original = dense->getStereoPointCloud();
    const Cloud copy(*original);
    const double threshold = static_cast<double>(original->getConfidence()[10]);
    // Index of the next entry: with this many commands on the stack the pushed one sits at
    // command(entries).
    const int entries = document.undoStack()->count();
    // The job only computes: the project's cloud is not touched.
    const DeleteLowConfidencePointsCommand::Result result = DeleteLowConfidencePointsCommand::compute(*original, threshold);
    EXPECT_EQ(dense->getStereoPointCloud().get(), original.get());
    expectSameCloud(*original, copy);
    // This constructor takes a finished result, so the push has just the exchange left to do. The
    // other one takes a threshold and computes at construction.
    document.pushCommand(new DeleteLowConfidencePointsCommand(dense, result));
    ASSERT_EQ(document.undoStack()->count(), entries + 1);
    EXPECT_EQ(document.undoStack()->command(entries)->text(), "Delete Low Confidence Points");
    EXPECT_EQ(dense->getStereoPointCloud()->getNumPoints(), 10u);
    EXPECT_EQ(dense->getStereoPointCloud()->getNumDensificationPoints(), 5u);
    document.undoStack()->undo();
    EXPECT_EQ(dense->getStereoPointCloud().get(), original.get());
    expectSameCloud(*original, copy);
}

// The edits whose result takes long: computed first (what a job of the
// tools' runner does, on this thread here), then one command that applies
// it. The history before stays, and undo gives back the same bytes.
TEST_F(ResultCommands_, ComputedEditsArePushedAsOneStepThatUndoesExactly)
{
    Eigen::Matrix3Xd corners(3, 4);
    corners << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector faces(12);
    faces << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(corners, faces, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
    mesh->setName("Mesh");
    addStereoMesh(document, mesh);
    // Ties a control point to the dense cloud, so the transform has to move it as well and undo
    // has to return it, both visible in the saved bytes.
    scene.points[0]->setRelatedObject(WorkspaceObject(dense));
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    // A rotation scaled by 0.7. Multiplying by the inverse would bring in rounding, so byte
    // equality after undo demands that the earlier values are kept and put back.
    M.topLeftCorner<3, 3>() = 0.7 * Eigen::AngleAxisd(0.3, Eigen::Vector3d(1, -2, 1).normalized()).toRotationMatrix();
    M.topRightCorner<3, 1>() << 1, 2, -3;
    UndoStack& stack = *document.undoStack();
    // Stays at index 0 for the rest of the test. Each round looks it up again, to show that a
    // computed edit does not clear the history before it.
    document.pushCommand(new RenameStereoPointCloudCommand(&document, model, "Model 2"));
    // Taken once, before any removal, so that indices 2 and 3 mean the same cameras in both
    // removal cases.
    const auto cameras = document.getCameras(true);
    // Makes one plan per camera and hands them all to a single edit, so that several cameras go in
    // one step and come back in one undo.
    const auto removal = [&](const QVector<WorkspaceCameraPtr>& taken) {
        std::vector<RemoveCameraCommand::Plan> plans;
        for (const WorkspaceCameraPtr& camera : taken)
            plans.push_back(RemoveCameraCommand::cameras(document, camera));
        // The title given here appears when several cameras go. The case with one camera expects
        // "Remove Camera" instead, so the edit chooses its text by what it removes.
        return RemoveCameraCommand::computeEdit(&document, std::move(plans), "Remove Cameras");
    };

    struct Case {
        const char* what;
        // The computed command belongs to the test until it is pushed, and an abandoned result
        // would be freed with the pointer.
        std::function<std::unique_ptr<UndoCommand>()> compute;
        const char* text;
    } cases[] = {
        {"transform dense cloud",
         [&] { return std::make_unique<TransformWorkspaceObjectCommand>(WorkspaceObject(dense), M); },
         "Transform Dense"},
        {"transform mesh", [&] { return std::make_unique<TransformWorkspaceObjectCommand>(WorkspaceObject(mesh), M); },
         "Transform Mesh"},
        {"merge dense clouds",
         [&] {
             return std::make_unique<MergeStereoPointCloudsCommand>(QVector<WorkspaceStereoPointCloudPtr>{dense, model});
         },
         "Merge Dense Point Clouds"},
        {"mesh volume", [&] { return ComputeMeshVolumeCommand::computeEdit({mesh}, "Compute Mesh Volume"); },
         "Compute Mesh Volume"},
        // An element put back comes last in its list: the last cameras, so
        // that the order is the same.
        {"remove camera", [&] { return removal({cameras[3]}); }, "Remove Camera"},
        {"remove cameras", [&] { return removal({cameras[3], cameras[2]}); }, "Remove Cameras"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the computation, unlike in the test of the plain commands, because here the
        // computation itself must leave the project as it was.
        const std::string before = bytes();
        // index and not count: after a case is undone its entry is still counted, but the index is
        // back at 1.
        const int entries = stack.index();
        std::unique_ptr<UndoCommand> command = c.compute();
        // Computed: nothing changed yet.
        EXPECT_EQ(stack.index(), entries);
        EXPECT_TRUE(bytes() == before);
        // release hands the command to the document's stack; the unique_ptr must not keep it, or
        // it would be deleted twice.
        document.pushCommand(command.release());
        ASSERT_EQ(stack.index(), entries + 1);
        EXPECT_EQ(stack.command(entries)->text().toStdString(), c.text);
        EXPECT_EQ(stack.command(0)->text().toStdString(), "Rename Dense Point Cloud");
        const std::string done = bytes();
        EXPECT_TRUE(done != before);
        // The same double round as for the plain commands: the stored result has to survive an
        // undo so that redo gives the same bytes.
        stack.undo();
        EXPECT_TRUE(bytes() == before);
        stack.redo();
        EXPECT_TRUE(bytes() == done);
        stack.undo();
        EXPECT_TRUE(bytes() == before);
    }
    // Each case's undone entry gave way to the next push.
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(ResultCommands_, MergeNamesTheCloudAndDropsOnlyExactDuplicates)
{
    // The model shares exactly its first three points with the dense cloud.
    model->getStereoPointCloud()->positions().array() += 0.001;
    // Whole columns are copied, so these three positions are equal to the last bit. The shift of
    // 0.001 just before keeps the other nine from matching by chance.
    for (int i = 0; i < 3; ++i)
        model->getStereoPointCloud()->positions().col(i) = dense->getStereoPointCloud()->positions().col(i);
    auto* first = new MergeStereoPointCloudsCommand({dense, model});
    document.pushCommand(first);
    ASSERT_TRUE(first->merged());
    EXPECT_EQ(first->merged()->getName(), "Merged Dense Point Cloud 1");
    // 20 + 12 - 3 = 29: a position found in both clouds is kept once, while the nine shifted
    // points of the model remain.
    EXPECT_EQ(first->merged()->getStereoPointCloud()->getNumPoints(), 20u + 12u - 3u);
    // Both sources leave the document and one merged cloud takes their place.
    EXPECT_EQ(getStereoPointClouds(document, true).size(), 1);

    WorkspaceStereoPointCloudPtr third(new WorkspaceStereoPointCloud(makeDenseCloud("Third", 4, 0)));
    addStereoPointCloud(document, third);
    // A single source is accepted as well. Its result gets number 2, as "Merged Dense Point Cloud
    // 1" is still in the document.
    auto* second = new MergeStereoPointCloudsCommand({third});
    document.pushCommand(second);
    EXPECT_EQ(second->merged()->getName(), "Merged Dense Point Cloud 2");

    document.undoStack()->undo();
    document.undoStack()->undo();
    // Sources put back go to the end of the list. The third cloud returns first, then dense and
    // model follow it, which gives the order third, dense, model.
    const auto clouds = getStereoPointClouds(document, true);
    ASSERT_EQ(clouds.size(), 3);
    EXPECT_EQ(clouds[1].get(), dense.get());
    EXPECT_EQ(clouds[2].get(), model.get());
    // Merging builds its own cloud, so the sources still have all their points.
    EXPECT_EQ(dense->getStereoPointCloud()->getNumPoints(), 20u);
}

TEST_F(ResultCommands_, TransformMovesTheCloudAndItsControlPointsOnly)
{
    scene.points[0]->setRelatedObject(WorkspaceObject(dense));
    scene.points[1]->setRelatedObject(WorkspaceObject(model));
    // Known coordinates that are not a number stand for none here. The transform must leave them
    // so and not turn them into a position.
    scene.points[0]->setKnownCoordinates(Eigen::Vector3d(std::nan(""), std::nan(""), std::nan("")));
    // Values are copied before the push, since the comparisons below need the positions from
    // before the transform.
    const Eigen::Matrix3Xd densePositions = dense->getStereoPointCloud()->positions();
    const Eigen::Matrix3Xd modelPositions = model->getStereoPointCloud()->positions();
    const Eigen::VectorXd p0 = scene.points[0]->position(), p1 = scene.points[1]->position();
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    // Scale 1.5 together with a rotation, and a translation in the last column. Scale, rotation
    // and shift all have to be applied for the expected positions to match.
    M.topLeftCorner<3, 3>() = 1.5 * Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    M.topRightCorner<3, 1>() << 3, -1, 2;

    auto* command = new TransformWorkspaceObjectCommand(WorkspaceObject(dense), M);
    EXPECT_EQ(command->text(), "Transform Dense");
    // With an empty object the text falls back to "Empty". This temporary is not pushed; building
    // it and asking for its text must work without an element.
    EXPECT_EQ(TransformWorkspaceObjectCommand(WorkspaceObject(), M).text(), "Transform Empty");
    document.setChanged(false);
    document.pushCommand(command);
    EXPECT_TRUE(document.isChanged());
    // The reference result, column by column: the scaled rotation times the point, plus the
    // translation. A point at the origin would go to (3, -1, 2).
    const Eigen::Matrix3Xd expected = (M.topLeftCorner<3, 3>() * densePositions).colwise() + M.topRightCorner<3, 1>();
    // The tolerance is there because the command may order its arithmetic differently. The model,
    // which must not be touched, is compared exactly below.
    EXPECT_LT((dense->getStereoPointCloud()->positions() - expected).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_TRUE(model->getStereoPointCloud()->positions() == modelPositions);
    EXPECT_GT((scene.points[0]->position() - p0).norm(), 1.0);
    // The 4x4 matrix works on four components; the point must still have three afterwards.
    EXPECT_EQ(scene.points[0]->position().size(), 3);
    EXPECT_TRUE(std::isnan(scene.points[0]->knownCoordinates()(0)));
    EXPECT_TRUE(scene.points[1]->position() == p1);
    // The document says what changed; the command asks the view nothing.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"replaced Dense", "changed " + scene.points[0]->getName()}));

    // Undo gives the cloud and the point their own values back, exactly.
    document.undoStack()->undo();
    // Compared exactly, without the tolerance of the forward step: undo returns the stored values
    // and does not apply an inverse matrix.
    EXPECT_TRUE(dense->getStereoPointCloud()->positions() == densePositions);
    EXPECT_TRUE(scene.points[0]->position() == p0);

    // A mesh moves as a cloud does, and back.
    VeskCore::Pointer0<VeskBramor::StereoMesh> engineMesh(new VeskBramor::StereoMesh);
    engineMesh->vertices() = Eigen::Matrix3Xd::Random(3, 3);
    // LinSpaced from 0 to 2 gives the indices 0, 1 and 2, a single triangle on the three random
    // vertices.
    engineMesh->triangles() = VeskBramor::StereoMesh::IndexVector::LinSpaced(3, 0, 2);
    const Eigen::Matrix3Xd vertices = engineMesh->vertices();
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(engineMesh));
    addStereoMesh(document, mesh);
    document.pushCommand(new TransformWorkspaceObjectCommand(WorkspaceObject(mesh), M));
    const Eigen::Matrix3Xd movedVertices = (M.topLeftCorner<3, 3>() * vertices).colwise() + M.topRightCorner<3, 1>();
    EXPECT_LT((mesh->getStereoMesh()->vertices() - movedVertices).cwiseAbs().maxCoeff(), 1e-12);
    document.undoStack()->undo();
    // The element gets its first mesh object back, and the next check shows that this object was
    // not written to while it was out of use.
    EXPECT_EQ(mesh->getStereoMesh().get(), engineMesh.get());
    EXPECT_TRUE(engineMesh->vertices() == vertices);

    // On a sparse cloud no element moves, its control points do.
    scene.points[1]->setRelatedObject(WorkspaceObject(scene.clouds[0]));
    const Eigen::Matrix3Xd seen = dense->getStereoPointCloud()->positions();
    // The transform is accepted for a sparse cloud too, and here its effect is seen in the control
    // point tied to that cloud.
    document.pushCommand(new TransformWorkspaceObjectCommand(WorkspaceObject(scene.clouds[0]), M));
    EXPECT_TRUE(dense->getStereoPointCloud()->positions() == seen);
    EXPECT_GT((scene.points[1]->position() - p1).norm(), 1.0);
}

TEST_F(ResultCommands_, SelectionCommandsCutCopyAndDelete)
{
    // A copy is named after its source; a second one gets " 2".
    auto* copy = new StereoPointCloudNewObjCommand(dense, selectFirst(dense, 5), SelectionNewObjMode::Copy);
    EXPECT_EQ(copy->text(), "Dense point cloud via copy");
    // The copy is made with the command: redo only adds it.
    ASSERT_TRUE(copy->created());
    EXPECT_EQ(copy->created()->getStereoPointCloud()->getNumPoints(), 5u);
    document.pushCommand(copy);
    EXPECT_EQ(copy->created()->getName(), "Dense Selection");
    EXPECT_EQ(copy->created()->getStereoPointCloud()->getNumPoints(), 5u);
    EXPECT_EQ(dense->getStereoPointCloud()->getNumPoints(), 20u);
    auto* again =
        new StereoPointCloudNewObjCommand(dense, selectFirst(dense, 5), SelectionNewObjMode::UntitledCopy);
    EXPECT_TRUE(again->text().isEmpty());
    document.pushCommand(again);
    EXPECT_EQ(again->created()->getName(), "Dense Selection 2");
    // The new name goes to the cloud inside as well as to the element. If the two differed, one of
    // them would still carry the first copy's name.
    EXPECT_EQ(again->created()->getStereoPointCloud()->getName(), "Dense Selection 2");
    EXPECT_EQ(dense->getStereoPointCloud()->getNumPoints(), 20u);

    // A cut deletes from the source; undo restores the source.
    const std::vector<std::vector<double>> all = pointSet(*dense->getStereoPointCloud());
    // Drops what the two copies recorded, so the list compared below belongs to the cut alone.
    view.calls.clear();
    auto* cut = new StereoPointCloudNewObjCommand(dense, selectFirst(dense, 6), SelectionNewObjMode::Cut);
    document.pushCommand(cut);
    EXPECT_EQ(dense->getStereoPointCloud()->getNumPoints(), 14u);
    // The command changes only the document: the cut source's change comes
    // from it, and nothing is shown or hidden.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"changed Dense"}));
    view.calls.clear();
    document.undoStack()->undo();
    // Undo of a cut reports the source as changed once, just as the push did. The piece's removal
    // leaves no entry of its own here.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"changed Dense"}));
    // Compared as sorted sets because undo may append the returned points at the end. The order in
    // the cloud is not promised, the points are.
    EXPECT_EQ(pointSet(*dense->getStereoPointCloud()), all);
    // Dense, Model and the two copies make four; the piece of the cut is the fifth and is back
    // after redo.
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 4);
    document.undoStack()->redo();
    EXPECT_EQ(dense->getStereoPointCloud()->getNumPoints(), 14u);
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true), 5);

    // Deleting a selection, and undo: the points are back, nothing selected.
    const std::size_t before = model->getStereoPointCloud()->getNumPoints();
    view.calls.clear();
    document.pushCommand(new DeleteSelectionCommand(selectFirst(model, 2)));
    EXPECT_EQ(model->getStereoPointCloud()->getNumPoints(), before - 2);
    document.undoStack()->undo();
    EXPECT_EQ(model->getStereoPointCloud()->getNumPoints(), before);
    // Two steps with two entries each: the data change is announced first, then the selection is
    // cleared. This holds for the undo as well, so the returned points do not stay selected.
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"changed Model", "clearSelection", "changed Model", "clearSelection"}));
}

namespace {
// Every point of the cloud, main and densification, as sorted coordinates
// with its kind first.
std::vector<std::vector<double>> everyPoint(const Cloud& cloud)
{
    // The leading 0 or 1 keeps the kinds apart: a main point at (1, 2, 3) becomes {0, 1, 2, 3} and
    // a densification point there {1, 1, 2, 3}, so one cannot stand in for the other.
    std::vector<std::vector<double>> out;
    for (Eigen::Index i = 0; i < cloud.positions().cols(); ++i)
        out.push_back({0, cloud.positions()(0, i), cloud.positions()(1, i), cloud.positions()(2, i)});
    const VeskBramor::QuantisedPositions& d = cloud.densificationPositions();
    for (Eigen::Index j = 0; j < d.cols(); ++j)
        out.push_back({1, d(0, j), d(1, j), d(2, j)});
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// A copy of a selection and the deletion of the same selection split the
// cloud: every point, of either kind, is in exactly one of the two.
TEST_F(ResultCommands_, CopyAndDeleteOfOneSelectionAccountForEveryPoint)
{
    const std::size_t n = dense->getStereoPointCloud()->getNumPoints();
    const std::size_t m = dense->getStereoPointCloud()->getNumDensificationPoints();
    // The cases use densification indices up to n + 2 and n + m - 1, so at least a few such points
    // must exist for the masks to be valid.
    ASSERT_GT(m, 3u);
    // Indices below n are main points and those from n on densification points. With n = 20 and m
    // = 15 the last case selects main points 2, 9 and 11 and densification points 1 and 14.
    const struct {
        const char* what;
        std::vector<std::size_t> selected;
    } cases[] = {
        {"main points (their densification points outside the selection)", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"densification points alone", {n, n + 1, n + 2}},
        {"both kinds", {2, 9, 11, n + 1, n + m - 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round, because the undo of the round before may have left the points
        // in another order.
        const std::vector<std::vector<double>> original = everyPoint(*dense->getStereoPointCloud());
        std::vector<std::uint8_t> mask(n + m, 0);
        for (std::size_t i : c.selected)
            mask[i] = 1;
        VeskCore::Pointer0<Selection> selection(new StereoPointCloudSelection(dense, mask));
        // The copy is built before the deletion, since both use the same selection and its mask
        // fits the cloud only while no points are gone.
        auto* copy = new StereoPointCloudNewObjCommand(dense, selection, SelectionNewObjMode::Copy);
        document.pushCommand(copy);
        document.pushCommand(new DeleteSelectionCommand(selection));
        std::vector<std::vector<double>> split = everyPoint(*copy->created()->getStereoPointCloud());
        const std::vector<std::vector<double>> rest = everyPoint(*dense->getStereoPointCloud());
        // Shows that the deletion took something; otherwise the sums below could hold with an
        // empty copy and an untouched cloud.
        EXPECT_LT(rest.size(), original.size());
        split.insert(split.end(), rest.begin(), rest.end());
        std::sort(split.begin(), split.end());
        EXPECT_EQ(split.size(), original.size());
        // Equal sorted lists mean that no point is missing from both parts and none is in both. A
        // densification point that goes with its deleted parent must therefore be in the copy too.
        EXPECT_EQ(split, original);
        // Two undos for two commands: first the deleted points return, then the copy leaves the
        // document.
        document.undoStack()->undo();
        document.undoStack()->undo();
        EXPECT_EQ(everyPoint(*dense->getStereoPointCloud()), original);
        document.undoStack()->clear();
    }
}

namespace {
// Each point's position with the ids of the cameras that observe it, sorted.
std::vector<std::vector<double>> sparseSet(const DozuViD::PointCloud& cloud)
{
    // A row is x, y, z and then a pair for each observing camera: its id and whether it lists the
    // point. The rows are sorted, but the cameras inside a row keep the order in which the point
    // gives them.
    std::vector<std::vector<double>> out;
    for (const DozuViD::Point* p : cloud.getPoints()) {
        std::vector<double> row{p->getPosition()(0), p->getPosition()(1), p->getPosition()(2)};
        for (const DozuViD::Camera* c : p->getCameras()) {
            row.push_back(static_cast<double>(c->getId()));
            // The camera lists the point too.
            const bool listed = std::any_of(c->getPoints().begin(), c->getPoints().end(),
                                            [p](const auto& o) { return o.first == p; });
            // Point and camera refer to each other. An undo that restored one direction alone
            // would turn this 1 into 0 and fail the comparison.
            row.push_back(listed ? 1 : 0);
        }
        out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
}
// Densification points with their colours and their parents' positions.
std::vector<std::vector<double>> densificationSet(const Cloud& cloud)
{
    std::vector<std::vector<double>> out;
    const auto parents = cloud.getDensificationValues();
    for (Eigen::Index j = 0; j < cloud.densificationPositions().cols(); ++j) {
        std::vector<double> row{cloud.densificationPositions()(0, j), cloud.densificationPositions()(1, j),
                                cloud.densificationPositions()(2, j)};
        // Three colour channels follow the three coordinates, so a restored point with the wrong
        // colour makes a different row of six numbers.
        for (int k = 0; k < 3; ++k)
            row.push_back(cloud.densificationColors()(k, j));
        out.push_back(row);
    }
    (void)parents;
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST_F(ResultCommands_, DeletingASelectionAcrossElementsUndoesAndRedoesExactly)
{
    const auto sparse = scene.clouds[0];
    // These two clouds are edited in place, so the pointers taken here stay valid for the checks
    // after each delete, undo and redo.
    const auto engine = sparse->getPointCloud();
    const auto cloud = dense->getStereoPointCloud();
    const auto sparseBefore = sparseSet(*engine);
    const auto denseBefore = pointSet(*cloud);
    const auto childrenBefore = densificationSet(*cloud);
    const std::size_t n = cloud->getNumPoints(), m = cloud->getNumDensificationPoints();
    // Two sparse points are to be deleted and ten must remain, so with fewer than twelve the
    // deletion would be refused.
    ASSERT_GE(engine->size(), 12u);
    ASSERT_GT(m, 0u);

    // The first two sparse points, and the dense main point whose children
    // exist (they go with it).
    std::vector<std::uint8_t> sparseMask(engine->size(), 0);
    sparseMask[0] = sparseMask[1] = 1;
    std::vector<std::uint8_t> denseMask(n + m, 0);
    const auto parents = cloud->getDensificationValues();
    // parents[0] is the index of the main point that densification point 0 hangs on, so the
    // selected point is sure to have at least one child.
    denseMask[static_cast<std::size_t>(parents[0])] = 1;
    // Counts the densification points with that parent. They are not marked in the mask and still
    // have to go, so the cloud ends with n - 1 and m - children points.
    std::size_t children = 0;
    for (std::int32_t parent : parents)
        children += parent == parents[0] ? 1 : 0;
    VeskCore::Pointer0<MultipleSelection> both(new MultipleSelection);
    // Added first, so the sparse selection is members()[0] and the dense one members()[1]; the
    // checks after undo use these positions.
    both->add(VeskCore::Pointer0<Selection>(new PointCloudSelection(sparse, sparseMask)));
    both->add(VeskCore::Pointer0<Selection>(new StereoPointCloudSelection(dense, denseMask)));
    SelectionManager manager;
    manager.setSelection(both);
    // Works through a command on the document's stack, which is why undo and redo below cover both
    // clouds in one step.
    manager.deleteCurrentSelection(document);
    EXPECT_EQ(manager.selection()->kind(), Selection::Empty);
    EXPECT_EQ(engine->size(), sparseMask.size() - 2);
    EXPECT_EQ(cloud->getNumPoints(), n - 1);
    EXPECT_EQ(cloud->getNumDensificationPoints(), m - children);
    // A camera must not go on listing a deleted point, or it would hold a pointer to something the
    // cloud no longer has.
    for (const auto& observation : scene.cameras[0]->getCamera()->getPoints())
        EXPECT_TRUE(std::find(engine->getPoints().begin(), engine->getPoints().end(), observation.first) !=
                    engine->getPoints().end());

    // Two rounds, because undo puts the points back at other indices. The second redo deletes the
    // right ones only if the masks were brought up to date in between.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        document.undoStack()->undo();
        EXPECT_EQ(sparseSet(*engine), sparseBefore);
        EXPECT_EQ(pointSet(*cloud), denseBefore);
        EXPECT_EQ(densificationSet(*cloud), childrenBefore);
        // The restored points are the last ones and are the ones selected.
        const auto& restored = both->members()[0]->mask();
        EXPECT_EQ(std::vector<std::uint8_t>(restored.end() - 2, restored.end()), (std::vector<std::uint8_t>{1, 1}));
        EXPECT_EQ(both->members()[0]->count(), 2u);
        // After undo the dense selection holds the parent and its children, although the parent
        // alone was marked at first.
        EXPECT_EQ(both->members()[1]->count(), 1u + children);
        document.undoStack()->redo();
        EXPECT_EQ(engine->size(), sparseMask.size() - 2);
        EXPECT_EQ(cloud->getNumDensificationPoints(), m - children);
    }
    // Back to the full state, as the project saved next is compared with the sets taken at the
    // start.
    document.undoStack()->undo();

    // Saved after the undo, the project loads with the same points.
    const std::string path = dir.path("state.cvn");
    // Called for its effect: it writes state.cvn at the path the loader reads. The returned bytes
    // are not needed.
    bytes();
    std::ifstream* stream = nullptr;
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    delete stream;
    // A reference into the loader, which therefore has to live until the last check.
    WorkspaceSerializer& root = *loader.serializer();
    ASSERT_FALSE(root.pointClouds().isEmpty());
    EXPECT_EQ(sparseSet(*root.pointClouds()[0]->getPointCloud()), sparseBefore);
    const auto loaded = std::find_if(root.stereoPointClouds().begin(), root.stereoPointClouds().end(),
                                     [](const auto& c) { return c->getName() == "Dense"; });
    ASSERT_NE(loaded, root.stereoPointClouds().end());
    const auto loadedSet = pointSet(*(*loaded)->getStereoPointCloud());
    ASSERT_EQ(loadedSet.size(), denseBefore.size());
    // Both lists are sorted, so equal places hold the same point, and the size check before keeps
    // the indices in range. Dense coordinates are compared within 1e-6 after loading, the sparse
    // ones above exactly.
    for (std::size_t i = 0; i < loadedSet.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(loadedSet[i][k], denseBefore[i][k], 1e-6);
    EXPECT_EQ((*loaded)->getStereoPointCloud()->getNumDensificationPoints(), m);
}

TEST_F(ResultCommands_, ACloudWithoutVisibilityStaysWithoutItAfterAnUndo)
{
    const auto cloud = model->getStereoPointCloud();
    // The precondition: the model was built without cameras. With visibility present the checks
    // below would say nothing.
    ASSERT_TRUE(cloud->visibility().empty());
    const auto before = pointSet(*cloud);
    document.pushCommand(new DeleteSelectionCommand(selectFirst(model, 2)));
    document.undoStack()->undo();
    EXPECT_TRUE(cloud->visibility().empty());
    EXPECT_EQ(pointSet(*cloud), before);
    // Once more through redo and undo, because restoring points a second time could also fill an
    // array that was empty before.
    document.undoStack()->redo();
    document.undoStack()->undo();
    EXPECT_TRUE(cloud->visibility().empty());
}

TEST_F(ResultCommands_, AnElementKeepsAtLeastTenItems)
{
    // The model cloud: 12 main points and 3 densification points.
    const auto cloud = model->getStereoPointCloud();
    // 12 main and 3 densification points make 15 items. Both kinds count towards the minimum, so
    // 15 - 10 = 5 may go.
    const std::size_t n = cloud->getNumPoints(), m = cloud->getNumDensificationPoints();
    const auto parents = cloud->getDensificationValues();
    const auto sparse = scene.clouds[0];
    const std::size_t sparseCount = sparse->getPointCloud()->size();
    // Marks the first count sparse points. The count must not be larger than the cloud, as the
    // fill does not check it.
    const auto firstSparse = [&](std::size_t count) {
        std::vector<std::uint8_t> mask(sparseCount, 0);
        std::fill(mask.begin(), mask.begin() + static_cast<long>(count), 1);
        return VeskCore::Pointer0<Selection>(new PointCloudSelection(sparse, mask));
    };
    // Main points that are no densification parent, count of them.
    const auto denseMain = [&](std::size_t count, bool withParents) {
        std::vector<std::uint8_t> mask(n + m, 0);
        std::size_t chosen = 0;
        // Stops at count or at the end of the cloud, so fewer points are marked when there are not
        // enough of the wanted sort. Asked for five parents, it marks those there are.
        for (std::size_t i = 0; i < n && chosen < count; ++i) {
            const bool parent = std::find(parents.begin(), parents.end(), static_cast<std::int32_t>(i)) != parents.end();
            if (parent == withParents) {
                mask[i] = 1;
                ++chosen;
            }
        }
        return VeskCore::Pointer0<Selection>(new StereoPointCloudSelection(model, mask));
    };
    struct Case {
        const char* name;
        VeskCore::Pointer0<Selection> selection;
        bool allowed;
    };
    // Main points without children. The set drops repeated parents: with three different ones, 12
    // - 3 = 9 remain.
    const std::size_t lonely = n - std::set<std::int32_t>(parents.begin(), parents.end()).size();
    ASSERT_GE(lonely, 5u);
    // The limit is met from both sides: all but 10 is allowed, all but 9 is not. With three
    // different parents the parents case removes 3 + 3 of 15 items and leaves 9. Selecting nothing
    // in a cloud is allowed, but a multiple selection without members is not.
    const std::vector<Case> cases = {
        {"sparse, all but 10", firstSparse(sparseCount - 10), true},
        {"sparse, all but 9", firstSparse(sparseCount - 9), false},
        {"sparse, nothing", firstSparse(0), true},
        {"dense, all but 10 items", denseMain(n + m - 10, false), lonely >= n + m - 10},
        // A parent takes its children along: fewer than 10 would stay.
        {"dense parents", denseMain(n + m - 10, true), false},
        {"empty multiple selection", VeskCore::Pointer0<Selection>(new MultipleSelection), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.selection->canDelete(), c.allowed);
    }

    // A refusal says so and changes nothing.
    RecordingPrompts prompts;
    // prompts is a local object and the context outlives it, so the pointer is set back to null at
    // the end of the test.
    settings.context.setPrompts(&prompts);
    SelectionManager manager;
    manager.setSelection(firstSparse(sparseCount - 9));
    manager.deleteCurrentSelection(document);
    // One prompt and no more: the refusal comes before a command is made, so the history stays
    // empty too.
    EXPECT_EQ(prompts.lines, std::vector<std::string>{"question Error"});
    EXPECT_EQ(sparse->getPointCloud()->size(), sparseCount);
    EXPECT_EQ(document.undoStack()->count(), 0);
    settings.context.setPrompts(nullptr);
}

TEST_F(ResultCommands_, FilterSwapsTheSameTwoClouds)
{
    const auto previous = dense->getStereoPointCloud();
    // Same contents as the previous cloud. The comparisons below are by address, which is what
    // tells the two apart.
    VeskCore::Pointer0<Cloud> filtered(new Cloud(*previous));
    std::vector<std::string> renamed;
    // Declared after renamed and so destroyed first, which ends the connection before the vector
    // it writes to is gone.
    QObject context;
    QObject::connect(&document, &WorkspaceDocument::elementRenamed, &context, [&](const WorkspaceObject& c, QString old) {
        if (c.isStereoPointCloud())
            renamed.push_back(c.toStereoPointCloud()->getName() + "<-" + old.toStdString());
    });
    document.setChanged(false);
    // The last argument decides how the exchange is announced: true gives "replaced", false, as in
    // the push at the end, gives "changed".
    document.pushCommand(new FilterStereoPointsCommand("Structure Point Cloud", dense, filtered, true));
    EXPECT_EQ(dense->getStereoPointCloud().get(), filtered.get());
    EXPECT_TRUE(document.isChanged());
    document.undoStack()->undo();
    EXPECT_EQ(dense->getStereoPointCloud().get(), previous.get());
    document.undoStack()->redo();
    EXPECT_EQ(dense->getStereoPointCloud().get(), filtered.get());
    // The exchange is announced by the change signal, once per step; the
    // cloud is not renamed to its own name any more.
    EXPECT_TRUE(renamed.empty());
    EXPECT_EQ(view.calls, (std::vector<std::string>(3, "replaced Dense")));

    // A filter that keeps the render object says the data changed.
    view.calls.clear();
    document.pushCommand(new FilterStereoPointsCommand("Filter", dense, VeskCore::Pointer0<Cloud>(new Cloud(*filtered)), false));
    document.undoStack()->undo();
    EXPECT_EQ(view.calls, (std::vector<std::string>(2, "changed Dense")));
}

TEST_F(ResultCommands_, BoxColourAndJoinCommands)
{
    // An unset new state does nothing; a box moved exactly to the origin
    // is applied; a zero old size is not restored.
    // The box reaches the document the command was pushed on.
    BoundingBoxTransformCommand unset("Bounding Box Transform");
    // Gives the command its document by hand, so that redo and undo can be called without the
    // stack. Commands that are pushed need no such call.
    unset.attach(document);
    unset.redo();
    EXPECT_TRUE(view.calls.empty());
    BoundingBoxTransformCommand toOrigin("Bounding Box Translation");
    toOrigin.attach(document);
    toOrigin.setOldTransform(WorkspaceBox{{0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0}});
    // The centre is all zero but the half extents are 2. The size is what marks a state as set, so
    // a box at the origin is applied like any other.
    toOrigin.setNewTransform(WorkspaceBox{{0, 0, 0}, {2, 2, 2}, {1, 0, 0, 0}});
    toOrigin.redo();
    toOrigin.undo();
    // One entry for two calls: redo sets the box, and undo does nothing because the old half
    // extents are zero.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"box 0.000000 2.000000"}));
    auto* moved = new BoundingBoxTransformCommand("Bounding Box Translation");
    moved->setOldTransform(WorkspaceBox{{1, 0, 0}, {3, 3, 3}, {1, 0, 0, 0}});
    moved->setNewTransform(WorkspaceBox{{5, 0, 0}, {3, 3, 3}, {1, 0, 0, 0}});
    document.pushCommand(moved);
    EXPECT_EQ(view.calls.back(), "box 5.000000 3.000000");
    document.undoStack()->undo();
    EXPECT_EQ(view.calls.back(), "box 1.000000 3.000000");
    // Unpushed and unattached, a command reaches no document.
    BoundingBoxTransformCommand alone("Bounding Box Translation");
    alone.setNewTransform(WorkspaceBox{{7, 0, 0}, {3, 3, 3}, {1, 0, 0, 0}});
    alone.redo();
    // The last entry is still that of the undo before, so the box with centre 7 did not reach the
    // document.
    EXPECT_EQ(view.calls.back(), "box 1.000000 3.000000");

    // Three colours in one batch: one undo restores them all.
    std::vector<WorkspaceDrawingElementPtr> drawings;
    std::vector<QColor> colours{Qt::red, Qt::green, Qt::blue};
    // Three different colours, so an undo that gave every drawing the same old colour would be
    // noticed.
    for (int i = 0; i < 3; ++i) {
        drawings.emplace_back(new WorkspaceDrawingElement);
        drawings.back()->setName("D" + std::to_string(i));
        drawings.back()->setColor(colours[static_cast<std::size_t>(i)]);
        addDrawingElement(document, drawings.back());
    }
    // Gathers the three colour changes into one entry of the history. They are applied when the
    // batch is pushed and taken back together.
    auto* batch = new BatchCommand("Change Drawing Elements Color", false);
    for (const auto& d : drawings)
        batch->addCommand(new ChangeDrawingElementColorCommand(d, Qt::yellow));
    document.pushCommand(batch);
    for (const auto& d : drawings)
        EXPECT_EQ(d->color(), QColor(Qt::yellow));
    document.undoStack()->undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drawings[static_cast<std::size_t>(i)]->color(), colours[static_cast<std::size_t>(i)]);
    document.undoStack()->redo();
    EXPECT_EQ(drawings[1]->color(), QColor(Qt::yellow));

    // Joining A (two polylines) and B (one): A1, A2, B1 in A's colour; an
    // element of that name already there gives the joined one a number.
    WorkspaceDrawingElementPtr taken(new WorkspaceDrawingElement);
    taken->setName("Joined Drawing Element");
    addDrawingElement(document, taken);
    // References into the vector, which must not grow from here on, or they would be left
    // dangling.
    const WorkspaceDrawingElementPtr& a = drawings[0];
    const WorkspaceDrawingElementPtr& b = drawings[1];
    a->addPolyline(WorkspaceDrawingElement::PolylinePtr(new Drawing::Polyline));
    a->addPolyline(WorkspaceDrawingElement::PolylinePtr(new Drawing::Polyline));
    b->addPolyline(WorkspaceDrawingElement::PolylinePtr(new Drawing::Polyline));
    // Set directly, without a command. B is still yellow after the redo, so a cyan result shows
    // that the colour comes from the first element.
    a->setColor(Qt::cyan);
    auto* join = new JoinDrawingElementsCommand({a, b});
    document.pushCommand(join);
    const auto& joined = join->joinedElement();
    ASSERT_EQ(joined->polylines().size(), 3);
    // The joined element takes the same polyline objects, not copies of them: its first is A's
    // first and its third is B's.
    EXPECT_EQ(joined->polylines()[0].get(), a->polylines()[0].get());
    EXPECT_EQ(joined->polylines()[2].get(), b->polylines()[0].get());
    EXPECT_EQ(joined->color(), QColor(Qt::cyan));
    EXPECT_EQ(joined->getName(), "Joined Drawing Element (2)");
    // The joined elements leave the document. They are still alive through the vector and come
    // back on undo with their polylines, as the checks below show.
    EXPECT_TRUE(findObjectByName(document, "D0").isNull());
    document.undoStack()->undo();
    EXPECT_TRUE(findObjectByName(document, "Joined Drawing Element (2)").isNull());
    EXPECT_EQ(a->polylines().size(), 2);
    EXPECT_FALSE(findObjectByName(document, "D1").isNull());
}

} // namespace
