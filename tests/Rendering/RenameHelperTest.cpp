#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/RenameHelper.h"
#include "Rendering/RenderObjectIndex.h"
#include "Rendering/RenderObjectType.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceObject.h"

namespace {

// A render object that is never put into a scene.
class NamedRenderObject : public AbstractRenderObject {
public:
    explicit NamedRenderObject(const std::string& name) : AbstractRenderObject(RenderObjectType::DrawingElement, name)
    {
    }
    void update(bool) override {}
    Ogre::SceneNode* addToScene(Ogre::SceneManager*, Ogre::SceneNode*) override { return nullptr; }
    void removeFromScene(Ogre::SceneManager*) override {}
    bool isVisible() const override { return true; }
    Ogre::SceneNode* sceneNode() const override { return nullptr; }
};

WorkspaceDrawingElementPtr drawingNamed(const std::string& name)
{
    WorkspaceDrawingElementPtr d(new WorkspaceDrawingElement);
    d->setName(name);
    return d;
}

} // namespace

TEST(RenderObjectIndex, OneNameMayHoldSeveralObjectsAndNoneEvictsAnother)
{
    NamedRenderObject a("A"), b("A"), c("C");
    RenderObjectIndex index;
    index.insert(&a);
    index.insert(&b);
    index.insert(&c);
    index.insert(&a);
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.find("A"), &a);
    EXPECT_EQ(index.objectsNamed("A"), (std::vector<AbstractRenderObject*>{&a, &b}));

    // Renaming onto a taken name keeps both reachable.
    EXPECT_TRUE(index.rename(&c, "A"));
    EXPECT_EQ(c.name(), "A");
    EXPECT_EQ(index.objectsNamed("A"), (std::vector<AbstractRenderObject*>{&a, &b, &c}));
    EXPECT_EQ(index.find("C"), nullptr);
    // Renaming the second of a name leaves the first where it was.
    EXPECT_TRUE(index.rename(&b, "B"));
    EXPECT_EQ(index.objectsNamed("A"), (std::vector<AbstractRenderObject*>{&a, &c}));
    EXPECT_EQ(index.find("B"), &b);

    index.remove(&a);
    EXPECT_FALSE(index.contains(&a));
    EXPECT_EQ(index.find("A"), &c);
    NamedRenderObject stranger("B");
    EXPECT_FALSE(index.rename(&stranger, "Z"));
    EXPECT_EQ(stranger.name(), "B");
    EXPECT_EQ(index.find("B"), &b);
}

// The document's renames reach the render objects: the element's new name
// exactly, without the constructor's prefix; another object of the same
// name stays drawn and reachable.
TEST(RenameHelper, RenderObjectsFollowTheirElementsNames)
{
    WorkspaceDocument document;
    WorkspaceDrawingElementPtr first = drawingNamed("First"), second = drawingNamed("Second");
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName("Point A");
    addDrawingElement(document, first);
    addDrawingElement(document, second);
    document.addElement(WorkspaceObject(point));

    NamedRenderObject firstObject("Drawing First"), secondObject("Drawing Second"), bystander("Renamed");
    std::map<const WorkspaceDrawingElement*, AbstractRenderObject*> byElement{{first.get(), &firstObject},
                                                                             {second.get(), &secondObject}};
    RenderObjectIndex index;
    for (AbstractRenderObject* object : {&firstObject, &secondObject, &bystander})
        index.insert(object);
    RenameHelper helper(&index, [&](const WorkspaceObject& element) -> AbstractRenderObject* {
        if (!element.isDrawingElement())
            return nullptr;
        auto it = byElement.find(element.toDrawingElement().get());
        return it == byElement.end() ? nullptr : it->second;
    });
    helper.follow(document);

    document.renameElement(WorkspaceObject(first), "Renamed");
    EXPECT_EQ(firstObject.name(), "Renamed");
    EXPECT_EQ(index.objectsNamed("Renamed"), (std::vector<AbstractRenderObject*>{&bystander, &firstObject}));
    EXPECT_EQ(index.find("Drawing First"), nullptr);

    // A control point has no render object of its own here: nothing moves.
    document.renameElement(WorkspaceObject(point), "Second");
    EXPECT_EQ(secondObject.name(), "Drawing Second");
    EXPECT_EQ(index.size(), 3u);

    // An object the index does not hold keeps its name.
    index.remove(&secondObject);
    document.renameElement(WorkspaceObject(second), "Other");
    EXPECT_EQ(secondObject.name(), "Drawing Second");
}
