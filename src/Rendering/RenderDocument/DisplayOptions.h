#pragma once
// How the render document draws what it shows: the view's camera speeds and
// background, the point sizes of the clouds, the cameras' pyramids, the
// control points' and the distances' colours and sizes. An unset field
// leaves the scene as it is; a set one is applied to every object it
// concerns when it changes.
#include <optional>

#include <OgreColourValue.h>

struct DisplayOptions {
    std::optional<double> cameraTopSpeed;
    std::optional<double> cameraZoomSpeed;
    // With the fog that fades distant geometry into it, from 5 to 7.5 times
    // Rendering/GridSize.
    std::optional<Ogre::ColourValue> backgroundColour;
    std::optional<Ogre::ColourValue> gridColour;
    std::optional<double> pointCloudPointSize;
    std::optional<double> stereoPointCloudPointSize;
    std::optional<Ogre::ColourValue> cameraPyramidColour;
    std::optional<float> cameraPyramidAlpha;
    std::optional<float> cameraPyramidScale;
    std::optional<Ogre::ColourValue> controlPointsColour;
    std::optional<Ogre::ColourValue> unstructuredControlPointsColour;
    std::optional<float> controlPointsSize;
    std::optional<Ogre::ColourValue> controlPointsTextColour;
    std::optional<float> controlPointsTextSize;
    std::optional<Ogre::ColourValue> controlDistancesColour;
    std::optional<Ogre::ColourValue> controlDistancesTextColour;
    std::optional<float> controlDistancesTextSize;
};
