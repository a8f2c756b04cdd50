/*
 * Checks that MoveObjects builds one undoable command which brings the centres of several moving
 * items onto the centre of a destination, with or without matching their sizes. Each pass makes
 * the command from the document, pushes it, measures the meshes' extents against the
 * destination's, and undoes it. The undo has to come before the next pass, since both passes start
 * from the same meshes.
 */
#include "InterfaceCore/Transforms/MoveObjects.h"

#include <gtest/gtest.h>

#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Measurements/MeasurementFixtures.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The 2 x 3 x 4 box mesh scaled by factor and moved by offset, without
// visibility (unstructured).
WorkspaceStereoMeshPtr looseBox(const char* name, double factor, const Eigen::Vector3d& offset)
{
    VeskTest::Shape shape = VeskTest::box(Eigen::Vector3f(2, 3, 4), 12);
    // The shape is scaled about the origin before the offset is added, so the offset itself is not
    // scaled. The eval() completes the result in a temporary before it is assigned to the matrix
    // it was read from.
    shape.vertices = ((factor * shape.vertices).colwise() + offset.cast<float>()).eval();
    WorkspaceStereoMeshPtr mesh = MeasurementFixtures::measuredMesh(shape, offset, false, Eigen::Vector3d::Zero());
    mesh->setName(name);
    mesh->getStereoMesh()->clearVisibility();
    return mesh;
}

// The centre here is the middle of the bounding box over all vertices, not their mean.
MoveObjects::Extent boxExtent(const WorkspaceStereoMeshPtr& mesh)
{
    const Eigen::MatrixXd& v = mesh->getStereoMesh()->vertices();
    MoveObjects::Extent e;
    e.min = v.rowwise().minCoeff();
    e.max = v.rowwise().maxCoeff();
    e.centre = (e.min + e.max) / 2;
    return e;
}

} // namespace

TEST(MoveObjectsTest, CentresMeetAndScalingMatchesTheDiagonals)
{
    InterfaceTest::ensureApplication();
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceStereoMeshPtr destination = looseBox("Destination", 1, Eigen::Vector3d(5, 5, 5));
    const WorkspaceStereoMeshPtr small = looseBox("Small", 0.5, Eigen::Vector3d(10, -4, 7));
    const WorkspaceStereoMeshPtr structured = MeasurementFixtures::measuredBox();
    for (const auto& mesh : {destination, small, structured})
        addStereoMesh(document, mesh);
    const Eigen::MatrixXd smallBefore = small->getStereoMesh()->vertices();
    const MoveObjects::Extent target = boxExtent(destination);

    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "moved");
        // The first item stands for all structured meshes together, the second names the loose
        // box, which has no visibility and so needs an entry of its own.
        std::vector<MoveObjects::Moving> moving(2);
        moving[0].allStructured = true;
        moving[1].element = WorkspaceObject(small);
        UndoCommand* command = MoveObjects::command(document, WorkspaceObject(destination), moving, scale);
        ASSERT_NE(command, nullptr);
        document.pushCommand(command);
        for (const auto& mesh : {small, structured}) {
            // The destination's diagonal is sqrt(4 + 9 + 16) = 5.385, hence the 0.054 below.
            const MoveObjects::Extent e = boxExtent(mesh);
            // The centres are means of nine in ten vertices: within 1 % of the diagonal.
            EXPECT_LT((e.centre - target.centre).norm(), 0.054) << mesh->getName() << " " << e.centre.transpose();
            const double ratio = (e.max - e.min).norm() / (target.max - target.min).norm();
            // The structured box is as large as the destination, so its ratio is 1 in both passes.
            // The small one keeps its 0.5 until scaling is asked for.
            EXPECT_NEAR(ratio, scale || mesh == structured ? 1.0 : 0.5, 0.01) << mesh->getName();
        }
        document.undoStack()->undo();
        EXPECT_EQ(small->getStereoMesh()->vertices(), smallBefore);
        // The undone command still counts, and the second pass's push takes its place, so the
        // count is 1 in both passes.
        EXPECT_EQ(document.undoStack()->count(), 1) << "one step";
    }
    document.undoStack()->clear();
}
