/*
 * Keeps the OGRE scene in step with the workspace document: its signals lead to addElementObject,
 * destroyObject or update for the element concerned. An element's render object is listed in
 * mElements, keyed by kind and element address, and in mIndex; tool objects are in mIndex, and
 * ghosts in mGhosts as well. As one pointer can sit in several lists, removal first takes it out
 * of mElements or mGhosts, and destroyObject then does the rest. addElementObject uses the scene
 * unchecked, so elements announced too early wait for addWaitingElements.
 */
#include "Rendering/RenderDocument/RenderScene.h"

#include <limits>
#include <optional>
#include <set>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/DrawingElementRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenameHelper.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ScenePicker.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderingSetting.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The uniform colours of new meshes and dense clouds, by list position.
constexpr std::uint32_t kNewElementPalette[20] = {0xFFB300, 0x803E75, 0xFF6800, 0xA6BDD7, 0xC10020, 0xCEA262, 0x817066,
                                                  0x007D34, 0xF6768E, 0x00538A, 0xFF7A5C, 0x53377A, 0xFF8E00, 0xB32851,
                                                  0xF4C800, 0x7F180D, 0x93AA00, 0x593315, 0xF13A13, 0x232C16};

// Objects of these kinds are spared when clear collects what to delete from mIndex; destroyAll
// makes no such exception.
bool isFixedRenderObjectKind(int kind)
{
    return kind == RenderObjectType::Grid || kind == RenderObjectType::BoundingBox ||
           kind == RenderObjectType::KeyPointsTracker || kind == RenderObjectType::ControlPoints ||
           kind == RenderObjectType::Distances;
}

// The middle of the columns' range; none for no finite column.
std::optional<Eigen::Vector3d> middleOfColumns(const Eigen::MatrixXd& columns)
{
    // head<3>() below needs three rows, and a matrix without columns has no range.
    if (columns.rows() < 3 || columns.cols() == 0)
        return std::nullopt;
    // The range starts inverted, low at +infinity and high at -infinity, so the first finite
    // column sets both ends without a special case.
    Eigen::Vector3d low = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d high = -low;
    for (Eigen::Index j = 0; j < columns.cols(); ++j) {
        const Eigen::Vector3d p = columns.col(j).head<3>();
        // One NaN or infinite coordinate drops the whole point; an infinite one would otherwise
        // push the middle to infinity.
        if (!p.allFinite())
            continue;
        low = low.cwiseMin(p);
        high = high.cwiseMax(p);
    }
    // The range is still inverted when every column was skipped, so this test catches input
    // without a finite point.
    if (!(low.array() <= high.array()).all())
        return std::nullopt;
    // The middle of the range, not the mean, so a dense cluster does not pull it: columns (0,0,0),
    // (1,1,1) and (10,4,2) give (5,2,1). The constructor turns Eigen's lazy expression into a
    // plain vector before low and high go out of scope.
    return Eigen::Vector3d(0.5 * (low + high));
}

