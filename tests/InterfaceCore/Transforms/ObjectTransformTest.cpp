/*
 * Checks the conversion between a translation, three angles in degrees and a scale on one side and
 * a 4 x 4 matrix on the other, and the undo commands built from such matrices. The first two tests
 * use only the arithmetic: compose makes the matrix and decompose reads the values back. The last
 * one composes matrices, turns them into commands for one mesh and for the structured objects, and
 * pushes and undoes them in a document.
 */
#include "InterfaceCore/Transforms/ObjectTransform.h"

#include <gtest/gtest.h>

#include <QString>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

TEST(ObjectTransformTest, ComposeIsTranslationRotationXYZThenScale)
{
    // Only the angles are set, so the checks below also rely on a default of no translation and
    // scale 1.
    ObjectTransform::Values values;
    values.angles = Eigen::Vector3d(90, 0, 0);
    const Eigen::Matrix4d rotation = ObjectTransform::compose(values);
    // A quarter turn about x takes the y axis to z and leaves x where it is.
    EXPECT_TRUE((rotation * Eigen::Vector4d(0, 1, 0, 1)).isApprox(Eigen::Vector4d(0, 0, 1, 1), 1e-12));
    EXPECT_TRUE((rotation * Eigen::Vector4d(1, 0, 0, 1)).isApprox(Eigen::Vector4d(1, 0, 0, 1), 1e-12));

    // p -> s R p + t: the rotation about the node's origin, then the move.
    values.angles = Eigen::Vector3d(0, 0, 90);
    values.scale = 2;
    values.translation = Eigen::Vector3d(1, 2, 3);
    // The point (1, 0, 0) turns to (0, 1, 0), doubles to (0, 2, 0) and moves to (1, 4, 3). Were
    // the translation scaled too, it would end at (2, 6, 6).
    const Eigen::Vector4d moved = ObjectTransform::compose(values) * Eigen::Vector4d(1, 0, 0, 1);
    EXPECT_TRUE(moved.isApprox(Eigen::Vector4d(1, 4, 3, 1), 1e-12)) << moved.transpose();
}

TEST(ObjectTransformTest, ValuesReadBackFromTheirMatrix)
{
    // The angles put in, and those expected back from the matrix.
    const struct {
        Eigen::Vector3d angles, expected;
    } cases[] = {
        {{10, 20, 30}, {10, 20, 30}},
        {{-170, 45, 180}, {-170, 45, 180}},
        {{0, -89, 5}, {0, -89, 5}},
        {{90, 0, 0}, {90, 0, 0}},
        // At beta = 90 only alpha + gamma is known: gamma reads 0.
        {{30, 90, 20}, {50, 90, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles.transpose());
        ObjectTransform::Values values;
        values.angles = c.angles;
        // isApprox is relative to the vectors' size: with a component of 1e6, the 1e-12 below
        // allows about 1e-6 in absolute terms.
        values.translation = Eigen::Vector3d(-4, 5.5, 1e6);
        values.scale = 0.25;
        const Eigen::Matrix4d matrix = ObjectTransform::compose(values);
        const ObjectTransform::Values back = ObjectTransform::decompose(matrix);
        EXPECT_TRUE(back.angles.isApprox(c.expected, 1e-9)) << back.angles.transpose();
        EXPECT_TRUE(back.translation.isApprox(values.translation, 1e-12));
        EXPECT_NEAR(back.scale, 0.25, 1e-12);
        // This holds in the last case too, where the angles read back differ from those given:
        // (30, 90, 20) and (50, 90, 0) make the same rotation.
        EXPECT_TRUE(ObjectTransform::compose(back).isApprox(matrix, 1e-12));
    }
}

TEST(ObjectTransformTest, ApplyPushesOneCommandPerMovedTargetAndUndoIsExact)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoMeshPtr mesh = MeasurementFixtures::measuredBox();
    addStereoMesh(document, mesh);
    const Eigen::MatrixXd before = mesh->getStereoMesh()->vertices();

    // Nothing moved: no command.
    EXPECT_TRUE(ObjectTransform::commands({{false, WorkspaceObject(mesh), Eigen::Matrix4d::Identity()},
                                           {true, WorkspaceObject(), Eigen::Matrix4d::Identity()}},
                                          "Transform structured objects")
                    .empty());

    ObjectTransform::Values doubled;
    doubled.scale = 2;
    ObjectTransform::Values turned;
    turned.angles = Eigen::Vector3d(0, 0, 90);
    turned.translation = Eigen::Vector3d(0, 0, 1);
    // The entry marked true has no object of its own and stands for the structured objects as a
    // whole. It is given first here but its command is expected last, so the order of the list
    // does not decide the order of the commands.
    const std::vector<UndoCommand*> commands =
        ObjectTransform::commands({{true, WorkspaceObject(), ObjectTransform::compose(turned)},
                                   {false, WorkspaceObject(mesh), ObjectTransform::compose(doubled)}},
                                  "Transform structured objects");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.back()->text(), "Transform structured objects");  // the world one last
    for (UndoCommand* command : commands)
        document.pushCommand(command);

    // The box's centre (1, 1.5, 2) doubles, then (the box has visibility,
    // so it is structured too) turns about z and rises: (-3, 2, 5).
    const Eigen::MatrixXd after = getStereoMeshes(document, true).front()->getStereoMesh()->vertices();
    // The order shows in z: doubling first gives (2, 3, 4), then (-3, 2, 5), while turning and
    // rising first would give (-1.5, 1, 3), then (-3, 2, 6).
    EXPECT_TRUE(Eigen::Vector3d(after.rowwise().mean()).isApprox(Eigen::Vector3d(-3, 2, 5), 1e-9))
        << after.rowwise().mean().transpose();

    // One undo for each of the two commands. The comparison after them is exact, which applying an
    // inverse matrix could miss by rounding.
    document.undoStack()->undo();
    document.undoStack()->undo();
    EXPECT_EQ(getStereoMeshes(document, true).front()->getStereoMesh()->vertices(), before);
    document.undoStack()->clear();
}
