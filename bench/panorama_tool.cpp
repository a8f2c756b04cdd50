// Command-line runs of the panorama decomposition for the side-by-side
// script (bench/panorama-peers.py).
//
//   panorama_tool make W H pano.jpg
//       a W x H equirectangular panorama of smooth colour bands (JPEG)
//   panorama_tool decompose pano.jpg folder
//       the utility's job: decoding, the six views and their files; prints
//       "seconds <t>" and "peak_bytes <n>"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/ImageUtilities/PanoramaDecomposition.h"
#include "ProcessMemory.h"

namespace {

int make(unsigned int width, unsigned int height, const char* path)
{
    MobImage<unsigned char> image(width, height, 3, 1, 0);
    for (unsigned int c = 0; c < 3; ++c)
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x)
                image.mData[image.index(x, y, c, 0)] = static_cast<unsigned char>(
                    128 + 100 * std::sin(0.004 * x * (c + 1)) * std::cos(0.003 * y * (3 - c)));
    return DozuViD::PhotoFile::savePlanar(image, path) ? 0 : 1;
}

int decompose(const char* path, const char* folder)
{
    FileUtilityFlags flags;
    const auto start = std::chrono::steady_clock::now();
    const UtilityJobSummary summary = PanoramaDecomposition::run({path}, folder, nullptr, flags);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& failure : summary.failures)
        std::fprintf(stderr, "%s\n", failure.c_str());
    std::printf("seconds %.6f\nviews %d\npeak_bytes %.0f\n", seconds, summary.filesWritten, peakResidentBytes());
    return summary.filesWritten == 6 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "make") == 0)
        return make(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "decompose") == 0)
        return decompose(argv[2], argv[3]);
    std::fprintf(stderr, "usage: panorama_tool make W H pano.jpg | decompose pano.jpg folder\n");
    return 2;
}