// Where an element's geometry lies, in project coordinates.
std::optional<Eigen::Vector3d> geometryCentre(const WorkspaceObject& element)
{
    // Only these five kinds can yield a centre. Any other kind, and an element whose engine object
    // is null, gives none and so leaves the render origin to a later element.
    switch (element.getType()) {
    case WorkspaceObject::Camera: {
        const WorkspaceCameraPtr camera = element.toCamera();
        const auto engine = camera ? camera->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        // The centre's size is checked at run time, as head<3>() needs at least three entries.
        if (!engine || engine->getCenter().size() < 3)
            return std::nullopt;
        const Eigen::Vector3d centre = engine->getCenter().head<3>();
        return centre.allFinite() ? std::optional<Eigen::Vector3d>(centre) : std::nullopt;
    }
    case WorkspaceObject::PointCloud: {
        const WorkspacePointCloudPtr cloud = element.toPointCloud();
        const auto engine = cloud ? cloud->getPointCloud() : VeskCore::Pointer0<DozuViD::PointCloud>();
        if (!engine)
            return std::nullopt;
        const auto& points = engine->getPoints();
        // Sized for all points, though null points and those with fewer than three rows are
        // skipped; n counts the columns really filled.
        Eigen::MatrixXd positions(3, Eigen::Index(points.size()));
        Eigen::Index n = 0;
        for (const DozuViD::Point* point : points)
            if (point && point->getPosition().rows() >= 3)
                positions.col(n++) = point->getPosition().col(0).head<3>();
        // Columns from n on were never written, so they are cut off. With no usable point n is 0,
        // and middleOfColumns returns none for the empty matrix.
        return middleOfColumns(positions.leftCols(n));
    }
    case WorkspaceObject::StereoPointCloud: {
        const WorkspaceStereoPointCloudPtr cloud = element.toStereoPointCloud();
        const auto engine = cloud ? cloud->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
        return engine ? middleOfColumns(engine->positions()) : std::nullopt;
    }
    case WorkspaceObject::StereoMesh: {
        const WorkspaceStereoMeshPtr mesh = element.toStereoMesh();
        const auto engine = mesh ? mesh->getStereoMesh() : VeskCore::Pointer0<VeskBramor::StereoMesh>();
        return engine ? middleOfColumns(engine->vertices()) : std::nullopt;
    }
    case WorkspaceObject::StereoTexturedMesh: {
        const WorkspaceStereoTexturedMeshPtr mesh = element.toStereoTexturedMesh();
        const auto engine = mesh ? mesh->getStereoTexturedMesh() : VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>();
        return engine ? middleOfColumns(engine->mVertices) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// The connections use member pointers, so the slots can be plain private methods and the class
// needs no Q_OBJECT. They end with this object, which is their receiver.
RenderScene::RenderScene(RenderDocument& render, WorkspaceDocument& document) : QObject(nullptr), mRender(render)
{
    connect(&document, &WorkspaceDocument::elementAdded, this, &RenderScene::elementAdded);
    connect(&document, &WorkspaceDocument::elementAboutToBeRemoved, this, &RenderScene::elementAboutToBeRemoved);
    connect(&document, &WorkspaceDocument::elementChanged, this, &RenderScene::elementChanged);
    // A transform can move geometry without an elementChanged for each element, so everything is
    // redrawn at once.
    connect(&document, &WorkspaceDocument::objectsTransformed, this, [this] { updateAllObjects(true); });
    // The helper works on the same mIndex by address and finds an element's object through
    // objectOf, which returns null for an element that has none.
    mRenameHelper = new RenameHelper(
        &mIndex,
        [this](const WorkspaceObject& element) { return objectOf(element.getType(), element.getObject().get()); },
        this);
    mRenameHelper->follow(document);
}

// Deletes no render object, as the lists hold raw pointers; destroyAll has to run before.
RenderScene::~RenderScene() = default;

Ogre::ColourValue RenderScene::paletteColour(int position)
{
    // The double modulo also maps negative positions into 0..19: -1 gives (-1 + 20) % 20 = 19, and
    // 20 gives 0 again.
    const std::uint32_t rgb = kNewElementPalette[((position % 20) + 20) % 20];
    // Each byte is scaled from 0..255 to 0..1: position 0, 0xFFB300, becomes about (1.0, 0.70,
    // 0.0), with full opacity.
    return Ogre::ColourValue(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                             float((rgb & 0xFF) / 255.0), 1.0f);
}

// A second call for a kind replaces its creator. Nothing is drawn here: elements of that kind
// already in the document get their objects at the next addWaitingElements. For sparse clouds,
// dense clouds and meshes addElementObject builds the objects itself and does not look at the
// creators.
void RenderScene::setRenderObjectCreator(int elementKind, Creator creator, bool ownNode)
{
    mCreators[elementKind] = CreatorEntry{std::move(creator), ownNode};
}

// Meshes and dense clouds are counted in separate lists, so the first mesh and the first dense
// cloud get the same colour. The colour is derived from the list at the time of the call, so an
// object rebuilt after earlier elements were removed can change colour.
int RenderScene::palettePosition(const WorkspaceObject& element) const
{
    if (!mRender.mDocument)
        return 0;
    auto positionIn = [&](const auto& list) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].get() == element.getObject().get())
                return i % 20;
        // An element not in the list is treated as the next one to be appended: with 3 listed it
        // gets 3, with 20 it gets 0.
        return list.size() % 20;
    };
    if (element.isStereoMesh())
        return positionIn(getStereoMeshes(*mRender.mDocument, true));
    return positionIn(getStereoPointClouds(*mRender.mDocument, true));
}

