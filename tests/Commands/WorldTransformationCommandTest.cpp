/*
 * Checks that commands which move the whole world by a similarity (scale, rotation and
 * translation) carry points, cameras, control points, the workspace box and camera key points
 * along, and that undo brings them back. The usual course is to take a snapshot of positions, push
 * a command on the document's undo stack, compare with the matrix applied by hand, undo, and
 * compare with the snapshot. Other tests follow the view's reference system, which may move with
 * the data or against it, the unit and projection texts, and alignments that are computed on
 * another thread before they are pushed.
 */
#include "Workspace/WorkspaceTestSupport.h"

#include "Commands/CommandsTestSupport.h"
#include "support/TempFolder.h"

#include "Commands/AddOrientationCommand.h"
#include "Commands/AlignWorldCommand.h"
#include "Commands/WorldProjCSTransformationCommand.h"
#include "Commands/WorldTransformationCommand.h"
#include "DozuViD/Point.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <future>
#include <memory>
#include "Workspace/UndoStack.h"

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

// Fills a document with the scene's cameras, control points and first point cloud. The document
// works on the same elements that the scene points to, so a test pushes commands on the document
// and reads their effect through the scene.
class WorldCommand_ : public ::testing::Test {
protected:
    WorldCommand_() : dir("world"), settings(dir.dir().string())
    {
        // Z is set as the up axis here because the FitUpAxis case in ReferenceModes expects a
        // rotation that holds for Z up only.
        settings.store.setValue("Application", "UpAxis", std::string("Z"));
        buildProject(scene, dir.dir().string(), 8, 40);
        for (auto& c : scene.cameras)
            addCamera(document, c);
        addPointCloud(document, scene.clouds[0]);
        for (auto& p : scene.points)
            addControlPoint(document, p);
    }
    ~WorldCommand_() override
    {
        // The body of the destructor runs before the members go, so the commands are dropped while
        // the scene, the document and the settings still exist.
        document.undoStack()->clear();
    }
    // Copies the positions into one column per point. The result is a snapshot that later commands
    // do not change, which is what makes the before and after comparisons possible.
    Eigen::Matrix3Xd points() const
    {
        const auto& list = scene.clouds[0]->getPointCloud()->getPoints();
        Eigen::Matrix3Xd p(3, static_cast<Eigen::Index>(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i)
            p.col(static_cast<Eigen::Index>(i)) = list[i]->getPosition().col(0).head<3>();
        return p;
    }
    // Where the view draws p.
    Eigen::Vector3d drawn(const Eigen::Vector3d& p) const
    {
        // The reference rotation is stored as x, y, z, w, while Eigen's quaternion constructor
        // takes w first, hence q(3) in front. A point is scaled, then rotated, then translated.
        const Eigen::Vector4d q = document.renderingReferenceRotation();
        return document.renderingReferenceTranslation() +
               Eigen::Quaterniond(q(3), q(0), q(1), q(2)) * (document.renderingReferenceScale() * p);
    }

    // The order of these members matters: settings takes the path of dir, and scene and document
    // take the context of settings. They are destroyed in reverse, so the document goes first and
    // the folder last.
    TempFolder dir;
    ScopedSettings settings;
    FakeDocument scene{&settings.context};
    WorkspaceDocument document{settings.context};
};

TEST_F(WorldCommand_, MatrixFormAppliesTheMatrixAsGivenAndUndoRestores)
{
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    // M is a similarity with factor 2: the upper left block holds scale times rotation, not a pure
    // rotation.
    M.topLeftCorner<3, 3>() = 2.0 * R;
    M.block<3, 1>(0, 3) = Eigen::Vector3d(5, -1, 2);
    const Eigen::Matrix3Xd before = points();
    const Eigen::Vector3d cameraBefore = scene.cameras[3]->getCamera()->getCenter().head<3>();
    const Eigen::VectorXd controlBefore = scene.points[1]->position();
    // The document's box and key point move with the world, without a view.
    const WorkspaceBox box{Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0.5, 1, 2),
                           Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitZ()))};
    document.setWorkspaceBox(box);
    CameraKeyPoint key;
    key.position = Eigen::Vector3d(-1, 4, 0.5);
    key.time = 3.0f;
    document.setCameraKeyPoints({key});
    // The number after the matrix is the reciprocal of the matrix's scale: 0.5 for factor 2 here,
    // 1/3 for factor 3 in ReferenceModes, 1.0 for a rigid motion.
    document.pushCommand(new WorldTransformationCommand("Object registration", M, 0.5,
                                                        WorldTransformationCommand::Keep, true));
    const Eigen::Matrix3Xd after = points();
    for (Eigen::Index i = 0; i < before.cols(); ++i)
        EXPECT_LT((after.col(i) - (2.0 * R * before.col(i) + M.block<3, 1>(0, 3))).norm(), 1e-9);
    const WorkspaceBox moved = document.workspaceBox();
    // The parts of the box follow different rules. The centre moves like a point, the half extents
    // take the scale alone, from (0.5, 1, 2) to (1, 2, 4), and the orientation takes the rotation
    // alone.
    EXPECT_LT((moved.centre - (2.0 * R * box.centre + M.block<3, 1>(0, 3))).norm(), 1e-9);
    EXPECT_LT((moved.halfExtents - 2.0 * box.halfExtents).norm(), 1e-9);
    // The angular distance treats q and -q as the same rotation, so the sign that the command
    // picks for the quaternion does not matter.
    EXPECT_LT(moved.orientation.angularDistance(Eigen::Quaterniond(R) * box.orientation), 1e-9);
    // This has to stop the test on a wrong count, because the next check reads element 0.
    ASSERT_EQ(document.cameraKeyPoints().size(), 1);
    EXPECT_LT((document.cameraKeyPoints()[0].position - (2.0 * R * key.position + M.block<3, 1>(0, 3))).norm(), 1e-9);
    document.undoStack()->undo();
    // Compared with a tolerance, since taking a scale and a rotation back in floating point may
    // leave rounding in the last digits.
    EXPECT_LT((points() - before).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((Eigen::Vector3d(scene.cameras[3]->getCamera()->getCenter().head<3>()) - cameraBefore).norm(), 1e-9);
    EXPECT_LT((scene.points[1]->position() - controlBefore).norm(), 1e-9);
    EXPECT_LT((document.workspaceBox().centre - box.centre).norm(), 1e-9);
    EXPECT_LT((document.workspaceBox().halfExtents - box.halfExtents).norm(), 1e-9);
    EXPECT_LT(document.workspaceBox().orientation.angularDistance(box.orientation), 1e-9);
    EXPECT_LT((document.cameraKeyPoints()[0].position - key.position).norm(), 1e-9);
}

