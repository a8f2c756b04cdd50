/*
 * Checks the pivot ball against a real OGRE scene manager that nothing ever draws. The fixture
 * brings the OGRE singletons up in dependency order and takes them down in reverse. One test
 * inspects the node, mesh and material directly, the other reaches them through mouse events on a
 * camera controller. Both shift the RenderFrame, so world and OGRE coordinates differ and a missed
 * conversion shows.
 */
#include <gtest/gtest.h>

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include "CameraInput.h"
#include "Rendering/OgrePivotMarker.h"
#include "Rendering/PivotCameraController.h"
#include "Rendering/RenderFrame.h"

namespace {

using namespace CameraInput;

// OGRE without a render system: software buffers, no window.
class PivotMarkerScene : public ::testing::Test {
protected:
    PivotMarkerScene()
    {
        // Root creates a log manager of its own only when none exists, so this one must come
        // first. Root then does not own it, which is why the destructor deletes it.
        logs = new Ogre::LogManager;
        logs->createLog("", true, false, true);
        root = std::make_unique<Ogre::Root>("", "", "");
        // Vertex buffers come from this singleton, which a render system would normally provide;
        // without it the marker could not build its mesh.
        buffers = std::make_unique<Ogre::DefaultHardwareBufferManager>();
        Ogre::MaterialManager::getSingleton().initialise();
        scene = root->createSceneManager();
    }
    ~PivotMarkerScene() override
    {
        // The scene manager goes first, while the buffer manager and Root that its objects depend
        // on still exist. The log goes last because Root writes to it while shutting down.
        root->destroySceneManager(scene);
        buffers.reset();
        root.reset();
        delete logs;
    }
    Ogre::LogManager* logs;
    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers;
    Ogre::SceneManager* scene = nullptr;
};

TEST_F(PivotMarkerScene, ThePivotBallIsAHiddenGreenSphereUnderTheRootNode)
{
    RenderFrame frame;
    frame.setShift(Eigen::Vector3d(5e6, 5e6, 300));
    {
        OgrePivotMarker marker(*scene, frame);
        EXPECT_EQ(marker.node()->getName(), "PivotCameraPivotPoint");
        EXPECT_EQ(marker.node()->getParent(), scene->getRootSceneNode());
        EXPECT_EQ(marker.object()->getName(), "PivotCameraPivotPointManualObject");
        EXPECT_FALSE(marker.object()->getVisible());
        ASSERT_EQ(marker.object()->getSections().size(), 1u);
        const Ogre::RenderOperation* operation = marker.object()->getSections()[0]->getRenderOperation();
        EXPECT_EQ(operation->operationType, Ogre::RenderOperation::OT_TRIANGLE_LIST);
        EXPECT_EQ(operation->vertexData->vertexCount, 864u);
        // The mesh reaches about one unit from its centre, so the node's scale acts as the ball's
        // radius.
        EXPECT_TRUE(marker.object()->getBoundingBox().contains(Ogre::Vector3(0.99f, 0, 0)));

        const Ogre::Pass* pass = marker.material()->getTechnique(0)->getPass(0);
        EXPECT_FALSE(pass->getLightingEnabled());
        EXPECT_TRUE(pass->getDepthCheckEnabled());
        EXPECT_TRUE(pass->getDepthWriteEnabled());
        EXPECT_EQ(pass->getCullingMode(), Ogre::CULL_CLOCKWISE);
        EXPECT_EQ(marker.material()->getGroup(), "OvtRenderer");

        // A georeferenced pivot lands near the render origin.
        marker.setPosition(Eigen::Vector3d(5e6 + 1, 5e6 + 2, 303));
        // The shift is subtracted: (5000001, 5000002, 303) - (5000000, 5000000, 300) = (1, 2, 3),
        // small integers that a float holds exactly.
        EXPECT_EQ(marker.node()->getPosition(), Ogre::Vector3(1, 2, 3));
        marker.setScale(0.25);
        EXPECT_EQ(marker.node()->getScale(), Ogre::Vector3(0.25f));

        // A second view's marker does not collide with the first.
        OgrePivotMarker second(*scene, frame);
        EXPECT_NE(second.node()->getName(), marker.node()->getName());
    }
    // Both markers are destroyed by now. The material belongs to a global manager, so it would
    // outlive the scene if the marker did not remove it.
    EXPECT_FALSE(scene->hasSceneNode("PivotCameraPivotPoint"));
    EXPECT_FALSE(scene->hasManualObject("PivotCameraPivotPointManualObject"));
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists("PivotCameraPivotPointMaterial", "OvtRenderer"));
}

TEST_F(PivotMarkerScene, ThePivotStyleShowsTheBallWhileDragging)
{
    RenderFrame frame;
    frame.setShift(Eigen::Vector3d(100, 0, 0));
    Environment environment;
    environment.surface = Eigen::Vector3d(101, 2, -30);
    ViewCamera camera;
    camera.setPosition(Eigen::Vector3d(100, 0, 0));
    PivotCameraController style(&camera, &environment);
    auto marker = std::make_unique<OgrePivotMarker>(*scene, frame);
    // setMarker takes ownership, so this plain pointer is kept for the checks; it stays valid as
    // long as the controller holds the marker.
    OgrePivotMarker* ball = marker.get();
    style.setMarker(std::move(marker));
    style.syncWithCamera();

    mousePress(style, 200, 100, Qt::LeftButton);
    EXPECT_TRUE(ball->object()->getVisible());
    // The node stores floats, so the way back to world coordinates is compared with a tolerance.
    EXPECT_LT((frame.worldFromOgre(ball->node()->getPosition()) - Eigen::Vector3d(101, 2, -30)).norm(), 1e-5);
    EXPECT_NEAR(ball->node()->getScale().x, style.markerScale(), 1e-6);
    mouseRelease(style, 200, 100, Qt::LeftButton);
    EXPECT_FALSE(ball->object()->getVisible());
}

} // namespace
