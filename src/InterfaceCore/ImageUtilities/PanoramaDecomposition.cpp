/*
 * Cuts each panorama into six views and saves them beside each other under one base name. The
 * image is converted to float for warping, and each view is rounded back to bytes and encoded on
 * its own thread. The view index ties suffixes, progress texts and rotations together, so their
 * orders must agree. The callback waits for its six writes before it returns, so writes of
 * different panoramas never overlap.
 */
#include "InterfaceCore/ImageUtilities/PanoramaDecomposition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <future>

#include "DozuViD/PhotoFile.h"
#include "MobCuda/EquirectangularFaces.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"

namespace {

const char* const kProgressTexts[6] = {"Extracted front view", "Extracted right view", "Extracted back view",
                                       "Extracted left view",  "Extracted top view",   "Extracted down view"};

MobImage<float> toFloat(const MobImage<unsigned char>& image)
{
    MobImage<float> out(image.mWidth, image.mHeight, image.mDepth, image.mChannels, -1.0f);
    // A signed count and index suit the OpenMP loop. Every element is overwritten, so the fill
    // value -1 does not remain.
    const std::int64_t n = static_cast<std::int64_t>(image.elementCount());
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < n; ++i)
        out.mData[i] = image.mData[i];
    return out;
}

MobImage<unsigned char> toBytes(const MobImage<float>& image)
{
    MobImage<unsigned char> out(image.mWidth, image.mHeight, image.mDepth, image.mChannels, 0);
    const std::int64_t n = static_cast<std::int64_t>(image.elementCount());
#pragma omp parallel for schedule(static)
    // Clamping comes first so the cast stays in range: 300 becomes 255, then 255.5, and is cut to
    // 255. Adding a half makes the cut round to nearest, as 127.6 becomes 128.
    for (std::int64_t i = 0; i < n; ++i)
        out.mData[i] = static_cast<unsigned char>(std::clamp(image.mData[i], 0.0f, 255.0f) + 0.5f);
    return out;
}

} // namespace

const std::vector<std::string>& PanoramaDecomposition::viewSuffixes()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const std::vector<std::string> suffixes = {"_front", "_right", "_back", "_left", "_top", "_down"};
    return suffixes;
}

void PanoramaDecomposition::viewSize(unsigned int width, unsigned int height, unsigned int& viewWidth,
                                     unsigned int& viewHeight)
{
    // Fractions are dropped: 8000 x 4000 gives 2000 x 2000, and a width of 4098 gives 1024. A
    // width below 4 or a height below 2 gives 0, which run refuses.
    viewWidth = static_cast<unsigned int>(width * 0.25);
    viewHeight = static_cast<unsigned int>(height * 0.5);
}

UtilityJobSummary PanoramaDecomposition::run(const std::vector<std::string>& files, const std::string& folder,
                                             VeskCore::ProgressBar* progress, const FileUtilityFlags& flags,
                                             float fovDegrees)
{
    return runFileUtility(files, progress, flags, [&](const std::string& path, UtilityJobSummary& summary) {
        MobImage<float> panorama;
        try {
            panorama = toFloat(DozuViD::PhotoFile::decodePlanar(path));
        } catch (const std::exception& e) {
            VeskCore::logLine("Unable to read " + path + ": " + e.what());
            summary.failures.push_back(path + ": " + e.what());
            return;
        }
        unsigned int width = 0, height = 0;
        viewSize(panorama.mWidth, panorama.mHeight, width, height);
        if (width == 0 || height == 0) {
            summary.failures.push_back(path + ": the panorama is too small");
            return;
        }
        if (progress)
            progress->resetTicks(6, "Extracting views");
        const std::string base = folder + "/" + baseNameOf(path);
        const std::string extension = "." + suffixOf(path);
        // Each view is encoded on a thread of its own while the next one is
        // warped; the files are checked once all are written.
        std::vector<std::future<bool>> writes;
        std::vector<std::string> targets;
        for (int k = 0; k < 6; ++k) {
            MobImage<float> view;
            warpPanoramaFace(view, panorama, width, height, cubeViewRotation(k), fovDegrees);
            targets.push_back(base + viewSuffixes()[k] + extension);
            // The thread owns its bytes and its path: view ends with this iteration, and targets
            // may move its strings as it grows. The future is stored because the destructor of one
            // from std::async waits for the thread, which would make the writes sequential.
            writes.push_back(std::async(std::launch::async, [bytes = toBytes(view), target = targets.back()] {
                try {
                    return DozuViD::PhotoFile::savePlanar(bytes, target);
                } catch (const std::exception&) {
                    // An exception becomes false here, so get() below does not rethrow it and the
                    // other results are still collected.
                    return false;
                }
            }));
            if (progress)
                progress->update(kProgressTexts[k]);
        }
        for (std::size_t k = 0; k < writes.size(); ++k) {
            // get() waits for the write; results are taken in view order, so failures are listed
            // in that order too.
            if (writes[k].get())
                ++summary.filesWritten;
            else
                summary.failures.push_back(targets[k] + ": the view could not be written");
        }
    });
}