// A small turn at map magnitude (an alignment's into UTM): every element
// lands where the matrix puts it, to a few nanometres.
TEST_F(WorldCommand_, ASmallTurnAtMapMagnitudeIsAppliedToFullPrecision)
{
    // Moves the scene to coordinates of several millions first. Doubles near 3.7 million are about
    // 5e-10 apart, so the bound of 1e-8 below leaves room for only a few roundings.
    Eigen::Matrix4d far = Eigen::Matrix4d::Identity();
    far.block<3, 1>(0, 3) = Eigen::Vector3d(500000, 3700000, 1000);
    document.pushCommand(new WorldTransformationCommand("To the map", far, 1.0, WorldTransformationCommand::Keep, true));
    // Small angles are the hard case. The cosine of 3e-6 differs from 1 by only 4.5e-12, so an
    // angle recovered from it would lose many digits, yet at 3.7 million units such a turn moves a
    // point by about 11 units.
    for (const double angle : {7e-4, 3e-6, 0.5}) {
        SCOPED_TRACE(angle);
        const Eigen::Matrix3d R = Eigen::AngleAxisd(angle, Eigen::Vector3d(0.1, -0.2, 1).normalized()).toRotationMatrix();
        Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
        M.topLeftCorner<3, 3>() = R;
        M.block<3, 1>(0, 3) = Eigen::Vector3d(-541.25, 162.9, 2718.4);
        // Taken inside the loop, after the shift to the map, so that the expected positions start
        // from the large coordinates.
        const Eigen::Matrix3Xd before = points();
        const Eigen::Vector3d cameraBefore = scene.cameras[3]->getCamera()->getCenter().head<3>();
        document.pushCommand(new WorldTransformationCommand("Turn", M, 1.0, WorldTransformationCommand::Keep, true));
        const Eigen::Matrix3Xd after = points();
        double worst = 0;
        for (Eigen::Index i = 0; i < before.cols(); ++i)
            worst = std::max(worst, (after.col(i) - (R * before.col(i) + M.block<3, 1>(0, 3))).norm());
        EXPECT_LT(worst, 1e-8);
        EXPECT_LT((Eigen::Vector3d(scene.cameras[3]->getCamera()->getCenter().head<3>()) -
                   (R * cameraBefore + M.block<3, 1>(0, 3)))
                      .norm(),
                  1e-8);
        // Takes back the turn only. The shift to the map stays applied, so the next angle starts
        // from the same place.
        document.undoStack()->undo();
    }
}

