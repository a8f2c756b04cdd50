#pragma once
// Cameras from a folder of photographs and a folder of per-photo parameter
// files ("<photo file name>.ppm": the 3x4 projection matrix row by row,
// optionally followed by k1 k2 p1 p2 k3).
#include <cstdint>
#include <string>
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

class Camera;

class CamerasLoader {
public:
    using Cameras = std::vector<VeskCore::Pointer0<Camera>>;

    explicit CamerasLoader(std::int32_t counter = 1) : mCounter(counter) {}
    virtual ~CamerasLoader() = default;

    // One camera per image file of the folder (not recursive), named after
    // the file; readAllHeaders decodes every photo instead of reading the
    // PNG and JPEG headers only.
    void loadImages(const std::string& folder, Cameras& cameras, bool readAllHeaders);
    void listImages(const std::string& folder, Cameras& cameras, bool readAllHeaders)
    {
        loadImages(folder, cameras, readAllHeaders);
    }
    // Cameras without a valid parameter file (twelve finite numbers with an
    // invertible left 3 x 3 block, then up to five finite distortion terms)
    // leave the list; returns how many received their parameters.
    std::int32_t loadProjections(const std::string& folder, Cameras& cameras);
    std::int32_t loadCameras(const std::string& folder, Cameras& cameras) { return loadProjections(folder, cameras); }
    std::int32_t loadMasks(const std::string& folder, Cameras& cameras);
    std::int32_t loadCameraFile(const std::string& folder, Cameras& cameras, const std::string& fileName);

    // Upper case with the dot: ".PNG", ".JPG", ".JPEG", ".BMP", ".GIF",
    // ".PGM", ".TIF", ".TIFF".
    static bool isImageExtension(const std::string& extension);
    // Size from the first bytes of a PNG, JPEG or GIF file.
    static bool readImageSize(const std::string& path, std::int32_t& width, std::int32_t& height);

    std::int32_t getCounter() const { return mCounter; }

private:
    std::int32_t mCounter;
};

} // namespace DozuViD
