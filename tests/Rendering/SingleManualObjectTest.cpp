/*
 * Drives stack-owned render objects through a real OgreScene and checks what adding, hiding and
 * removing them leaves behind: numbered Ogre names, parent nodes, visibility signals and the
 * scene's lookup records. A recording subclass notes the update and removal calls that the scene
 * makes. The objects are declared after the scene and so die before it, which is why the tests
 * take them out of the scene by hand first. The last test checks that refused render windows leave
 * nothing behind.
 */
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/SceneTestSupport.h"

using RenderingTest::StartedScene;

namespace {

// Records what the scene calls.
class RecordingRenderObject : public SingleManualObject {
public:
    explicit RecordingRenderObject(const std::string& name) : SingleManualObject(RenderObjectType::Grid, name) {}
    // Stores the flag and builds no geometry, so the nodes and materials the tests look at do not
    // come from here.
    void update(bool redraw) override { updates.push_back(redraw); }
    void removeFromScene(Ogre::SceneManager* manager) override
    {
        // Counted before forwarding, and the base call must stay: it is what clears the node that
        // the tests then expect to be null.
        ++removals;
        SingleManualObject::removeFromScene(manager);
    }
    std::vector<bool> updates;
    int removals = 0;
};

// Asks for the name within the renderer's own material group, the one the numbered materials are
// created in.
bool rendererMaterialExists(const std::string& name)
{
    return Ogre::MaterialManager::getSingleton().resourceExists(name, SingleManualObject::kMaterialGroup);
}

} // namespace

// Names are numbered from 0 per step; a second object of the same name
// takes 1; removed names are free again.
TEST(OgreSceneObjects, SingleManualObjectsNumberTheirOgreNames)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    OgreScene& scene = started.scene;
    // Both objects share one name on purpose, so the second has to move on to the next number.
    RecordingRenderObject first("Grid"), second("Grid");
    scene.addRenderObject(&first);
    scene.addRenderObject(&second);
    EXPECT_EQ(first.sceneNode()->getName(), "SceneNode_Grid0");
    EXPECT_EQ(first.manualObject()->getName(), "ManualObject_Grid0");
    EXPECT_EQ(first.material()->getName(), "ManualObjectMaterial_Grid0");
    EXPECT_EQ(second.sceneNode()->getName(), "SceneNode_Grid1");
    EXPECT_EQ(second.manualObject()->getName(), "ManualObject_Grid1");
    EXPECT_EQ(second.material()->getName(), "ManualObjectMaterial_Grid1");
    EXPECT_EQ(first.material()->getGroup(), "OvtRenderer");
    // Adding calls update once, with redraw set; a second call would make the list longer and fail
    // here.
    EXPECT_EQ(first.updates, std::vector<bool>{true});
    EXPECT_EQ(first.sceneNode()->getParentSceneNode(), scene.objectsNode());
    EXPECT_EQ(first.type(), RenderObjectType::Grid);

    scene.removeRenderObject(&first);
    EXPECT_EQ(first.sceneNode(), nullptr);
    // Visibility depends on being in the scene: without a node the object reports itself hidden.
    EXPECT_FALSE(first.isVisible());
    // The material left the manager; the object still holds it.
    EXPECT_FALSE(rendererMaterialExists("ManualObjectMaterial_Grid0"));
    ASSERT_TRUE(first.material());
    EXPECT_FALSE(scene.sceneManager()->hasManualObject("ManualObject_Grid0"));
    // The second object still holds number 1, so getting 0 again shows that the lowest free number
    // is taken, not a running count.
    scene.addRenderObject(&first);
    EXPECT_EQ(first.sceneNode()->getName(), "SceneNode_Grid0");
    EXPECT_TRUE(rendererMaterialExists("ManualObjectMaterial_Grid0"));
    scene.removeRenderObject(&first);
    scene.removeRenderObject(&second);
}

TEST(OgreSceneObjects, SetVisibleSignalsEveryCall)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    RecordingRenderObject object("Visible");
    std::vector<bool> signalled;
    // Connected before the object is added, so a signal sent by adding would land in the list too;
    // the three entries expected below match the three setVisible calls.
    QObject::connect(&object, &AbstractRenderObject::visibilityChanged,
                     [&](bool visible) { signalled.push_back(visible); });
    started.scene.addRenderObject(&object);
    EXPECT_TRUE(object.isVisible());
    object.setVisible(true);
    object.setVisible(false);
    EXPECT_FALSE(object.isVisible());
    // The object is already hidden; the state stays the same, yet the signal is sent again.
    object.setVisible(false);
    EXPECT_EQ(signalled, (std::vector<bool>{true, false, false}));
    started.scene.removeRenderObject(&object);
}

