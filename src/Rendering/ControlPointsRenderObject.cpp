/*
 * Turns a list of control points into pairs of Ogre nodes, one holding a sphere and one a text
 * label, kept in a map keyed by the point's address. The list arrives through update(true) from
 * the source callback, or directly in updatePoints, which discards the old entries and builds new
 * ones under the root node, so addToScene has to come first. Style setters store their value for
 * later entries and also apply it to the existing ones. Node scales and label alpha depend on the
 * camera, so scaleAllToScreen settles them in a separate pass after a rebuild.
 */
#include "Rendering/ControlPointsRenderObject.h"

#include <cmath>

#include <OgreCamera.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include <QColor>

#include "Rendering/GizmoShapes.h"
#include "Rendering/MovableText.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Settings/Settings.h"

namespace {

// Ogre draws queue groups in ascending order and puts ordinary objects in group 50, so the markers
// come after the scene geometry.
constexpr Ogre::uint8 kMarkerOverlayQueue = 100;
const Ogre::Vector3 kLabelOffset(-1.0f, 0.5f, 2.0f);
const char* const kControlPointsGroup = "Rendering";

// Leaves the colour untouched when the key is absent or its text is no valid colour, so the
// caller's default survives. "#336699" gives (0.2, 0.4, 0.6) with alpha fixed at 1.
void readSettingColour(const VeskCore::Settings* settings, const char* key, Ogre::ColourValue& colour)
{
    if (!settings || !settings->contains(kControlPointsGroup, key))
        return;
    const QColor c(QString::fromStdString(settings->getString(kControlPointsGroup, key)));
    if (c.isValid())
        colour = Ogre::ColourValue(float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f);
}

void readSettingSize(const VeskCore::Settings* settings, const char* key, float& size)
{
    if (settings && settings->contains(kControlPointsGroup, key))
        size = float(settings->getDouble(kControlPointsGroup, key));
}

} // namespace

ControlPointsRenderObject::ControlPointsRenderObject(const std::string& name, const VeskCore::Settings* settings,
                                                     const RenderFrame* frame)
    : AbstractRenderObject(RenderObjectType::ControlPoints, name), mFrame(frame)
{
    // A material already registered under this name is reused, so the pass state below is set
    // again by each construction.
    mMaterial = Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton()
            .createOrRetrieve("ControlPointsMaterial", SingleManualObject::kMaterialGroup)
            .first);
    Ogre::Pass* pass = mMaterial->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    // Without the depth check a marker stays visible behind nearer geometry.
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(true);
    pass->setCullingMode(Ogre::CULL_CLOCKWISE);
    readSettingColour(settings, "ControlPointsColor", mColour);
    readSettingColour(settings, "UnstructuredControlPointsColor", mUnstructuredColour);
    readSettingSize(settings, "ControlPointsSize", mPointSize);
    readSettingColour(settings, "ControlPointsTextColor", mTextColour);
    readSettingSize(settings, "ControlPointsTextSize", mTextSize);
}

ControlPointsRenderObject::~ControlPointsRenderObject()
{
    // The scene manager is null if the object was never added or has already been removed; then no
    // entries exist to release.
    if (mSceneManager)
        removeFromScene(mSceneManager);
    if (mMaterial)
        Ogre::MaterialManager::getSingleton().remove(mMaterial);
}

Ogre::SceneNode* ControlPointsRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    // A repeated call returns the existing root node instead of creating a second one.
    if (!sceneManager || !parent || mRootNode)
        return mRootNode;
    mSceneManager = sceneManager;
    mRootNode = parent->createChildSceneNode("SceneNode_" + name() + "_rootNode");
    return mRootNode;
}

void ControlPointsRenderObject::removeFromScene(Ogre::SceneManager* sceneManager)
{
    if (!sceneManager)
        return;
    // Entries go first: destroying their markers needs mSceneManager, which is reset below, and
    // their nodes hang under the root.
    clear();
    OgreScene::destroyNodeTree(mRootNode);
    mSceneManager = nullptr;
}

void ControlPointsRenderObject::update(bool redraw)
{
    if (redraw && mSource)
        updatePoints(mSource());
}

Ogre::Vector3 ControlPointsRenderObject::toOgre(const Eigen::Vector3d& position) const
{
    // The fallback is a static conversion, so it applies no frame's placement.
    return mFrame ? mFrame->toOgre(position) : RenderFrame::direction(position);
}

void ControlPointsRenderObject::updatePoints(const PointList& points)
{
    // Runs before the root check, so a call outside a scene still leaves the map empty.
    clear();
    if (!mRootNode)
        return;
    for (const WorkspaceControlPointPtr& point : points) {
        if (!point)
            continue;
        if (!mRelatedObject.isNull() && !(mRelatedObject == point->toWorkspaceObject()))
            continue;
        // A position that is not a 3-vector has no place in the view.
        if (point->position().size() != 3) {
            VESK_FAIL("Control point %s has no 3-D position.", point->getName().c_str());
            continue;
        }
        // The size check above is what permits this copy into a fixed 3-vector.
        addPoint(point, Eigen::Vector3d(point->position()));
    }
}

