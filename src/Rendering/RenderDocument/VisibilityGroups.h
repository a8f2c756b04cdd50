#pragma once
// The kinds of render objects a project panel lists, as bits of the
// render document's group visibility signal. Bit 1 is carried by no single
// object: the show-only operations add it so that the project dock knows
// which tab to show.
namespace VisibilityGroup {
enum Bit : unsigned {
    None = 0,
    ShowOnly = 1,
    PointClouds = 2,
    StereoPointClouds = 4,
    StereoMeshes = 8,
    StereoTexturedMeshes = 16,
    DrawingElements = 32,
};
// The bit of a render-object kind (RenderObjectType); 0 for unlisted kinds.
unsigned ofKind(int renderObjectKind);
} // namespace VisibilityGroup

using VisibilityGroups = unsigned;
