#pragma once
// Gives a camera keypoints from a text file beside its photograph instead of
// extracting them: IMG.float, else IMG.bool (same text form).
#include <string>

#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace DozuViD {

class Camera;

class KeypointLoader {
public:
    KeypointLoader(const VeskCore::Pointer0<Camera>& camera, const VeskCore::Settings* settings);
    virtual ~KeypointLoader();

    void load();
    void run() { load(); }
    bool loadFloatKeypoints();
    bool loadBoolKeypoints();

    // The path up to and including its last '.', then the extension.
    static std::string replaceExtension(const std::string& path, const std::string& extension);

private:
    VeskCore::Pointer0<Camera> mCamera;
    const VeskCore::Settings* mSettings;
};

} // namespace DozuViD
