/*
 * Keeps the alignment points in one 3 x N matrix that serves both drawing and picking. The setters
 * only store what they get, except that setting points also measures their spacing for the pick
 * radius; update(true) then turns the stored state into vertices. That needs addToScene first,
 * because without a node and a manual object update only refreshes the material. The material
 * lasts from constructor to destructor, while the node and manual object come and go with the
 * scene.
 */
#include "Rendering/PointCloudAlignRenderObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/RayPicker.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

namespace {

// The first of base, base_1, base_2 ... that create accepts (OGRE throws on
// a taken name); null after 100 tries.
template <class Create>
auto createAlignNumbered(const std::string& base, Create create) -> decltype(create(base))
{
    for (int n = 0; n < 100; ++n) {
        // Any OGRE exception, not only one for a taken name, moves on to the next suffix.
        try {
            return create(n == 0 ? base : base + "_" + std::to_string(n));
        } catch (const Ogre::Exception&) {
        }
    }
    // Value-initialises the pointer type deduced from create, so callers test for null.
    return {};
}

} // namespace

// The infinite limits are the wrong way round on purpose: the first scalar compared replaces both.
PointCloudAlignRenderObject::PointCloudAlignRenderObject(const std::string& name, const RenderFrame* frame)
    : AbstractRenderObject(RenderObjectType::PointCloudAlign, name), mScalarMinimum(std::numeric_limits<float>::infinity()),
      mScalarMaximum(-std::numeric_limits<float>::infinity()), mFrame(frame)
{
    // Without a material manager the material stays null; points can still be stored and picked,
    // but update draws nothing.
    if (Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr()) {
        const std::string base = "PointCloudAlign" + name;
        for (int n = 0; n < 100 && !mMaterial; ++n) {
            const std::string candidate = n == 0 ? base : base + "_" + std::to_string(n);
            if (!manager->resourceExists(candidate, SingleManualObject::kMaterialGroup))
                mMaterial = manager->create(candidate, SingleManualObject::kMaterialGroup);
        }
    }
}

PointCloudAlignRenderObject::~PointCloudAlignRenderObject()
{
    // The manual object refers to the material by name, so it goes before the material does.
    destroySceneObjects();
    if (mMaterial) {
        if (Ogre::MaterialManager* manager = Ogre::MaterialManager::getSingletonPtr())
            manager->remove(mMaterial->getName(), mMaterial->getGroup());
    }
}

void PointCloudAlignRenderObject::setPoints(const Eigen::MatrixXd& points)
{
    mPoints = points;
    // Has to follow the copy, as it measures mPoints. Nothing is redrawn here; the vertices change
    // at the next update(true).
    updatePickRadius();
}

