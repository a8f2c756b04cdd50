/*
 * Keeps one wire frustum per key point, indexed like the tracker's list, plus a path object
 * holding the spline line and its cubes. Tracker signals lead to update(true), which fits the
 * number of frustums to the list and places them, rebuilds the path, then applies the visibility
 * to whatever is new. Edits go the other way: the gizmo moves a frustum's node, and
 * transformToolUpdated turns that pose back into a key point. The gizmo works on that node, so it
 * has to be taken down before the frustum is destroyed. Nothing is drawn until addToScene has
 * supplied a scene manager.
 */
#include "Rendering/KeyPointsTrackerRenderObject.h"

#include <cmath>

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/GizmoShapes.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "Rendering/TransformsRenderTool.h"

namespace {

const char* const kKeyPointConeMaterial = "KeyPointConeMaterial";
const char* const kKeyPointCubeMaterial = "KeyPointCubeMaterial";
const char* const kKeyPointNodePrefix = "KeyPointsIntermediateNode";
const char* const kKeyPointObjectPrefix = "KeyPointNode_";

// Names of frustums never repeat within a run.
int keyPointMarkerCounter = 0;

Ogre::MaterialPtr keyPointMaterial(const char* name, Ogre::PolygonMode mode)
{
    Ogre::MaterialPtr material = Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton().createOrRetrieve(name, SingleManualObject::kMaterialGroup).first);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    // GizmoShapes winds its faces counter-clockwise seen from outside, so this hides the inner
    // sides of the cubes.
    pass->setCullingMode(Ogre::CULL_CLOCKWISE);
    pass->setPolygonMode(mode);
    return material;
}

// The frustum's extra turn: the camera looks along -z, the frustum opens
// along -x.
Eigen::Quaterniond keyPointMarkerTurn() { return Eigen::Quaterniond(Eigen::AngleAxisd(M_PI / 2, -Eigen::Vector3d::UnitY())); }

Ogre::Quaternion keyPointOgreQuaternion(const Eigen::Quaterniond& q)
{
    // Components go by name because OGRE takes w first while Eigen's own storage puts it last.
    return Ogre::Quaternion(Ogre::Real(q.w()), Ogre::Real(q.x()), Ogre::Real(q.y()), Ogre::Real(q.z()));
}

} // namespace

KeyPointsTrackerRenderObject::KeyPointsTrackerRenderObject(CameraKeyPointsTracker* tracker, const RenderFrame* frame)
    : AbstractRenderObject(RenderObjectType::KeyPointsTracker, "KeyPointsTracker"), mTracker(tracker), mFrame(frame)
{
    mConeMaterial = keyPointMaterial(kKeyPointConeMaterial, Ogre::PM_WIREFRAME);
    mCubeMaterial = keyPointMaterial(kKeyPointCubeMaterial, Ogre::PM_SOLID);
    if (mTracker) {
        connect(mTracker, &CameraKeyPointsTracker::keyPointsUpdated, this, &KeyPointsTrackerRenderObject::redraw);
        connect(mTracker, &CameraKeyPointsTracker::keyPointAdded, this, &KeyPointsTrackerRenderObject::redraw);
        connect(mTracker, &CameraKeyPointsTracker::keyPointRemoved, this,
                &KeyPointsTrackerRenderObject::keyPointRemoved);
        connect(mTracker, &CameraKeyPointsTracker::enableKeyPointGizmo, this,
                &KeyPointsTrackerRenderObject::enableKeyPointGizmo);
    }
}

KeyPointsTrackerRenderObject::~KeyPointsTrackerRenderObject()
{
    // The gizmo sits on a frustum's node, so it goes before them. After removeFromScene both steps
    // find nothing left to do.
    disableGizmo();
    for (Marker& marker : mMarkers)
        destroyMarker(marker);
    mMarkers.clear();
    mConeMaterial.reset();
    mCubeMaterial.reset();
}

void KeyPointsTrackerRenderObject::setGizmoSlot(GizmoSlot acquire, GizmoSlot release)
{
    // Both go in before a gizmo is shown, because disableGizmo calls the release held at that
    // moment, which has to match the acquire that installed it.
    mAcquireGizmo = std::move(acquire);
    mReleaseGizmo = std::move(release);
}

