/*
 * Starts OGRE, keeps the scene's node tree placed and takes it all down in the order OGRE needs.
 * The workspace transform lives in mFrame and the objects transform in three vectors; the setters
 * store first and then copy the result onto the nodes, so the getters answer from the stored
 * values, never from a node. Two maps follow the render objects: one finds an object by the node
 * it returned, the other holds the private nodes that removeRenderObject has to destroy. A
 * successful initialise comes before resources, windows and objects; shutdown clears the scene
 * manager and node pointers.
 */
#include "Rendering/OgreScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <Ogre.h>
#include <OgreWorkQueue.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlaySystem.h>

#include <QCoreApplication>

#include "Rendering/AbstractRenderObject.h"
#include "Rendering/OgreLogForwarder.h"
#include "Rendering/PointListFlush.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

const char* const kMaterialsGroup = "OvtMaterials";
const char* const kRendererGroup = "OvtRenderer";
// Must match, letter for letter, the name under which the GL plug-in registers its render system;
// initialise looks it up by this string.
const char* const kRenderSystem = "OpenGL Rendering Subsystem";

// Loads a plug-in of OGRE's plug-in folder; false (and a log line) when it
// cannot be loaded.
bool loadPlugin(Ogre::Root& root, const std::string& folder, const char* name)
{
    const std::string path = (std::filesystem::path(folder) / name).string();
    try {
        root.loadPlugin(path);
        return true;
    } catch (const Ogre::Exception& e) {
        VeskCore::logLine("Unable to load the 3-D plug-in ", path, ": ", e.what());
        // Also on the terminal: the log may have no listener yet.
        qWarning("Unable to load the 3-D plug-in %s: %s", path.c_str(), e.what());
        return false;
    }
}

// The rightmost factor acts first: z, then y, then x, about fixed axes. With (90, 0, 90) the x
// axis goes to y by the z turn and then to z by the x turn. anglesXYZ undoes this order, so the
// two change together.
Eigen::Matrix3d rotationXYZ(const Eigen::Vector3d& degrees)
{
    const Eigen::Vector3d r = degrees * (M_PI / 180.0);
    return (Eigen::AngleAxisd(r.x(), Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(r.y(), Eigen::Vector3d::UnitY()) *
            Eigen::AngleAxisd(r.z(), Eigen::Vector3d::UnitZ()))
        .toRotationMatrix();
}

// The angles (x, y, z) of R = Rx Ry Rz; false when they are not unique
// (gimbal lock: z is taken as 0).
bool anglesXYZ(const Eigen::Matrix3d& m, Eigen::Vector3d& radians)
{
    // For Rx Ry Rz the element (0, 2) is sin(y). Rounding can push it slightly past 1, where asin
    // gives NaN, hence the clamp.
    const double y = std::asin(std::clamp(m(0, 2), -1.0, 1.0));
    if (y < M_PI / 2) {
        if (y > -M_PI / 2) {
            // Here cos(y) is positive and cancels inside both atan2 calls: -m(1, 2) and m(2, 2)
            // are sin(x) cos(y) and cos(x) cos(y), and row 0 gives z in the same way.
            radians = Eigen::Vector3d(std::atan2(-m(1, 2), m(2, 2)), y, std::atan2(-m(0, 1), m(0, 0)));
            return true;
        }
        // At y = -90 degrees the matrix depends on z - x alone: m(1, 0) is its sine and m(1, 1)
        // its cosine. With z set to 0, x takes the negated difference.
        radians = Eigen::Vector3d(-std::atan2(m(1, 0), m(1, 1)), y, 0.0);
        return false;
    }
    // At y = +90 degrees just the sum x + z is left in the matrix, so (10, 90, 20) comes back as
    // (30, 90, 0), which is the same rotation.
    radians = Eigen::Vector3d(std::atan2(m(1, 0), m(1, 1)), y, 0.0);
    return false;
}

// Scales along the object's own axes, then rotates, then moves. With scale 2, a quarter turn about
// z and position (5, 0, 0), the point (1, 0, 0) goes to (0, 2, 0) and ends at (5, 2, 0).
Eigen::Matrix4d affine(const Eigen::Vector3d& position, const Eigen::Matrix3d& rotation, const Eigen::Vector3d& scale)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = rotation * scale.asDiagonal();
    m.topRightCorner<3, 1>() = position;
    return m;
}

