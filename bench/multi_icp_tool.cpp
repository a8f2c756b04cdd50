// Command-line runs of the Multi-ICP registration for the side-by-side
// script (bench/multi-icp-peers.py).
//
//   multi_icp_tool make N DIR
//       six clouds of N points on overlapping strips of a wavy 12 x 4 m
//       surface (strip k over x in [1.5 k, 1.5 k + 4.5], 2 mm of noise),
//       cloud k > 0 moved by a known rigid motion: DIR/cloud-k.bin (raw
//       little-endian doubles, x y z per point) and DIR/truth.txt (the
//       motion of each cloud, 16 numbers a line, row by row)
//   multi_icp_tool sample DIR SAMPLES
//       samples every cloud to about SAMPLES points as the wizard does
//       (DIR/sample-k.bin); prints "sample_seconds" and "sample_peak_bytes"
//       (this process's peak resident size, the full clouds included)
//   multi_icp_tool run DIR DISTANCE ITERATIONS
//       reads the samples as the peer does, pairs cloud k with cloud k - 1
//       and runs both stages with cloud 0 as reference; prints
//       "pairwise_seconds", "global_seconds", "seconds" (both stages),
//       "rotation_error_deg" and "translation_error" (the worst cloud against
//       the truth; "pairwise_..." after the first stage), "peak_bytes" (the
//       process's peak resident size)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Geometry>

#include "InterfaceCore/Registration/IcpPairwise.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "ProcessMemory.h"
#include "VeskSBA/ICPBundleOptimizer.h"

namespace {

constexpr int kClouds = 6;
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

double gaussian() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }

double height(double x, double y)
{
    return 0.2 * std::sin(1.5 * x) * std::cos(2.0 * y) + 0.1 * std::sin(3.1 * x + 1.3 * y);
}

Eigen::Matrix4d motion(int k)
{
    if (k == 0)
        return Eigen::Matrix4d::Identity();
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    const Eigen::Vector3d axis = Eigen::Vector3d(std::sin(k), std::cos(2.0 * k), 1.0).normalized();
    const Eigen::Vector3d centre(1.5 * k + 2.25, 2.0, 0.0);
    const Eigen::Matrix3d R = Eigen::AngleAxisd((1.0 + 0.3 * k) * M_PI / 180, axis).toRotationMatrix();
    M.topLeftCorner<3, 3>() = R;
    M.topRightCorner<3, 1>() = centre - R * centre + 0.02 * Eigen::Vector3d(std::cos(k), std::sin(k), 0.5);
    return M;
}

std::string cloudPath(const std::string& dir, const char* stem, int k)
{
    return dir + "/" + stem + "-" + std::to_string(k) + ".bin";
}

bool writePoints(const std::string& path, const Eigen::MatrixXd& points)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(points.data()), static_cast<std::streamsize>(points.size() * 8));
    out.close();
    return static_cast<bool>(out);
}

Eigen::MatrixXd readPoints(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<Eigen::Index>(in.tellg());
    Eigen::MatrixXd points(3, bytes / 24);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(points.data()), points.size() * 8);
    return in ? points : Eigen::MatrixXd(3, 0);
}

