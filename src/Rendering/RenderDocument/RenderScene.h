#pragma once
// The render document's registry of render objects: one per drawable
// element, created, refreshed, rebuilt and deleted as the workspace document
// announces its elements, and the objects handed in by tools (ghosts and
// others). Every object it holds is owned and attached to the OGRE scene.
//
// Render objects are keyed by their element; the name index beside it is
// secondary and never evicts, so every object stays reachable and is
// deleted once. Element kinds whose render objects are built elsewhere come
// in through setRenderObjectCreator; without a creator they are skipped.
// Elements announced before the scene's resources are loaded are drawn by
// addWaitingElements. GUI thread only.
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <QList>
#include <QObject>

#include <Eigen/Core>

#include "Rendering/RenderObjectIndex.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"

namespace Ogre {
class ColourValue;
}
class AbstractRenderObject;
class CameraRenderObject;
class DrawingElementRenderObject;
class PointCloudRenderObject;
class RenameHelper;
class RenderDocument;
class SingleManualObject;
class StereoMeshRenderObject;
class StereoPointCloudRenderObject;
class StereoTexturedMeshRenderObject;

class RenderScene : public QObject {
public:
    // Follows the document's element signals; the render document owns the
    // registry and outlives it.
    RenderScene(RenderDocument& render, WorkspaceDocument& document);
    ~RenderScene() override;

    // Makes the render object of an element of that kind (a
    // WorkspaceObject::Type), or null for none; the registry owns it and
    // attaches it with its own node when ownNode.
    using Creator = std::function<AbstractRenderObject*(const WorkspaceObject& element)>;
    void setRenderObjectCreator(int elementKind, Creator creator, bool ownNode = false);
    // The uniform colour of the mesh or dense cloud at that position of its
    // kind's list.
    static Ogre::ColourValue paletteColour(int position);

    // The render origin (project coordinates near the data), which the
    // first geometry of a project sets; every object is placed again.
    void setRenderOrigin(const Eigen::Vector3d& origin);
    Eigen::Vector3d renderOrigin() const;

    // Every render object in name order.
    QList<AbstractRenderObject*> renderObjects() const;
    // The first render object of that name, or null.
    AbstractRenderObject* renderObject(const std::string& name) const;
    AbstractRenderObject* renderObject(const WorkspaceObject& element) const;
    PointCloudRenderObject* pointCloudRenderObject(const WorkspacePointCloud* element) const;
    StereoPointCloudRenderObject* stereoPointCloudRenderObject(const WorkspaceStereoPointCloud* element) const;
    StereoMeshRenderObject* stereoMeshRenderObject(const WorkspaceStereoMesh* element) const;
    StereoTexturedMeshRenderObject* stereoTexturedMeshRenderObject(const WorkspaceStereoTexturedMesh* element) const;
    CameraRenderObject* cameraRenderObject(const WorkspaceCamera* element) const;
    DrawingElementRenderObject* drawingElementRenderObject(const WorkspaceDrawingElement* element) const;
    // The objects of one element kind in element-address order, only the
    // visible ones with onlyVisible; kAnyElementKind: those of every kind.
    static constexpr int kAnyElementKind = -1;
    QList<AbstractRenderObject*> elementRenderObjects(int elementKind, bool onlyVisible) const;
    QList<PointCloudRenderObject*> pointCloudRenderObjects(bool onlyVisible) const;
    QList<StereoPointCloudRenderObject*> stereoPointCloudRenderObjects(bool onlyVisible) const;
    QList<StereoMeshRenderObject*> stereoMeshRenderObjects(bool onlyVisible) const;
    QList<StereoTexturedMeshRenderObject*> stereoTexturedMeshRenderObjects(bool onlyVisible) const;
    QList<CameraRenderObject*> cameraRenderObjects(bool onlyVisible) const;
    static bool isRenderObjectVisible(const AbstractRenderObject* object);
    bool contains(const AbstractRenderObject* object) const { return mIndex.contains(object); }
    const QList<SingleManualObject*>& ghosts() const { return mGhosts; }

    // Takes ownership and attaches the object (update(true) included).
    void addRenderObject(AbstractRenderObject* object, bool underRootNode = false, bool ownNode = false);
    void addGhost(SingleManualObject* ghost);
    // Detach and delete; null does nothing.
    void removeGhost(SingleManualObject* ghost);
    void removeRenderObject(AbstractRenderObject* object);
    void removeAllGhosts();
    // update(redraw) on every render object, in name order.
    void updateAllObjects(bool redrawManualObject = true);

    // The render objects of the document's elements that have none yet (the
    // ones announced before the resources); true when any was made.
    bool addWaitingElements();
    // Deletes every object but the ghosts and the fixed display aids, and
    // forgets the elements' objects; only the kept objects stay indexed
    // (the ghosts go with removeAllGhosts). The next geometry sets the
    // render origin again.
    void clear(const QList<AbstractRenderObject*>& kept);
    // Deletes every object held (the render document's end).
    void destroyAll();

private:
    struct Entry {
        VeskCore::Pointer0<VeskCore::Object> element; // keeps the element alive
        AbstractRenderObject* object = nullptr;
    };
    using Key = std::pair<int, const VeskCore::Object*>;
    struct CreatorEntry {
        Creator create;
        bool ownNode = false;
    };

    void elementAdded(const WorkspaceObject& element);
    void elementAboutToBeRemoved(const WorkspaceObject& element);
    void elementChanged(const WorkspaceObject& element, WorkspaceDocument::ElementChange what);
    // Attaches the new object of the element; false when none was made. A
    // rebuilt object leaves the workspace box alone.
    bool addElementObject(const WorkspaceObject& element, bool rebuilt = false);
    // Detaches, unindexes and deletes.
    void destroyObject(AbstractRenderObject* object);
    AbstractRenderObject* objectOf(int kind, const VeskCore::Object* element) const;
    template <class T>
    QList<T*> typedObjects(int kind, bool onlyVisible) const;
    int palettePosition(const WorkspaceObject& element) const;

    RenderDocument& mRender;
    RenderObjectIndex mIndex;
    std::map<Key, Entry> mElements;
    std::map<int, CreatorEntry> mCreators;
    QList<SingleManualObject*> mGhosts;
    RenameHelper* mRenameHelper = nullptr;
    bool mRenderOriginFromData = false;
};
