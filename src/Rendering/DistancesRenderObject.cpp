/*
 * Keeps one record per control distance, holding a line object, a text label and a node for each.
 * Unlike a full rebuild, synchronise compares the incoming list with the records by address,
 * refreshes those that remain, creates new ones and drops the rest; update(true) feeds it from the
 * source callback. Records can only be created once addToScene has supplied the scene manager and
 * root node. Creation, refresh and the setters share the stored colours, text size and visibility
 * flags, while updateLabelsForCamera adds what depends on the view and must run again after the
 * camera moves.
 */
#include "Rendering/DistancesRenderObject.h"

#include <cmath>
#include <set>

#include <OgreCamera.h>
#include <OgreException.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreViewport.h>

#include <QColor>
#include <QString>

#include "Rendering/MovableText.h"
#include "VeskCore/Utils/MeasureText.h"
#include "Rendering/OgreScene.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

namespace {

constexpr Ogre::uint8 kDistanceOverlayQueue = 100;
const char* const kDistancesGroup = "Rendering";
const char* const kDistanceMaterial = "ControlDistanceMaterial";

void readDistanceColour(const VeskCore::Settings* settings, const char* key, Ogre::ColourValue& colour)
{
    if (!settings || !settings->contains(kDistancesGroup, key))
        return;
    const QColor c(QString::fromStdString(settings->getString(kDistancesGroup, key)));
    if (c.isValid())
        colour = Ogre::ColourValue(float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f);
}

// Gives the origin for a position that is not a 3-vector, so a two-element vector becomes (0, 0,
// 0) and the line is still drawn.
Eigen::Vector3d endPoint(const Eigen::VectorXd& p)
{
    return p.size() == 3 ? Eigen::Vector3d(p) : Eigen::Vector3d::Zero();
}

} // namespace

DistancesRenderObject::DistancesRenderObject(const std::string& name, const VeskCore::Settings* settings,
                                             const RenderFrame* frame)
    : AbstractRenderObject(RenderObjectType::Distances, name), mFrame(frame)
{
    mMaterial = Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton().createOrRetrieve(kDistanceMaterial, SingleManualObject::kMaterialGroup)
            .first);
    Ogre::Pass* pass = mMaterial->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    // Lines stay visible through geometry that lies in front of them.
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(true);
    pass->setCullingMode(Ogre::CULL_CLOCKWISE);
    readDistanceColour(settings, "ControlDistancesColor", mLineColour);
    readDistanceColour(settings, "ControlDistancesTextColor", mTextColour);
    if (settings && settings->contains(kDistancesGroup, "ControlDistancesTextSize"))
        mTextSize = float(settings->getDouble(kDistancesGroup, "ControlDistancesTextSize"));
}

DistancesRenderObject::~DistancesRenderObject()
{
    // Records are released while the root and their own nodes still exist, and the material is
    // removed once no line uses it here.
    clearDistances();
    OgreScene::destroyNodeTree(mRootNode);
    if (mMaterial)
        Ogre::MaterialManager::getSingleton().remove(mMaterial);
}

void DistancesRenderObject::update(bool redraw)
{
    if (redraw && mSource)
        synchronise(mSource());
}

Ogre::SceneNode* DistancesRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    // Once a root exists it is returned unchanged, whatever parent is passed.
    if (!sceneManager || !parent || mRootNode)
        return mRootNode;
    mSceneManager = sceneManager;
    mRootNode = parent->createChildSceneNode("SceneNode_" + name() + "_rootNode", Ogre::Vector3::ZERO,
                                             Ogre::Quaternion::IDENTITY);
    return mRootNode;
}

void DistancesRenderObject::removeFromScene(Ogre::SceneManager* /*sceneManager*/)
{
    // The argument is ignored; lines are destroyed through the manager stored by addToScene.
    clearDistances();
    OgreScene::destroyNodeTree(mRootNode);
}

void DistancesRenderObject::setVisible(bool visible)
{
    mVisible = visible;
    for (auto& [key, record] : mRecords)
        if (record.lineNode)
            record.lineNode->setVisible(visible, true);
    // Passing the current flag back changes no preference; it only reapplies the label condition
    // with the new mVisible.
    setTextVisible(mTextVisible);
    AbstractRenderObject::setVisible(visible);
}

