#pragma once
// Stateless helper of the matchers: keypoint text files and the device
// descriptor matcher.
//
// Keypoint text file: "N L" then N records "y x scale orientation" followed
// by L descriptor values, separated by blanks. L is at most
// kMaxDescriptorLength.
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class Camera;
class FeaturePointFrame;

class DescriptorsLoader {
public:
    using Match = std::pair<FeaturePointFrame*, FeaturePointFrame*>;

    virtual ~DescriptorsLoader() = default;

    // Appends the file's keypoints to the camera's; false when the file does
    // not open ("Unable to open <path>" when reportErrors) or its header is
    // not a count and a length.
    bool loadKeypoints(const std::string& path, const VeskCore::Pointer0<Camera>& camera, bool reportErrors);
    bool readKeypoints(std::istream& stream, const VeskCore::Pointer0<Camera>& camera);
    bool saveKeypoints(const std::string& path, const VeskCore::Pointer0<Camera>& camera, bool reportErrors);
    bool writeKeypoints(std::ostream& stream, const VeskCore::Pointer0<Camera>& camera);

    static bool isSupportedDescriptorSize(int size) { return size == 64 || size == 128 || size == 256; }
    // Longest descriptor a keypoint file may declare.
    static constexpr long long kMaxDescriptorLength = 4096;

    // Device matching within labels, on the calling thread's device: every
    // candidate of A finds the two most similar of B; the score is the
    // ratio of their squared distances. counts: the candidates of A and B.
    // False when the computation failed.
    bool match(const std::vector<FeaturePointFrame*>& a, const std::vector<FeaturePointFrame*>& b,
               std::vector<Match>& matches, std::vector<float>& scores, std::pair<int, int> counts);
    bool matchSymmetric(const std::vector<FeaturePointFrame*>& a, const std::vector<FeaturePointFrame*>& b,
                        std::vector<Match>& matches, std::vector<float>& scores, std::pair<int, int> counts);
    // Best and second squared distances and indices (into B) for every
    // candidate of A, over the labels both sides hold twice or more.
    bool matchBuckets(int descriptorSize, const float* descriptorsA, const unsigned char* labelsA, int nA,
                      const float* descriptorsB, const unsigned char* labelsB, int nB, float* best, float* second,
                      int* bestIndex, int* secondIndex);
    static bool isDeviceSuitable(int device);
};

} // namespace DozuViD
