#pragma once
// The OGRE world of the 3-D view: starts OGRE with no configuration file
// (its log, the root, the GL render system and the image codec loaded by
// absolute path, one generic scene manager "SceneManager", the overlay
// system with its font manager), loads the view's resource groups from the
// folder beside the program, makes render windows with their camera and
// viewport, and keeps the scene-node tree the render objects hang in:
//
//   root scene node    the cameras' nodes and objects added under the root
//   + workspace node   the rendering reference system (setWorldTransform)
//     + objects node   the objects transform the transform tool previews
//     + own nodes      one per object added with a node of its own
//
// Positions cross into OGRE through renderFrame(): the render objects place
// their nodes with its toOgre (project coordinates relative to its origin),
// the cameras with ogreFromWorld. The world transform is kept in doubles.
//
// Order: initialise, loadResources, render windows, render objects; around
// each frame fireFrameStarted and fireFrameEnded; shutdown, destructor.
// GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <OgrePrerequisites.h>

#include "Rendering/RenderFrame.h"

namespace Ogre {
class FontManager;
class OverlaySystem;
} // namespace Ogre

class AbstractRenderObject;
class ApplicationContext;
class OgreLogForwarder;
class PointListFlush;

class OgreScene {
public:
    // The context gives the settings (Application/UpAxis) and the prompts
    // of the start-up errors; it must outlive the scene.
    explicit OgreScene(const ApplicationContext& context);
    ~OgreScene();
    OgreScene(const OgreScene&) = delete;
    OgreScene& operator=(const OgreScene&) = delete;

    // Where OGRE's log lines go; the program's log by default.
    void setLogSink(std::function<void(const std::string&)> sink);

    // False when the OpenGL render system is missing: then there is no
    // scene manager and no further operation is meaningful. The plug-ins
    // are loaded from the folder by absolute path. One scene at a time.
    bool initialise(const std::string& pluginFolder = defaultPluginFolder());
    // OGRE's plug-in folder found when the program was configured.
    static std::string defaultPluginFolder();
    // The groups "OvtMaterials" (assetFolder/Materials) and "OvtRenderer"
    // (assetFolder), the font "DefaultRenderingFont" and the check of the
    // material "Line". A missing font is reported and quits the
    // application's event loop; a missing "Line" is reported and replaced by
    // an empty material.
    void loadResources(const std::string& assetFolder);

    // A render window inside the native window (an X window id), named
    // "RenderWindow_<handle>", with the camera "Camera_<handle>" and one
    // viewport; null (and a log line) when OGRE refuses.
    Ogre::RenderWindow* createRenderWindow(std::uint64_t handle, unsigned width, unsigned height);
    // The same on a hidden window of OGRE's own, for rendering off screen
    // without a widget; named "RenderWindow_Hidden" with "Camera_Hidden".
    Ogre::RenderWindow* createHiddenRenderWindow(unsigned width, unsigned height);

    // Hangs the object under the root (underRootNode wins), under a node of
    // its own below the workspace node, or under the objects node; then
    // draws it (update(true)).
    void addRenderObject(AbstractRenderObject* object, bool underRootNode = false, bool ownNode = false);
    void removeRenderObject(AbstractRenderObject* object);
    Ogre::SceneNode* createSceneNode(const std::string& name, bool underRootNode);
    // The render object whose addToScene returned the node, or null.
    AbstractRenderObject* renderObjectOf(Ogre::SceneNode* node) const;
    // The first render object of that name in node order, or null.
    AbstractRenderObject* renderObjectNamed(const std::string& name) const;
    // Unloads the reloadable materials and textures and forgets the nodes'
    // owners.
    void unloadResources();

    void fireFrameStarted();
    bool fireFrameEnded();

    // The rendering reference system: project p is drawn at R (s p) + t.
    void setWorldTransform(const Eigen::Vector3d& position, double scale, const Eigen::Quaterniond& orientation);
    Eigen::Matrix4d worldTransform() const;
    Eigen::Quaterniond worldOrientation() const;
    Eigen::Vector3d worldPosition() const;
    Eigen::Vector3d worldScale() const;

