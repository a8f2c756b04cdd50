// Command-line runs of the Multi-ICP registration for the side-by-side
// script (bench/multi-icp-peers.py).
//
//   multi_icp_tool make N DIR
//       six clouds of N points on overlapping strips of a wavy 12 x 4 m
//       surface (strip k over x in [1.5 k, 1.5 k + 4.5], 2 mm of noise),
//       cloud k > 0 moved by a known rigid motion: DIR/cloud-k.bin (raw
//       little-endian doubles, x y z per point) and DIR/truth.txt (the
//       motion of each cloud, 16 numbers a line, row by row)
//   multi_icp_tool pieces N DIR
//       a dense cloud of N points on a wavy 9 x 9 m surface (1 mm of noise)
//       cut into a 3 x 3 grid of overlapping pieces (each cell grown by 1 m
//       on every side: a corner piece shares a quarter of itself with the
//       centre one), every piece but the centre (4) turned by 2.6 to 4.9
//       degrees about its centre and shifted by 0.5 to 1.9 % of the scene's
//       diagonal: DIR/cloud-k.bin and DIR/truth.txt as for make
//   multi_icp_tool sample DIR SAMPLES
//       samples every cloud to about SAMPLES points as the wizard does
//       (DIR/sample-k.bin); prints "sample_seconds" and "sample_peak_bytes"
//       (this process's peak resident size, the full clouds included)
//   multi_icp_tool run DIR DISTANCE ITERATIONS
//       reads the samples as the peer does, runs the pairwise stage along
//       the chain k -> k - 1 and the global minimisation over every
//       overlapping pair (k with k - 1 and k - 2), cloud 0 the reference;
//       prints
//       "pairwise_seconds", "global_seconds", "seconds" (both stages),
//       "rotation_error_deg" and "translation_error" (the worst cloud against
//       the truth; "pairwise_..." after the first stage), "peak_bytes" (the
//       process's peak resident size)
//   multi_icp_tool default DIR REFERENCE
//       the wizard's default run on the samples: the automatic pairing with
//       cloud REFERENCE as reference, its distance, the wizard's default
//       parameters; writes DIR/pairs.txt (moving target, a line) and
//       DIR/distance.txt for the peer and prints "pairing_seconds",
//       "seconds" (pairing and registration), "rounds", "converged",
//       "rotation_error_deg", "translation_error" (the worst piece that
//       the check did not refuse), "scene_size" (the diagonal of the
//       samples' bounding box) and "peak_bytes"; then each piece's error
//       and check and its pose, the counts "registered", "refused" and
//       "wrongly_registered" (passed the check, yet off its truth by more
//       than 0.01 degrees or 0.1 % of the diagonal), "uncovered" (a
//       registered piece whose error is above three times its reported
//       deviations; a refused piece's reason states its deviations beside
//       the bound it missed), "succeeded" and the run's message
//   multi_icp_tool truth DIR REFERENCE
//       where the minimisation settles when it starts on the truth: the
//       automatic pairing as for default, every piece at its true pose, the
//       last round's point-to-plane steps at the floor distance; prints per
//       piece its error ("deg" and the worst point's shift), its turn
//       deviation, how the error's axis lines up with the least fixed turn
//       ("cos") and the error's squared Mahalanobis distance under the
//       pose covariance ("mahalanobis2", about 6 on average when the
//       covariance is right), then the count "over_bound" (off by more than
//       0.01 degrees or 0.1 % of the diagonal) and "uncovered"
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#include "InterfaceCore/Registration/IcpPairwise.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "InterfaceCore/Registration/MultiIcpPairing.h"
#include "InterfaceCore/Registration/MultiIcpRegistration.h"
#include "ProcessMemory.h"
#include "VeskCore/Logger.h"
#include "VeskSBA/ICPBundleOptimizer.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