TEST_F(WorldCommand_, AnglesAreNormalisedAndTheAnglesFormScalesTheTranslation)
{
    // This command is never pushed. Only the values it derives from its arguments are checked: a
    // translation of (1, 0, 0), angles of (200, 0, 0) degrees and a scale of 2.
    WorldTransformationCommand command("Transform structured objects", {1, 0, 0}, {200, 0, 0}, 2.0,
                                       WorldTransformationCommand::Keep, true);
    // 200 degrees is brought into the half turn on either side of zero: 200 - 360 = -160.
    EXPECT_NEAR(command.eulerAngles()[0], -160.0, 1e-9);
    EXPECT_NEAR(command.eulerAngles()[1], 0.0, 1e-9);
    EXPECT_NEAR(command.scale(), 2.0, 1e-12);
    // In this form the translation is multiplied by the scale, 2 * 1 = 2, whereas the matrix form
    // uses the last column as it is.
    EXPECT_NEAR(command.appliedTranslation()[0], 2.0, 1e-12);
}

TEST_F(WorldCommand_, ReferenceModes)
{
    // Translation, scale and rotation all differ from the identity, so a part that is left out or
    // combined in the wrong order changes the result. The rotation is a turn of 0.6 about Z, given
    // by its half angle 0.3 as x, y, z, w.
    document.setRenderingReferenceSystem({1, 2, 3}, 0.5, {0, 0, std::sin(0.3), std::cos(0.3)});
    Eigen::Vector3d p0 = points().col(7);
    const Eigen::Vector3d shownBefore = drawn(p0);
    const Eigen::Vector4d q0 = document.renderingReferenceRotation();
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    M.topLeftCorner<3, 3>() = 3.0 * Eigen::AngleAxisd(-1.1, Eigen::Vector3d::UnitY()).toRotationMatrix();
    M.block<3, 1>(0, 3) = Eigen::Vector3d(0.5, 4, -2);

    // Compensate: the data move, the view shows them where they were.
    document.pushCommand(new WorldTransformationCommand("ICP Transform", M, 1.0 / 3.0,
                                                        WorldTransformationCommand::Compensate, true));
    // Makes sure that the data did move. Without this, a command that does nothing would pass the
    // next check.
    EXPECT_GT((points().col(7) - p0).norm(), 1.0);
    // The new reference has to contain the inverse of M: drawing the moved point with it gives the
    // same place as drawing the old point with the old reference.
    EXPECT_LT((drawn(points().col(7)) - shownBefore).norm(), 1e-9);
    document.undoStack()->undo();
    // Exact equality: undo has to return the very same four numbers, not a rotation that is merely
    // close to them.
    EXPECT_EQ(document.renderingReferenceRotation(), q0);
    EXPECT_LT((points().col(7) - p0).norm(), 1e-9);

    // ReferenceOnly: the data stay, the view shows them moved.
    document.pushCommand(new WorldTransformationCommand("x", M, 1.0 / 3.0, WorldTransformationCommand::ReferenceOnly,
                                                        true));
    const Eigen::Vector3d unchanged = points().col(7);
    EXPECT_LT((unchanged - p0).norm(), 1e-9);
    // The undo above may have left rounding in the point, so the position as it is now becomes the
    // basis for the next comparison.
    p0 = unchanged;
    const Eigen::Vector3d moved = M.topLeftCorner<3, 3>() * p0 + M.block<3, 1>(0, 3);
    // The expected place needs the old reference and the moved point, so the command is undone to
    // evaluate it and redone to compare. The new reference applied to p0 must equal the old one
    // applied to M * p0.
    document.undoStack()->undo();
    const Eigen::Vector3d shownMoved = drawn(moved);
    document.undoStack()->redo();
    EXPECT_LT((drawn(p0) - shownMoved).norm(), 1e-9);
    document.undoStack()->undo();

    // Keep: the view stays as it is; FitUpAxis: refitted for Z up.
    document.pushCommand(new WorldTransformationCommand("x", M, 1.0 / 3.0, WorldTransformationCommand::Keep, true));
    EXPECT_EQ(document.renderingReferenceRotation(), q0);
    document.undoStack()->undo();
    document.pushCommand(new WorldTransformationCommand("x", M, 1.0 / 3.0, WorldTransformationCommand::FitUpAxis,
                                                        false));
    const double h = std::sqrt(0.5);
    // As x, y, z, w this is a turn of -90 degrees about X, which carries the Z axis onto Y. The
    // comparison depends on the quaternion's sign, so the negated form would not pass.
    EXPECT_TRUE(document.renderingReferenceRotation().isApprox(Eigen::Vector4d(-h, 0, 0, h), 1e-12));
    document.undoStack()->undo();
    EXPECT_EQ(document.renderingReferenceRotation(), q0);
}

