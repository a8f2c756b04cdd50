// Every edit is one command that only applies: each case below is one undo
// step, and undo and redo give back the project's file bytes as they were
// before and after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>

#include "Commands/AlignWorldCommand.h"
#include "Commands/BundleAdjustmentCommand.h"
#include "Commands/StereoMeshNewObjCommand.h"
#include "Commands/StereoMeshSelection.h"
#include "Commands/StereoPointCloudNewObjCommand.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Commands/WorldProjCSTransformationCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/CoordinatesWidget.h"
#include "Interface/Inspection/ConfidenceRun.h"
#include "Interface/Panels/CameraKeypointsWidget.h"
#include "Interface/Panels/KeyPointCamera.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "Interface/PhotoViews/CameraSelectionWidget.h"
#include "Interface/Tools/MakeStructuredDialog.h"
#include "Interface/Tools/VolumePlaneProjectionDialog.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "InterfaceCore/ConfidenceComputation.h"
#include "VeskCore/Threads/JobControl.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Makes a selection mask with one byte per element, 1 for the first count of them and 0 for the
// rest. firstOf(5, 3) gives 1, 1, 1, 0, 0. A count above the size marks every element and does not
// write past the end.
std::vector<std::uint8_t> firstOf(std::size_t size, std::size_t count)
{
    std::vector<std::uint8_t> mask(size, 0);
    for (std::size_t i = 0; i < count && i < size; ++i)
        mask[i] = 1;
    return mask;
}

// A control point measured in both cameras.
WorkspaceControlPointPtr addMeasuredControlPoint(PanelTest::Project& p, const WorkspaceCameraPtr& a,
                                                 const WorkspaceCameraPtr& b)
{
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName("Control");
    Eigen::VectorXd uv(2);
    uv << 30, 20;
    point->addMeasurement(*a, uv);
    uv << 36, 22;
    point->addMeasurement(*b, uv);
    Eigen::VectorXd known(3);
    known << 0.1, 0.2, 0.3;
    point->setKnownCoordinates(known);
    // The point joins the document once its name, measurements and known coordinates are set, so
    // it is complete from the moment the project holds it.
    addControlPoint(p.document, point);
    return point;
}

// Two oriented cameras, the sparse cloud, a dense cloud, a mesh, a textured
// mesh and a control point measured in both cameras.
void addEveryKindOfElement(PanelTest::Project& p)
{
    // The cameras come first because the control point at the end is measured in both of them and
    // needs them to exist.
    const WorkspaceCameraPtr a = p.addCamera("A", true);
    const WorkspaceCameraPtr b = p.addCamera("B", true);
    b->getCamera()->setTranslation(Eigen::Vector3d(-1, 0, 5));
    p.addSparseCloud("Sparse");
    p.addDenseCloud("Dense", true);
    p.addMesh("Mesh", true);
    p.addTexturedMesh("Textured");
    addMeasuredControlPoint(p, a, b);
}

// Two oriented cameras, the sparse cloud, a dense cloud and a mesh, and the
// alignment of vectors computed from them (as the Tools menu's job does),
// then pushed.
std::function<void()> alignmentOfWholeProject(PanelTest::Project& p, const AlignWorldCommand::Vectors& vectors)
{
    p.addCamera("A", true);
    const WorkspaceCameraPtr b = p.addCamera("B", true);
    b->getCamera()->setTranslation(Eigen::Vector3d(-1, 0, 5));
    p.addSparseCloud("Sparse");
    p.addDenseCloud("Dense", true);
    p.addMesh("Mesh", true);
    // The project is captured by reference, as it outlives the edit, but the vectors by value, as
    // they are local to the case that calls this. The alignment is computed when the edit runs,
    // from the document as it is then. The release hands the finished command over to the
    // document.
    return [&p, vectors] {
        p.document.pushCommand(
            AlignWorldCommand::computeEdit(&p.document, AlignWorldCommand::input(p.document), vectors).release());
    };
}

