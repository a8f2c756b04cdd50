// The registry of render objects without OGRE: objects handed in are held,
// listed and deleted once; elements are not drawn before the scene starts.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceCamera.h"

namespace {

std::map<std::string, int>& sceneDeletions()
{
    static std::map<std::string, int> deletions;
    return deletions;
}

class CountedObject : public SingleManualObject {
public:
    CountedObject(int kind, const std::string& name) : SingleManualObject(kind, name) {}
    ~CountedObject() override { ++sceneDeletions()[name()]; }
    void update(bool) override { ++updates; }
    int updates = 0;
};

} // namespace

TEST(RenderScene, HoldsWhatIsHandedInWithoutOgreAndDeletesEachOnce)
{
    sceneDeletions().clear();
    RecordingPrompts prompts;
    ApplicationContext context(nullptr, nullptr, &prompts);
    WorkspaceDocument document(context);
    {
        RenderDocument render(document);
        RenderScene& scene = render.scene();
        int created = 0;
        scene.setRenderObjectCreator(WorkspaceObject::Camera, [&](const WorkspaceObject&) {
            ++created;
            return new CountedObject(RenderObjectType::Camera, "Made");
        });
        addCamera(document, WorkspaceCameraPtr(
            new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0)));
        // No scene yet: the element waits, nothing is made.
        EXPECT_EQ(created, 0);
        EXPECT_TRUE(scene.elementRenderObjects(RenderScene::kAnyElementKind, false).isEmpty());

        auto* ghost = new CountedObject(RenderObjectType::Ghost, "Ghost");
        auto* kept = new CountedObject(RenderObjectType::Grid, "Kept");
        auto* handedIn = new CountedObject(RenderObjectType::PointCloudAlign, "Handed in");
        scene.addGhost(ghost);
        scene.addGhost(ghost);
        scene.addRenderObject(kept);
        scene.addRenderObject(handedIn);
        scene.addRenderObject(nullptr);
        EXPECT_EQ(scene.ghosts().size(), 1);
        EXPECT_EQ(scene.renderObjects().size(), 3);
        EXPECT_EQ(scene.renderObject("Handed in"), handedIn);
        EXPECT_TRUE(scene.contains(kept));
        // Without a scene nothing is updated.
        scene.updateAllObjects(true);
        EXPECT_EQ(handedIn->updates, 0);
        EXPECT_EQ(scene.renderOrigin(), Eigen::Vector3d::Zero());

        // Clearing deletes what is neither kept nor a ghost (fixed kinds
        // survive) and keeps only the listed objects indexed.
        scene.clear({kept});
        EXPECT_EQ(sceneDeletions()["Handed in"], 1);
        EXPECT_EQ(sceneDeletions()["Kept"], 0);
        EXPECT_EQ(sceneDeletions()["Ghost"], 0);
        EXPECT_EQ(scene.renderObjects().size(), 1);
        EXPECT_EQ(scene.ghosts().size(), 1);
        scene.removeAllGhosts();
        EXPECT_EQ(sceneDeletions()["Ghost"], 1);
        EXPECT_TRUE(scene.ghosts().isEmpty());
    }
    // The render document's end deletes the rest once.
    EXPECT_EQ(sceneDeletions()["Kept"], 1);
    EXPECT_EQ(sceneDeletions()["Ghost"], 1);
    EXPECT_EQ(sceneDeletions()["Handed in"], 1);
    EXPECT_EQ(sceneDeletions().count("Made"), 0u);
}