const std::vector<Eigen::Vector3d>& KeyPointsTrackerRenderObject::markerLines()
{
    // 0.6, 0.9 and 1.1 single-precision constants, 0.4 and 0.7 double ones.
    const double a = double(0.6f), b = double(0.9f), d = double(1.1f);
    static const std::vector<Eigen::Vector3d> lines = {
        // Near rectangle (x = 0).
        {0, -0.4, -a}, {0, -0.4, a}, {0, 0.4, -a}, {0, 0.4, a},
        {0, 0.4, -a}, {0, -0.4, -a}, {0, 0.4, a}, {0, -0.4, a},
        // Far rectangle (x = -1.1).
        {-d, -0.7, -b}, {-d, -0.7, b}, {-d, 0.7, -b}, {-d, 0.7, b},
        {-d, 0.7, -b}, {-d, -0.7, -b}, {-d, 0.7, b}, {-d, -0.7, b},
        // Side edges.
        {0, -0.4, -a}, {-d, -0.7, -b}, {0, -0.4, a}, {-d, -0.7, b},
        {0, 0.4, -a}, {-d, 0.7, -b}, {0, 0.4, a}, {-d, 0.7, b},
    };
    return lines;
}

std::vector<float> KeyPointsTrackerRenderObject::pathSampleTimes(float duration)
{
    std::vector<float> times;
    // A duration of 0.025 gives 0, 0.01 and 0.02, zero gives one sample and a negative one gives
    // none. The rounding of the running sum decides whether the end itself is hit.
    for (float t = 0.0f; t <= duration; t += 0.01f)
        times.push_back(t);
    return times;
}

Eigen::Vector3d KeyPointsTrackerRenderObject::local(const Eigen::Vector3d& position) const
{
    return mFrame ? Eigen::Vector3d(position - mFrame->origin()) : position;
}

Ogre::Vector3 KeyPointsTrackerRenderObject::toOgre(const Eigen::Vector3d& position) const
{
    return mFrame ? mFrame->toOgre(position) : RenderFrame::direction(position);
}

Ogre::SceneNode* KeyPointsTrackerRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    if (!sceneManager || !parent)
        return mRootNode;
    mSceneManager = sceneManager;
    if (!mRootNode)
        mRootNode = parent->createChildSceneNode("KeyPointsRootNode", Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    if (!mPathNode)
        mPathNode = mRootNode->createChildSceneNode(kKeyPointNodePrefix, Ogre::Vector3::ZERO,
                                                    Ogre::Quaternion::IDENTITY);
    if (!mPathObject) {
        mPathObject = sceneManager->createManualObject(kKeyPointObjectPrefix);
        mPathNode->attachObject(mPathObject);
    }
    // Builds the frustums before hiding, so the cascade in setVisible reaches them. The hiding
    // also overrides a visibility set before this call.
    update(true);
    // Hidden until the render document shows it.
    setVisible(false);
    return mRootNode;
}

void KeyPointsTrackerRenderObject::removeFromScene(Ogre::SceneManager* /*sceneManager*/)
{
    // From the outside inwards: gizmo, drawn objects, then the node tree, which takes the path's
    // node along as a child of the root.
    disableGizmo();
    for (Marker& marker : mMarkers)
        destroyMarker(marker);
    mMarkers.clear();
    if (mSceneManager && mPathObject)
        mSceneManager->destroyManualObject(mPathObject);
    mPathObject = nullptr;
    mPathNode = nullptr;
    OgreScene::destroyNodeTree(mRootNode);
    // Last, because destroyMarker does nothing without the manager; from here on update returns at
    // once.
    mSceneManager = nullptr;
}

void KeyPointsTrackerRenderObject::redraw() { update(true); }

void KeyPointsTrackerRenderObject::update(bool redrawManualObject)
{
    if (!redrawManualObject || !mSceneManager || !mPathObject)
        return;
    layOutMarkers();
    drawPath();
    // New frustums start out visible in OGRE, so a key point added while the object is hidden
    // would show without this.
    setVisible(mVisible);
}