int make(long n, const std::string& dir)
{
    std::ofstream truth(dir + "/truth.txt");
    for (int k = 0; k < kClouds; ++k) {
        Eigen::MatrixXd points(3, n);
        for (long i = 0; i < n; ++i) {
            const double x = 1.5 * k + 4.5 * uniform(), y = 4.0 * uniform();
            points.col(i) << x + 0.002 * gaussian(), y + 0.002 * gaussian(), height(x, y) + 0.002 * gaussian();
        }
        const Eigen::Matrix4d M = motion(k);
        points = (M.topLeftCorner<3, 3>() * points).colwise() + M.topRightCorner<3, 1>();
        if (!writePoints(cloudPath(dir, "cloud", k), points))
            return 2;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                truth << (r || c ? " " : "") << M(r, c);
        truth << "\n";
    }
    return truth ? 0 : 2;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int sample(const std::string& dir, int samples)
{
    std::vector<Eigen::MatrixXd> points;
    for (int k = 0; k < kClouds; ++k) {
        points.push_back(readPoints(cloudPath(dir, "cloud", k)));
        if (points.back().cols() == 0)
            return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    for (Eigen::MatrixXd& p : points)
        p = IcpPointSets::samplePoints(p, static_cast<std::uint32_t>(samples));
    const double sampling = seconds(start);
    for (int k = 0; k < kClouds; ++k)
        if (!writePoints(cloudPath(dir, "sample", k), points[static_cast<std::size_t>(k)]))
            return 2;
    std::printf("sample_seconds %.6f\nsample_peak_bytes %.0f\n", sampling, peakResidentBytes());
    return 0;
}

int run(const std::string& dir, double distance, int iterations)
{
    std::vector<Eigen::MatrixXd> points;
    for (int k = 0; k < kClouds; ++k) {
        points.push_back(readPoints(cloudPath(dir, "sample", k)));
        if (points.back().cols() == 0)
            return 2;
    }
    // The stages as MultiIcpRegistration::run performs them, timed apart.
    auto start = std::chrono::steady_clock::now();
    std::vector<Eigen::MatrixXd> poses(kClouds, Eigen::MatrixXd::Identity(4, 4));
    IcpPairwise::Options options;
    options.iterations = iterations;
    options.maxDistance = distance;
    options.relativeError = 1e-8;
    Eigen::MatrixXi neighbours = Eigen::MatrixXi::Zero(kClouds, kClouds);
    std::string pairIterations;
    for (int k = 1; k < kClouds; ++k) {
        const auto moved = [](const Eigen::MatrixXd& T, const Eigen::MatrixXd& p) -> Eigen::MatrixXd {
            return (T.topLeftCorner(3, 3) * p).colwise() + Eigen::Vector3d(T.block(0, 3, 3, 1));
        };
        const IcpPairwise::Outcome outcome =
            IcpPairwise::registerPoints(moved(poses[k], points[k]), moved(poses[k - 1], points[k - 1]), options);
        poses[k] = outcome.transformation * poses[k];
        pairIterations += std::to_string(outcome.iterations) + (outcome.converged ? "" : "*") + " ";
        neighbours(k, k - 1) = 1;
    }
    const double pairwise = seconds(start);
    const double pairwisePeak = peakResidentBytes();
    std::vector<Eigen::Matrix4d> truths;
    {
        std::ifstream truth(dir + "/truth.txt");
        for (int k = 0; k < kClouds; ++k) {
            Eigen::Matrix4d M;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    truth >> M(r, c);
            truths.push_back(M);
        }
        if (!truth)
            return 2;
    }
    // The worst rotation (degrees) and translation of pose x truth.
    const auto errors = [&truths](const std::vector<Eigen::MatrixXd>& estimate) {
        double rotation = 0, translation = 0;
        for (int k = 0; k < kClouds; ++k) {
            const Eigen::Matrix4d residual = Eigen::Matrix4d(estimate[static_cast<std::size_t>(k)]) * truths[k];
            rotation = std::max(rotation,
                                Eigen::AngleAxisd(Eigen::Matrix3d(residual.topLeftCorner<3, 3>())).angle() * 180 / M_PI);
            translation = std::max(translation, residual.topRightCorner<3, 1>().norm());
        }
        return std::make_pair(rotation, translation);
    };
    const auto afterPairwise = errors(poses);
    start = std::chrono::steady_clock::now();
    VeskSBA::ICPBundleOptimizer optimizer(VeskSBA::ICPBundleOptimizer::Mode::Normalised, points, poses, neighbours,
                                          distance, nullptr);
    optimizer.setIterations(10, static_cast<unsigned int>(iterations));
    optimizer.setThresholds(1e-8, 0.001, 1e-8);
    if (!optimizer.optimize())
        return 3;
    const double global = seconds(start);

    const auto afterGlobal = errors(poses);
    std::printf("pairwise_seconds %.6f\nglobal_seconds %.6f\nseconds %.6f\n", pairwise, global, pairwise + global);
    std::printf("global_iterations %d\npairwise_rotation_error_deg %.6g\npairwise_translation_error %.6g\n",
                optimizer.getIterationCount(), afterPairwise.first, afterPairwise.second);
    // Not a number: the peers' parser skips the line.
    std::printf("pair_iterations %s(* at the limit)\n", pairIterations.c_str());
    std::printf("rotation_error_deg %.6g\ntranslation_error %.6g\npeak_bytes %.0f\npairwise_peak_bytes %.0f\n",
                afterGlobal.first, afterGlobal.second, peakResidentBytes(), pairwisePeak);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4)
        return make(std::atol(argv[2]), argv[3]);
    if (mode == "sample" && argc == 4)
        return sample(argv[2], std::atoi(argv[3]));
    if (mode == "run" && argc == 5)
        return run(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: multi_icp_tool make N DIR | sample DIR SAMPLES | run DIR DISTANCE ITERATIONS\n");
    return 1;
}
