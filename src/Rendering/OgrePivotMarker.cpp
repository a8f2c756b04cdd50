/*
 * Draws a green, unlit sphere at a point given in world coordinates. The constructor builds the
 * mesh once and leaves it hidden at the origin; after that, setPosition and setScale touch only
 * the node and setVisible only the object. The render frame is read when setPosition runs, so
 * after the frame moves, setPosition must be called again for the marker to stay on its world
 * point.
 */
#include "Rendering/OgrePivotMarker.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/GizmoShapes.h"
#include "Rendering/RenderFrame.h"

const char* const OgrePivotMarker::kNodeName = "PivotCameraPivotPoint";
const char* const OgrePivotMarker::kObjectName = "PivotCameraPivotPointManualObject";
const char* const OgrePivotMarker::kMaterialName = "PivotCameraPivotPointMaterial";
const char* const OgrePivotMarker::kMaterialGroup = "OvtRenderer";

OgrePivotMarker::OgrePivotMarker(Ogre::SceneManager& sceneManager, const RenderFrame& frame)
    : mSceneManager(sceneManager), mFrame(frame)
{
    // A second view's marker gets generated names.
    Ogre::SceneNode* root = sceneManager.getRootSceneNode();
    mNode = sceneManager.hasSceneNode(kNodeName) ? root->createChildSceneNode()
                                                 : root->createChildSceneNode(kNodeName);
    mObject = sceneManager.hasManualObject(kObjectName) ? sceneManager.createManualObject()
                                                        : sceneManager.createManualObject(kObjectName);
    mNode->attachObject(mObject);

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(kMaterialGroup))
        groups.createResourceGroup(kMaterialGroup);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // The material is shared by name between markers. Only the marker that creates it sets
    // mOwnsMaterial, and only that one removes it in its destructor.
    mMaterial = materials.getByName(kMaterialName, kMaterialGroup);
    if (!mMaterial) {
        mMaterial = materials.create(kMaterialName, kMaterialGroup);
        mOwnsMaterial = true;
    }
    // buildGeometry takes technique 0 and its pass 0, so they have to exist before it is called.
    if (mMaterial->getNumTechniques() == 0)
        mMaterial->createTechnique()->createPass();

    buildGeometry(true);
    mNode->setPosition(Ogre::Vector3::ZERO);
    mObject->setVisible(false);
}

OgrePivotMarker::~OgrePivotMarker()
{
    if (mOwnsMaterial)
        Ogre::MaterialManager::getSingleton().remove(mMaterial);
    mNode->detachAllObjects();
    mSceneManager.destroyManualObject(mObject);
    mSceneManager.destroySceneNode(mNode);
}

void OgrePivotMarker::buildGeometry(bool rebuild)
{
    Ogre::Pass* pass = mMaterial->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setCullingMode(Ogre::CULL_CLOCKWISE);
    // Without a rebuild only the pass settings are renewed and the existing mesh stays.
    if (!rebuild)
        return;
    mObject->clear();
    mObject->begin(mMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                   Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // The vertices are relative to the node, so moving or scaling the marker needs no new mesh.
    for (const Eigen::Vector3d& v : GizmoShapes::sphereTriangles(12, 12)) {
        mObject->position(RenderFrame::direction(v));
        mObject->colour(0.0f, 1.0f, 0.0f, 1.0f);
    }
    mObject->end();
}

void OgrePivotMarker::setPosition(const Eigen::Vector3d& worldPosition)
{
    mNode->setPosition(mFrame.ogreFromWorld(worldPosition));
}

void OgrePivotMarker::setScale(double scale)
{
    const Ogre::Real s = Ogre::Real(scale);
    mNode->setScale(s, s, s);
}

void OgrePivotMarker::setVisible(bool visible) { mObject->setVisible(visible); }
