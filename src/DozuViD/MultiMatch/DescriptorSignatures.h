#pragma once
// 128-bit signatures of keypoint descriptors: the signs of their projections
// on 128 fixed random hyperplanes (one table per process), so that keypoints
// can be compared by Hamming distance before their descriptors are.
#include <vector>

namespace DozuViD {

class Camera;
class FeaturePointFrame;

// False (nothing computed) without SSE4.2, with fewer than 2 keypoints, or
// when an entry is null or its descriptor size differs from the first's.
bool computeDescriptorSignatures(const std::vector<FeaturePointFrame*>& keypoints);
// Every keypoint of the cameras, in camera order.
bool computeCameraSignatures(const std::vector<Camera*>& cameras);
bool computeDescriptorSignatures(const std::vector<Camera*>& cameras);

// The table: 128 hyperplanes of 128 floats, normal values of an MT19937
// seeded with 5489 (Marsaglia polar pairs).
const std::vector<float>& signatureHyperplanes();

} // namespace DozuViD