// OGRE's constructor takes w first, while Eigen stores its coefficients as x, y, z, w. The parts
// are therefore passed by name and not as an array.
Ogre::Quaternion toOgre(const Eigen::Quaterniond& q)
{
    return Ogre::Quaternion(Ogre::Real(q.w()), Ogre::Real(q.x()), Ogre::Real(q.y()), Ogre::Real(q.z()));
}

} // namespace

OgreScene::OgreScene(const ApplicationContext& context)
    : mContext(context), mLogListener(std::make_unique<OgreLogForwarder>())
{
}

OgreScene::~OgreScene()
{
    if (!mShutDown)
        shutdown();
    // The overlay system goes before the root, because its managers unregister from resource
    // managers that the root owns. The log manager goes last: it was made before the root, which
    // therefore does not own it and still logs while it is destroyed.
    delete mOverlaySystem;
    delete mRoot;
    delete mLogManager;
}

void OgreScene::setLogSink(std::function<void(const std::string&)> sink) { mLogListener->setSink(std::move(sink)); }

std::string OgreScene::defaultPluginFolder() { return VESK_OGRE_PLUGIN_DIR; }

// After a false return mRoot stays set, so a second call on the same object throws; the destructor
// still frees what was made.
bool OgreScene::initialise(const std::string& pluginFolder)
{
    VESK_THROW_CHECK(!mRoot, "The 3-D scene is initialised once.");
    VESK_THROW_CHECK(!Ogre::Root::getSingletonPtr(), "One 3-D scene at a time.");
    // The log first, so that the root writes into it: no file, no debugger.
    mLogManager = new Ogre::LogManager();
    Ogre::Log* log = mLogManager->createLog("", true, false, true);
    log->addListener(mLogListener.get());
    log->setDebugOutputEnabled(false);
    log->setLogDetail(Ogre::LL_NORMAL);

    // No plug-in, configuration or log file is read or written.
    mRoot = new Ogre::Root("", "", "");
    // A failed load does not end the start here. A missing GL plug-in shows up as a null render
    // system below, while a missing codec leaves just its image formats unreadable.
    loadPlugin(*mRoot, pluginFolder, "RenderSystem_GL");
    // PNG and JPEG textures.
    loadPlugin(*mRoot, pluginFolder, "Codec_STBI");
    Ogre::RenderSystem* renderSystem = mRoot->getRenderSystemByName(kRenderSystem);
    if (!renderSystem)
        return false;
    mRoot->setRenderSystem(renderSystem);
    // No background loading: OGRE's worker threads would only write to the
    // log, whose listener list is not locked, while the scene shuts down.
    if (auto* queue = dynamic_cast<Ogre::DefaultWorkQueueBase*>(mRoot->getWorkQueue()))
        queue->setWorkerThreadCount(0);
    // False means that OGRE opens no window of its own; createWindow makes them later. The render
    // system has to be chosen before this call.
    mRoot->initialise(false, "OGRE Render Window", "");
    // Before any resource group is initialised; it brings the font manager.
    mOverlaySystem = new Ogre::OverlaySystem();
    mSceneManager = mRoot->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "SceneManager");
    // The overlay system draws from the render queue events of this scene manager, so overlays
    // appear only while it is registered. Both listeners registered here are taken off again in
    // shutdown.
    mSceneManager->addRenderQueueListener(mOverlaySystem);
    mPointListFlush = std::make_unique<PointListFlush>();
    mSceneManager->addRenderObjectListener(mPointListFlush.get());
    mSceneManager->setAmbientLight(Ogre::ColourValue(0.2f, 0.2f, 0.2f, 1.0f));

    Ogre::SceneNode* rootNode = mSceneManager->getRootSceneNode();
    mWorkspaceNode = rootNode->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    mObjectsNode = mWorkspaceNode->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    // The overlay system owns the font manager, so this pointer is good until the destructor
    // deletes that system.
    mFontManager = Ogre::FontManager::getSingletonPtr();
    return true;
}