// The animation panel over a tracker that follows the project, as the 3-D
// view links them, with a view whose pose the case sets.
struct AnimationPanel {
    // Stands in for the 3-D view. It reports the position set by the case, with no rotation, and
    // ignores requests to move, play or show, so that the key points depend on nothing but the
    // test.
    struct View : KeyPointCamera {
        bool cameraPose(Eigen::Vector3d& p, Eigen::Quaterniond& q) const override
        {
            p = position;
            q = Eigen::Quaterniond::Identity();
            return true;
        }
        void moveCamera(const Eigen::Vector3d&, const Eigen::Quaterniond&) override {}
        bool playAnimation() override { return false; }
        void stopAnimation() override {}
        void showKeyPoints(bool) override {}
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
    };

    // The panel is given the addresses of the tracker and the view, which is why both are declared
    // before it below.
    explicit AnimationPanel(PanelTest::Project& p) : panel(&tracker, InterfaceServices(p.document), &view)
    {
        tracker.followDocument(&p.document);
    }
    void addAt(const Eigen::Vector3d& at)
    {
        // The position has to be set before the call, because the panel asks the view for its
        // current pose when it adds a key point.
        view.position = at;
        panel.addKeypoint();
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the panel goes first, while the tracker and the view it points to still exist.
    CameraKeyPointsTracker tracker;
    View view;
    CameraKeypointsWidget panel;
};

// A panel with two key points, and the edit made on it.
std::function<void()> onTwoKeyPoints(PanelTest::Project& p, const std::function<void(AnimationPanel&)>& edit)
{
    // The panel is shared because std::function needs something it can copy. It lives as long as
    // the returned edit does, so it is still attached to the project during the undo and redo that
    // follow.
    auto panel = std::make_shared<AnimationPanel>(p);
    panel->addAt(Eigen::Vector3d(1, 2, 3));
    panel->addAt(Eigen::Vector3d(4, 2, 3));
    EXPECT_EQ(p.document.cameraKeyPoints().size(), 2);
    return [panel, edit] { edit(*panel); };
}

} // namespace