Ogre::ColourValue ControlPointsRenderObject::markerColour(const WorkspaceControlPoint& point) const
{
    // Selection is compared by address, not by name or position, and takes precedence over both
    // other colours.
    if (mSelected && mSelected.get() == &point)
        return Ogre::ColourValue::White;
    return point.toWorkspaceObject().isValid() ? mColour : mUnstructuredColour;
}

void ControlPointsRenderObject::addPoint(const WorkspaceControlPointPtr& point, const Eigen::Vector3d& position)
{
    const Ogre::ColourValue colour = markerColour(*point);
    auto found = mEntries.find(point.get());
    // updatePoints empties the map beforehand, so an entry is found only when the list holds the
    // same point twice. The later occurrence then just moves the nodes.
    if (found == mEntries.end()) {
        PointEntry& entry = mEntries[point.get()];
        entry.point = point;
        entry.colour = colour;
        createPointEntry(entry, point);
        entry.markerNode->setPosition(toOgre(position));
        entry.labelNode->setPosition(toOgre(position));
        // Has to follow createPointEntry, which leaves the label white and at height 1.
        applyEntryState(entry);
        return;
    }
    PointEntry& entry = found->second;
    entry.markerNode->setPosition(toOgre(position));
    entry.labelNode->setPosition(toOgre(position));
    if (entry.name != point->getName()) {
        setPointLabel(entry, point->getName());
        drawMarker(entry, colour);
        applyEntryState(entry);
    }
}

void ControlPointsRenderObject::applyEntryState(PointEntry& entry)
{
    entry.size = mPointSize;
    entry.label->setTextColour(mTextColour);
    entry.label->setTextHeight(mTextSize);
    entry.markerNode->setVisible(mVisible, true);
    // A label shows only when both the object and its names are switched on.
    entry.labelNode->setVisible(mNamesVisible && mVisible, true);
}

void ControlPointsRenderObject::createPointEntry(PointEntry& entry, const WorkspaceControlPointPtr& point)
{
    entry.markerNode = mRootNode->createChildSceneNode();
    entry.labelNode = mRootNode->createChildSceneNode();
    // Scales computed per frame are world lengths; an inherited parent scale would multiply them
    // and change the size on screen.
    entry.markerNode->setInheritScale(false);
    entry.labelNode->setInheritScale(false);
    entry.marker = mSceneManager->createManualObject();
    drawMarker(entry, entry.colour);
    // The marker and label node must exist by now: the label takes its name from the one and is
    // attached to the other.
    setPointLabel(entry, point->getName());
    entry.markerNode->attachObject(entry.marker);
    // Provisional scale until the first scaleToScreen replaces it.
    entry.markerNode->setScale(0.01f, 0.01f, 0.01f);
    entry.labelNode->setScale(0.01f, 0.01f, 0.01f);
}

void ControlPointsRenderObject::drawMarker(PointEntry& entry, const Ogre::ColourValue& colour)
{
    entry.colour = colour;
    // Colour is stored per vertex, so a new colour means emptying the object and emitting the
    // whole sphere again.
    entry.marker->clear();
    entry.marker->setRenderQueueGroup(kMarkerOverlayQueue);
    entry.marker->begin(mMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                        SingleManualObject::kMaterialGroup);
    for (const Eigen::Vector3d& p : GizmoShapes::sphereTriangles(12, 12)) {
        // Vertices are relative to the marker node, so they get the static conversion only; the
        // node itself carries the position from toOgre.
        entry.marker->position(RenderFrame::direction(p));
        entry.marker->colour(colour);
    }
    entry.marker->end();
}

void ControlPointsRenderObject::setPointLabel(PointEntry& entry, const std::string& name)
{
    // The old label is destroyed before its successor with the same name is created.
    entry.label.reset();
    entry.label = std::make_unique<Rendering::MovableText>(entry.marker->getName() + "nameText", name,
                                                           "DefaultRenderingFont", 1.0, Ogre::ColourValue::White);
    entry.label->setAlignment(Rendering::MovableText::Left, Rendering::MovableText::Above);
    entry.label->setBillboardOffset(kLabelOffset);
    entry.label->setTextHeight(1.0);
    entry.label->setAlwaysOnTop(true);
    entry.labelNode->attachObject(entry.label.get());
    entry.name = name;
}

void ControlPointsRenderObject::destroyPointEntry(PointEntry& entry)
{
    if (entry.marker && mSceneManager)
        mSceneManager->destroyManualObject(entry.marker);
    // The object is gone, so the pointer is cleared to keep a second call from destroying it
    // again.
    entry.marker = nullptr;
    entry.label.reset();
    OgreScene::destroyNodeTree(entry.markerNode);
    OgreScene::destroyNodeTree(entry.labelNode);
}