void OgreScene::loadResources(const std::string& assetFolder)
{
    VESK_THROW_CHECK(mSceneManager, "The 3-D scene loads its resources after it started.");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string materials = (std::filesystem::path(assetFolder) / "Materials").string();
    // Not recursive and read-only. The materials are a group of their own, parsed and loaded
    // before the renderer group is even created.
    groups.addResourceLocation(materials, "FileSystem", kMaterialsGroup, false, true);
    groups.initialiseResourceGroup(kMaterialsGroup);
    groups.loadResourceGroup(kMaterialsGroup);

    // OGRE throws when a group of this name exists, so loadResources runs once per scene.
    groups.createResourceGroup(kRendererGroup, true);
    groups.addResourceLocation(assetFolder, "FileSystem", kRendererGroup, false, true);
    // Groups that are already initialised are passed over, so the material scripts are not parsed
    // a second time.
    groups.initialiseAllResourceGroups();
    groups.loadResourceGroup(kRendererGroup);

    try {
        Ogre::FontPtr font = Ogre::FontManager::getSingleton().create("DefaultRenderingFont", kRendererGroup);
        font->setType(Ogre::FT_TRUETYPE);
        font->setSource("DefaultRenderingFont.ttf");
        font->setTrueTypeSize(48);
        font->setTrueTypeResolution(120);
        // The printable ASCII characters from '!' to '~'. A character outside this range gets no
        // glyph in the font texture.
        font->addCodePointRange(Ogre::Font::CodePointRange(33, 126));
        font->load();
    } catch (const Ogre::Exception&) {
        VeskCore::logLine("Unable to load the default rendering font");
        mContext.prompts().showBox(UserPrompts::Box::Error,
                                   QCoreApplication::translate("OgreScene",
                                                               "Unable to find the default rendering font. Try to "
                                                               "reinstall the application or contact the Ovt support."));
        QCoreApplication::quit();
    }

    // A lookup by name gives null for an unknown material. The empty material created below keeps
    // later lookups of "Line" from returning null.
    if (!Ogre::MaterialManager::getSingleton().getByName("Line")) {
        VeskCore::logLine("Line shader was not found in ", materials, " folder");
        mContext.prompts().showBox(UserPrompts::Box::Error,
                                   QCoreApplication::translate("OgreScene",
                                                               "Unable to find a shader. The application could not "
                                                               "work as expected. Try to reinstall the application or "
                                                               "contact Pelvar support."));
        Ogre::MaterialManager::getSingleton().create("Line", kMaterialsGroup);
    }
}

// The handle in decimal serves twice: as the parent of the new window and as the suffix of the
// names. Handle 4711 gives "RenderWindow_4711" and "Camera_4711".
Ogre::RenderWindow* OgreScene::createRenderWindow(std::uint64_t handle, unsigned width, unsigned height)
{
    const std::string id = std::to_string(handle);
    // A child of the native window: it gets a visual of its own, with depth.
    return createWindow(id, width, height,
                        {{"parentWindowHandle", id}, {"colourDepth", "16"}, {"depthBuffer", "false"}});
}

Ogre::RenderWindow* OgreScene::createHiddenRenderWindow(unsigned width, unsigned height)
{
    return createWindow("Hidden", width, height, {{"hidden", "true"}, {"colourDepth", "16"}, {"depthBuffer", "false"}});
}

