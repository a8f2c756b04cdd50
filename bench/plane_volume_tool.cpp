// The volume against a plane of the measurement tools on one large cloud,
// for the side-by-side script bench/plane-volume-peers.py:
//   plane_volume_tool make N points.bin   N points uniform over the surface
//       of the box [0, 2] x [0, 3] x [0, 4] (by area)
//   plane_volume_tool measure points.bin  PlaneVolume against z = 0 (normal
//       +z, the square of the box's largest side), as the volume window
//       measures it; the truth is 24.
// Prints "seconds", "cpu_seconds", "volume", "error" (to 24) and
// "peak_bytes".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "InterfaceCore/Measurements/PlaneVolume.h"
#include "ProcessMemory.h"

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

} // namespace

int main(int argc, char** argv)
{
    const double size[3] = {2, 3, 4};
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        const long n = std::stol(argv[2]);
        // Faces by area: the pair across axis a has area size[b] * size[c].
        double area[3], total = 0;
        for (int a = 0; a < 3; ++a)
            total += area[a] = 2 * size[(a + 1) % 3] * size[(a + 2) % 3];
        std::mt19937_64 engine(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::ofstream out(argv[3], std::ios::binary);
        std::vector<double> block;
        for (long i = 0; i < n; ++i) {
            double pick = unit(engine) * total;
            int a = 0;
            while (a < 2 && pick > area[a])
                pick -= area[a++];
            double p[3];
            p[a] = unit(engine) < 0.5 ? 0.0 : size[a];
            p[(a + 1) % 3] = unit(engine) * size[(a + 1) % 3];
            p[(a + 2) % 3] = unit(engine) * size[(a + 2) % 3];
            block.insert(block.end(), p, p + 3);
            if (block.size() >= 3 << 20 || i + 1 == n) {
                out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * sizeof(double)));
                block.clear();
            }
        }
        return out ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "measure") == 0) {
        std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
        const std::streamsize bytes = in.tellg();
        in.seekg(0);
        PlaneVolume::Input input;
        input.points.resize(3, bytes / std::streamsize(3 * sizeof(double)));
        if (!in.read(reinterpret_cast<char*>(input.points.data()), std::streamsize(input.points.size() * sizeof(double))))
            return 1;
        input.plane = Eigen::Vector4d(0, 0, 1, 0);
        input.origin = Eigen::Vector3d(1, 1.5, 0);
        input.width = input.height = 4;
        const double cpu = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const PlaneVolume::Result result = PlaneVolume::compute(input);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("seconds %.6f\ncpu_seconds %.6f\nvolume %.6f\nerror %.6f\npeak_bytes %.0f\n", seconds,
                    cpuSeconds() - cpu, result.volume, std::abs(result.volume - 24.0), peakResidentBytes());
        return result.succeeded() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: plane_volume_tool make N points.bin | measure points.bin\n");
    return 2;
}
