#pragma once
// How the render document draws what it shows, one value with one change
// signal (RenderDocument::displayOptionsChanged). An unset field leaves the
// scene as it is. The display modes, the shown aids and the overlay are
// applied whenever set (objects and views made since take them again) and
// announced; the speeds, colours and sizes are applied and announced when
// they differ from the ones applied. Every field concerns all the objects of
// its kind; new ones start in the display modes.
#include <limits>
#include <optional>

#include <OgreColourValue.h>

#include "Rendering/RenderDocument/RenderDocumentShowState.h"

// Dense clouds coloured by confidence between the bounds (the whole float
// range by default).
struct ConfidenceColours {
    bool enabled = false;
    float minimum = -std::numeric_limits<float>::max();
    float maximum = std::numeric_limits<float>::max();

    bool operator==(const ConfidenceColours& other) const
    {
        return enabled == other.enabled && minimum == other.minimum && maximum == other.maximum;
    }
    bool operator!=(const ConfidenceColours& other) const { return !(*this == other); }
};

struct DisplayOptions {
    // ---- Display modes of the meshes and dense clouds ----
    // Their own colours (textured meshes: their texture), one palette colour
    // per element, the wireframe (meshes), lighting (with the active view's
    // light), the volume display (meshes) and confidence colours (dense
    // clouds; enabling it on hidden clouds shows only the dense clouds).
    std::optional<bool> meshColours;
    std::optional<bool> uniformColours;
    std::optional<bool> wireframe;
    std::optional<bool> lighting;
    std::optional<bool> meshVolumes;
    std::optional<ConfidenceColours> confidenceColours;

    // ---- Shown aids, in RenderDocumentShowState's order ----
    std::optional<bool> controlPoints;
    std::optional<bool> controlPointNames;
    std::optional<bool> controlDistances;
    std::optional<bool> distanceTexts;
    std::optional<bool> cameras;
    std::optional<bool> keyPoints;
    std::optional<bool> grid;
    std::optional<bool> boundingBox;
    // The active view's reference-system overlay and its corner (0 top
    // left, 1 top right, 2 bottom left, 3 bottom right; others: 2).
    std::optional<bool> referenceSystemOverlay;
    std::optional<int> referenceSystemCorner;

    // ---- Speeds, colours and sizes ----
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

    // The options with one field set, e.g.
    // render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false)).
    template <class T, class V>
    static DisplayOptions with(std::optional<T> DisplayOptions::*field, const V& value)
    {
        DisplayOptions options;
        options.*field = T(value);
        return options;
    }

    // The eight shown aids as one record (an unset one reads as hidden),
    // and the options that show them as the record says.
    RenderDocumentShowState showState() const
    {
        RenderDocumentShowState state;
        state.controlPoints = controlPoints.value_or(false);
        state.controlPointNames = controlPointNames.value_or(false);
        state.controlDistances = controlDistances.value_or(false);
        state.distanceTexts = distanceTexts.value_or(false);
        state.cameras = cameras.value_or(false);
        state.keyPoints = keyPoints.value_or(false);
        state.grid = grid.value_or(false);
        state.boundingBox = boundingBox.value_or(false);
        return state;
    }
    static DisplayOptions showing(const RenderDocumentShowState& state)
    {
        DisplayOptions options;
        options.controlPoints = state.controlPoints;
        options.controlPointNames = state.controlPointNames;
        options.controlDistances = state.controlDistances;
        options.distanceTexts = state.distanceTexts;
        options.cameras = state.cameras;
        options.keyPoints = state.keyPoints;
        options.grid = state.grid;
        options.boundingBox = state.boundingBox;
        return options;
    }
};