// Null both for an unknown element and for one without a render object. The address is only
// compared, not dereferenced, so a null element is simply not found.
AbstractRenderObject* RenderScene::objectOf(int kind, const VeskCore::Object* element) const
{
    auto it = mElements.find(Key(kind, element));
    return it == mElements.end() ? nullptr : it->second.object;
}

bool RenderScene::addElementObject(const WorkspaceObject& element, bool rebuilt)
{
    // Needs an existing scene, which the callers have to ensure. The steps are: settle the render
    // origin, build and configure the object, attach and index it, then enter it in mElements.
    const int kind = element.getType();
    AbstractRenderObject* object = nullptr;
    bool ownNode = false;
    // The first geometry of a project sets the render origin near the data,
    // so that georeferenced coordinates keep their precision in OGRE.
    if (!rebuilt && !mRenderOriginFromData)
        if (const std::optional<Eigen::Vector3d> centre = geometryCentre(element))
            setRenderOrigin(*centre);
    // Read after the origin is settled. The new object is not in mIndex yet, so the update pass in
    // setRenderOrigin would miss it if it had been built before.
    const RenderFrame& frame = mRender.mScene->renderFrame();
    const DisplayOptions& display = *mRender.mDisplayOptions;
    switch (kind) {
    case WorkspaceObject::PointCloud: {
        auto* cloud = new PointCloudRenderObject(element.toPointCloud(), frame);
        // Options are set here and in the cases below before the object is attached, so it does
        // not show up in the scene with its defaults first.
        cloud->setPointSize(RenderingSetting::number(mRender.mContext.settings(), "PointCloudPointSize", 1.0));
        object = cloud;
        break;
    }
    case WorkspaceObject::StereoPointCloud: {
        const WorkspaceStereoPointCloudPtr typed = element.toStereoPointCloud();
        auto* cloud = new StereoPointCloudRenderObject(typed, frame, mRender.mContext.settings());
        cloud->setPointSize(RenderingSetting::number(mRender.mContext.settings(), "StereoPointCloudPointSize", 1.0));
        cloud->setColorEnabled(*display.meshColours);
        cloud->setUniformColor(*display.uniformColours, paletteColour(palettePosition(element)));
        cloud->setLightingEnabled(*display.lighting);
        const ConfidenceColours confidence = *display.confidenceColours;
        cloud->setColorRange(confidence.enabled, confidence.minimum, confidence.maximum);
        const auto engine = typed->getStereoPointCloud();
        // The null test comes first, so hasVisibility() is called on an existing engine object
        // only.
        ownNode = !engine || !engine->hasVisibility();
        object = cloud;
        break;
    }
    case WorkspaceObject::StereoMesh: {
        const WorkspaceStereoMeshPtr typed = element.toStereoMesh();
        auto* mesh = new StereoMeshRenderObject(typed, frame);
        mesh->setWireframeEnabled(*display.wireframe);
        mesh->setMeshColorEnabled(*display.meshColours);
        mesh->setUniformColor(*display.uniformColours, paletteColour(palettePosition(element)));
        mesh->setLightingEnabled(*display.lighting);
        const auto engine = typed->getStereoMesh();
        ownNode = !engine || !engine->hasVisibility();
        object = mesh;
        break;
    }
    default: {
        auto creator = mCreators.find(kind);
        // Without a creator the element stays undrawn and has no entry in mElements, so
        // addWaitingElements tries it again on its next call.
        if (creator == mCreators.end() || !creator->second.create)
            return false;
        object = creator->second.create(element);
        ownNode = creator->second.ownNode;
        break;
    }
    }
    // A creator may decline an element by returning null; nothing has been attached or indexed
    // yet, so there is nothing to undo.
    if (!object)
        return false;
    mRender.mScene->addRenderObject(object, false, ownNode);
    mIndex.insert(object);
    const Key key(kind, element.getObject().get());
    // The document fitted its box to its first sparse cloud: the view looks
    // at it.
    if (!rebuilt && kind == WorkspaceObject::PointCloud && elementRenderObjects(kind, false).isEmpty() &&
        mRender.mBoxEditor->object())
        mRender.mViewport->setCameraTarget(mRender.mBoxEditor->object()->derivedPosition());
    // An element seen twice keeps one render object: the older one goes.
    auto it = mElements.find(key);
    // The new object is already attached and indexed here, and destroyObject removes the old one
    // by its pointer, so the two do not get mixed up. The entry still names the old object until
    // the next statement overwrites it.
    if (it != mElements.end() && it->second.object)
        destroyObject(it->second.object);
    // The entry's reference keeps the element alive, so its address cannot be reused by another
    // element while it serves as the key.
    mElements[key] = Entry{element.getObject(), object};
    return true;
}

