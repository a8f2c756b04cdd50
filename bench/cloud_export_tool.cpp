// Command-line runs of the dense-cloud export for the side-by-side script
// (bench/cloud-export-peers.py).
//
//   cloud_export_tool make N cloud.bin
//       N points on a wavy 4 x 4 m surface with colours and normals; raw
//       little-endian records of x y z (doubles), nx ny nz (floats) and
//       r g b (bytes) per point, field by field (numpy-readable)
//   cloud_export_tool write cloud.bin out.ply
//       the dialog's export job (binary PLY with colours and normals) on an
//       engine cloud; prints "seconds <t>" for the job alone (reading and
//       building the cloud are not timed), "bytes <n>" and "peak_bytes <n>"
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <QFileInfo>

#include "ProcessMemory.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "VeskBramor/StereoPointCloud.h"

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
    VeskBramor::StereoPointCloud::Matrix3Xd p(3, n);
    VeskBramor::StereoPointCloud::Matrix3Xf normals(3, n);
    VeskBramor::StereoPointCloud::Matrix3Xb colors(3, n);
    for (long i = 0; i < n; ++i) {
        const double x = 4 * uniform(), y = 4 * uniform();
        p.col(i) << x, y, 0.1 * std::sin(3 * x) * std::cos(2 * y);
        normals.col(i) = Eigen::Vector3f(-0.3f * std::cos(3.0f * float(x)), 0.2f * std::sin(2.0f * float(y)), 1.0f)
                             .normalized();
        colors.col(i) << std::uint8_t(60 * x), std::uint8_t(60 * y), 128;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(sizeof(double) * 3 * n));
    out.write(reinterpret_cast<const char*>(normals.data()), std::streamsize(sizeof(float) * 3 * n));
    out.write(reinterpret_cast<const char*>(colors.data()), std::streamsize(3 * n));
    return out ? 0 : 1;
}

int write(const char* in, const char* out)
{
    std::ifstream file(in, std::ios::binary | std::ios::ate);
    const long n = long(file.tellg()) / (3 * 8 + 3 * 4 + 3);
    file.seekg(0);
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, n);
    cloud->normals().resize(3, n);
    cloud->colors().resize(3, n);
    file.read(reinterpret_cast<char*>(cloud->positions().data()), std::streamsize(sizeof(double) * 3 * n));
    file.read(reinterpret_cast<char*>(cloud->normals().data()), std::streamsize(sizeof(float) * 3 * n));
    file.read(reinterpret_cast<char*>(cloud->colors().data()), std::streamsize(3 * n));
    if (!file)
        return 1;
    PointCloudExportRequest request;
    request.fileName = QString::fromLocal8Bit(out);
    request.cloud = cloud;
    const auto start = std::chrono::steady_clock::now();
    const ExportSummary summary = ModelExportJobs::runPointCloudExport(request, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!summary.succeeded()) {
        std::fprintf(stderr, "%s\n", summary.message().c_str());
        return 1;
    }
    std::printf("seconds %.6f\nbytes %lld\npeak_bytes %.0f\n", seconds, (long long)QFileInfo(request.fileName).size(),
                peakResidentBytes());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return make(std::atol(argv[2]), argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "write") == 0)
        return write(argv[2], argv[3]);
    std::fprintf(stderr, "usage: cloud_export_tool make N cloud.bin | write cloud.bin out.ply\n");
    return 2;
}