void KeyPointsTrackerRenderObject::drawPath()
{
    // Cleared before the count is tested, so the old path disappears when fewer than two key
    // points are left.
    mPathObject->clear();
    mPathObject->setDynamic(false);
    const int n = mTracker ? mTracker->size() : 0;
    if (n < 2)
        return;
    const float duration = mTracker->keyPoint(n - 1).time;
    // The key-point animation's own spline, in workspace coordinates.
    CameraAnimation path(double(duration), false, CameraAnimation::Interpolation::Spline);
    for (const CameraKeyPoint& point : mTracker->keyPoints())
        path.addKeyFrame(double(point.time), point.position, point.orientation);

    const std::vector<float> times = pathSampleTimes(duration);
    if (times.empty())
        return;
    mPathObject->begin(mConeMaterial->getName(), Ogre::RenderOperation::OT_LINE_STRIP,
                       Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    mPathObject->colour(mPathColour);
    for (float t : times)
        mPathObject->position(toOgre(path.positionAt(double(t))));
    mPathObject->end();

    // The cubes keep their size in the world: the offsets undo the scale
    // the path's node inherits.
    const Ogre::Vector3 derived = mPathNode->_getDerivedScale();
    const Eigen::Vector3d scale(derived.x, derived.y, derived.z);
    const GizmoShapes::Points cube = GizmoShapes::boxFaceTriangles(63);
    mPathObject->begin(mCubeMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                       Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    mPathObject->colour(mCubeColour);
    for (float second = 0.0f; second <= duration; second += 1.0f) {
        const Eigen::Vector3d p = path.positionAt(double(second));
        // With an inherited scale of 2 the corner offset 0.1 is written as 0.05 and appears as 0.1
        // again. The scale is read at drawing time, so a later change needs a redraw, and none of
        // its components may be zero.
        for (const Eigen::Vector3d& q : cube)
            mPathObject->position(toOgre(p + double(mCubeSize) * q.cwiseQuotient(scale)));
    }
    mPathObject->end();
}

void KeyPointsTrackerRenderObject::layOutMarkers()
{
    const int n = mTracker ? mTracker->size() : 0;
    // Frustums have no tie to a key point beyond their index, so growing and shrinking happen at
    // the end: with five frustums and three key points, numbers 3 and 4 go.
    while (int(mMarkers.size()) < n)
        createMarker();
    if (int(mMarkers.size()) > n) {
        // The gizmo wraps its frustum's node: it goes first.
        if (mGizmoIndex >= n)
            disableGizmo();
        for (std::size_t i = std::size_t(n); i < mMarkers.size(); ++i)
            destroyMarker(mMarkers[i]);
        mMarkers.resize(std::size_t(n));
    }
    const Eigen::Quaterniond turn = keyPointMarkerTurn();
    for (int i = 0; i < n; ++i) {
        const CameraKeyPoint point = mTracker->keyPoint(i);
        // The turn is applied first, in the frustum's own axes: it takes the centre of the far
        // side from (-1.1, 0, 0) to (0, 0, -1.1), ahead of the camera.
        const Eigen::Quaterniond orientation = point.orientation * turn;
        Ogre::SceneNode* node = mMarkers[std::size_t(i)].second;
        if (mGizmo && i == mGizmoIndex) {
            // Through the gizmo, which keeps the node's pose in doubles.
            mPlacingGizmo = true;
            mGizmo->setTargetPosition(local(point.position));
            mGizmo->setTargetOrientation(orientation.toRotationMatrix());
            mGizmo->setTargetScale(Eigen::Vector3d::Constant(double(mMarkerSize)));
            mPlacingGizmo = false;
        } else {
            node->setPosition(toOgre(point.position));
            node->setOrientation(keyPointOgreQuaternion(orientation));
            node->setScale(mMarkerSize, mMarkerSize, mMarkerSize);
        }
    }
}

void KeyPointsTrackerRenderObject::createMarker()
{
    // OGRE throws on a repeated name within a scene manager, and indices come round again, so a
    // running number is used. The path's node and object carry the bare prefixes, which no
    // numbered name can match.
    const std::string k = std::to_string(keyPointMarkerCounter++);
    Ogre::SceneNode* node = mRootNode->createChildSceneNode(kKeyPointNodePrefix + k, Ogre::Vector3::ZERO,
                                                            Ogre::Quaternion::IDENTITY);
    Ogre::ManualObject* object = mSceneManager->createManualObject(kKeyPointObjectPrefix + k);
    node->attachObject(object);
    drawMarker(object);
    mMarkers.emplace_back(object, node);
}

void KeyPointsTrackerRenderObject::drawMarker(Ogre::ManualObject* object) const
{
    object->clear();
    object->setDynamic(false);
    object->begin(mConeMaterial->getName(), Ogre::RenderOperation::OT_LINE_LIST,
                  Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    object->colour(mMarkerColour);
    for (const Eigen::Vector3d& p : markerLines())
        object->position(RenderFrame::direction(p));
    object->end();
}

// Removes what the entry points to, not the entry: the callers clear or shrink mMarkers right
// afterwards. Without a scene manager nothing happens.
void KeyPointsTrackerRenderObject::destroyMarker(Marker& marker)
{
    if (!mSceneManager)
        return;
    if (marker.first)
        mSceneManager->destroyManualObject(marker.first);
    marker.first = nullptr;
    OgreScene::destroyNodeTree(marker.second);
}

void KeyPointsTrackerRenderObject::setColour(const Ogre::ColourValue& colour)
{
    mMarkerColour = colour;
    // The colour is stored in the vertices, and layOutMarkers leaves the lines of existing
    // frustums as they are, so they are drawn anew here.
    for (const Marker& marker : mMarkers)
        drawMarker(marker.first);
    update(true);
}

void KeyPointsTrackerRenderObject::setMarkerSize(float size)
{
    mMarkerSize = size;
    // The size is a node scale, so placing is enough and the path is left alone. Outside a scene
    // the value waits for addToScene.
    if (mSceneManager)
        layOutMarkers();
}

void KeyPointsTrackerRenderObject::setVisible(bool visible)
{
    mVisible = visible;
    if (mRootNode)
        mRootNode->setVisible(visible, true);
    if (mGizmo) {
        // The cascade above showed every handle: the gizmo shows its own.
        mGizmo->setEnabled(visible);
        mGizmo->setInteractive(visible);
    }
    AbstractRenderObject::setVisible(visible);
}

void KeyPointsTrackerRenderObject::enableKeyPointGizmo(bool enable, int index)
{
    // One gizmo at a time: the old one gives the slot back before the new one asks for it, even
    // when the index then turns out to be invalid.
    if (mGizmo || !enable)
        disableGizmo();
    if (!enable || index < 0 || index >= int(mMarkers.size()))
        return;
    mGizmoIndex = index;
    mGizmo = std::make_unique<TransformsRenderTool>(mMarkers[std::size_t(index)].second, "KeyPointTransformTool",
                                                    Eigen::Vector3d::Ones(), Eigen::Vector3d::Zero(), mFrame);
    connect(mGizmo.get(), &TransformsRenderTool::translationFinished, this,
            &KeyPointsTrackerRenderObject::transformToolUpdated);
    connect(mGizmo.get(), &TransformsRenderTool::rotationFinished, this,
            &KeyPointsTrackerRenderObject::transformToolUpdated);
    const bool installed = mAcquireGizmo ? mAcquireGizmo(mGizmo.get()) : mGizmo->addToScene(mSceneManager);
    if (!installed) {
        // A refused gizmo was never installed, so it is dropped without a call to the release.
        mGizmo.reset();
        mGizmoIndex = -1;
        return;
    }
    // Scaling stays off, since transformToolUpdated writes back only position and orientation.
    mGizmo->setEnabledTransforms(TransformsGizmo::Translation | TransformsGizmo::Rotation);
    mGizmo->setSize(2.0 * mGizmo->size());
    mGizmo->setEnabled(mVisible);
    mGizmo->setInteractive(mVisible);
}

void KeyPointsTrackerRenderObject::disableGizmo()
{
    if (!mGizmo)
        return;
    if (mReleaseGizmo)
        mReleaseGizmo(mGizmo.get());
    else
        mGizmo->removeFromScene();
    mGizmo.reset();
    mGizmoIndex = -1;
}

void KeyPointsTrackerRenderObject::transformToolUpdated()
{
    if (mPlacingGizmo || !mGizmo || !mTracker || mGizmoIndex < 0 || mGizmoIndex >= mTracker->size())
        return;
    CameraKeyPoint point = mTracker->keyPoint(mGizmoIndex);
    point.position = (mFrame ? mFrame->origin() : Eigen::Vector3d::Zero()) + mGizmo->targetPosition();
    // Undoes the turn from layOutMarkers: the frustum's orientation is q * turn, and the conjugate
    // is the inverse of the unit turn, so q is left. Normalizing removes the rounding from the
    // trip through a matrix.
    point.orientation = Eigen::Quaterniond(mGizmo->targetOrientation()) * keyPointMarkerTurn().conjugate();
    point.orientation.normalize();
    mTracker->setKeyPoint(mGizmoIndex, point);
}

void KeyPointsTrackerRenderObject::keyPointRemoved(int index)
{
    if (mGizmo && index == mGizmoIndex) {
        disableGizmo();
    } else if (mGizmo && index < mGizmoIndex) {
        // Later key points move down by one: with the gizmo on 4 and number 1 removed, it goes to
        // frustum 3, which redraw then places where 4 was.
        const int follow = mGizmoIndex - 1;
        disableGizmo();
        enableKeyPointGizmo(true, follow);
    }
    redraw();
}