    // The objects transform p -> R(angles) (scale . p) + position, with
    // R = Rx Ry Rz of the angles in degrees.
    void resetObjectsTransform();
    void setObjectsTransform(const Eigen::Vector3d& position, const Eigen::Vector3d& rotationDegrees,
                             const Eigen::Vector3d& scale);
    Eigen::Matrix4d objectsTransform() const;
    // The inverse of setObjectsTransform; false when the angles are not
    // unique (then the last angle is 0).
    bool objectsTransformComponents(Eigen::Vector3d& position, Eigen::Vector3d& rotationDegrees,
                                    Eigen::Vector3d& scale) const;

    // Moves the render frame's shift to a camera gone far from it and
    // places the workspace node again; true when it moved. Call before
    // placing the cameras (their OGRE positions change with the shift).
    bool followCamera(const Eigen::Vector3d& cameraWorldPosition);
    // Places a camera's node at a world position with an orientation.
    void placeCamera(Ogre::Camera* camera, const Eigen::Vector3d& worldPosition,
                     const Eigen::Quaterniond& orientation) const;

    // A ray query along (0, 0, 1) from the origin, mask 0xFFFFFFFF; the
    // caller sets its ray and destroys it with destroyQuery.
    Ogre::RaySceneQuery* createRayQuery();
    void destroyQuery(Ogre::SceneQuery* query);

    // The project's axes after the workspace orientation: Application/UpAxis
    // "Y" (any case) is Y up, anything else Z up.
    Ogre::Vector3 upVector() const;
    Ogre::Vector3 backVector() const;
    Ogre::Vector3 leftVector() const;

    // Destroys the node with its child nodes (detached from its parent, if
    // any) and clears the pointer; null does nothing.
    static void destroyNodeTree(Ogre::SceneNode*& node);

    Ogre::Root* root() const { return mRoot; }
    Ogre::SceneManager* sceneManager() const { return mSceneManager; }
    Ogre::FontManager* fontManager() const { return mFontManager; }
    Ogre::SceneNode* workspaceNode() const { return mWorkspaceNode; }
    Ogre::SceneNode* objectsNode() const { return mObjectsNode; }
    const RenderFrame& renderFrame() const { return mFrame; }
    // Sets the render origin (project coordinates near the data) and
    // places the workspace and objects nodes again. The render objects
    // rebuild (update(true)) to follow it.
    void setRenderOrigin(const Eigen::Vector3d& origin);

    // Detaches the log and shuts OGRE down, which deletes the scene manager
    // and its nodes: sceneManager() and the nodes are null after it.
    void shutdown();

    // Distance from the shift beyond which followCamera moves it (metres).
    static constexpr double kCameraReach = 10000.0;

    // ---- Aliases: other names of operations above ----
    // The two unit vectors of the ground plane: leftVector and backVector.
    Ogre::Vector3 groundAxisU() const;
    Ogre::Vector3 groundAxisV() const;
    // ---- end of aliases ----

private:
    bool upIsY() const;
    Ogre::Vector3 axis(const Ogre::Vector3& yUp, const Ogre::Vector3& zUp) const;
    Ogre::RenderWindow* createWindow(const std::string& id, unsigned width, unsigned height,
                                     const std::map<std::string, std::string>& parameters);
    void placeWorkspaceNode();
    void placeObjectsNode();

    const ApplicationContext& mContext;
    Ogre::LogManager* mLogManager = nullptr;
    Ogre::Root* mRoot = nullptr;
    Ogre::OverlaySystem* mOverlaySystem = nullptr;
    Ogre::SceneManager* mSceneManager = nullptr;
    Ogre::FontManager* mFontManager = nullptr;
    std::unique_ptr<OgreLogForwarder> mLogListener;
    std::unique_ptr<PointListFlush> mPointListFlush;
    Ogre::SceneNode* mWorkspaceNode = nullptr;
    Ogre::SceneNode* mObjectsNode = nullptr;
    std::map<Ogre::SceneNode*, AbstractRenderObject*> mNodeOwners;
    std::map<AbstractRenderObject*, Ogre::SceneNode*> mOwnNodes;
    RenderFrame mFrame;
    Eigen::Vector3d mObjectsPosition = Eigen::Vector3d::Zero();
    Eigen::Vector3d mObjectsRotation = Eigen::Vector3d::Zero();
    Eigen::Vector3d mObjectsScale = Eigen::Vector3d::Ones();
    bool mShutDown = false;
};
