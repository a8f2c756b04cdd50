#pragma once
// One fused point of multi-view stereo: position, confidence and the
// cameras that saw it, each with its best score, in ascending camera order.
// Confidence -1 marks a halo copy during outlier removal and the lowest
// finite float a rejected point.
#include <limits>
#include <utility>
#include <vector>

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

struct VolumePoint {
    static constexpr float kHaloConfidence = -1.0f;
    static constexpr float kRejectedConfidence = std::numeric_limits<float>::lowest();

    float x = 0.0f, y = 0.0f, z = 0.0f;
    float confidence = 0.0f;
    std::vector<std::pair<DozuViD::Camera*, float>> visibility;

    bool isHalo() const { return confidence == kHaloConfidence; }
};

} // namespace VeskBramor