TEST_F(WorldCommand_, ProjectionCommandExchangesTheTexts)
{
    // Set before the signals are connected, so that these first changes do not appear in the
    // recorded order.
    document.setUnitOfMeasurement("m");
    document.setProjectionMethod("Local");
    std::vector<std::string> order;
    // Ends the connections. It is destroyed before the vector that the lambdas write to, and
    // before the fixture clears the undo stack, so no late signal reaches a vector that is gone.
    QObject context;
    QObject::connect(&document, &WorkspaceDocument::unitOfMeasurementChanged, &context,
                     [&](QString v) { order.push_back("unit " + v.toStdString()); });
    QObject::connect(&document, &WorkspaceDocument::projectionMethodChanged, &context,
                     [&](QString v) { order.push_back("projection " + v.toStdString()); });
    // The identity matrix leaves the positions alone, so the texts are what this command changes.
    document.pushCommand(new WorldProjCSTransformationCommand("Change Coordinate Reference system",
                                                              Eigen::Matrix4d::Identity(), 1.0, "UTM 33N", "ft"));
    EXPECT_EQ(document.unitOfMeasurement(), "ft");
    document.undoStack()->undo();
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    EXPECT_EQ(document.projectionMethod(), "Local");
    // The unit is announced before the projection in both directions, and undo does not reverse
    // that order. Each push or undo sends each signal once.
    EXPECT_EQ(order, (std::vector<std::string>{"unit ft", "projection UTM 33N", "unit m", "projection Local"}));
}

} // namespace

