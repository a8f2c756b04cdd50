// The workspace box editor: the box fitted to a sparse cloud (robust,
// with its margin, axis-aligned in the view), as an undo step or not, set
// from stored parameters, and the slot of the one gizmo.
#include <gtest/gtest.h>

#include <random>

#include <Eigen/Geometry>

#include <OgreSceneManager.h>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/TransformsRenderTool.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/LogCapture.h"

namespace {

struct BoxScene {
    BoxScene()
    {
        for (auto& camera : cameras)
            camera = VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera);
        context.setViewport(&render);
        available = render.initializeOgre(OgreScene::defaultPluginFolder());
        render.viewport().createRenderWindow(0, 320, 240);
        render.initializeScene(RenderingTest::programFolder());
    }

    // Points with the number of cameras that see each; the element is not
    // in the document (which would fit the box itself).
    WorkspacePointCloudPtr cloud(const std::vector<Eigen::Vector3d>& points, const std::vector<int>& seenBy)
    {
        VeskCore::Pointer0<DozuViD::PointCloud> engine(new DozuViD::PointCloud);
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto* point = new DozuViD::Point;
            point->setPosition(points[i].x(), points[i].y(), points[i].z());
            for (int c = 0; c < seenBy[i]; ++c)
                point->addCamera(cameras[std::size_t(c)].get());
            engine->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(engine));
        element->setName("Cloud");
        return element;
    }

    BoundingBoxRenderObject& box() { return *render.boxEditor().object(); }

    std::array<VeskCore::Pointer0<DozuViD::Camera>, 3> cameras;
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    bool available = false;
};

// 1000 points in a known block seen by 3 cameras, and 10 far outliers.
struct OutlierCloud {
    std::vector<Eigen::Vector3d> points;
    std::vector<int> seenBy;
    Eigen::Vector3d minimum, maximum;
};

OutlierCloud outlierCloud()
{
    OutlierCloud c;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(-5.0, 5.0), y(-2.0, 2.0), z(0.0, 1.0);
    c.minimum = Eigen::Vector3d::Constant(1e300);
    c.maximum = Eigen::Vector3d::Constant(-1e300);
    for (int i = 0; i < 1000; ++i) {
        const Eigen::Vector3d p(10.0 + x(random), 20.0 + y(random), z(random));
        c.points.push_back(p);
        c.seenBy.push_back(3);
        c.minimum = c.minimum.cwiseMin(p);
        c.maximum = c.maximum.cwiseMax(p);
    }
    for (int i = 0; i < 10; ++i) {
        c.points.emplace_back(1000.0 + i, -800.0, 500.0);
        c.seenBy.push_back(3);
    }
    return c;
}

// The margin is the single-precision 0.05 widened.
const double kBoxMargin = 1.0 + double(0.05f);

} // namespace

// Without OGRE there is no box object: the editor sets and reads the
// document's box, and the mouse's edits do nothing.
TEST(WorkspaceBoxEditor, WithoutASceneEditsTheDocumentsBox)
{
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    WorkspaceBoxEditor& editor = render.boxEditor();
    ASSERT_EQ(editor.object(), nullptr);
    const WorkspaceBox turned{Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(4, 5, 6),
                              Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ()))};
    editor.setBoundingBox(turned);
    EXPECT_EQ(document.workspaceBox(), turned);
    EXPECT_EQ(editor.box(), turned);
    editor.setEditMode(BoundingBoxDrag::Translation);
    editor.beginDrag(Eigen::Vector3d(0, 0, 10), -Eigen::Vector3d::UnitZ(), "Box");
    editor.dragTo(Eigen::Vector3d(1, 0, 10), -Eigen::Vector3d::UnitZ());
    editor.endDrag();
    EXPECT_EQ(editor.box(), turned);
    editor.resetBBox();
    EXPECT_EQ(document.workspaceBox(), WorkspaceBox());
}

// The outliers fall to the 5.2 MAD rule: the box is the block's extent with
// 2.5 % more on each side; without an undo step the stack stays as it was
// and the project is modified; as a step, undo gives the old box back.
TEST(WorkspaceBoxEditor, FitsTheCloudRobustlyWithOrWithoutAnUndoStep)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    BoxScene s;
    ASSERT_TRUE(s.available);
    ASSERT_NE(s.render.boxEditor().object(), nullptr);
    const OutlierCloud c = outlierCloud();
    const WorkspacePointCloudPtr cloud = s.cloud(c.points, c.seenBy);
    s.document.setChanged(false);
    s.render.boxEditor().recomputeAndResetBB(cloud.get(), false);
    const Eigen::Vector3d half = 0.5 * (c.maximum - c.minimum) * kBoxMargin;
    EXPECT_LT((s.box().position() - 0.5 * (c.maximum + c.minimum)).norm(), 1e-9) << s.box().position().transpose();
    EXPECT_LT((s.box().size() - half).norm(), 1e-9) << s.box().size().transpose();
    EXPECT_LT(s.box().orientation().angularDistance(Eigen::Quaterniond::Identity()), 1e-12);
    EXPECT_EQ(s.document.undoStack()->count(), 0);
    EXPECT_TRUE(s.document.isChanged());

    s.render.boxEditor().resetBBox();
    EXPECT_EQ(s.render.boxEditor().box(), WorkspaceBox());
    s.render.boxEditor().recomputeAndResetBB(cloud.get(), true);
    ASSERT_EQ(s.document.undoStack()->count(), 1);
    EXPECT_EQ(s.document.undoStack()->undoText(), "Reset BB");
    EXPECT_LT((s.box().size() - half).norm(), 1e-9);
    s.document.undoStack()->undo();
    EXPECT_EQ(s.render.boxEditor().box(), WorkspaceBox()) << "undo restores the unit box";
    s.document.undoStack()->clear();
}

