// The control points made of a marker search's finds: one per marker seen
// in two or more photos, in printed order, named as printed, observed at
// the finds' centres and placed where the rays meet; markers the project
// already has and markers seen once are left out and named.
#include <gtest/gtest.h>

#include "Commands/AddControlPointCommand.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/CodedTargets/CodedTargetControlPoints.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// A pinhole camera at x along the x axis looking down +z.
WorkspaceCameraPtr camera(const std::string& name, double x)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    K << 1000, 0, 500, 0, 1000, 400, 0, 0, 1;
    calibration->setK(K);
    calibration->setDistortion(0, 0, 0, 0, 0);
    VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
    engine->setName(name);
    engine->setImagePath(name, 1000, 800);
    engine->setCalibration(calibration);
    engine->setRotation(Eigen::MatrixXd(Eigen::Matrix3d::Identity()));
    engine->setTranslation(Eigen::VectorXd(Eigen::Vector3d(-x, 0, 0)));
    engine->refreshProjection();
    return WorkspaceCameraPtr(new WorkspaceCamera(engine, nullptr, 0, 0));
}

// The find of a marker at the pixel of X.
DetectedMarker find(int index, const WorkspaceCameraPtr& c, const Eigen::Vector3d& X)
{
    DetectedMarker m;
    m.index = index;
    const double cx = -c->getCamera()->getTranslation()(0);
    m.centre = {500 + 1000 * (X(0) - cx) / X(2), 400 + 1000 * X(1) / X(2)};
    return m;
}

TEST(CodedTargetControlPoints, OnePointPerMarkerSeenTwiceNamedAsPrinted)
{
    ApplicationContext context;
    WorkspaceDocument document{context};
    const WorkspaceCameraPtr left = camera("left", 0.0), right = camera("right", 1.0);
    const Eigen::Vector3d A(0.3, 0.2, 5.0), B(0.8, -0.4, 6.0), C(0.1, 0.1, 4.0);
    // Marker 7 (index 6) and marker 2 (index 1) in both photos, marker 4 in
    // one; marker 9 is in the project already.
    WorkspaceControlPointPtr existing(new WorkspaceControlPoint);
    existing->setName("Marker 9");
    document.pushCommand(new AddControlPointCommand(existing));
    const std::vector<CodedTargetFinds> finds = {
        {left, {find(6, left, A), find(1, left, B), find(3, left, C), find(8, left, C)}},
        {right, {find(1, right, B), find(6, right, A), find(8, right, C)}},
    };
    const CodedTargetControlPoints points(finds, document);
    ASSERT_EQ(points.points().size(), 2u);
    EXPECT_EQ(points.points()[0]->getName(), "Marker 2");
    EXPECT_EQ(points.points()[1]->getName(), "Marker 7");
    EXPECT_EQ(points.seenOnce(), QStringList{"Marker 4"});
    EXPECT_EQ(points.alreadyInProject(), QStringList{"Marker 9"});
    const WorkspaceControlPointPtr& seven = points.points()[1];
    ASSERT_EQ(seven->measurementCameras().size(), 2u);
    EXPECT_EQ(seven->measurementCameras()[0].get(), left->getCamera().get());
    EXPECT_NEAR(seven->measurementPoints()[0](0), find(6, left, A).centre[0], 1e-12);
    EXPECT_NEAR((seven->position().head<3>() - A).norm(), 0.0, 1e-6);
    EXPECT_NEAR((points.points()[0]->position().head<3>() - B).norm(), 0.0, 1e-6);

    // One history entry adds them all; undo takes them all back.
    UndoStack& stack = *document.undoStack();
    const int steps = stack.count();
    document.pushCommand(points.makeCommand());
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(getNumberOfControlPoints(document), 3);
    stack.undo();
    EXPECT_EQ(getNumberOfControlPoints(document), 1);

    // Nothing to add: no command.
    EXPECT_EQ(CodedTargetControlPoints({{left, {find(3, left, C)}}}, document).makeCommand(), nullptr);
}

} // namespace