// Each case has two stages. Prepare fills a new project and returns the edit without running it,
// so that the loop at the end can take the file bytes between the two. A new case needs an edit
// that makes exactly one undo step and changes the saved bytes.
TEST(OneStepEdits, EachEditIsOneStepAndUndoRedoGiveBackTheBytes)
{
    InterfaceTest::ensureApplication();
    struct Case {
        const char* name;
        // Adds what the edit works on and gives the edit.
        std::function<std::function<void()>(PanelTest::Project&)> prepare;
    };
    const std::vector<Case> cases = {
        {"volume after projection of a mesh, its mesh saved",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceStereoMeshPtr box = MeasurementFixtures::measuredBox();
             addStereoMesh(p.document, box);
             return [&p, box] {
                 // The dialog exists just for the length of the edit. It is accepted directly and
                 // not run, and is destroyed before the loop undoes the step, so the command must
                 // not depend on it.
                 VolumePlaneProjectionDialog dialog{InterfaceServices(p.document)};
                 dialog.show();
                 dialog.objectBox()->setCurrentIndex(dialog.objectBox()->findText(QString::fromStdString(box->getName())));
                 dialog.saveVolumeMeshBox()->setChecked(true);
                 // The proposed x and y are kept and just the height of the plane is set to 1.
                 const Eigen::Vector3d at = dialog.positionWidget()->value();
                 dialog.positionWidget()->setValue(at.x(), at.y(), 1);
                 dialog.accept();
             };
         }},
        {"new dense cloud via cut",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceStereoPointCloudPtr cloud = p.addDenseCloud("Dense", false);
             return [&p, cloud] {
                 const auto engine = cloud->getStereoPointCloud();
                 // The mask has to cover the cloud's points and its densification points together,
                 // so its size is the sum of both. The first three are selected, and Cut also
                 // changes the cloud they come from.
                 VeskCore::Pointer0<Selection> selection(new StereoPointCloudSelection(
                     cloud, firstOf(engine->getNumPoints() + engine->getNumDensificationPoints(), 3)));
                 p.document.pushCommand(new StereoPointCloudNewObjCommand(cloud, selection, SelectionNewObjMode::Cut));
             };
         }},
        {"new mesh via copy",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceStereoMeshPtr mesh = p.addMesh("Mesh", false);
             return [&p, mesh] {
                 // A mesh is selected by vertex, one mask entry for each. Three are marked, and
                 // Copy is used here where the cloud case above cuts.
                 VeskCore::Pointer0<Selection> selection(
                     new StereoMeshSelection(mesh, firstOf(mesh->getStereoMesh()->getNumVertices(), 3)));
                 p.document.pushCommand(new StereoMeshNewObjCommand(mesh, selection, SelectionNewObjMode::Copy));
             };
         }},
        {"confidence of a dense cloud, computed on a copy",
         [](PanelTest::Project& p) -> std::function<void()> {
             p.addCamera("view", true);
             p.addSparseCloud("Sparse");
             const WorkspaceStereoPointCloudPtr cloud = p.addDenseCloud("Dense", true);
             return [&p, cloud] {
                 const auto live = cloud->getStereoPointCloud();
                 // Flattens the visibility lists into one row of weights, in a fixed order, so
                 // that two states of a cloud can be compared with a plain equality.
                 const auto weightsOf = [](const VeskBramor::StereoPointCloud& c) {
                     std::vector<int> out;
                     for (const auto& list : c.visibility())
                         for (const auto& entry : list)
                             out.push_back(entry.weight);
                     return out;
                 };
                 const std::vector<int> weights = weightsOf(*live);
                 ConfidenceComputation computation(p.document);
                 VeskCore::JobControl control(p.document.context().progress());
                 // The computation returns its results and must leave the project alone. The
                 // checks below hold it to that: the same cloud object is still in place, with the
                 // same weights, while the returned copy has others.
                 const std::vector<ConfidenceRun::Computed> computed =
                     ConfidenceRun::compute(computation, control, {cloud});
                 EXPECT_EQ(cloud->getStereoPointCloud().get(), live.get());
                 EXPECT_EQ(weightsOf(*live), weights) << "the job wrote into the project's cloud";
                 // On failure this leaves the edit without pushing a command. The step count in
                 // the loop then fails as well and ends the test.
                 ASSERT_EQ(computed.size(), 1u);
                 EXPECT_NE(weightsOf(*computed[0].computed), weights) << "the copy's confidence was computed";
                 // Here the result first enters the project, as one command made from what was
                 // computed beforehand.
                 p.document.pushCommand(ConfidenceRun::step(p.document, computed).release());
             };
         }},
        {"bundle adjustment's result, the control point triangulated beforehand",
         [](PanelTest::Project& p) -> std::function<void()> {
             const WorkspaceCameraPtr a = p.addCamera("A", true);
             const WorkspaceCameraPtr b = p.addCamera("B", true);
             b->getCamera()->setTranslation(Eigen::Vector3d(-1, 0, 5));
             const WorkspacePointCloudPtr sparse = p.addSparseCloud("Sparse");
             const WorkspaceControlPointPtr control = addMeasuredControlPoint(p, a, b);
             return [&p, a, b, sparse, control] {
                 // The state before is read from the live objects and has to match them exactly,
                 // because undo writes it back and the bytes are then compared.
                 BundleAdjustmentCommand::State before;
                 for (const WorkspaceCameraPtr& camera : {a, b}) {
                     const DozuViD::Camera& engine = *camera->getCamera();
                     before.cameras.push_back(
                         {camera, engine.getRotation(), engine.getTranslation(), engine.getPoints()});
                 }
                 const auto k = a->getCamera()->getCalibration();
                 before.calibrations.push_back({k, k->getK(), k->getDistortion()});
                 for (DozuViD::Point* point : sparse->getPointCloud()->getPoints())
                     before.points.push_back({point, point->getPosition(), point->getObservations()});
                 before.controls.push_back({control, control->position()});
                 // The state after starts as a full copy, and then one thing of each kind is
                 // changed: the translation of camera B, an entry of the calibration matrix, the
                 // height of each sparse point and the control point's position. If undo or redo
                 // left out one kind, the bytes would differ.
                 BundleAdjustmentCommand::State after = before;
                 after.cameras[1].translation = Eigen::Vector3d(-1.1, 0.02, 5.01);
                 after.calibrations[0].K(0, 0) = 81.5;
                 for (BundleAdjustmentCommand::PointState& point : after.points)
                     point.position(2) += 0.01;
                 after.controls[0].position = Eigen::Vector3d(0.3, -0.2, 0.1);
                 // Both states are moved into the command. That is possible because the second was
                 // copied from the first and changed before this line.
                 p.document.pushCommand(
                     new BundleAdjustmentCommand("Adjust", {sparse}, std::move(before), std::move(after)));
             };
         }},
        {"world transformation of every kind of element",
         [](PanelTest::Project& p) -> std::function<void()> {
             addEveryKindOfElement(p);
             return [&p] {
                 // Shift, angles and scale are all uneven values, so that a part left out or
                 // applied in the wrong order is not hidden by a symmetry or a factor of one.
                 p.document.pushCommand(new WorldTransformationCommand(
                     "Move", {0.3, -1.7, 2.9}, {37.0, -11.0, 71.0}, 1.37, WorldTransformationCommand::Keep, false));
             };
         }},
        {"change of projected system of every kind of element",
         [](PanelTest::Project& p) -> std::function<void()> {
             addEveryKindOfElement(p);
             // The project gets a projection of its own first, so that undo has a text to bring
             // back and not just an empty one.
             p.document.setProjectionMethod("PROJCS[\"Before\"]");
             return [&p] {
                 // Into feet, with a bend no similarity follows.
                 const auto map = [](const Eigen::Vector3d& q) {
                     // The point (1, 2, 3) goes to (3.2 + 0.04, 6.4, 9.9). The similarity below
                     // would give (3.2, 6.4, 9.6), so the results show whether a position went
                     // through the map or through the matrix.
                     return Eigen::Vector3d(3.2 * q.x() + 0.01 * q.y() * q.y(), 3.2 * q.y(), 3.3 * q.z());
                 };
                 Eigen::Matrix4d similarity = Eigen::Matrix4d::Identity();
                 similarity.topLeftCorner<3, 3>() *= 3.2;
                 // The inverse scale is passed next to the matrix, 1 / 3.2 for its 3.2, and the
                 // two have to be changed together.
                 p.document.pushCommand(new WorldProjCSTransformationCommand("Change", similarity, 1.0 / 3.2, map,
                                                                             "PROJCS[\"After\"]", "ft"));
             };
         }},
        {"alignment of the up vector onto a picked direction",
         [](PanelTest::Project& p) -> std::function<void()> {
             AlignWorldCommand::Vectors vectors;
             vectors.up = Eigen::Vector3d::UnitZ();
             // The target is normalized to unit length, like the up vector, so the pair describes
             // a direction and brings in no scale.
             vectors.target = Eigen::Vector3d(0.3, 1, 0.2).normalized();
             return alignmentOfWholeProject(p, vectors);
         }},
        {"alignment to a picked plane",
         [](PanelTest::Project& p) -> std::function<void()> {
             AlignWorldCommand::Vectors vectors;
             vectors.up = Eigen::Vector3d(0.1, 0.2, 1).normalized();
             vectors.firstDirection = Eigen::Vector3d(1, 0.1, 0).normalized();
             vectors.secondDirection = Eigen::Vector3d(0, 1, 0.2).normalized();
             // The flag goes with the two directions set above: this case aligns by three vectors,
             // where the one before it uses up and target.
             vectors.threeVectors = true;
             return alignmentOfWholeProject(p, vectors);
         }},
        {"make structured of a mesh, its control point re-pointed",
         [](PanelTest::Project& p) -> std::function<void()> {
             for (const auto& camera : MeasurementFixtures::measurementCameras(Eigen::Vector3d(1, 1.5, 2)))
                 addCamera(p.document, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0)));
             const WorkspaceStereoMeshPtr mesh = MeasurementFixtures::measuredBox();
             // The box comes with visibility, so it is cleared first. Otherwise the mesh would
             // already be structured, and the check after the run would prove nothing.
             mesh->getStereoMesh()->clearVisibility();
             addStereoMesh(p.document, mesh);
             WorkspaceControlPointPtr point(new WorkspaceControlPoint);
             point->setName("On the mesh");
             // The control point is tied to the mesh before the edit. Making the mesh structured
             // has to re-point it within the same undo step, and the last check of the edit looks
             // for that.
             point->setWorkspaceObject(WorkspaceObject(mesh));
             addControlPoint(p.document, point);
             return [&p, mesh, point] {
                 MakeStructuredDialog dialog(InterfaceServices(p.document), QVector<WorkspaceStereoMeshPtr>{mesh});
                 dialog.seedPointsBox()->setValue(10000);
                 dialog.computeColorsBox()->setChecked(false);
                 // The cameras observe no tie point, so none counts as oriented.
                 dialog.cameraSelection()->setSelectedCameras(p.document.getCameras(true));
                 dialog.accept();
                 EXPECT_TRUE(dialog.lastSummary().succeeded()) << dialog.lastSummary().line();
                 EXPECT_TRUE(mesh->getStereoMesh()->hasVisibility());
                 EXPECT_TRUE(point->toWorkspaceObject().isMeta());
             };
         }},
        {"a camera key point added from the animation panel",
         [](PanelTest::Project& p) {
             // The two prepared points lie at (1, 2, 3) and (4, 2, 3). The third is placed away
             // from both, and adding it is the edit under test.
             return onTwoKeyPoints(p, [](AnimationPanel& a) { a.addAt(Eigen::Vector3d(4, 5, 3)); });
         }},
        {"a camera key point removed from the animation panel",
         [](PanelTest::Project& p) {
             return onTwoKeyPoints(p, [](AnimationPanel& a) {
                 // The removal works on the current row, so a row has to be selected first.
                 a.panel.keypointsTable()->selectRow(0);
                 a.panel.removeCurrentKeypoint();
             });
         }},
        {"every camera key point removed",
         [](PanelTest::Project& p) {
             return onTwoKeyPoints(p, [](AnimationPanel& a) { a.panel.removeAllKeypoints(); });
         }},
        {"the key points retimed by the animation's duration",
         [](PanelTest::Project& p) {
             return onTwoKeyPoints(p, [](AnimationPanel& a) {
                 // Setting the time in the field is followed by an explicit call that applies it.
                 // The duration becomes nine seconds.
                 a.panel.durationEdit()->setTime(QTime(0, 0, 9));
                 a.panel.setAnimationDuration();
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a project of its own. It is declared before the edit and so destroyed
        // after it, which the edits rely on, as they refer to the project and some keep a panel
        // attached to it.
        PanelTest::Project project;
        const std::function<void()> edit = c.prepare(project);
        // The set-up may have left steps on the stack. They are dropped so that the count below is
        // that of the edit alone and undo cannot reach back into the set-up.
        project.document.undoStack()->clear();
        const std::string before = project.bytes();
        edit();
        // The undo and redo below make sense just for a single step, so a wrong count ends the
        // whole test here and the cases after this one do not run.
        ASSERT_EQ(project.document.undoStack()->count(), 1);
        const std::string after = project.bytes();
        // Without this check an edit that does nothing would pass, since its undo and redo would
        // trivially give back equal bytes.
        EXPECT_NE(before, after) << "the edit changed nothing";
        project.document.undoStack()->undo();
        EXPECT_EQ(project.bytes(), before);
        project.document.undoStack()->redo();
        EXPECT_EQ(project.bytes(), after);
        // The second undo shows that redo left the command fit to be undone again, with the state
        // it keeps for that still intact.
        project.document.undoStack()->undo();
        EXPECT_EQ(project.bytes(), before);
    }
}
