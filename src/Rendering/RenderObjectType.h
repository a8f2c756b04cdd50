#pragma once
// The kind of a render object, given to its constructor and never changed.
namespace RenderObjectType {
enum Kind : int {
    Grid = 0,
    BoundingBox = 1,
    Camera = 2,
    PointCloud = 3,
    StereoPointCloud = 4,
    StereoMesh = 5,
    StereoTexturedMesh = 6,
    KeyPointsTracker = 7,
    ControlPoints = 8,
    Distances = 9,
    Ghost = 10,
    DrawingElement = 11,
    PointCloudAlign = 12,
};
} // namespace RenderObjectType
