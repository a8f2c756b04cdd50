// Command-line runs of the model loader's reading and conversion for the
// side-by-side script (bench/model-load-peers.py).
//
//   model_load_tool make N cloud.ply
//       N points on a wavy 100 x 100 m surface with colours, binary
//       little-endian PLY (float x y z, uchar red green blue)
//   model_load_tool load cloud.ply
//       the loader's work off the GUI thread: the read, the checks and the
//       dense cloud of at most about 1,000,000 main points; prints
//       "seconds <t>", "read_seconds <t>" (the file alone), "points <n>"
//       (main points), "all_points <n>" and "peak_bytes <n>"
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "InterfaceCore/ModelLoading/ModelScan.h"
#include "ProcessMemory.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskIO/MeshReader.h"

namespace {

std::uint64_t gState = 0x9E3779B97F4A7C15ull;

double uniform()
{
    std::uint64_t z = (gState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
}

int make(long n, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << n
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nend_header\n";
    for (long i = 0; i < n; ++i) {
        const float p[3] = {float(100 * uniform()), float(100 * uniform()), 0.0f};
        const float z = float(2 * std::sin(0.3 * p[0]) * std::cos(0.2 * p[1]));
        const unsigned char c[3] = {std::uint8_t(2 * p[0]), std::uint8_t(2 * p[1]), 128};
        out.write(reinterpret_cast<const char*>(p), 8);
        out.write(reinterpret_cast<const char*>(&z), 4);
        out.write(reinterpret_cast<const char*>(c), 3);
    }
    return out ? 0 : 1;
}

int load(const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    VeskIO::MeshReader reader;
    if (reader.scanCount(path) < 1 || !reader.read(path, 0) || !ModelScan::problem(reader).empty()) {
        std::fprintf(stderr, "unreadable: %s\n", path);
        return 1;
    }
    const double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ModelScan scan;
    scan.convert(reader, {}, {}, "bench");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A mesh file gives no cloud: its points are counted as none.
    const long long points = scan.cloud() ? (long long)scan.cloud()->getNumPoints() : 0;
    const long long all = scan.cloud() ? points + (long long)scan.cloud()->getNumDensificationPoints() : 0;
    std::printf("seconds %.6f\nread_seconds %.6f\npoints %lld\nall_points %lld\npeak_bytes %.0f\n", seconds, readSeconds,
                points, all, peakResidentBytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return make(std::atol(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return load(argv[2]);
    std::fprintf(stderr, "usage: model_load_tool make N cloud.ply | load cloud.ply\n");
    return 2;
}
