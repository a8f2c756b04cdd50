#pragma once
// Chooses every triangle's reference camera: first towards the cameras that
// serve most of the mesh, then smoothed over edge neighbours (each triangle
// takes the camera that maximises its own score plus the scores of its
// neighbours on that camera) until a pass changes nothing.
#include <vector>

namespace DozuViD {
class Camera;
}
namespace VeskCore {
class ProgressBar;
}

namespace VeskBramor {

class TextureTriangle;

class TriangleVisibilityOptimizer {
public:
    // A triangle's id is its position in triangles.
    TriangleVisibilityOptimizer(std::vector<TextureTriangle*>& triangles, const std::vector<DozuViD::Camera*>& cameras);

    void optimize(int maxIterations, float smoothness, int maxCompatibleCamerasPerTriangle, int maxCamerasPerTriangle,
                  bool updateUV, float unwrappingFactor, VeskCore::ProgressBar* progress);

private:
    std::vector<TextureTriangle*>& mTriangles;
    const std::vector<DozuViD::Camera*>& mCameras;
};

} // namespace VeskBramor