namespace {

constexpr int kClouds = 6;
constexpr int kPieces = 9;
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

// Cloud k moved by M into DIR/cloud-k.bin, and M as a line of the truth.
bool writeMoved(const std::string& dir, int k, const Eigen::Matrix4d& M, const Eigen::MatrixXd& points,
                std::ostream& truth)
{
    const Eigen::MatrixXd moved = (M.topLeftCorner<3, 3>() * points).colwise() + M.topRightCorner<3, 1>();
    if (!writePoints(cloudPath(dir, "cloud", k), moved))
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            truth << (r || c ? " " : "") << M(r, c);
    truth << "\n";
    return true;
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
        if (!writeMoved(dir, k, M, points, truth))
            return 2;
    }
    return truth ? 0 : 2;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The number of clouds in DIR: the lines of its truth.
int cloudCount(const std::string& dir)
{
    std::ifstream truth(dir + "/truth.txt");
    int lines = 0;
    for (std::string line; std::getline(truth, line);)
        lines += line.empty() ? 0 : 1;
    return lines;
}

std::vector<Eigen::Matrix4d> readTruth(const std::string& dir, int count)
{
    std::vector<Eigen::Matrix4d> truths;
    std::ifstream truth(dir + "/truth.txt");
    for (int k = 0; k < count; ++k) {
        Eigen::Matrix4d M;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                truth >> M(r, c);
        truths.push_back(M);
    }
    return truth ? truths : std::vector<Eigen::Matrix4d>();
}

int pieces(long n, const std::string& dir)
{
    Eigen::MatrixXd dense(3, n);
    for (long i = 0; i < n; ++i) {
        const double x = 9.0 * uniform(), y = 9.0 * uniform();
        dense.col(i) << x + 0.001 * gaussian(), y + 0.001 * gaussian(), height(x, y) + 0.001 * gaussian();
    }
    const double diagonal = (dense.rowwise().maxCoeff() - dense.rowwise().minCoeff()).norm();
    std::ofstream truth(dir + "/truth.txt");
    int moved = 0;
    for (int k = 0; k < kPieces; ++k) {
        const double x0 = 3.0 * (k % 3) - 1.0, y0 = 3.0 * (k / 3) - 1.0;
        std::vector<Eigen::Index> kept;
        for (Eigen::Index i = 0; i < dense.cols(); ++i)
            if (dense(0, i) >= x0 && dense(0, i) <= x0 + 5.0 && dense(1, i) >= y0 && dense(1, i) <= y0 + 5.0)
                kept.push_back(i);
        Eigen::MatrixXd points(3, static_cast<Eigen::Index>(kept.size()));
        for (std::size_t j = 0; j < kept.size(); ++j)
            points.col(static_cast<Eigen::Index>(j)) = dense.col(kept[j]);
        Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
        if (k != 4) {
            const double share = moved++ / 7.0;
            const Eigen::Vector3d axis = Eigen::Vector3d(std::sin(k + 1.0), std::cos(2.0 * k), 1.0).normalized();
            const Eigen::Vector3d centre = points.rowwise().mean();
            const Eigen::Matrix3d R =
                Eigen::AngleAxisd((2.6 + 2.3 * share) * M_PI / 180, axis).toRotationMatrix();
            const Eigen::Vector3d shift =
                (0.005 + 0.014 * share) * diagonal *
                Eigen::Vector3d(std::cos(2.1 * k), std::sin(2.1 * k), 0.3).normalized();
            M.topLeftCorner<3, 3>() = R;
            M.topRightCorner<3, 1>() = centre - R * centre + shift;
        }
        if (!writeMoved(dir, k, M, points, truth))
            return 2;
    }
    return truth ? 0 : 2;
}

int sample(const std::string& dir, int samples)
{
    std::vector<Eigen::MatrixXd> points;
    const int clouds = cloudCount(dir);
    for (int k = 0; k < clouds; ++k) {
        points.push_back(readPoints(cloudPath(dir, "cloud", k)));
        if (points.back().cols() == 0)
            return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    for (Eigen::MatrixXd& p : points)
        p = IcpPointSets::samplePoints(p, static_cast<std::uint32_t>(samples));
    const double sampling = seconds(start);
    for (int k = 0; k < clouds; ++k)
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
        if (k >= 2)
            neighbours(k, k - 2) = 1;
    }
    const double pairwise = seconds(start);
    const double pairwisePeak = peakResidentBytes();
    const std::vector<Eigen::Matrix4d> truths = readTruth(dir, kClouds);
    if (truths.empty())
        return 2;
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

// The folder's samples and true poses; false when one is missing or the
// reference is not one of the pieces.
bool readSamplesAndTruth(const std::string& dir, int reference, std::vector<Eigen::MatrixXd>& points,
                         std::vector<Eigen::Matrix4d>& truths)
{
    const int clouds = cloudCount(dir);
    for (int k = 0; k < clouds; ++k) {
        points.push_back(readPoints(cloudPath(dir, "sample", k)));
        if (points.back().cols() == 0)
            return false;
    }
    truths = readTruth(dir, clouds);
    return !truths.empty() && reference >= 0 && reference < clouds;
}

int defaultRun(const std::string& dir, int reference)
{
    std::vector<Eigen::MatrixXd> points;
    std::vector<Eigen::Matrix4d> truths;
    if (!readSamplesAndTruth(dir, reference, points, truths))
        return 2;
    const int clouds = static_cast<int>(points.size());
    const auto start = std::chrono::steady_clock::now();
    const MultiIcpPairing::Result pairing = MultiIcpPairing::compute(points, reference, -1);
    const double pairingSeconds = seconds(start);
    MultiIcpRegistration::Parameters parameters;
    parameters.distance = pairing.distance;
    const MultiIcpRegistration::Summary summary =
        MultiIcpRegistration::solve(points, pairing.pairs, parameters, nullptr);
    const double total = seconds(start);
    std::printf("message %s\n", summary.message.toStdString().c_str());
    // A failed run moves nothing; its pieces' checks still count.
    const std::vector<Eigen::Matrix4d> poses =
        summary.succeeded ? summary.transformations
                          : std::vector<Eigen::Matrix4d>(static_cast<std::size_t>(clouds), Eigen::Matrix4d::Identity());
    if (summary.objects.size() != static_cast<std::size_t>(clouds)) {
        std::printf("succeeded 0\n");
        return 0;
    }
    std::ofstream pairs(dir + "/pairs.txt");
    for (const auto& p : pairing.pairs)
        pairs << p.first << " " << p.second << "\n";
    std::ofstream(dir + "/distance.txt") << pairing.distance << "\n";
    Eigen::Vector3d low = points[0].rowwise().minCoeff(), high = points[0].rowwise().maxCoeff();
    for (const Eigen::MatrixXd& p : points) {
        low = low.cwiseMin(p.rowwise().minCoeff());
        high = high.cwiseMax(p.rowwise().maxCoeff());
    }
    const double diagonal = (high - low).norm();
    // Relative to the reference's pose: the truth leaves it where it is.
    // The errors are of the registered pieces; a piece off its truth by
    // more than 0.01 degrees or 0.1 % of the diagonal that the check passed
    // is counted as wrongly registered.
    const Eigen::Matrix4d base = poses[static_cast<std::size_t>(reference)].inverse();
    double rotation = 0, translation = 0;
    int registered = 0, refused = 0, wrong = 0, misses = 0, uncovered = 0;
    std::string each;
    for (int k = 0; k < clouds; ++k) {
        const auto& check = summary.objects[static_cast<std::size_t>(k)];
        const Eigen::Matrix4d residual = base * poses[static_cast<std::size_t>(k)] * truths[k];
        const double r = Eigen::AngleAxisd(Eigen::Matrix3d(residual.topLeftCorner<3, 3>())).angle() * 180 / M_PI;
        // The worst point's displacement over the piece.
        const Eigen::MatrixXd p = points[static_cast<std::size_t>(k)];
        const Eigen::MatrixXd truthPoints =
            (truths[k].topLeftCorner<3, 3>().transpose() * (p.colwise() - truths[k].topRightCorner<3, 1>()));
        const Eigen::MatrixXd ours = (residual.topLeftCorner<3, 3>() * truthPoints).colwise() +
                                     residual.topRightCorner<3, 1>();
        const double t = (ours - truthPoints).colwise().norm().maxCoeff();
        if (check.moving && !check.registered) {
            ++refused;
            // Where the run had left it: a refused piece on its truth is a miss.
            const Eigen::Matrix4d atRun = base * check.reached * truths[k];
            const double rr = Eigen::AngleAxisd(Eigen::Matrix3d(atRun.topLeftCorner<3, 3>())).angle() * 180 / M_PI;
            const Eigen::MatrixXd runPoints =
                (atRun.topLeftCorner<3, 3>() * truthPoints).colwise() + atRun.topRightCorner<3, 1>();
            const double rt = (runPoints - truthPoints).colwise().norm().maxCoeff();
            const bool miss = rr <= 0.01 && rt <= 1e-3 * diagonal;
            misses += miss;
            std::printf("piece %d as the run left it: %.4f deg, %.5f%s\n", k, rr, rt, miss ? " (a miss)" : "");
        } else {
            registered += check.moving;
            rotation = std::max(rotation, r);
            translation = std::max(translation, t);
            wrong += r > 0.01 || t > 1e-3 * diagonal;
            uncovered += check.moving && (r > 3 * check.turnDeviation || t > 3 * check.shiftDeviation);
        }
        char line[256];
        std::snprintf(line, sizeof line,
                      "piece %d %s: %.4f deg, %.5f; overlap %.3f residual %.3g deviation %.3g deg, %.3g\n", k,
                      !check.moving ? "fixed" : check.registered ? "registered" : "refused", r, t, check.overlap,
                      check.residual, check.turnDeviation, check.shiftDeviation);
        each += line;
        // The pose itself, to compare runs at different thread counts.
        each += "pose " + std::to_string(k);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                std::snprintf(line, sizeof line, " %.17g", poses[static_cast<std::size_t>(k)](r, c));
                each += line;
            }
        each += "\n";
    }
    std::string pairText;
    for (const auto& p : pairing.pairs)
        pairText += std::to_string(p.first) + ">" + std::to_string(p.second) + " ";
    std::printf("pairs %s\n%s", pairText.c_str(), each.c_str());
    std::printf("succeeded %d\nregistered %d\nrefused %d\nwrongly_registered %d\nmissed %d\nuncovered %d\n",
                summary.succeeded ? 1 : 0, registered, refused, wrong, misses, uncovered);
    std::printf("distance %.6g\npairing_seconds %.6f\nseconds %.6f\nrounds %d\nconverged %d\n", pairing.distance,
                pairingSeconds, total, summary.rounds, summary.converged ? 1 : 0);
    std::printf("rotation_error_deg %.6g\ntranslation_error %.6g\nscene_size %.6g\npeak_bytes %.0f\n", rotation,
                translation, (high - low).norm(), peakResidentBytes());
    return 0;
}


// The bounding box diagonal of the samples together.
double diagonalOf(const std::vector<Eigen::MatrixXd>& points)
{
    Eigen::Vector3d low = points[0].rowwise().minCoeff(), high = points[0].rowwise().maxCoeff();
    for (const Eigen::MatrixXd& p : points) {
        low = low.cwiseMin(p.rowwise().minCoeff());
        high = high.cwiseMax(p.rowwise().maxCoeff());
    }
    return (high - low).norm();
}

int truthRun(const std::string& dir, int reference)
{
    using M = MultiIcpRegistration;
    std::vector<Eigen::MatrixXd> points;
    std::vector<Eigen::Matrix4d> truths;
    if (!readSamplesAndTruth(dir, reference, points, truths))
        return 2;
    const int clouds = static_cast<int>(points.size());
    const MultiIcpPairing::Result pairing = MultiIcpPairing::compute(points, reference, -1);
    // The floor and the deviation's cell as the registration takes them.
    double spacing = 0, coarseSpacing = 0;
    for (const Eigen::MatrixXd& p : points) {
        spacing = std::max(spacing, IcpPointSets::spacing(p));
        coarseSpacing = std::max(coarseSpacing, IcpPointSets::spacing(IcpPointSets::samplePoints(p, M::kCoarseSamples)));
    }
    const double diagonal = diagonalOf(points);
    const double floor = std::min(pairing.distance, M::kFloorSpacings * spacing);
    std::vector<Eigen::MatrixXd> poses;
    for (int k = 0; k < clouds; ++k)
        poses.push_back(truths[static_cast<std::size_t>(reference)] * truths[static_cast<std::size_t>(k)].inverse());
    Eigen::MatrixXi neighbours = Eigen::MatrixXi::Zero(clouds, clouds);
    for (const auto& p : pairing.pairs)
        neighbours(p.first, p.second) = 1;
    VeskSBA::ICPBundleOptimizer optimizer(VeskSBA::ICPBundleOptimizer::Mode::Normalised, points, poses, neighbours,
                                          floor, nullptr);
    if (!optimizer.isValid())
        return 3;
    const auto refined =
        optimizer.refine(M::kRefinementSteps, M::kRefinedDegrees * M_PI / 180.0, M::kRefinedShare * diagonal);
    const auto deviations = optimizer.poseDeviations(M::kDeviationCellSpacings * coarseSpacing);
    std::printf("floor %.6g\nrefinement_steps %d\nrefinement_settled %d\n", floor, refined.iterations,
                refined.settled ? 1 : 0);
    const Eigen::Matrix4d base = truths[static_cast<std::size_t>(reference)].inverse();
    int over = 0, uncovered = 0;
    for (int k = 0; k < clouds; ++k) {
        if (k == reference)
            continue;
        const auto i = static_cast<std::size_t>(k);
        const Eigen::Matrix4d residual = base * Eigen::Matrix4d(poses[i]) * truths[i];
        const Eigen::AngleAxisd turn(Eigen::Matrix3d(residual.topLeftCorner<3, 3>()));
        const double degrees = turn.angle() * 180 / M_PI;
        const Eigen::MatrixXd original =
            truths[i].topLeftCorner<3, 3>().transpose() * (points[i].colwise() - truths[i].topRightCorner<3, 1>());
        const Eigen::MatrixXd back =
            (residual.topLeftCorner<3, 3>() * original).colwise() + residual.topRightCorner<3, 1>();
        const double shift = (back - original).colwise().norm().maxCoeff();
        const VeskSBA::ICPBundleOptimizer::PoseDeviation& d = deviations[i];
        // The error as the covariance's small motion: a turn about the
        // centre and the centre's shift, in the common frame.
        Eigen::Matrix<double, 6, 1> error;
        error << turn.axis() * turn.angle(),
            residual.topLeftCorner<3, 3>() * d.centre + residual.topRightCorner<3, 1>() - d.centre;
        double mahalanobis2 = 0, alignment = 0;
        if (d.determined) {
            const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 6, 6>> full(d.covariance);
            for (int j = 0; j < 6; ++j)
                if (full.eigenvalues()[j] > 1e-14 * full.eigenvalues()[5])
                    mahalanobis2 += std::pow(full.eigenvectors().col(j).dot(error), 2) / full.eigenvalues()[j];
            const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> turns(
                Eigen::Matrix3d(d.covariance.topLeftCorner<3, 3>()));
            alignment = std::abs(turns.eigenvectors().col(2).dot(turn.axis()));
        }
        const double turnDeviation = d.turn * 180 / M_PI;
        over += degrees > 0.01 || shift > 1e-3 * diagonal;
        uncovered += !d.determined || degrees > 3 * turnDeviation || shift > 3 * d.displacement;
        std::printf("piece %d: %.4f deg, %.5f; deviation %.3g deg, %.3g; cos %.2f mahalanobis2 %.1f\n", k, degrees,
                    shift, turnDeviation, d.displacement, alignment, mahalanobis2);
    }
    std::printf("over_bound %d\nuncovered %d\n", over, uncovered);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    // MULTI_ICP_LOG=1: the registration's log lines, timed, on standard error.
    static VeskCore::LogListenerOStream errorLog(&std::cerr);
    if (std::getenv("MULTI_ICP_LOG")) {
        VeskCore::Logger::instance().setShowTime(true);
        VeskCore::Logger::instance().addListener(&errorLog, 0);
    }
    if (mode == "make" && argc == 4)
        return make(std::atol(argv[2]), argv[3]);
    if (mode == "pieces" && argc == 4)
        return pieces(std::atol(argv[2]), argv[3]);
    if (mode == "default" && argc == 4)
        return defaultRun(argv[2], std::atoi(argv[3]));
    if (mode == "truth" && argc == 4)
        return truthRun(argv[2], std::atoi(argv[3]));
    if (mode == "sample" && argc == 4)
        return sample(argv[2], std::atoi(argv[3]));
    if (mode == "run" && argc == 5)
        return run(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: multi_icp_tool make N DIR | pieces N DIR | sample DIR SAMPLES | run DIR DISTANCE ITERATIONS | "
                         "default DIR REFERENCE | truth DIR REFERENCE\n");
    return 1;
}