namespace {

// An orientation in a projected system brings the system's unit; undo gives
// back the project's; without a unit the project's stays.
TEST(AddOrientation, TheSystemsUnitComesWithItAndUndoGivesTheOldOneBack)
{
    TempFolder dir("orientation-unit");
    ScopedSettings settings(dir.dir().string());
    WorkspaceDocument document{settings.context};
    document.setUnitOfMeasurement("mm");
    document.pushCommand(new AddOrientationCommand(&document, {}, nullptr, {}, "UTM 11N", "m"));
    EXPECT_EQ(document.projectionMethod(), "UTM 11N");
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    document.undoStack()->undo();
    EXPECT_EQ(document.projectionMethod(), "");
    EXPECT_EQ(document.unitOfMeasurement(), "mm");
    document.pushCommand(new AddOrientationCommand(&document, {}, nullptr, {}, ""));
    EXPECT_EQ(document.unitOfMeasurement(), "mm");
    // Drops the commands while the document whose address they were given still exists.
    document.undoStack()->clear();
}

TEST_F(WorldCommand_, AlignWorldUndoRestoresEveryElementForAnyScale)
{
    document.setRenderingReferenceSystem({1, 2, 3}, 0.5, {0, 0, 0, 1});
    const Eigen::Matrix3Xd before = points();
    std::vector<Eigen::Vector3d> centres;
    for (auto& c : scene.cameras)
        centres.push_back(c->getCamera()->getCenter().head<3>());
    const Eigen::VectorXd control = scene.points[0]->position();
    // The raw pointer is kept beside the push because the scale is read from the command while it
    // is the applied entry on the stack.
    auto* command = new AlignWorldCommand(&document, Eigen::Vector3d::UnitZ(), Eigen::Vector3d(0.3, 1, 0.2).normalized());
    document.pushCommand(command);
    // The grid fit scales the ring: the measured similarity has h != 1.
    EXPECT_GT(std::abs(command->scale() - 1.0), 0.1);
    EXPECT_GT((points() - before).cwiseAbs().maxCoeff(), 1.0);
    document.undoStack()->undo();
    EXPECT_LT((points() - before).cwiseAbs().maxCoeff(), 1e-9);
    for (std::size_t i = 0; i < centres.size(); ++i)
        EXPECT_LT((Eigen::Vector3d(scene.cameras[i]->getCamera()->getCenter().head<3>()) - centres[i]).norm(), 1e-9);
    EXPECT_LT((scene.points[0]->position() - control).norm(), 1e-9);
    // The alignment may change the reference system too, so undo has to give back its scale
    // exactly.
    EXPECT_EQ(document.renderingReferenceScale(), 0.5);
}

// Either alignment is computed from an input taken first (on any thread),
// then pushed as one entry; what it decided is what the command built here
// decides, and undo takes its steps back.
TEST_F(WorldCommand_, AlignmentsAreComputedFirstThenPushed)
{
    CommandsTest::application();
    const Eigen::Matrix3Xd before = points();
    UndoStack& stack = *document.undoStack();
    AlignWorldCommand::Vectors up;
    up.up = Eigen::Vector3d::UnitZ();
    up.target = Eigen::Vector3d(0.3, 1, 0.2).normalized();
    AlignWorldCommand::Vectors plane;
    plane.up = Eigen::Vector3d(0.1, 0.2, 1).normalized();
    plane.firstDirection = Eigen::Vector3d(1, 0.1, 0).normalized();
    plane.secondDirection = Eigen::Vector3d(0, 1, 0.2).normalized();
    plane.threeVectors = true;
    for (const AlignWorldCommand::Vectors& v : {up, plane}) {
        SCOPED_TRACE(v.threeVectors ? "three vectors" : "up vector");
        // Built from the same document state as the input below and never pushed. It serves as the
        // expected result, and the smart pointer deletes it at the end of the round.
        const std::unique_ptr<AlignWorldCommand> built(
            v.threeVectors ? new AlignWorldCommand(&document, v.up, v.firstDirection, v.secondDirection)
                           : new AlignWorldCommand(&document, v.up, v.target));
        const AlignWorldCommand& here = *built;
        // The index is the number of applied entries, so the next command pushed lands at this
        // position and is looked up there later.
        const int entries = stack.index();
        AlignWorldCommand::Input input = AlignWorldCommand::input(document);
        // The input is taken on this thread and moved into the job. get() waits for the job to
        // end, so the captured references stay valid and this thread leaves the document alone
        // meanwhile.
        std::unique_ptr<UndoCommand> computed =
            std::async(std::launch::async, [&] {
                return AlignWorldCommand::computeEdit(&document, std::move(input), v);
            }).get();
        EXPECT_EQ(stack.index(), entries) << "computing pushed";
        // release() gives up ownership together with the push, so that the smart pointer does not
        // delete a command that is on the stack.
        document.pushCommand(computed.release());
        ASSERT_EQ(stack.index(), entries + 1);
        const auto* pushed = dynamic_cast<const AlignWorldCommand*>(stack.command(entries));
        ASSERT_NE(pushed, nullptr);
        ASSERT_EQ(pushed->steps().size(), here.steps().size());
        for (std::size_t i = 0; i < here.steps().size(); ++i) {
            // Compared without a tolerance: the same input must lead to the same bits, whichever
            // thread does the computing.
            EXPECT_EQ(pushed->steps()[i].rotation, here.steps()[i].rotation);
            EXPECT_EQ(pushed->steps()[i].translation, here.steps()[i].translation);
            EXPECT_EQ(pushed->steps()[i].scale, here.steps()[i].scale);
        }
        EXPECT_GT((points() - before).cwiseAbs().maxCoeff(), 1.0);
        // Brings the world back, so that the second kind of alignment starts from the original
        // positions as well.
        stack.undo();
        EXPECT_LT((points() - before).cwiseAbs().maxCoeff(), 1e-9);
    }
}

TEST(AlignWorld, EmptyWorkspaceRedoAndUndoChangeNothing)
{
    ApplicationContext context;
    WorkspaceDocument document{context};
    document.setRenderingReferenceSystem({1, 2, 3}, 0.5, {0, 0, 0, 1});
    // With no elements there is nothing to measure a direction or a grid from, so construction,
    // redo and undo all have to cope with empty data.
    document.pushCommand(new AlignWorldCommand(&document, Eigen::Vector3d::UnitZ(), Eigen::Vector3d::UnitY()));
    document.undoStack()->undo();
    EXPECT_EQ(document.renderingReferenceScale(), 0.5);
    // The undone command stays on the stack for redo, so the count is still 1.
    EXPECT_EQ(document.undoStack()->count(), 1);
}

} // namespace