void RenderScene::elementAdded(const WorkspaceObject& element)
{
    // Elements that come before the scene's resources are drawn when they
    // are loaded.
    if (!mRender.mViewport->isSceneReady())
        return;
    addElementObject(element);
}

void RenderScene::destroyObject(AbstractRenderObject* object)
{
    if (!object)
        return;
    // The picker lets go first and the delete comes last, so that each step in between still gets
    // a living object. mElements and mGhosts are not touched here: callers must have dropped the
    // pointer there or replace it straight after.
    mRender.mPicker->forget(object);
    // Without a scene there is nothing to detach from, but the object still has to be unindexed
    // and deleted.
    if (mRender.isSceneAvailable())
        mRender.mScene->removeRenderObject(object);
    mIndex.remove(object);
    delete object;
}

void RenderScene::elementAboutToBeRemoved(const WorkspaceObject& element)
{
    const int kind = element.getType();
    // The view forgets its current camera while that camera's render object
    // still exists; when the removed camera is the current one, receivers
    // of currentCameraAboutToBeRemoved may first move the view to another.
    if (kind == WorkspaceObject::Camera && mRender.mViewport->activeView()) {
        // Plain pointers are enough here, as they are compared and passed to the signal while the
        // element still exists.
        WorkspaceCamera* removed = element.toCamera().get();
        WorkspaceCamera* current = mRender.mViewport->activeView()->currentCamera();
        if (current && current == removed)
            emit mRender.currentCameraAboutToBeRemoved(removed);
        // The view is fetched again, since a receiver of the signal may have changed it. If it
        // moved to another camera, currentCamera() differs from current and the new choice is
        // kept.
        ActiveView* view = mRender.mViewport->activeView();
        if (view && view->currentCamera() == current)
            view->clearCurrentCamera();
    }
    auto it = mElements.find(Key(kind, element.getObject().get()));
    if (it != mElements.end()) {
        AbstractRenderObject* object = it->second.object;
        // Erased before the object is destroyed, so lookups no longer find it, and so that the
        // emptiness test below does not count it.
        mElements.erase(it);
        destroyObject(object);
        // With the last sparse cloud gone, the view looks at the zero point again instead of where
        // the data was.
        if (kind == WorkspaceObject::PointCloud && elementRenderObjects(kind, false).isEmpty())
            mRender.mViewport->setCameraTarget(Eigen::Vector3d::Zero());
    }
}

