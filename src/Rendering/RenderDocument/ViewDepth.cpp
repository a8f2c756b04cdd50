/*
 * Derives the view's depth scale from grid and project box, and sets OGRE's linear fog from it.
 */
#include "Rendering/RenderDocument/ViewDepth.h"

#include <algorithm>
#include <cmath>

#include <OgreColourValue.h>
#include <OgreSceneManager.h>

#include "Workspace/WorkspaceBox.h"

double ViewDepth::scale(double gridSize, const WorkspaceBox& box, double viewScale)
{
    // Half extents (3, 4, 0) at view scale 2 give 2 * 5 * 2 = 20.
    const double diagonal = 2.0 * box.halfExtents.norm() * std::abs(viewScale);
    if (!std::isfinite(diagonal))
        return gridSize;
    return std::max(gridSize, diagonal);
}

void ViewDepth::applyFog(Ogre::SceneManager& manager, const Ogre::ColourValue& colour, double scale)
{
    manager.setFog(Ogre::FOG_LINEAR, colour, 0.0f, Ogre::Real(kFogStart * scale), Ogre::Real(kFogEnd * scale));
}
