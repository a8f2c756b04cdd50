#pragma once
// Whether the eight fixed display aids of the 3-D view are shown, in a
// fixed order (tools copy the record whole): control points, their names,
// control distances, their texts, cameras, key points, grid, bounding box.
struct RenderDocumentShowState {
    bool controlPoints = true;
    bool controlPointNames = true;
    bool controlDistances = true;
    bool distanceTexts = true;
    bool cameras = true;
    bool keyPoints = true;
    bool grid = true;
    bool boundingBox = true;

    bool operator==(const RenderDocumentShowState& other) const
    {
        return controlPoints == other.controlPoints && controlPointNames == other.controlPointNames &&
               controlDistances == other.controlDistances && distanceTexts == other.distanceTexts &&
               cameras == other.cameras && keyPoints == other.keyPoints && grid == other.grid &&
               boundingBox == other.boundingBox;
    }
    bool operator!=(const RenderDocumentShowState& other) const { return !(*this == other); }
};