void RenderScene::elementChanged(const WorkspaceObject& element, WorkspaceDocument::ElementChange what)
{
    const Key key(element.getType(), element.getObject().get());
    auto it = mElements.find(key);
    // Elements without an object are ignored: those still waiting are built from their current
    // state when addWaitingElements reaches them.
    if (it == mElements.end() || !mRender.isSceneAvailable())
        return;
    // A replaced element gets a new render object instead of an update. Passing rebuilt as true
    // keeps the render origin and the camera target as they are, so the view does not jump.
    if (what == WorkspaceDocument::ElementChange::Replaced) {
        AbstractRenderObject* object = it->second.object;
        mElements.erase(it);
        destroyObject(object);
        addElementObject(element, true);
        return;
    }
    if (it->second.object)
        it->second.object->update(true);
}

QList<AbstractRenderObject*> RenderScene::renderObjects() const
{
    QList<AbstractRenderObject*> objects;
    for (AbstractRenderObject* object : mIndex.all())
        objects.append(object);
    return objects;
}

AbstractRenderObject* RenderScene::renderObject(const std::string& name) const { return mIndex.find(name); }

AbstractRenderObject* RenderScene::renderObject(const WorkspaceObject& element) const
{
    return objectOf(element.getType(), element.getObject().get());
}

PointCloudRenderObject* RenderScene::pointCloudRenderObject(const WorkspacePointCloud* element) const
{
    // An unchecked cast is enough for sparse clouds, dense clouds and meshes, because
    // addElementObject builds these kinds itself with exactly these types.
    return static_cast<PointCloudRenderObject*>(objectOf(WorkspaceObject::PointCloud, element));
}

StereoPointCloudRenderObject*
RenderScene::stereoPointCloudRenderObject(const WorkspaceStereoPointCloud* element) const
{
    return static_cast<StereoPointCloudRenderObject*>(objectOf(WorkspaceObject::StereoPointCloud, element));
}

StereoMeshRenderObject* RenderScene::stereoMeshRenderObject(const WorkspaceStereoMesh* element) const
{
    return static_cast<StereoMeshRenderObject*>(objectOf(WorkspaceObject::StereoMesh, element));
}

// The creators may make any object for these kinds: the casts check.
StereoTexturedMeshRenderObject*
RenderScene::stereoTexturedMeshRenderObject(const WorkspaceStereoTexturedMesh* element) const
{
    return dynamic_cast<StereoTexturedMeshRenderObject*>(objectOf(WorkspaceObject::StereoTexturedMesh, element));
}

CameraRenderObject* RenderScene::cameraRenderObject(const WorkspaceCamera* element) const
{
    return dynamic_cast<CameraRenderObject*>(objectOf(WorkspaceObject::Camera, element));
}

DrawingElementRenderObject* RenderScene::drawingElementRenderObject(const WorkspaceDrawingElement* element) const
{
    return dynamic_cast<DrawingElementRenderObject*>(objectOf(WorkspaceObject::DrawingElement, element));
}

QList<AbstractRenderObject*> RenderScene::elementRenderObjects(int elementKind, bool onlyVisible) const
{
    QList<AbstractRenderObject*> objects;
    const bool any = elementKind == kAnyElementKind;
    // Keys sort by kind and then by address, so one kind forms a single run: the loop enters at
    // its first key and stops at the first key of another kind. kAnyElementKind walks the whole
    // map.
    for (auto it = any ? mElements.begin() : mElements.lower_bound(Key(elementKind, nullptr));
         it != mElements.end() && (any || it->first.first == elementKind); ++it)
        if (it->second.object && (!onlyVisible || it->second.object->isVisible()))
            objects.append(it->second.object);
    return objects;
}

// The cast is unchecked, so use it for kinds that addElementObject builds itself; kinds made by
// creators go through the dynamic_cast loops below.
template <class T>
QList<T*> RenderScene::typedObjects(int kind, bool onlyVisible) const
{
    QList<T*> objects;
    for (AbstractRenderObject* object : elementRenderObjects(kind, onlyVisible))
        objects.append(static_cast<T*>(object));
    return objects;
}

QList<PointCloudRenderObject*> RenderScene::pointCloudRenderObjects(bool onlyVisible) const
{
    return typedObjects<PointCloudRenderObject>(WorkspaceObject::PointCloud, onlyVisible);
}