// Fewer than 3 points seen by more than 2 cameras: every point counts (the
// two well-seen ones alone would give a box from 0 to 1). The centre point
// is 1 off the median distance with a MAD of 0: rejected.
TEST(WorkspaceBoxEditor, FewWellSeenPointsUseThemAll)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    BoxScene s;
    ASSERT_TRUE(s.available);
    const WorkspacePointCloudPtr cloud =
        s.cloud({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 0}}, {3, 3, 1, 1, 1});
    s.render.boxEditor().recomputeAndResetBB(cloud.get(), false);
    EXPECT_LT((s.box().size() - Eigen::Vector3d(kBoxMargin, kBoxMargin, 0.0)).norm(), 1e-12)
        << s.box().size().transpose();
    EXPECT_LT(s.box().position().norm(), 1e-12);
}

// With the workspace turned a quarter about the vertical, the box takes the
// inverse turn and stands axis-aligned in the view around the cloud.
TEST(WorkspaceBoxEditor, TurnedWorkspaceGivesAnAxisAlignedBox)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    BoxScene s;
    ASSERT_TRUE(s.available);
    const Eigen::Quaterniond turn(Eigen::AngleAxisd(M_PI / 2.0, Eigen::Vector3d::UnitY()));
    s.render.ogreScene()->setWorldTransform(Eigen::Vector3d::Zero(), 1.0, turn);
    const OutlierCloud c = outlierCloud();
    s.render.boxEditor().recomputeAndResetBB(s.cloud(c.points, c.seenBy).get(), false);
    EXPECT_LT(s.box().orientation().angularDistance(turn.conjugate()), 1e-12);
    EXPECT_LT(s.box().derivedOrientation().angularDistance(Eigen::Quaterniond::Identity()), 1e-12);
    // In the view the block's x extent runs along z.
    const Eigen::Vector3d centre = turn * (0.5 * (c.maximum + c.minimum));
    EXPECT_LT((s.box().derivedPosition() - centre).norm(), 1e-9);
    EXPECT_NEAR(s.box().size().z(), 0.5 * (c.maximum - c.minimum).x() * kBoxMargin, 1e-9);
}

// Stored parameters: size, position and orientation of 3, 3 and 4 entries;
// any other length is refused with its log line and changes nothing.
TEST(WorkspaceBoxEditor, SetFromParameters)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    BoxScene s;
    ASSERT_TRUE(s.available);
    const double h = std::sqrt(0.5);
    s.render.boxEditor().setBoundingBox({1, 2, 3}, {4, 5, 6}, {h, 0, h, 0});
    std::vector<double> size, position, orientation;
    s.render.boxEditor().getBoundingBox(size, position, orientation);
    EXPECT_EQ(size, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(position, (std::vector<double>{4, 5, 6}));
    ASSERT_EQ(orientation.size(), 4u);
    EXPECT_NEAR(orientation[0], h, 1e-12);
    EXPECT_NEAR(orientation[2], h, 1e-12);
    VeskTest::LogCapture log;
    s.render.boxEditor().setBoundingBox({1, 1, 1, 1}, {0, 0, 0}, {1, 0, 0, 0});
    EXPECT_NE(log.text().find("Invalid bb parameters set"), std::string::npos) << log.text();
    s.render.boxEditor().getBoundingBox(size, position, orientation);
    EXPECT_EQ(size, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(position, (std::vector<double>{4, 5, 6}));
}

// One gizmo at a time: a second cannot come in, and only the installed one
// can leave; then the second can come in.
TEST(TransformsToolSlot, OneGizmoAtATime)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    BoxScene s;
    ASSERT_TRUE(s.available);
    Ogre::SceneNode* targetA = s.render.ogreScene()->objectsNode()->createChildSceneNode();
    Ogre::SceneNode* targetB = s.render.ogreScene()->objectsNode()->createChildSceneNode();
    TransformsRenderTool first(targetA, "GizmoA", Eigen::Vector3d::Ones(), Eigen::Vector3d::Zero());
    TransformsRenderTool second(targetB, "GizmoB", Eigen::Vector3d::Ones(), Eigen::Vector3d::Zero());
    EXPECT_FALSE(s.render.transformsTools().acquire(nullptr));
    EXPECT_TRUE(s.render.transformsTools().acquire(&first));
    EXPECT_TRUE(first.isInScene());
    EXPECT_FALSE(s.render.transformsTools().acquire(&second));
    EXPECT_FALSE(second.isInScene());
    EXPECT_FALSE(s.render.transformsTools().release(&second));
    EXPECT_EQ(s.render.transformsTools().tool(), &first);
    EXPECT_TRUE(s.render.transformsTools().release(&first));
    EXPECT_FALSE(first.isInScene());
    EXPECT_TRUE(s.render.transformsTools().acquire(&second));
    EXPECT_TRUE(s.render.transformsTools().release(nullptr)) << "null only empties the slot";
    EXPECT_EQ(s.render.transformsTools().tool(), nullptr);
    second.removeFromScene();
}