// Where objects hang, how the scene finds them again and what removal
// leaves in its records.
TEST(OgreSceneObjects, TheSceneRecordsWhichObjectOwnsWhichNode)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    OgreScene& scene = started.scene;
    Ogre::SceneNode* root = scene.sceneManager()->getRootSceneNode();
    RecordingRenderObject atRoot("AtRoot"), own("Own"), both("Both"), never("Never");

    // The second argument hangs the object below the scene root, the third gives it a parent node
    // of its own below the workspace node. With both set, the root wins.
    scene.addRenderObject(&atRoot, true, false);
    scene.addRenderObject(&own, false, true);
    scene.addRenderObject(&both, true, true);
    EXPECT_EQ(atRoot.sceneNode()->getParentSceneNode(), root);
    EXPECT_EQ(both.sceneNode()->getParentSceneNode(), root);
    Ogre::SceneNode* ownParent = own.sceneNode()->getParentSceneNode();
    EXPECT_EQ(ownParent->getParentSceneNode(), scene.workspaceNode());
    EXPECT_NE(ownParent, scene.objectsNode());
    // An object can be found by its node or by its name, and an unknown name gives null.
    EXPECT_EQ(scene.renderObjectOf(own.sceneNode()), &own);
    EXPECT_EQ(scene.renderObjectOf(atRoot.sceneNode()), &atRoot);
    EXPECT_EQ(scene.renderObjectNamed("Both"), &both);
    EXPECT_EQ(scene.renderObjectNamed("Nobody"), nullptr);

    // Never added: removeFromScene is still called, the records stay.
    scene.removeRenderObject(&never);
    EXPECT_EQ(never.removals, 1);
    EXPECT_EQ(scene.renderObjectNamed("Own"), &own);

    const auto children = scene.workspaceNode()->numChildren();
    // The object's own parent node goes with it, so the workspace node loses exactly one child.
    scene.removeRenderObject(&own);
    EXPECT_EQ(scene.workspaceNode()->numChildren(), children - 1);
    EXPECT_EQ(scene.renderObjectNamed("Own"), nullptr);
    scene.removeRenderObject(&atRoot);
    EXPECT_EQ(scene.renderObjectNamed("AtRoot"), nullptr);

    // Fetched before unloading, because the lookup afterwards asks for the node the object had
    // until then.
    Ogre::SceneNode* bothNode = both.sceneNode();
    scene.unloadResources();
    EXPECT_EQ(scene.renderObjectOf(bothNode), nullptr);
    // Removing an object after the scene has dropped its records must still work.
    scene.removeRenderObject(&both);

    Ogre::SceneNode* named = scene.createSceneNode("Named", false);
    EXPECT_EQ(named->getParentSceneNode(), scene.objectsNode());
    EXPECT_EQ(scene.createSceneNode("AtTheRoot", true)->getParentSceneNode(), root);
    Ogre::RaySceneQuery* query = scene.createRayQuery();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->getRay().getDirection(), Ogre::Vector3::UNIT_Z);
    // All mask bits are set, so a new query leaves no object out because of its query flags.
    EXPECT_EQ(query->getQueryMask(), 0xFFFFFFFFu);
    scene.destroyQuery(query);
}

// A render window for a native window that does not exist: one log line,
// no window.
TEST(OgreSceneObjects, ARefusedRenderWindowIsNull)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    EXPECT_EQ(started.scene.createRenderWindow(1234, 200, 100), nullptr);
    // The camera name carries the window handle; a refused window must not leave a camera under
    // that name.
    EXPECT_FALSE(started.scene.sceneManager()->hasCamera("Camera_1234"));
    // A second hidden window of the same name is refused; the first stays.
    EXPECT_EQ(started.scene.createHiddenRenderWindow(200, 100), nullptr);
    EXPECT_EQ(started.scene.root()->getRenderTarget("RenderWindow_Hidden"), started.window);
}