QList<StereoPointCloudRenderObject*> RenderScene::stereoPointCloudRenderObjects(bool onlyVisible) const
{
    return typedObjects<StereoPointCloudRenderObject>(WorkspaceObject::StereoPointCloud, onlyVisible);
}

QList<StereoMeshRenderObject*> RenderScene::stereoMeshRenderObjects(bool onlyVisible) const
{
    return typedObjects<StereoMeshRenderObject>(WorkspaceObject::StereoMesh, onlyVisible);
}

QList<StereoTexturedMeshRenderObject*> RenderScene::stereoTexturedMeshRenderObjects(bool onlyVisible) const
{
    QList<StereoTexturedMeshRenderObject*> objects;
    // An object of another type made by the creator is left out, so this list can be shorter than
    // that of elementRenderObjects.
    for (AbstractRenderObject* object : elementRenderObjects(WorkspaceObject::StereoTexturedMesh, onlyVisible))
        if (auto* mesh = dynamic_cast<StereoTexturedMeshRenderObject*>(object))
            objects.append(mesh);
    return objects;
}

QList<CameraRenderObject*> RenderScene::cameraRenderObjects(bool onlyVisible) const
{
    QList<CameraRenderObject*> objects;
    for (AbstractRenderObject* object : elementRenderObjects(WorkspaceObject::Camera, onlyVisible))
        if (auto* camera = dynamic_cast<CameraRenderObject*>(object))
            objects.append(camera);
    return objects;
}

bool RenderScene::isRenderObjectVisible(const AbstractRenderObject* object)
{
    // Null counts as not visible, so the result of a failed lookup can be passed in directly.
    return object && object->isVisible();
}

void RenderScene::setRenderOrigin(const Eigen::Vector3d& origin)
{
    // Returning before the flag is set leaves the origin open, so the next geometry can still set
    // it once there is a scene.
    if (!mRender.isSceneAvailable())
        return;
    // Set for explicit calls too, so an origin chosen by a caller is not replaced by the first
    // geometry that follows.
    mRenderOriginFromData = true;
    mRender.mScene->setRenderOrigin(origin);
    // Every object below the workspace node places itself again.
    for (AbstractRenderObject* object : mIndex.all())
        object->update(true);
}

Eigen::Vector3d RenderScene::renderOrigin() const
{
    return mRender.isSceneAvailable() ? mRender.mScene->renderFrame().origin() : Eigen::Vector3d::Zero();
}

void RenderScene::addRenderObject(AbstractRenderObject* object, bool underRootNode, bool ownNode)
{
    if (!object)
        return;
    // Without a scene the object is still indexed, and so still owned: destroyAll finds and
    // deletes it.
    if (mRender.isSceneAvailable())
        mRender.mScene->addRenderObject(object, underRootNode, ownNode);
    mIndex.insert(object);
}

void RenderScene::addGhost(SingleManualObject* ghost)
{
    if (!ghost)
        return;
    addRenderObject(ghost, false, false);
    // A ghost added twice is listed once; otherwise removeGhost, which takes out one occurrence,
    // would leave a pointer to a deleted object.
    if (!mGhosts.contains(ghost))
        mGhosts.append(ghost);
}

void RenderScene::removeGhost(SingleManualObject* ghost)
{
    if (!ghost)
        return;
    // An unlisted ghost is still destroyed and only logged, so the caller's pointer is invalid
    // afterwards in both cases.
    const bool listed = mGhosts.removeOne(ghost);
    destroyObject(ghost);
    if (!listed)
        VeskCore::logLine("RenderDocument warning: ghost index not found");
}

void RenderScene::removeRenderObject(AbstractRenderObject* object)
{
    if (!object)
        return;
    // An element's object leaves its entry too, so that nothing points at it.
    for (auto it = mElements.begin(); it != mElements.end(); ++it) {
        // mElements is keyed by element, so finding an object means scanning it. The element stays
        // in the document without an object, and a later addWaitingElements makes it a new one.
        if (it->second.object == object) {
            it->second.object = nullptr;
            mElements.erase(it);
            break;
        }
    }
    for (int i = 0; i < mGhosts.size(); ++i) {
        if (static_cast<AbstractRenderObject*>(mGhosts[i]) == object) {
            mGhosts.removeAt(i);
            break;
        }
    }
    destroyObject(object);
}