// Names must be unique in OGRE, so a second window with the same id ends in the catch block and
// returns null.
Ogre::RenderWindow* OgreScene::createWindow(const std::string& id, unsigned width, unsigned height,
                                            const std::map<std::string, std::string>& parameters)
{
    VESK_THROW_CHECK(mSceneManager, "Render windows are made after the 3-D scene started.");
    Ogre::RenderWindow* window = nullptr;
    try {
        Ogre::NameValuePairList list(parameters.begin(), parameters.end());
        window = mRoot->createRenderWindow("RenderWindow_" + id, width, height, false, &list);
        Ogre::Camera* camera = mSceneManager->createCamera("Camera_" + id);
        // The camera gets a node to itself, because placeCamera moves the camera's parent node. It
        // hangs under the root, as ogreFromWorld already gives world positions and the workspace
        // transform must not be applied again.
        mSceneManager->getRootSceneNode()
            ->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY)
            ->attachObject(camera);
        window->removeAllViewports();
        Ogre::Viewport* viewport = window->addViewport(camera, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        viewport->setBackgroundColour(Ogre::ColourValue(0.2f, 0.2f, 0.2f, 1.0f));
        // Divided as doubles: 800 by 600 gives 1.33, where the unsigned division would give 1. The
        // height must not be 0.
        camera->setAspectRatio(Ogre::Real(double(width) / double(height)));
        return window;
    } catch (const Ogre::Exception& e) {
        VeskCore::logLine(e.what());
        // No half-made window stays behind (its camera's name was taken).
        if (window)
            mRoot->destroyRenderTarget(window);
        return nullptr;
    }
}