void PointCloudAlignRenderObject::setPoints(const std::vector<Eigen::Vector3d>& points)
{
    // Three rows even for an empty list, which keeps the row checks elsewhere satisfied. Point i
    // becomes column i, the index its colour and scalar are looked up by.
    Eigen::MatrixXd matrix(3, Eigen::Index(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        matrix.col(Eigen::Index(i)) = points[i];
    setPoints(matrix);
}

void PointCloudAlignRenderObject::setScalars(const std::vector<float>& scalars)
{
    mScalars = scalars;
    // Starting over keeps limits of earlier scalars out: {2, 5, 3} gives 2 and 5 whatever was set
    // before. An empty vector leaves the infinities in place.
    mScalarMinimum = std::numeric_limits<float>::infinity();
    mScalarMaximum = -std::numeric_limits<float>::infinity();
    for (float value : mScalars) {
        mScalarMinimum = std::min(mScalarMinimum, value);
        mScalarMaximum = std::max(mScalarMaximum, value);
    }
}

// A mode whose data does not reach point i falls through to the uniform colour, so colours or
// scalars may be set later than the points or cover only some of them.
Ogre::ColourValue PointCloudAlignRenderObject::pointColour(Eigen::Index i) const
{
    if (mColourMode == PointColours && i < mColours.cols() && mColours.rows() == 3)
        return Ogre::ColourValue(float(mColours(0, i)) / 255.0f, float(mColours(1, i)) / 255.0f,
                                 float(mColours(2, i)) / 255.0f, 1.0f);
    if (mColourMode == ScalarRamp && i < Eigen::Index(mScalars.size())) {
        const float range = mScalarMaximum - mScalarMinimum;
        // With limits 2 and 6 a scalar of 3 gives t = 0.25 and the colour (0.25, 0.25, 1). When
        // all scalars are equal the range is 0, and t = 1 avoids the division and draws white.
        const float t = range > 0.0f ? (mScalars[std::size_t(i)] - mScalarMinimum) / range : 1.0f;
        return Ogre::ColourValue(1, 1, 1, 1) * t + Ogre::ColourValue(0, 0, 1, 1) * (1.0f - t);
    }
    return mUniformColour;
}

void PointCloudAlignRenderObject::updatePickRadius()
{
    // Stays at the default when there is no neighbour to measure, that is for fewer than two
    // points.
    mPickRadius = kDefaultPickRadius;
    if (mPoints.rows() != 3 || mPoints.cols() < 2)
        return;
    const VeskCore::NFKdTree<double, 3> tree(mPoints, 10);
    std::vector<double> distances(2);
    std::vector<std::size_t> indices(2);
    double sum = 0.0;
    for (Eigen::Index i = 0; i < mPoints.cols(); ++i) {
        const Eigen::Vector3d query = mPoints.col(i);
        // Each query is itself a point of the tree, so the first of the two results is the point
        // at distance 0 and the second its nearest neighbour. The root is taken because the
        // distances come squared. Points at x = 0, 1 and 3 have neighbour distances 1, 1 and 2, so
        // the radius is 4/3. A duplicate contributes 0.
        VeskCore::computeKNN(tree, query.data(), distances, indices, 2, 0.0f, true);
        sum += std::sqrt(distances[1]);
    }
    mPickRadius = float(sum / double(mPoints.cols()));
}

bool PointCloudAlignRenderObject::findPointOnRay(const PickingRay& ray, Eigen::Vector3d& point) const
{
    // The picker reads the matrix as a bare array of x, y, z triples, which column-major storage
    // gives only with three rows.
    if (mPoints.rows() != 3)
        return false;
    RayPicker picker;
    // The picker takes the line as two points, so the direction is turned into a second one.
    const Eigen::Vector3d target = ray.origin + ray.direction;
    // The narrow pass comes first, so a point close to the line wins over one that only the
    // doubled radius reaches, even if the latter is nearer to the origin.
    for (double radius : {double(mPickRadius), 2.0 * double(mPickRadius)}) {
        const RayPicker::Index hit =
            picker.pickNearestPointAlongRay(mPoints.data(), mPoints.cols(), ray.origin, target, radius);
        if (hit >= 0) {
            // Written only on a hit; otherwise the caller's point keeps its value.
            point = mPoints.col(hit);
            return true;
        }
    }
    return false;
}

void PointCloudAlignRenderObject::update(bool redrawManualObject)
{
    // Applied on every call, so a new point size needs only update(false) and no new vertices.
    if (mMaterial) {
        Ogre::Pass* pass = mMaterial->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(true);
        pass->setDepthWriteEnabled(true);
        pass->setPointSize(Ogre::Real(mPointSize));
    }
    if (!redrawManualObject || !mRootNode || !mManualObject)
        return;
    // Vertices are floats. Near 500000 a float moves in steps of 0.03125, so x = 500000.26 would
    // be rounded visibly; relative to a mean of 500000 it is written as 0.26. Without a frame the
    // centre stays zero and coordinates go in unchanged.
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    if (mFrame && mPoints.rows() == 3 && mPoints.cols() > 0)
        centre = mPoints.rowwise().mean();
    mRootNode->setPosition(mFrame ? mFrame->toOgre(centre) : Ogre::Vector3::ZERO);
    mRootNode->setScale(Ogre::Vector3::UNIT_SCALE);
    // Cleared before the empty test, so that setting no points also removes the ones drawn before.
    mManualObject->clear();
    mManualObject->setDynamic(false);
    if (!mMaterial || mPoints.cols() == 0)
        return;
    VESK_CHECK(mPoints.rows() == 3, , "The alignment points of %s need three rows.", name().c_str());
    mManualObject->begin(mMaterial->getName(), Ogre::RenderOperation::OT_POINT_LIST, mMaterial->getGroup());
    for (Eigen::Index i = 0; i < mPoints.cols(); ++i) {
        const Eigen::Vector3d p = mPoints.col(i) - centre;
        // position starts a new vertex in a ManualObject, so the colour has to come after it.
        mManualObject->position(Ogre::Real(p.x()), Ogre::Real(p.y()), Ogre::Real(p.z()));
        mManualObject->colour(pointColour(i));
    }
    mManualObject->end();
}

Ogre::SceneNode* PointCloudAlignRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    if (!sceneManager || !parent)
        return nullptr;
    // Adding again replaces the earlier node and object. It must run before mSceneManager changes,
    // as the old ones belong to the old manager.
    destroySceneObjects();
    mSceneManager = sceneManager;
    mRootNode = createAlignNumbered("SceneNode_" + name() + "_rootNode", [parent](const std::string& nodeName) {
        return parent->createChildSceneNode(nodeName);
    });
    if (!mRootNode)
        return nullptr;
    mManualObject = createAlignNumbered("SceneNode_" + name() + "_manualObject",
                                        [sceneManager](const std::string& objectName) {
                                            return sceneManager->createManualObject(objectName);
                                        });
    if (!mManualObject) {
        // Takes back the node just made, so a failure leaves the object out of the scene
        // altogether.
        destroySceneObjects();
        return nullptr;
    }
    mRootNode->attachObject(mManualObject);
    // Carries over a visibility set while there was no manual object. The new object is empty
    // until update(true).
    mManualObject->setVisible(mVisible);
    return mRootNode;
}

// The argument is ignored: the manager remembered by addToScene owns the objects.
void PointCloudAlignRenderObject::removeFromScene(Ogre::SceneManager*) { destroySceneObjects(); }

void PointCloudAlignRenderObject::setVisible(bool visible)
{
    mVisible = visible;
    if (mManualObject)
        mManualObject->setVisible(visible);
    AbstractRenderObject::setVisible(visible);
}

void PointCloudAlignRenderObject::destroySceneObjects()
{
    // A null root marks the object as not in a scene, so repeated calls, such as removal followed
    // by the destructor, do nothing.
    if (!mRootNode)
        return;
    if (mManualObject)
        mSceneManager->destroyManualObject(mManualObject);
    mManualObject = nullptr;
    mRootNode->removeAndDestroyAllChildren();
    // A node with a parent is removed through it, so that the parent drops its entry too.
    if (Ogre::SceneNode* parent = mRootNode->getParentSceneNode())
        parent->removeAndDestroyChild(mRootNode->getName());
    else
        mSceneManager->destroySceneNode(mRootNode);
    mRootNode = nullptr;
}