void RenderScene::removeAllGhosts()
{
    // Works on a copy with mGhosts already empty, so ghosts() does not offer deleted objects while
    // the loop runs.
    const QList<SingleManualObject*> ghosts = mGhosts;
    mGhosts.clear();
    for (SingleManualObject* ghost : ghosts)
        destroyObject(ghost);
}

void RenderScene::updateAllObjects(bool redrawManualObject)
{
    if (!mRender.isSceneAvailable())
        return;
    for (AbstractRenderObject* object : mIndex.all())
        object->update(redrawManualObject);
}


bool RenderScene::addWaitingElements()
{
    WorkspaceDocument* document = mRender.mDocument;
    if (!document)
        return false;
    // The lists may overlap. Once an element has its object, the objectOf test in the loop skips
    // its repeats, so no element is built twice.
    QVector<WorkspaceObject> elements = document->getAllWorkspaceObjects();
    // Every camera, dense cloud and mesh, not only the ones listed by default.
    for (const WorkspaceCameraPtr& camera : document->getCameras(true))
        elements.append(WorkspaceObject(camera));
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*document, true))
        elements.append(WorkspaceObject(cloud));
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(*document, true))
        elements.append(WorkspaceObject(mesh));
    bool added = false;
    for (const WorkspaceObject& element : elements)
        if (element.getObject() && !objectOf(element.getType(), element.getObject().get()))
            added = addElementObject(element) || added;
    return added;
}

void RenderScene::clear(const QList<AbstractRenderObject*>& kept)
{
    // Each object once, whether reached by its element, its name or both.
    std::set<AbstractRenderObject*> doomed;
    // Collected into a set of its own, because destroyObject changes mIndex during the deletion,
    // and because an element's object is found in both lists but may be deleted just once.
    for (const auto& [key, entry] : mElements)
        doomed.insert(entry.object);
    for (AbstractRenderObject* object : mIndex.all())
        if (!isFixedRenderObjectKind(object->type()))
            doomed.insert(object);
    // Ghosts are in mIndex too and were collected above; they are taken out again and stay in
    // mGhosts until removeAllGhosts.
    for (SingleManualObject* ghost : mGhosts)
        doomed.erase(ghost);
    doomed.erase(nullptr);
    mElements.clear();
    // The next project's first geometry sets the render origin again.
    mRenderOriginFromData = false;
    for (AbstractRenderObject* object : doomed)
        destroyObject(object);
    // Also drops the survivors, the ghosts and fixed aids, from the index.
    mIndex.clear();
    // The kept list does not protect anything from deletion; it names the survivors to index
    // again. It may therefore hold only ghosts, fixed aids or objects the registry did not own, as
    // a deleted object would come back as a dangling pointer. Nulls and repeats are skipped.
    for (AbstractRenderObject* object : kept)
        if (object && !mIndex.contains(object))
            mIndex.insert(object);
}

void RenderScene::destroyAll()
{
    // A ghost is normally in both mIndex and mGhosts, and an element's object in both mElements
    // and mIndex; the set makes sure each is deleted once.
    std::set<AbstractRenderObject*> owned;
    for (const auto& [key, entry] : mElements)
        owned.insert(entry.object);
    for (AbstractRenderObject* object : mIndex.all())
        owned.insert(object);
    for (SingleManualObject* ghost : mGhosts)
        owned.insert(ghost);
    owned.erase(nullptr);
    // All lists are emptied first, so no lookup can return an object that the loop has already
    // deleted.
    mElements.clear();
    mGhosts.clear();
    mIndex.clear();
    for (AbstractRenderObject* object : owned) {
        // Only the detaching depends on the scene; the objects are deleted even when it is already
        // gone.
        if (mRender.isSceneAvailable())
            mRender.mScene->removeRenderObject(object);
        delete object;
    }
}
