#pragma once
// The coded targets found in the photo of one camera.
#include <vector>

#include "MarkerDetector/DetectedMarker.h"
#include "Workspace/WorkspaceCamera.h"

struct CodedTargetFinds {
    WorkspaceCameraPtr camera;
    std::vector<DetectedMarker> markers; // in the photo's pixels, pixel centres at integers
};