void OgreScene::addRenderObject(AbstractRenderObject* object, bool underRootNode, bool ownNode)
{
    VESK_THROW_CHECK(object && mSceneManager, "A render object goes into a started scene.");
    Ogre::SceneNode* parent = mObjectsNode;
    if (underRootNode) {
        parent = mSceneManager->getRootSceneNode();
    } else if (ownNode) {
        parent = mWorkspaceNode->createChildSceneNode(Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
        // Recorded before addToScene, so that removeRenderObject can destroy the private node even
        // when the object returns no node.
        mOwnNodes[object] = parent;
    }
    Ogre::SceneNode* node = object->addToScene(mSceneManager, parent);
    VESK_CHECK(node, , "The render object %s could not be added to the scene.", object->name().c_str());
    // The first draw comes before the owner is recorded, so renderObjectOf does not know the node
    // yet while this update runs.
    object->update(true);
    mNodeOwners[node] = object;
}

// Does nothing after shutdown, when the nodes are already gone with the scene manager. The object
// leaves first, because the private node may be destroyed only once the object has taken its own
// nodes out of it.
void OgreScene::removeRenderObject(AbstractRenderObject* object)
{
    if (!object || !mSceneManager)
        return;
    object->removeFromScene(mSceneManager);
    // Searched by object, as the object may have destroyed its node by now. The key is compared
    // with null and never dereferenced. The loop ends at the match, since erase makes the iterator
    // invalid.
    for (auto it = mNodeOwners.begin(); it != mNodeOwners.end(); ++it) {
        if (it->second == object) {
            if (it->first)
                mNodeOwners.erase(it);
            break;
        }
    }
    auto own = mOwnNodes.find(object);
    if (own != mOwnNodes.end()) {
        // The private node is empty now: destroy it rather than leave it to
        // the scene manager until the end of the run.
        Ogre::SceneNode* node = own->second;
        if (Ogre::SceneNode* parent = node->getParentSceneNode())
            parent->removeChild(node);
        mSceneManager->destroySceneNode(node);
        mOwnNodes.erase(own);
    }
}

// OGRE throws when the name is taken. The node is entered in neither map, so the caller destroys
// it, for example with destroyNodeTree.
Ogre::SceneNode* OgreScene::createSceneNode(const std::string& name, bool underRootNode)
{
    Ogre::SceneNode* parent = underRootNode ? mSceneManager->getRootSceneNode() : mObjectsNode;
    return parent->createChildSceneNode(name, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
}

// Matches just the node that addToScene returned. For a node further down in the object's tree the
// caller has to climb the parents until one is found.
AbstractRenderObject* OgreScene::renderObjectOf(Ogre::SceneNode* node) const
{
    auto it = mNodeOwners.find(node);
    return it == mNodeOwners.end() ? nullptr : it->second;
}

// A linear search. The map is sorted by node address, so among objects of the same name the one
// found can differ from run to run.
AbstractRenderObject* OgreScene::renderObjectNamed(const std::string& name) const
{
    for (const auto& entry : mNodeOwners)
        if (entry.second && entry.second->name() == name)
            return entry.second;
    return nullptr;
}

// The objects stay in the scene, but renderObjectOf and renderObjectNamed find none of them until
// they are added again. The private nodes stay recorded, so removeRenderObject can still destroy
// them.
void OgreScene::unloadResources()
{
    Ogre::MaterialManager::getSingleton().unloadAll();
    Ogre::TextureManager::getSingleton().unloadAll();
    mNodeOwners.clear();
}

// Both events go out before the windows are drawn, so a camera placed in a frameRenderingQueued
// handler already counts for this frame. The listeners' return values are not used here.
void OgreScene::fireFrameStarted()
{
    mRoot->_fireFrameStarted();
    mRoot->_fireFrameRenderingQueued();
}

bool OgreScene::fireFrameEnded() { return mRoot->_fireFrameEnded(); }

void OgreScene::setWorldTransform(const Eigen::Vector3d& position, double scale, const Eigen::Quaterniond& orientation)
{
    mFrame.setWorkspaceTransform(position, scale, orientation);
    placeWorkspaceNode();
}

Eigen::Matrix4d OgreScene::worldTransform() const { return mFrame.workspaceTransform(); }

Eigen::Quaterniond OgreScene::worldOrientation() const { return mFrame.workspaceOrientation(); }

Eigen::Vector3d OgreScene::worldPosition() const { return mFrame.workspacePosition(); }

Eigen::Vector3d OgreScene::worldScale() const { return Eigen::Vector3d::Constant(mFrame.workspaceScale()); }

void OgreScene::resetObjectsTransform()
{
    setObjectsTransform(Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Ones());
}

// Replaces the transform and does not add to the earlier one. The angles are kept as given, so
// repeated previews gather no rounding.
void OgreScene::setObjectsTransform(const Eigen::Vector3d& position, const Eigen::Vector3d& rotationDegrees,
                                    const Eigen::Vector3d& scale)
{
    mObjectsPosition = position;
    mObjectsRotation = rotationDegrees;
    mObjectsScale = scale;
    placeObjectsNode();
}

Eigen::Matrix4d OgreScene::objectsTransform() const
{
    return affine(mObjectsPosition, rotationXYZ(mObjectsRotation), mObjectsScale);
}

// The angles are computed again from the matrix, so they can differ from those set while giving
// the same rotation: (0, 120, 0) comes back as (180, 60, 180), up to the sign of the half turns.
bool OgreScene::objectsTransformComponents(Eigen::Vector3d& position, Eigen::Vector3d& rotationDegrees,
                                           Eigen::Vector3d& scale) const
{
    position = mObjectsPosition;
    scale = mObjectsScale;
    Eigen::Vector3d radians;
    const bool unique = anglesXYZ(rotationXYZ(mObjectsRotation), radians);
    rotationDegrees = radians * (180.0 / M_PI);
    return unique;
}

bool OgreScene::followCamera(const Eigen::Vector3d& cameraWorldPosition)
{
    if (!mFrame.followCamera(cameraWorldPosition, kCameraReach))
        return false;
    // The objects node hangs below the workspace node and moves with it, so it needs no placing
    // here.
    placeWorkspaceNode();
    return true;
}

void OgreScene::placeCamera(Ogre::Camera* camera, const Eigen::Vector3d& worldPosition,
                            const Eigen::Quaterniond& orientation) const
{
    Ogre::SceneNode* node = camera ? camera->getParentSceneNode() : nullptr;
    VESK_CHECK(node, , "The camera is not in the scene.");
    node->setPosition(mFrame.ogreFromWorld(worldPosition));
    node->setOrientation(toOgre(orientation.normalized()));
    // Brings the derived transform up to date at once, so that code reading the camera before the
    // next frame sees the new place.
    node->_update(true, false);
}

void OgreScene::setRenderOrigin(const Eigen::Vector3d& origin)
{
    mFrame.setOrigin(origin);
    placeWorkspaceNode();
    placeObjectsNode();
}

// Copies the frame's values onto the node. Before initialise and after shutdown there is no node,
// and just the stored transform changes.
void OgreScene::placeWorkspaceNode()
{
    if (!mWorkspaceNode)
        return;
    const Ogre::Real s = Ogre::Real(mFrame.workspaceScale());
    mWorkspaceNode->setScale(s, s, s);
    mWorkspaceNode->setPosition(mFrame.workspaceNodePosition());
    mWorkspaceNode->setOrientation(mFrame.workspaceNodeOrientation());
    mWorkspaceNode->_update(true, false);
}

void OgreScene::placeObjectsNode()
{
    if (!mObjectsNode)
        return;
    const Eigen::Matrix3d rotation = rotationXYZ(mObjectsRotation);
    // The position is not mObjectsPosition itself, since the nodes below sit relative to the
    // render origin. With the origin at x = 1000 and scale 2, project point 1001 hangs at 1 but
    // must show at 2002, so the offset depends on rotation and scale too.
    mObjectsNode->setPosition(mFrame.transformedNodePosition(mObjectsPosition, rotation, mObjectsScale));
    mObjectsNode->setOrientation(toOgre(Eigen::Quaterniond(rotation)));
    mObjectsNode->setScale(RenderFrame::direction(mObjectsScale));
    mObjectsNode->_update(true, false);
}

Ogre::RaySceneQuery* OgreScene::createRayQuery()
{
    return mSceneManager->createRayQuery(Ogre::Ray(Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Z), 0xFFFFFFFF);
}

void OgreScene::destroyQuery(Ogre::SceneQuery* query)
{
    // A non-null query has to come back before shutdown, which clears mSceneManager.
    if (query)
        mSceneManager->destroyQuery(query);
}

// Read from the settings at each call, so a changed setting counts from the next call. Without
// settings z is up.
bool OgreScene::upIsY() const
{
    const VeskCore::Settings* settings = mContext.settings();
    if (!settings)
        return false;
    return QString::fromStdString(settings->getString("Application", "UpAxis")).compare("Y", Qt::CaseInsensitive) == 0;
}

// Picks the vector for the current up axis, then turns it with the workspace. A rotation keeps the
// length, so the result is still a unit vector.
Ogre::Vector3 OgreScene::axis(const Ogre::Vector3& yUp, const Ogre::Vector3& zUp) const
{
    return mFrame.workspaceNodeOrientation() * (upIsY() ? yUp : zUp);
}

Ogre::Vector3 OgreScene::upVector() const { return axis(Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z); }

// With y up the ground plane holds x and z, with z up it holds x and y; this is the ground axis
// that is not x.
Ogre::Vector3 OgreScene::backVector() const { return axis(Ogre::Vector3::UNIT_Z, Ogre::Vector3::UNIT_Y); }

Ogre::Vector3 OgreScene::leftVector() const { return axis(Ogre::Vector3::NEGATIVE_UNIT_X, Ogre::Vector3::UNIT_X); }

void OgreScene::shutdown()
{
    if (mShutDown)
        return;
    // Set first, so that the destructor does not run the shutdown again. The root object itself
    // stays until the destructor deletes it.
    mShutDown = true;
    // The listener leaves the log before the root shuts down, so OGRE's closing lines do not reach
    // the sink.
    if (mLogManager && mLogManager->getDefaultLog())
        mLogManager->getDefaultLog()->removeListener(mLogListener.get());
    // The root's shutdown deletes the scene manager with its nodes: the
    // listeners leave it before, and no pointer into it outlives it.
    if (mSceneManager) {
        if (mOverlaySystem)
            mSceneManager->removeRenderQueueListener(mOverlaySystem);
        if (mPointListFlush)
            mSceneManager->removeRenderObjectListener(mPointListFlush.get());
    }
    if (mRoot)
        mRoot->shutdown();
    mSceneManager = nullptr;
    mWorkspaceNode = nullptr;
    mObjectsNode = nullptr;
}

Ogre::Vector3 OgreScene::groundAxisU() const
{
    return leftVector();
}

Ogre::Vector3 OgreScene::groundAxisV() const
{
    return backVector();
}

void OgreScene::destroyNodeTree(Ogre::SceneNode*& node)
{
    if (!node)
        return;
    // Destroys the nodes below at all depths. Movable objects attached to them are detached, not
    // destroyed; they remain with whoever created them.
    node->removeAndDestroyAllChildren();
    if (Ogre::SceneNode* parent = node->getParentSceneNode())
        parent->removeAndDestroyChild(node);
    else
        node->getCreator()->destroySceneNode(node);
    node = nullptr;
}
