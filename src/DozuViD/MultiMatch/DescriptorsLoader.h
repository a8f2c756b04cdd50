#pragma once
// Stateless helper of the matchers: keypoint text files and the device
// descriptor matcher.
//
// Keypoint text file: "N L" then N records "y x scale orientation" followed
// by L descriptor values, separated by blanks.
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
};

} // namespace DozuViD
