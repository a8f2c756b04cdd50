// Command-line runs of the cloud comparison for the side-by-side script
// (bench/cloud-compare-peers.py).
//
//   cloud_compare_tool make N reference.bin model.bin
//       two clouds of N points on a wavy 4 x 4 m surface: the reference on
//       it, the model 1 cm above it with 2 mm of noise; raw little-endian
//       doubles, x y z per point (numpy: fromfile(...).reshape(-1, 3))
//   cloud_compare_tool compare reference.bin model.bin
//       the whole comparison on two engine clouds (thinning, both records,
//       colours of every point); prints "seconds <t>" for the comparison
//       alone (reading and building the clouds are not timed), the stages'
//       times, "cpu_seconds <t>", "median <d>" and "peak_bytes <n>" (the process's peak
//       resident size, the clouds included)
//   cloud_compare_tool figures reference.bin model.bin [SAMPLES_PREFIX]
//       the figures the comparison window shows (samples, distances
//       measured and kept, cut, mean, median, RMS, maximum, the colour
//       ramp's scale), and with a
//       prefix the samples measured, as raw doubles
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "ProcessMemory.h"
#include "InterfaceCore/CloudComparison.h"
#include "VeskBramor/StereoPointCloud.h"

namespace {

std::uint64_t gState = 0x9E3779B97F4A7C15ull;

double uniform()
{
    // splitmix64
    std::uint64_t z = (gState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
}

double gaussian()
{
    return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
}

double height(double x, double y)
{
    return 0.2 * std::sin(1.5 * x) * std::cos(2.0 * y);
}

bool writeCloud(const std::string& path, long n, double lift, double noise)
{
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < n && out; ++i) {
        const double x = 4.0 * uniform(), y = 4.0 * uniform();
        const double p[3] = {x + noise * gaussian(), y + noise * gaussian(), height(x, y) + lift + noise * gaussian()};
        out.write(reinterpret_cast<const char*>(p), sizeof p);
    }
    out.close();
    return static_cast<bool>(out);
}

bool readCloud(const std::string& path, VeskBramor::StereoPointCloud& cloud)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff bytes = in.tellg();
    if (bytes <= 0 || bytes % (3 * sizeof(double)) != 0)
        return false;
    const Eigen::Index n = static_cast<Eigen::Index>(bytes / static_cast<std::streamoff>(3 * sizeof(double)));
    in.seekg(0);
    cloud.positions().resize(3, n);
    in.read(reinterpret_cast<char*>(cloud.positions().data()), bytes);
    cloud.colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, n, 128);
    return static_cast<bool>(in);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

long peakBytes() { return static_cast<long>(peakResidentBytes()); }

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make" && argc == 5) {
        const long n = std::stol(argv[2]);
        return writeCloud(argv[3], n, 0.0, 0.0) && writeCloud(argv[4], n, 0.01, 0.002) ? 0 : 1;
    }
    if (command == "compare" && argc == 4) {
        VeskBramor::StereoPointCloud reference, model;
        if (!readCloud(argv[2], reference) || !readCloud(argv[3], model)) {
            std::fprintf(stderr, "cannot read the clouds\n");
            return 1;
        }
        const CloudComparison::Colours referenceOwn = reference.getAllColors(), modelOwn = model.getAllColors();
        // The clouds' own share of the peak.
        std::printf("clouds_peak_bytes %ld\n", peakBytes());
        CloudComparison comparison;
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const VeskCore::RunSummary& summary = comparison.compare(reference, referenceOwn, model, modelOwn);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!summary.succeeded()) {
            std::fprintf(stderr, "%s\n", summary.line().c_str());
            return 1;
        }
        std::printf("seconds %.4f\n", seconds);
        std::printf("cpu_seconds %.4f\n", cpuSeconds() - cpuStart);
        for (const VeskCore::StageSummary& stage : summary.stages) {
            std::string name = stage.name;
            for (char& c : name)
                if (c == ' ')
                    c = '_';
            std::printf("stage_%s %.4f\n", name.c_str(), stage.seconds);
        }
        std::printf("median %.6g\n", comparison.surfaceDistances().median());
        std::printf("peak_bytes %ld\n", peakBytes());
        return 0;
    }
    if (command == "figures" && (argc == 4 || argc == 5)) {
        VeskBramor::StereoPointCloud reference, model;
        if (!readCloud(argv[2], reference) || !readCloud(argv[3], model)) {
            std::fprintf(stderr, "cannot read the clouds\n");
            return 1;
        }
        CloudComparison comparison;
        if (!comparison.measure(reference.positions(), model.positions()).succeeded()) {
            std::fprintf(stderr, "%s\n", comparison.summary().line().c_str());
            return 1;
        }
        const CloudComparison::Statistics st = comparison.statistics();
        std::printf("reference_samples %lld\nmodel_samples %lld\nmeasured %lld\nkept %lld\n",
                    static_cast<long long>(st.referenceSamples), static_cast<long long>(st.modelSamples),
                    static_cast<long long>(st.measured), static_cast<long long>(st.kept));
        std::printf("cut %.9g\nmean %.9g\nmedian %.9g\nrms %.9g\nmaximum %.9g\ncolour_scale %.9g\n", st.cut, st.mean,
                    st.median, st.rms, st.maximum, comparison.scale());
        if (argc == 5) {
            // The samples measured, as raw doubles beside the prefix.
            const auto write = [](const std::string& path, const Eigen::MatrixXd& points) {
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(points.data()),
                          static_cast<std::streamsize>(points.size() * sizeof(double)));
                return static_cast<bool>(out);
            };
            if (!write(std::string(argv[4]) + "reference-samples.bin", comparison.referenceSamples()) ||
                !write(std::string(argv[4]) + "model-samples.bin", comparison.modelSamples()))
                return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: cloud_compare_tool make N reference.bin model.bin | compare reference.bin model.bin"
                         " | figures reference.bin model.bin [SAMPLES_PREFIX]\n");
    return 2;
}
