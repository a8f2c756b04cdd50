/*
 * Fills a camera with keypoints from a text file whose path is the image path with another
 * extension. Loading tries the float file first and the bool file only if that fails, and stops at
 * the first one read; both go through the same DescriptorsLoader reader.
 */
#include "DozuViD/MultiMatch/KeypointLoader.h"

#include "DozuViD/Camera.h"
#include "DozuViD/MultiMatch/DescriptorsLoader.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "VeskCore/Assert.h"

namespace DozuViD {

KeypointLoader::KeypointLoader(const VeskCore::Pointer0<Camera>& camera, const VeskCore::Settings* settings)
    : mCamera(camera), mSettings(settings)
{
    VESK_ASSERT(mCamera, "Invalid input.");
    VESK_ASSERT(!mCamera || mCamera->isImageValid(), "Image error.");
}

KeypointLoader::~KeypointLoader() = default;

std::string KeypointLoader::replaceExtension(const std::string& path, const std::string& extension)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path + extension;
    // With the extension "float", dir/IMG.jpg becomes dir/IMG.float.
    return path.substr(0, dot + 1) + extension;
}

bool KeypointLoader::loadFloatKeypoints()
{
    DescriptorsLoader loader;
    // Errors stay unreported here because load still has the other file to try.
    return loader.loadKeypoints(replaceExtension(mCamera->getImagePath(), "float"), mCamera, false);
}

bool KeypointLoader::loadBoolKeypoints()
{
    DescriptorsLoader loader;
    return loader.loadKeypoints(replaceExtension(mCamera->getImagePath(), "bool"), mCamera, false);
}

void KeypointLoader::load()
{
    // The two loaders dereference mCamera untested, so the null check comes before them.
    if (!mCamera)
        return;
    if (loadFloatKeypoints()) {
        logLine("Floating point keypoints loaded.");
        return;
    }
    if (loadBoolKeypoints()) {
        logLine("Boolean keypoints loaded.");
        return;
    }
    VESK_ASSERT(false, "No valid keypoints here!");
}

} // namespace DozuViD