// With records for A and B and a list of B and C, B is refreshed, C is created and A is removed.
// An empty list removes every record.
void DistancesRenderObject::synchronise(const DistanceList& distances)
{
    std::set<const WorkspaceDistance*> present;
    for (const WorkspaceDistancePtr& distance : distances) {
        if (!distance)
            continue;
        addOrUpdateDistance(distance);
        present.insert(distance.get());
    }
    // Collected first because removeDistance erases from mRecords, which would invalidate the
    // iterator of a loop running over it.
    std::vector<WorkspaceDistancePtr> gone;
    for (const auto& [key, record] : mRecords)
        if (!present.count(key))
            gone.push_back(record.distance);
    for (const WorkspaceDistancePtr& distance : gone)
        removeDistance(distance);
}

void DistancesRenderObject::addOrUpdateDistance(const WorkspaceDistancePtr& distance)
{
    // Rejecting null here also keeps null out of the map's keys.
    if (!distance || !mRootNode)
        return;
    auto found = mRecords.find(distance.get());
    if (found == mRecords.end()) {
        // The record is inserted before it is filled, and map elements do not move, so the
        // reference stays valid throughout.
        Record& record = mRecords[distance.get()];
        record.distance = distance;
        createRecord(record, *distance);
        styleRecord(record);
        return;
    }
    Record& record = found->second;
    buildLine(record, *distance);
    // The label is replaced by one with default colour and height, so styleRecord has to follow.
    createLabel(record, lengthText(distance->length()));
    styleRecord(record);
}

void DistancesRenderObject::styleRecord(Record& record)
{
    if (record.label) {
        record.label->setTextColour(mTextColour);
        record.label->setTextHeight(mTextSize);
    }
    // Nodes and label are tested separately because a creation that failed partway leaves some of
    // them null.
    if (record.lineNode)
        record.lineNode->setVisible(mVisible, true);
    if (record.labelNode)
        record.labelNode->setVisible(mVisible && mTextVisible, true);
}

void DistancesRenderObject::removeDistance(const WorkspaceDistancePtr& distance)
{
    // A null or unknown distance finds no key, so the call does nothing.
    auto found = mRecords.find(distance.get());
    if (found == mRecords.end())
        return;
    releaseRecord(found->second);
    mRecords.erase(found);
}

void DistancesRenderObject::clearDistances()
{
    for (auto& [key, record] : mRecords)
        releaseRecord(record);
    mRecords.clear();
}

// The order matters: both nodes come before the line, and the line before the label, which is
// named after it. A non-null line therefore implies both nodes, and a non-null label implies all
// three, which buildLine and updateLabel rely on.
void DistancesRenderObject::createRecord(Record& record, const WorkspaceDistance& distance)
{
    try {
        record.lineNode = mRootNode->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
        record.labelNode = mRootNode->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
        // The label's scale is set per frame as a world length, so a parent's scale must not
        // multiply it.
        record.labelNode->setInheritScale(false);
        record.line = mSceneManager->createManualObject();
        buildLine(record, distance);
        createLabel(record, lengthText(distance.length()));
        record.lineNode->attachObject(record.line);
        record.lineNode->setScale(Ogre::Vector3::UNIT_SCALE);
    } catch (const Ogre::Exception& e) {
        // The record stays in the map with whatever was created before the exception.
        VeskCore::logLine("Control Distance creation Exception: " + e.getFullDescription());
    }
}

Ogre::Vector3 DistancesRenderObject::toOgre(const Eigen::Vector3d& position) const
{
    return mFrame ? mFrame->toOgre(position) : RenderFrame::direction(position);
}