void ControlPointsRenderObject::clear()
{
    for (auto& [point, entry] : mEntries)
        destroyPointEntry(entry);
    mEntries.clear();
}

float ControlPointsRenderObject::labelAlpha(float distance)
{
    // NaN fails every comparison, so it is tested explicitly and gives an opaque label.
    if (std::isnan(distance) || distance < 20.0f)
        return 1.0f;
    if (distance > 40.0f)
        return 0.0f;
    // The maximum keeps the label opaque up to about 23.3 units. At 30 the result is 1 / 3, at 40
    // it is 1 / 6, and beyond that the label drops straight to 0.
    return 1.0f / std::max((distance - 20.0f) * 0.3f, 1.0f);
}

void ControlPointsRenderObject::scaleAllToScreen(Ogre::Camera* camera)
{
    if (!camera)
        return;
    for (auto& [point, entry] : mEntries)
        scaleToScreen(entry, camera);
}

void ControlPointsRenderObject::scaleToScreen(PointEntry& entry, Ogre::Camera* camera)
{
    const Ogre::Vector3 p = entry.markerNode->_getDerivedPosition();
    const Ogre::Vector4 clip = camera->getProjectionMatrix() * (camera->getViewMatrix() * Ogre::Vector4(p.x, p.y, p.z, 1.0f));
    // A point in the camera's own plane has w = 0; dividing by 1 instead avoids infinities.
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    const float u = clip.x / w * 0.5f + 0.5f, v = clip.y / w * 0.5f + 0.5f;
    const Ogre::Ray a = camera->getCameraToViewportRay(u, v);
    // The second ray is shifted sideways by a fraction of the viewport width: the default size 0.5
    // gives 0.0025, a quarter of a percent.
    const Ogre::Ray b = camera->getCameraToViewportRay(u + entry.size * 0.005f, v);
    const float d = camera->getDerivedPosition().distance(p);
    // The gap between the rays at the marker's distance is the world length of that fraction. It
    // grows with distance, which cancels the perspective shrinking.
    const float s = (a.getPoint(d) - b.getPoint(d)).length();
    entry.markerNode->setScale(s, s, s);
    entry.label->setBillboardOffset(kLabelOffset * s);
    entry.labelNode->setScale(5 * s, 5 * s, 5 * s);
    Ogre::ColourValue colour = entry.label->textColour();
    // The label's own colour is read back and only its alpha replaced, so the fade is computed
    // afresh and never accumulates.
    colour.a = labelAlpha(d);
    entry.label->setTextColour(colour);
}

void ControlPointsRenderObject::setVisible(bool visible)
{
    // Stored before the loop because the label condition reads it.
    mVisible = visible;
    for (auto& [point, entry] : mEntries) {
        entry.markerNode->setVisible(visible, true);
        entry.labelNode->setVisible(mNamesVisible && mVisible, true);
    }
    AbstractRenderObject::setVisible(visible);
}

void ControlPointsRenderObject::setNamesVisible(bool visible)
{
    mNamesVisible = visible;
    for (auto& [point, entry] : mEntries)
        entry.labelNode->setVisible(mNamesVisible && mVisible, true);
}

void ControlPointsRenderObject::setColor(const Ogre::ColourValue& colour)
{
    mColour = colour;
    for (auto& [point, entry] : mEntries)
        if (entry.point->toWorkspaceObject().isValid())
            drawMarker(entry, colour);
}

void ControlPointsRenderObject::setUnstructuredColor(const Ogre::ColourValue& colour)
{
    mUnstructuredColour = colour;
    for (auto& [point, entry] : mEntries)
        if (!entry.point->toWorkspaceObject().isValid())
            drawMarker(entry, colour);
}

void ControlPointsRenderObject::setSize(float size)
{
    // No redraw is needed: the size enters only through the ray offset in scaleToScreen, so it
    // shows after the next scaling pass.
    mPointSize = size;
    for (auto& [point, entry] : mEntries)
        entry.size = size;
}

void ControlPointsRenderObject::setTextColor(const Ogre::ColourValue& colour)
{
    mTextColour = colour;
    for (auto& [point, entry] : mEntries)
        entry.label->setTextColour(colour);
}

void ControlPointsRenderObject::setTextSize(float size)
{
    mTextSize = size;
    for (auto& [point, entry] : mEntries)
        entry.label->setTextHeight(size);
}

void ControlPointsRenderObject::setRelatedObject(const WorkspaceObject& object)
{
    // The filter acts while the list is being read, so a rebuild is needed. With no source set, it
    // takes effect at the next updatePoints.
    mRelatedObject = object;
    update(true);
}

void ControlPointsRenderObject::setSelectedControlPoint(const WorkspaceControlPointPtr& point)
{
    mSelected = point;
    update(true);
}
