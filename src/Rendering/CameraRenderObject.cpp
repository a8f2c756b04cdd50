/*
 * Turns a workspace camera's calibration, pose and thumbnail into OGRE geometry. The constructor
 * reads the pose and prepares the texture and materials, addToScene creates an empty node and
 * manual object, and update(true) fills them. updateCameraTransform supplies the matrices from
 * which cameraCentre and nodeOrientation derive the node's pose, for drawing as well as for the
 * derived world pose. The corners are cached by update(true) and reused by worldCorners, so that
 * call has to come first.
 */
#include "Rendering/CameraRenderObject.h"

#include <cmath>

#include <OgreImage.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <QTransform>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "VeskCore/Assert.h"
#include "Workspace/WorkspaceCamera.h"

namespace {

// OGRE draws queue groups in ascending order, so the translucent photos come after the default
// group, 50, and blend over what it has drawn.
constexpr Ogre::uint8 kCameraOverlayQueue = 100;

// A name already in use gives the existing material, so its earlier settings may still be present.
Ogre::MaterialPtr cameraMaterial(const std::string& name)
{
    return Ogre::static_pointer_cast<Ogre::Material>(
        Ogre::MaterialManager::getSingleton().createOrRetrieve(name, SingleManualObject::kMaterialGroup).first);
}

// The inverse, or zero when the determinant is within the tolerance.
Eigen::Matrix3d cameraInverse(const Eigen::Matrix3d& m)
{
    // Zero instead of infinities: with a singular intrinsic matrix the image corners all fall on
    // the camera centre. The explicit Matrix3d gives both branches one type.
    return std::abs(m.determinant()) < 1e-6 ? Eigen::Matrix3d::Zero() : Eigen::Matrix3d(m.inverse());
}

Eigen::Matrix3d imageRotation(double theta)
{
    return Eigen::AngleAxisd(theta, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

Ogre::Vector3 cameraVector(const Eigen::Vector3d& v) { return RenderFrame::direction(v); }

} // namespace

// Image "a.jpg" with id 7 gives "a.jpg_7". The key names the texture, the materials and the scene
// objects, so it has to differ between cameras shown together.
std::string CameraRenderObject::cameraKey(const WorkspaceCamera& camera)
{
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera.getCamera();
    if (!engine)
        return "_0";
    return engine->getImagePath() + "_" + std::to_string(std::uint32_t(engine->getId()));
}

CameraRenderObject::CameraRenderObject(WorkspaceCamera* camera, const RenderFrame* frame)
    : AbstractRenderObject(RenderObjectType::Camera, std::string()), mCamera(camera), mFrame(frame)
{
    // Set before updateCameraTransform, whose check message prints the key, and before the
    // resources named after it.
    mKey = mCamera ? cameraKey(*mCamera) : std::string("_0");
    setName("Camera " + mKey);
    updateCameraTransform();
    mPhotoTexture = Ogre::static_pointer_cast<Ogre::Texture>(
        Ogre::TextureManager::getSingleton().createOrRetrieve(mKey, SingleManualObject::kMaterialGroup).first);
    loadPhotoTexture();
    mPhotoMaterial = cameraMaterial("CameraImageMaterial" + mKey);
    mFrustumMaterial = cameraMaterial("CameraFrustumMaterial" + mKey);
    Ogre::Pass* pass = mPhotoMaterial->getTechnique(0)->getPass(0);
    // Without lighting the vertex colours reach the blend directly. Their alpha weighs photo
    // against background: the default 0.5 mixes them half and half where the photo is opaque.
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
    pass->setSceneBlendingOperation(Ogre::SBO_ADD);
    // The photo can be seen from behind the camera as well as from the front.
    pass->setCullingMode(Ogre::CULL_NONE);
    pass->setColourWriteEnabled(true);
    // A retrieved material may already have a texture unit; a second one would be combined with
    // the first.
    pass->removeAllTextureUnitStates();
    Ogre::TextureUnitState* unit = pass->createTextureUnitState();
    unit->setTexture(mPhotoTexture);
    unit->setTextureCoordSet(0);
    unit->setColourOperation(Ogre::LBO_MODULATE);
}

CameraRenderObject::~CameraRenderObject()
{
    // An object still in a scene leaves it before its materials are removed, so the scene manager
    // must still exist at this point.
    if (mCameraNode && mSceneManager)
        removeFromScene(mSceneManager);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (mFrustumMaterial)
        materials.remove(mFrustumMaterial);
    if (mPhotoMaterial)
        materials.remove(mPhotoMaterial);
    if (mPhotoTexture)
        Ogre::TextureManager::getSingleton().remove(mPhotoTexture);
}

void CameraRenderObject::updateCameraTransform()
{
    // Resetting first means that a missing camera or calibration leaves identity matrices, not
    // values from an earlier call.
    mIntrinsic.setIdentity();
    mPose.setIdentity();
    if (!mCamera || !mCamera->getCamera())
        return;
    const DozuViD::Camera& camera = *mCamera->getCamera();
    if (camera.getCalibration()) {
        const Eigen::MatrixXd& k = camera.getCalibration()->getK();
        if (k.rows() == 3 && k.cols() == 3)
            mIntrinsic = k;
    }
    // A pose of the wrong shape keeps the identity rather than reading
    // past the matrices.
    const Eigen::MatrixXd& r = camera.getRotation();
    const Eigen::VectorXd& t = camera.getTranslation();
    VESK_CHECK(r.rows() == 3 && r.cols() == 3 && t.size() == 3, , "Camera %s has no 3-D pose.",
               mKey.c_str());
    // The pose maps world to camera, x_cam = R x + t; cameraCentre and nodeOrientation invert it.
    mPose.topLeftCorner<3, 3>() = r;
    mPose.topRightCorner<3, 1>() = t;
}

void CameraRenderObject::loadPhotoTexture()
{
    if (!mPhotoTexture)
        return;
    QImage image;
    float rotation = 0.0f;
    if (mCamera) {
        image = mCamera->thumbnail();
        if (mCamera->getCamera())
            rotation = mCamera->getCamera()->getImageRotation();
    }
    // Without a thumbnail the photo is a white rectangle, not a texture
    // OGRE would look for as a file.
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::white);
    }
    QTransform turn;
    // The turned image takes the size of its bounding box: a quarter turn makes 200 x 100 pixels
    // into 100 x 200.
    turn.rotateRadians(double(rotation));
    image = image.transformed(turn, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
    Ogre::Image ogreImage;
    // OGRE borrows the pixels here (autoDelete is false), so image must live until loadImage is
    // done. ARGB32 matches PF_A8R8G8B8, and its four-byte pixels leave no padding between rows.
    ogreImage.loadDynamicImage(image.bits(), Ogre::uint32(image.width()), Ogre::uint32(image.height()), 1,
                               Ogre::PF_A8R8G8B8, false, 1, 0);
    if (mPhotoTexture->isLoaded())
        mPhotoTexture->unload();
    mPhotoTexture->setNumMipmaps(0);
    mPhotoTexture->loadImage(ogreImage);
}

Ogre::SceneNode* CameraRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    // A second call returns the existing node and does not move it to another parent.
    if (!sceneManager || !parent || mCameraNode)
        return mCameraNode;
    mSceneManager = sceneManager;
    mCameraNode = parent->createChildSceneNode("SceneNode_" + name(), Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    mManualObject = sceneManager->createManualObject("ManualObject_" + name());
    mManualObject->setRenderQueueGroup(kCameraOverlayQueue);
    mCameraNode->attachObject(mManualObject);
    return mCameraNode;
}

void CameraRenderObject::removeFromScene(Ogre::SceneManager* sceneManager)
{
    if (!sceneManager || !mCameraNode)
        return;
    // The manual object goes before the node it hangs on. The pointers cleared below make a
    // repeated call do nothing and allow a later addToScene.
    mManualObject->clear();
    sceneManager->destroyManualObject(mManualObject);
    mManualObject = nullptr;
    mCameraNode->removeAndDestroyAllChildren();
    if (Ogre::SceneNode* parent = mCameraNode->getParentSceneNode())
        parent->removeAndDestroyChild(mCameraNode);
    else
        sceneManager->destroySceneNode(mCameraNode);
    mCameraNode = nullptr;
    mSceneManager = nullptr;
}

Eigen::Vector3d CameraRenderObject::cameraCentre() const
{
    const Eigen::Matrix3d r = mPose.topLeftCorner<3, 3>();
    // The centre is where R x + t = 0. With R the identity and t = (0, 0, 5) it is (0, 0, -5).
    return -r.transpose() * mPose.topRightCorner<3, 1>();
}

Eigen::Quaterniond CameraRenderObject::nodeOrientation() const
{
    const double theta = mCamera && mCamera->getCamera() ? double(mCamera->getCamera()->getImageRotation()) : 0.0;
    const Eigen::Matrix3d r = mPose.topLeftCorner<3, 3>();
    // The transpose turns camera axes into world axes; the photo's rotation about the viewing axis
    // is applied before it.
    return Eigen::Quaterniond(Eigen::Matrix3d(r.transpose() * imageRotation(theta))).normalized();
}

void CameraRenderObject::update(bool redraw)
{
    if (!mManualObject)
        return;
    mManualObject->clear();
    mManualObject->setDynamic(false);
    Ogre::Technique* technique = mFrustumMaterial->getTechnique(0);
    technique->setLightingEnabled(false);
    technique->setDepthCheckEnabled(true);
    technique->setDepthWriteEnabled(true);
    // Without redraw the object stays cleared, with neither lines nor photo, until the next
    // update(true).
    if (!redraw)
        return;
    updateCameraTransform();
    const double theta = mCamera && mCamera->getCamera() ? double(mCamera->getCamera()->getImageRotation()) : 0.0;
    const Eigen::Matrix3d rotationInverse = cameraInverse(imageRotation(theta));
    const Eigen::Matrix3d intrinsicInverse = cameraInverse(mIntrinsic);

    const Eigen::Quaterniond q = nodeOrientation();
    const Eigen::Vector3d centre = cameraCentre();
    mCameraNode->setOrientation(Ogre::Quaternion(float(q.w()), float(q.x()), float(q.y()), float(q.z())));
    mCameraNode->setPosition(mFrame ? mFrame->toOgre(centre) : cameraVector(centre));
    // The parent's scale still affects the node's position, but not the size of the pyramid.
    mCameraNode->setInheritScale(false);
    const float s = float(mPyramidScale);
    mCameraNode->setScale(s, s, s);

    const double w = mCamera && mCamera->getCamera() ? double(mCamera->getCamera()->getWidth()) : 0.0;
    const double h = mCamera && mCamera->getCamera() ? double(mCamera->getCamera()->getHeight()) : 0.0;
    // Back-projects a pixel to depth 1 and takes out the photo rotation that the node adds again.
    // With focal length 1000, principal point (500, 400), a 1000 x 800 image and no rotation, (0,
    // 0) gives (-0.5, -0.4, 1) and (W, H) gives (0.5, 0.4, 1).
    auto corner = [&](double u, double v) {
        return Eigen::Vector3d(rotationInverse * intrinsicInverse * Eigen::Vector3d(u, v, 1.0));
    };
    // Kept without the pyramid scale, which the node applies when drawing and worldCorners applies
    // itself.
    mCorners = {corner(0, 0), corner(w, h), corner(0, h), corner(w, 0)};
    const Ogre::Vector3 c00 = cameraVector(mCorners[0]), cWH = cameraVector(mCorners[1]),
                        c0H = cameraVector(mCorners[2]), cW0 = cameraVector(mCorners[3]);

    const bool hasNeighbours = mCamera && mCamera->getCamera() && mCamera->getCamera()->hasNeighbors();
    // A camera with neighbours gets no lines, but its photo is still drawn.
    if (mFrustumVisible && !hasNeighbours) {
        mManualObject->begin(mFrustumMaterial->getName(), Ogre::RenderOperation::OT_LINE_LIST,
                             SingleManualObject::kMaterialGroup);
        // Eight segments as pairs of points: four from the centre, the node's origin, to the
        // corners, then four around the image.
        const Ogre::Vector3 lines[16] = {Ogre::Vector3::ZERO, c00, Ogre::Vector3::ZERO, cWH, Ogre::Vector3::ZERO, c0H,
                                         Ogre::Vector3::ZERO, cW0, c00, c0H, c0H, cWH, cW0, cWH, cW0, c00};
        for (const Ogre::Vector3& p : lines) {
            mManualObject->position(p);
            mManualObject->colour(mPyramidColour);
        }
        mManualObject->end();
    }
    mManualObject->begin(mPhotoMaterial->getName(), Ogre::RenderOperation::OT_TRIANGLE_STRIP,
                         SingleManualObject::kMaterialGroup);
    const Ogre::ColourValue tint(1, 1, 1, float(mPyramidAlpha));
    // A strip needs this zigzag order: the triangles c00, c0H, cW0 and c0H, cW0, cWH fill the
    // rectangle, while going round its edge would leave a gap.
    const std::pair<Ogre::Vector3, Ogre::Vector2> photo[4] = {
        {c00, {0, 0}}, {c0H, {0, 1}}, {cW0, {1, 0}}, {cWH, {1, 1}}};
    for (const auto& [p, uv] : photo) {
        mManualObject->position(p);
        mManualObject->colour(tint);
        mManualObject->textureCoord(uv);
    }
    mManualObject->end();
}

void CameraRenderObject::setVisible(bool visible)
{
    AbstractRenderObject::setVisible(visible);
    if (mManualObject)
        mManualObject->setVisible(visible);
}

// False while the object is not in a scene, whatever setVisible was given.
bool CameraRenderObject::isVisible() const { return mManualObject && mManualObject->getVisible(); }

Eigen::Quaterniond CameraRenderObject::derivedOrientation() const
{
    const Eigen::Quaterniond local = nodeOrientation();
    return mFrame ? Eigen::Quaterniond(mFrame->workspaceOrientation() * local) : local;
}

Eigen::Vector3d CameraRenderObject::derivedPosition() const
{
    const Eigen::Vector3d centre = cameraCentre();
    return mFrame ? mFrame->worldFromProject(centre) : centre;
}

// The photo rotation in q cancels the one taken out of the corners, provided it has not changed
// since they were drawn. With centre (0, 0, -5), scale 2 and no rotation, corner (0.5, 0.4, 1)
// lands at (1, 0.8, -3).
std::array<Eigen::Vector3d, 4> CameraRenderObject::worldCorners() const
{
    std::array<Eigen::Vector3d, 4> world;
    const Eigen::Vector3d p = derivedPosition();
    const Eigen::Quaterniond q = derivedOrientation();
    for (std::size_t i = 0; i < 4; ++i)
        world[i] = p + mPyramidScale * (q * mCorners[i]);
    return world;
}
