// The polygon selection's inside test on one large cloud, for the
// side-by-side script bench/selection-peers.py:
//   selection_tool make N points.bin      N uniform points in [-10, 10]^3
//   selection_tool select points.bin      the star polygon of the script,
//       extruded along z (an orthographic view from above), as the
//       selection tools test it: its ear triangles as ray triangles.
// Prints "seconds", "cpu_seconds", "selected", "peak_bytes" and
// "extra_bytes" (the peak beyond the resident size with the cloud loaded).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "ProcessMemory.h"
#include "Rendering/RayTriangles.h"
#include "VeskCore/Math/PolygonTriangulation.h"

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// A concave five-pointed star of radius 8 (inner radius 3.5).
std::vector<VeskCore::Point2f> star()
{
    std::vector<VeskCore::Point2f> out;
    for (int k = 0; k < 10; ++k) {
        const double a = M_PI / 2 + k * M_PI / 5, r = k % 2 ? 3.5 : 8.0;
        out.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        const long n = std::stol(argv[2]);
        std::mt19937_64 engine(7);
        std::uniform_real_distribution<double> u(-10.0, 10.0);
        std::ofstream out(argv[3], std::ios::binary);
        std::vector<double> block;
        for (long i = 0; i < n; ++i) {
            for (int k = 0; k < 3; ++k)
                block.push_back(u(engine));
            if (block.size() >= 3 << 20 || i + 1 == n) {
                out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * sizeof(double)));
                block.clear();
            }
        }
        return out ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "select") == 0) {
        std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
        const long n = long(in.tellg()) / long(3 * sizeof(double));
        in.seekg(0);
        Eigen::Matrix3Xd points(3, n);
        in.read(reinterpret_cast<char*>(points.data()), std::streamsize(n * 3 * sizeof(double)));
        if (!in)
            return 1;
        resetPeakResident();
        const double base = processStatusBytes("VmRSS:");
        const double cpu = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<VeskCore::Point2f> corners;
        VeskCore::triangulatePolygon(star(), corners);
        std::vector<PickingRay> rays;
        for (const VeskCore::Point2f& c : corners) {
            PickingRay ray;
            ray.origin = Eigen::Vector3d(c.x(), c.y(), 100.0);
            ray.direction = Eigen::Vector3d(0, 0, -1);
            rays.push_back(ray);
        }
        const std::vector<std::uint8_t> mask = RayTriangles::fromRays(rays).inside(points.data(), n);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long selected = 0;
        for (std::uint8_t b : mask)
            selected += b;
        std::printf("seconds %.4f\n", seconds);
        std::printf("cpu_seconds %.4f\n", cpuSeconds() - cpu);
        std::printf("selected %ld\n", selected);
        std::printf("peak_bytes %.0f\n", peakResidentBytes());
        std::printf("extra_bytes %.0f\n", peakResidentBytes() - base);
        return 0;
    }
    std::fprintf(stderr, "usage: selection_tool make N points.bin | select points.bin\n");
    return 2;
}