void DistancesRenderObject::buildLine(Record& record, const WorkspaceDistance& distance)
{
    if (!record.line)
        return;
    const Eigen::Vector3d p1 = endPoint(distance.firstPosition());
    const Eigen::Vector3d p2 = endPoint(distance.secondPosition());
    // Vertices are stored relative to the midpoint, which the node carries. Ends at x = 1000 and
    // 1004 give a midpoint of 1002 and offsets of -2 and +2. The subtraction happens in doubles,
    // so large coordinates do not cost precision in the vertices.
    const Eigen::Vector3d m = 0.5 * p1 + 0.5 * p2;
    record.line->clear();
    record.line->begin(kDistanceMaterial, Ogre::RenderOperation::OT_LINE_LIST, "General");
    record.line->colour(mLineColour);
    record.line->position(RenderFrame::direction(Eigen::Vector3d(p1 - m)));
    record.line->colour(mLineColour);
    record.line->position(RenderFrame::direction(Eigen::Vector3d(p2 - m)));
    record.line->end();
    record.line->setRenderQueueGroup(kDistanceOverlayQueue);
    record.labelNode->setPosition(toOgre(m));
    record.lineNode->setPosition(toOgre(m));
    // The unshifted end points are kept for updateLabel, which projects them to find the line's
    // direction on screen.
    record.first = p1;
    record.second = p2;
}

void DistancesRenderObject::createLabel(Record& record, const std::string& text)
{
    // Detached while both still exist, so the node keeps no pointer to a destroyed label.
    if (record.label && record.labelNode)
        record.labelNode->detachObject(record.label.get());
    record.label.reset();
    if (!record.line || !record.labelNode)
        return;
    try {
        record.label = std::make_unique<Rendering::MovableText>(record.line->getName() + "nameText", text,
                                                                "DefaultRenderingFont", 1.0, Ogre::ColourValue::White);
        record.label->setAlignment(Rendering::MovableText::Centred, Rendering::MovableText::Above);
        record.label->setBillboardOffset(Ogre::Vector3(0.0f, 0.5f, 0.0f));
        record.label->setTextHeight(1.0);
        record.label->setAlwaysOnTop(true);
        record.labelNode->attachObject(record.label.get());
        record.labelText = text;
    } catch (const Ogre::Exception& e) {
        VeskCore::logLine("Control Point Text Exception: " + e.getFullDescription());
    }
}

void DistancesRenderObject::releaseRecord(Record& record)
{
    // The line is owned by the scene manager and has to be destroyed through it, whereas the
    // record owns its label.
    if (record.line && mSceneManager)
        mSceneManager->destroyManualObject(record.line);
    record.line = nullptr;
    if (record.label && record.labelNode)
        record.labelNode->detachObject(record.label.get());
    record.label.reset();
    // Nodes go last, since detaching the label above still needs its node.
    OgreScene::destroyNodeTree(record.lineNode);
    OgreScene::destroyNodeTree(record.labelNode);
}

void DistancesRenderObject::setLineColour(const Ogre::ColourValue& colour)
{
    // The colour is part of the vertex data, so each line is rebuilt rather than restyled.
    mLineColour = colour;
    for (auto& [key, record] : mRecords)
        buildLine(record, *record.distance);
}

void DistancesRenderObject::setTextColour(const Ogre::ColourValue& colour)
{
    mTextColour = colour;
    for (auto& [key, record] : mRecords)
        if (record.label)
            record.label->setTextColour(colour);
}

void DistancesRenderObject::setTextSize(float size)
{
    mTextSize = size;
    for (auto& [key, record] : mRecords)
        if (record.label)
            record.label->setTextHeight(size);
}

void DistancesRenderObject::setTextVisible(bool visible)
{
    mTextVisible = visible;
    for (auto& [key, record] : mRecords)
        if (record.labelNode)
            record.labelNode->setVisible(mTextVisible && mVisible, true);
}

// The pointer is valid only until the distance is next refreshed, because createLabel replaces the
// label. The nodes last until the record is released.
Rendering::MovableText* DistancesRenderObject::label(const WorkspaceDistancePtr& distance) const
{
    auto found = mRecords.find(distance.get());
    return found == mRecords.end() ? nullptr : found->second.label.get();
}

Ogre::SceneNode* DistancesRenderObject::lineNode(const WorkspaceDistancePtr& distance) const
{
    auto found = mRecords.find(distance.get());
    return found == mRecords.end() ? nullptr : found->second.lineNode;
}

Ogre::SceneNode* DistancesRenderObject::labelNode(const WorkspaceDistancePtr& distance) const
{
    auto found = mRecords.find(distance.get());
    return found == mRecords.end() ? nullptr : found->second.labelNode;
}

void DistancesRenderObject::updateLabelsForCamera(Ogre::Camera* camera)
{
    if (!camera)
        return;
    for (auto& [key, record] : mRecords)
        if (record.label)
            updateLabel(record, camera);
}

