// Times one operation of the dense cloud on a generated point set and
// prints "key value" lines for bench/dense-peers.py.
//
//   dense_bench_tool spacing N | reindex N M | normals N | export N FILE | import FILE
//
// Points are the golden-angle spiral on the unit sphere (the peers script
// makes the same ones); densification points are a second spiral at radius
// 1.001.
#include "VeskBramor/SmoothNormalEstimator.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Steps evenly in z while turning by a fixed angle. Equal steps in z cut equal areas from a
// sphere, so the points are spread almost evenly.
Eigen::Matrix3Xd spiral(long n, double radius)
{
    Eigen::Matrix3Xd p(3, n);
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (long i = 0; i < n; ++i) {
        // The half step keeps z off the poles: n = 4 gives 0.75, 0.25, -0.25 and -0.75. The root
        // below therefore has a positive argument.
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - z * z);
        p.col(i) << radius * r * std::cos(golden * i), radius * r * std::sin(golden * i), radius * z;
    }
    return p;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Returns 2 for a wrong command line, 1 when a file cannot be written or read, and 0 otherwise.
// Each branch prepares its input before it starts the clock.
int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    // Every operation needs argv[2]. Those that need a second operand test for it in their own
    // branch and otherwise fall through to the last else.
    if (argc < 3)
        return 2;
    const std::string op = argv[1];
    VeskBramor::StereoPointCloud cloud;
    if (op == "spacing") {
        cloud.positions() = spiral(std::atol(argv[2]), 1.0);
        const auto t = std::chrono::steady_clock::now();
        cloud.computeAverageSpacing();
        std::printf("seconds %.6f\nspacing %.9g\n", seconds(t), cloud.getAverageSpacing());
    } else if (op == "reindex" && argc >= 4) {
        cloud.positions() = spiral(std::atol(argv[2]), 1.0);
        cloud.densificationPositions() = spiral(std::atol(argv[3]), 1.001);
        // One colour column for each densification point, so that the two matrices agree in size
        // before reindex.
        cloud.densificationColors() = VeskBramor::StereoPointCloud::Matrix3Xb::Zero(3, cloud.densificationPositions().cols());
        const auto t = std::chrono::steady_clock::now();
        cloud.reindex();
        std::printf("seconds %.6f\n", seconds(t));
    } else if (op == "normals") {
        const Eigen::MatrixXd points = spiral(std::atol(argv[2]), 1.0);
        const auto t = std::chrono::steady_clock::now();
        VeskBramor::SmoothNormalEstimator estimator(points);
        estimator.estimate(0, 30);
        // Stops the clock before the error loop, which is not part of the operation measured.
        const double s = seconds(t);
        double error = 0;
        // On the unit sphere a point is its own normal. The absolute value accepts a normal
        // pointing inwards, and the min keeps a product rounded to just above 1 from making acos
        // return NaN.
        for (Eigen::Index i = 0; i < points.cols(); ++i)
            error += std::acos(std::min(1.0, std::abs(estimator.getNormals().col(i).cast<double>().dot(points.col(i)))));
        std::printf("seconds %.6f\nmean_error_deg %.6f\n", s, error / points.cols() * 180.0 / M_PI);
    } else if (op == "export" && argc >= 4) {
        const long n = std::atol(argv[2]);
        cloud.positions() = spiral(n, 1.0);
        cloud.normals() = cloud.positions().cast<float>();
        // Coordinates lie within -1 to 1, so the result fits a byte: -0.5 becomes 127.5 and is cut
        // to 127.
        cloud.colors() = (cloud.positions().array().abs() * 255).cast<std::uint8_t>();
        // One entry per point, each left as default-constructed.
        cloud.visibility().resize(static_cast<std::size_t>(n));
        const auto t = std::chrono::steady_clock::now();
        if (!cloud.exportToPly(argv[3], true, true, true))
            return 1;
        std::printf("seconds %.6f\nbytes %lld\n", seconds(t),
                    static_cast<long long>(std::filesystem::file_size(argv[3])));
    } else if (op == "import") {
        // Reads with PlyFileReader directly; the cloud above stays empty in this branch.
        PlyFileReader reader;
        const auto t = std::chrono::steady_clock::now();
        if (!reader.read(argv[2]))
            return 1;
        std::printf("seconds %.6f\npoints %lld\n", seconds(t), static_cast<long long>(reader.getVertices().cols()));
    } else {
        return 2;
    }
    return 0;
}
