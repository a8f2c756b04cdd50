#pragma once
// How far the 3-D view sees. Linear fog in the background colour fades
// geometry from 5 to 7.5 times the depth scale, and the far clip lies at
// 10 times it. The scale is the grid size, or, when larger, the diagonal of
// the project's box in the view's units: a project kept in its map units
// (a survey in US feet, a site a kilometre wide) is not fitted to the grid,
// and would otherwise fade out before the view reaches it.
#include <OgrePrerequisites.h>

struct WorkspaceBox;

class ViewDepth {
public:
    // viewScale: the scale from project units to the view's (the
    // workspace transform's).
    static double scale(double gridSize, const WorkspaceBox& box, double viewScale);
    static void applyFog(Ogre::SceneManager& manager, const Ogre::ColourValue& colour, double scale);

    static constexpr double kFogStart = 5.0;
    static constexpr double kFogEnd = 7.5;
    static constexpr double kFarClip = 10.0;
};