void DistancesRenderObject::updateLabel(Record& record, Ogre::Camera* camera)
{
    // The line node sits at the midpoint, so this is the world position the label belongs to.
    const Ogre::Vector3 p = record.lineNode->_getDerivedPosition();
    // Multiplying an Ogre matrix by a 3-vector includes the division by w, so the result is
    // already in normalised device coordinates.
    const Ogre::Vector3 ndc = camera->getProjectionMatrix() * (camera->getViewMatrix() * p);
    const float u = 0.5f * ndc.x + 0.5f;
    // Viewport rays count v from the top while device y points up, hence the sign: y = 1 gives v =
    // 0 and y = -1 gives v = 1.
    const float v = 0.5f - 0.5f * ndc.y;
    const Ogre::Vector3 eye = camera->getDerivedPosition();
    const float d = (p - eye).length();
    const Ogre::Ray r1 = camera->getCameraToViewportRay(u, v);
    const Ogre::Ray r2 = camera->getCameraToViewportRay(u + 0.005f, v);
    // World length that covers half a percent of the viewport width at the label's distance.
    // Scaling by it keeps the text the same size on screen: e = 0.04 gives a node scale of 0.2 and
    // an offset of 0.02.
    const float e = (r1.getPoint(d) - r2.getPoint(d)).length();
    record.label->setBillboardOffset(Ogre::Vector3(0.0f, 0.5f * e, 0.0f));
    record.labelNode->setScale(Ogre::Vector3(5.0f * e));

    // The end points through the workspace node's transform, in doubles
    // from the render frame.
    const auto toNdc = [&](const Eigen::Vector3d& projectPoint) {
        // The stored end points are project coordinates, so they pass through the project-to-world
        // step before entering Ogre space.
        const Ogre::Vector3 world = mFrame ? mFrame->ogreFromWorld(mFrame->worldFromProject(projectPoint))
                                           : RenderFrame::direction(projectPoint);
        const Ogre::Vector3 n = camera->getProjectionMatrix() * (camera->getViewMatrix() * world);
        return Eigen::Vector2d(n.x, n.y);
    };
    // Without a viewport the roll is computed as if the view were square.
    double width = 1.0, height = 1.0;
    if (Ogre::Viewport* viewport = camera->getViewport()) {
        width = viewport->getActualWidth();
        height = viewport->getActualHeight();
    }
    const double roll = screenRoll(toNdc(record.first), toNdc(record.second), width, height);
    record.label->setScreenRoll(Ogre::Radian(Ogre::Real(roll)));
    Ogre::ColourValue colour = record.label->textColour();
    // Only alpha changes; it is derived from the distance each time, so repeated frames do not
    // compound the fade.
    colour.a = labelOpacity(double((p - eye).length()));
    record.label->setTextColour(colour);
}

std::string DistancesRenderObject::lengthText(double length)
{
    return VeskCore::measureNumber(length, VeskCore::Measure::Length, std::string());
}

float DistancesRenderObject::labelOpacity(double distance)
{
    // NaN would pass neither comparison, so it is caught here and treated as near.
    if (std::isnan(distance) || distance < 20.0)
        return 1.0f;
    if (distance > 40.0)
        return 0.0f;
    // Opaque until about 23.3 units, then 2 / 3 at 25 and 1 / 6 at 40, from where it jumps to 0.
    return float(1.0 / std::max((distance - 20.0) * 0.3, 1.0));
}

double DistancesRenderObject::screenRoll(const Eigen::Vector2d& a, const Eigen::Vector2d& b, double width,
                                         double height)
{
    // Device coordinates span -1 to 1 on both axes whatever the aspect ratio, so they are weighted
    // by the pixel size. From (0, 0) to (0.5, 0.5) at 1600 by 900 this is atan2(450, 800), about
    // 29 degrees instead of 45. Coinciding points give 0.
    double angle = std::atan2(height * (b.y() - a.y()), width * (b.x() - a.x()));
    // Half a turn keeps the text parallel to the line but upright: 135 degrees becomes 315, the
    // same as -45. The result may exceed pi, and exactly vertical lines are left as they are.
    if (angle > M_PI / 2 || angle < -M_PI / 2)
        angle += M_PI;
    return angle;
}
