#pragma once
// The translucent preview a tool or dialog shows while it waits for input:
// a render object of kind Ghost, one manual object drawn in the overlay
// queue (after the scene). Its owner feeds it through the setters and calls
// update(true); update(false) changes nothing.
//
// Positions come in project coordinates (doubles); each update puts the
// node at a local origin through the render frame and writes the vertices
// relative to it. alpha starts from the setting Rendering/GhostsAlpha.
#include <string>
#include <vector>

#include <Eigen/Core>
#include <OgreSharedPtr.h>
#include <OgreVector.h>

#include "Rendering/SingleManualObject.h"

class LineDrawer;
class RenderFrame;
namespace VeskCore {
class Settings;
}

class GhostRenderObject : public SingleManualObject {
    Q_OBJECT
public:
    // The frame (the scene's) must outlive the ghost; settings may be null.
    GhostRenderObject(std::string name, const RenderFrame& frame, const VeskCore::Settings* settings);
    ~GhostRenderObject() override;

    double alpha() const { return mAlpha; }
    // Stores only.
    void setAlpha(double alpha) { mAlpha = alpha; }

    // A Rendering setting read as a double, or the fallback.
    static double renderingSetting(const VeskCore::Settings* settings, const char* key, double fallback);

    static constexpr double kDefaultAlpha = 0.75;
    static constexpr int kOverlayQueue = 100;

protected:
    // Clears the manual object, makes it static and puts it in the overlay
    // queue; false when the ghost is not in a scene.
    bool beginUpdate();
    // Lighting off, culling none, the depth states and, with blend, alpha
    // blending, on pass 0 of the material.
    static void setPassStates(const Ogre::MaterialPtr& material, bool depth, bool blend);
    // A material of the ghost's own, made on first use (its name the
    // ghost's, numbered when taken) and removed with the ghost.
    const Ogre::MaterialPtr& ownMaterial();

    // Places the node at origin (project coordinates) with the uniform
    // scale; local() then gives (p - origin) / scale.
    void placeAt(const Eigen::Vector3d& origin, double scale = 1.0);
    Ogre::Vector3 local(const Eigen::Vector3d& position) const;
    std::vector<Ogre::Vector3> local(const std::vector<Eigen::Vector3d>& positions) const;

    // A cross at a picked point (project coordinates) in the x-y plane, its
    // arms 1.5 % of the grid size on screen, so that a pick shows before
    // the mouse moves. Drawn last: two sections after the others.
    void drawPickMarker(LineDrawer& lines, const Eigen::Vector3d& at) const;

    const RenderFrame& frame() const { return mFrame; }
    const VeskCore::Settings* settings() const { return mSettings; }

private:
    const RenderFrame& mFrame;
    const VeskCore::Settings* mSettings;
    double mAlpha = kDefaultAlpha;
    Ogre::MaterialPtr mOwnMaterial;
    Eigen::Vector3d mOrigin = Eigen::Vector3d::Zero();
    double mScale = 1.0;
};
