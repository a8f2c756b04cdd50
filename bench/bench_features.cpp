// Feature extraction, pair matching and the robust estimator beside OpenCV.
// The photo is VESK_BENCH_PHOTO (a full-size rendered scene view, 3072 x
// 2048) or, without it, a synthetic texture of that size.
//   build/bench/bench_features --benchmark_filter=Extract
#include <benchmark/benchmark.h>

#include <omp.h>
#include <sys/resource.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "Cuda/HybridPool.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/ViewMatchWorker.h"
#include "DozuViD/MultiMatch/VivovExtractor.h"
#include "DozuViD/PhotoFile.h"
#include "DozuViD/ViewMatch.h"
#include "MobCuda/MobImageSeparableBlur.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "Platform/SystemInfo.h"
#include "VeskCore/Math/Fundamental.h"
#include "VeskCore/Math/MobSac.h"
#include "VeskCore/Settings/SettingsXml.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// A thread-count argument: 0 is every CPU this process may use.
int threadsOf(std::int64_t arg)
{
    return arg > 0 ? static_cast<int>(arg) : Platform::usableCpuCount();
}

// The variable is read on each call and wins. Without it the texture is drawn at most once a
// process, and a file left by an earlier run is used as it is, so a change to the drawing code
// shows only after that file is deleted.
std::string photoPath()
{
    if (const char* p = std::getenv("VESK_BENCH_PHOTO"))
        return p;
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "vesk-bench-photo.png").string();
        if (!std::filesystem::exists(file)) {
            const unsigned int w = 3072, h = 2048;
            // The fixed seed gives the same texture wherever it is drawn anew with the same
            // library, so keypoint counts stay comparable between runs.
            std::mt19937 rng(7);
            cv::Mat img(h, w, CV_32F, cv::Scalar(120));
            std::uniform_real_distribution<float> px(0, w), py(0, h), sig(1.5f, 12.0f), amp(-80, 80);
            cv::Mat blob;
            for (int i = 0; i < 20000; ++i) {
                const float x = px(rng), y = py(rng), s = sig(rng), a = amp(rng);
                // Each blob is cut off at three sigmas, where the Gaussian has fallen to
                // exp(-4.5), about 0.011: even the largest amplitude of 80 leaves a step below one
                // grey level. A sigma of 4 gives r = 12, a window 24 pixels wide, clipped to the
                // image.
                const int r = static_cast<int>(3 * s);
                for (int yy = std::max(0, static_cast<int>(y) - r); yy < std::min<int>(h, static_cast<int>(y) + r); ++yy)
                    for (int xx = std::max(0, static_cast<int>(x) - r); xx < std::min<int>(w, static_cast<int>(x) + r); ++xx)
                        img.at<float>(yy, xx) += a * std::exp(-((xx - x) * (xx - x) + (yy - y) * (yy - y)) / (2 * s * s));
            }
            cv::Mat out;
            // The blobs are summed in float because overlapping ones can leave the grey range for
            // a while; the conversion rounds and clamps to 0..255 once, at the end.
            img.convertTo(out, CV_8U);
            cv::imwrite(file, out);
        }
        return file;
    }();
    return path;
}

// What an extractor needs to run on the photo: a named, calibrated camera and settings that point
// to a cache directory. Building one loads the image, so the benchmarks do it before their timed
// loops. All instances share the one directory.
struct Photo {
    std::string temp = (std::filesystem::temp_directory_path() / "vesk-bench-cache/").string();
    VeskCore::SettingsXml settings;
    Pointer0<Camera> camera{new Camera};
    Photo()
    {
        std::filesystem::create_directories(temp);
        camera->loadImage(photoPath());
        camera->setName("photo");
        Pointer0<CameraCalibration> c(new CameraCalibration);
        Eigen::MatrixXd K(3, 3);
        // A focal length of 3000 pixels and the principal point at the image centre, (1536, 1024)
        // for a 3072 x 2048 photo. The size comes from the camera, so the image has to be loaded
        // first.
        K << 3000, 0, camera->getWidth() / 2.0, 0, 3000, camera->getHeight() / 2.0, 0, 0, 1;
        c->setK(K);
        camera->setCalibration(c);
        settings.setValue("Workspace", "TempPath", temp);
    }
};

// FNV-1a of every record's position, scale, response, orientations, labels
// and descriptors, in list order.
std::uint64_t recordDigest(const std::vector<VivovKeypoint*>& records)
{
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* data, std::size_t n) {
        // Works on the raw bytes, so a change in the last bit of one float gives another digest;
        // the product wraps modulo 2^64 by the rules of unsigned arithmetic.
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    };
    for (const VivovKeypoint* r : records) {
        const float f[4] = {r->getX(), r->getY(), r->getSigma(), r->getResponse()};
        add(f, sizeof f);
        // The count goes in ahead of the orientations it announces, which keeps the record
        // boundaries part of the digest. A record with two orientations adds 16 + 4 + 2 * (4 + 1 +
        // 512) = 1054 bytes.
        const int n = r->getOrientationCount();
        add(&n, sizeof n);
        for (int i = 0; i < n; ++i) {
            const float a = r->getOrientation(i);
            const unsigned char l = r->getLabel(i);
            add(&a, sizeof a);
            add(&l, 1);
            add(r->getDescriptor(i), 128 * sizeof(float));
        }
    }
    return h;
}

// Counters: the records kept and the octave layout of the settings. With
// VESK_BENCH_DIGEST set it prints the digest of the records.
void BM_ExtractOurs(benchmark::State& state)
{
    omp_set_num_threads(threadsOf(state.range(0)));
    Photo photo;
    std::size_t keypoints = 0;
    std::uint64_t digest = 0;
    // Copied out of the extractor, which dies with its iteration, for the counters after the loop.
    VivovParameters layout;
    for (auto _ : state) {
        // A new extractor for each iteration, so that no keypoints are carried over; its
        // construction and destruction are part of the time.
        VivovExtractor e(photo.camera, &photo.settings, nullptr, nullptr, nullptr);
        e.computeKeypoints();
        e.computeDescriptors();
        keypoints = e.getKeypoints().size();
        layout = e.detector().getParameters();
        // Runs inside the timed loop: times taken with the variable set include the hashing.
        if (std::getenv("VESK_BENCH_DIGEST"))
            digest = recordDigest(e.getKeypoints());
    }
    state.counters["keypoints"] = static_cast<double>(keypoints);
    state.counters["octaves"] = layout.octaveCount;
    state.counters["per_octave"] = layout.levelsPerOctave;
    if (std::getenv("VESK_BENCH_DIGEST"))
        std::printf("digest %016llx of %zu records (%s)\n", static_cast<unsigned long long>(digest), keypoints,
                    photoPath().c_str());
    // The thread count outlives this function, so it is put back for the benchmarks that run next.
    omp_set_num_threads(Platform::usableCpuCount());
}

void BM_ExtractOpenCVSift(benchmark::State& state)
{
    // One thread, which makes the single-threaded run of BM_ExtractOurs the one to compare with.
    // The photo is decoded before the loop and is not timed here.
    cv::setNumThreads(1);
    const cv::Mat img = cv::imread(photoPath(), cv::IMREAD_GRAYSCALE);
    auto sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> k;
    cv::Mat d;
    for (auto _ : state)
        sift->detectAndCompute(img, cv::noArray(), k, d);
    state.counters["keypoints"] = static_cast<double>(k.size());
    // A negative count returns OpenCV to its default number of threads.
    cv::setNumThreads(-1);
}

// Eight extractions at once on eight CPU devices of the scheduler; the
// counter is the process's peak resident memory.
void BM_ExtractEightParallel(benchmark::State& state)
{
    omp_set_num_threads(1);
    std::vector<std::unique_ptr<Photo>> photos;
    for (int i = 0; i < 8; ++i)
        photos.emplace_back(new Photo);
    for (auto _ : state) {
        Cuda::HybridPool pool;
        for (int i = 0; i < 9; ++i)
            pool.addCpuDevice();
        // Owns the extractors while the pool is handed plain pointers, so it must live until run()
        // has returned.
        std::vector<std::unique_ptr<VivovExtractor>> jobs;
        for (auto& p : photos) {
            jobs.emplace_back(new VivovExtractor(p->camera, &p->settings, nullptr, nullptr, nullptr));
            pool.pushTask(jobs.back().get());
        }
        pool.run();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kB, so 4194304 reads as 4096. It is the peak since the process
    // started: benchmarks run earlier in the same process count too, and a filter that picks this
    // one alone gives its own figure.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    omp_set_num_threads(Platform::usableCpuCount());
}

// Two keypoint sets of n: B holds noisy copies of A's descriptors, all of
// one label (the matcher's worst case: one bucket).
struct KeypointPair {
    VeskCore::SettingsXml settings;
    Pointer0<Camera> a{new Camera}, b{new Camera};
    Pointer0<ViewMatch> match;
    cv::Mat da, db;
    explicit KeypointPair(int n)
    {
        // The fixed seed gives BM_MatchOurs and BM_MatchOpenCVBruteForce the same descriptors,
        // though each builds its own pair.
        std::mt19937 rng(3);
        std::normal_distribution<float> g(0, 1);
        da.create(n, 128, CV_32F);
        db.create(n, 128, CV_32F);
        a->setName("A");
        b->setName("B");
        for (int i = 0; i < n; ++i) {
            float sa = 0, sb = 0;
            for (int k = 0; k < 128; ++k) {
                // Absolute values, as SIFT-like descriptors have no negative entries. The noise on
                // B is 5 percent of the spread: after scaling, row i of B lies about 0.05 from row
                // i of A, while two unrelated rows lie about sqrt(2 - 4 / pi) = 0.85 apart. The
                // true partner therefore passes a ratio test with a wide margin.
                da.at<float>(i, k) = std::fabs(g(rng));
                db.at<float>(i, k) = da.at<float>(i, k) + 0.05f * g(rng);
                sa += da.at<float>(i, k) * da.at<float>(i, k);
                sb += db.at<float>(i, k) * db.at<float>(i, k);
            }
            // sa and sb are sums of squares, so this brings both rows to unit length. It has to
            // come before the rows are handed to the keypoints below.
            da.row(i) /= std::sqrt(sa);
            db.row(i) /= std::sqrt(sb);
            // One keypoint is appended to each side per pass, so index i in A and index i in B are
            // the true match.
            a->getFeaturePoints().push_back(new FeaturePointFrame(a, 0, 0, 1, 0, da.ptr<float>(i), 1, true, 0));
            b->getFeaturePoints().push_back(new FeaturePointFrame(b, 0, 0, 1, 0, db.ptr<float>(i), 1, true, 0));
        }
        match = new ViewMatch(a.get(), b.get(), &settings);
    }
};

void BM_MatchOurs(benchmark::State& state)
{
    KeypointPair pair(8000);
    ViewMatchWorker w(pair.match.get(), false, false, &pair.settings, nullptr, nullptr, nullptr);
    std::size_t found = 0;
    for (auto _ : state) {
        // Fresh lists for each iteration, so that found is the count of one pass and not a running
        // total.
        ViewMatchWorker::Matches m;
        std::vector<float> s;
        w.matchSymmetricCpu(m, s, 0);
        found = m.size();
    }
    state.counters["matches"] = static_cast<double>(found);
}

void BM_MatchOpenCVBruteForce(benchmark::State& state)
{
    KeypointPair pair(8000);
    cv::BFMatcher matcher(cv::NORM_L2);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::vector<cv::DMatch>> knn;
        // One direction only, without a cross check: for each row of da the two nearest rows of
        // db, nearest first. With 8000 rows a side that is 64 million distances.
        matcher.knnMatch(pair.da, pair.db, knn, 2);
        found = 0;
        // The ratio test on plain, not squared, distances: 0.50 against 0.60 fails, as 0.8 * 0.60
        // is 0.48, and 0.40 passes. A row with fewer than two neighbours is not counted.
        for (const auto& k : knn)
            found += k.size() == 2 && k[0].distance < 0.8f * k[1].distance;
    }
    state.counters["matches"] = static_cast<double>(found);
}

// The second photo of the matched pair: VESK_BENCH_PHOTO2, or the first
// turned by 10 degrees and scaled by 0.9.
std::string secondPhotoPath()
{
    if (const char* p = std::getenv("VESK_BENCH_PHOTO2"))
        return p;
    // Unlike the texture, the turned photo is written anew by each process that needs it, since it
    // depends on which first photo is set.
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "vesk-bench-photo-turned.png").string();
        const cv::Mat first = cv::imread(photoPath(), cv::IMREAD_COLOR);
        cv::Mat turned;
        // Turned about the image centre at an unchanged image size. Reflecting the border fills
        // the uncovered corners with picture content; a constant fill would add strong straight
        // edges that the first photo does not have.
        cv::warpAffine(first, turned,
                       cv::getRotationMatrix2D(cv::Point2f(first.cols / 2.0f, first.rows / 2.0f), 10.0, 0.9),
                       first.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        cv::imwrite(file, turned);
        return file;
    }();
    return path;
}

// 8,000 keypoints of each photo of a real pair, with their own labels.
struct PhotoPair {
    Photo a, b;
    Pointer0<ViewMatch> match;
    cv::Mat da, db;
    PhotoPair()
    {
        // The constructor of Photo has already loaded the first photo into b; the second one and
        // its name replace it here, before anything is extracted.
        b.camera->loadImage(secondPhotoPath());
        b.camera->setName("photo2");
        for (Photo* p : {&a, &b}) {
            // Set before the extractor is built on these settings, to hold both sides to the same
            // budget as the SIFT detector below.
            p->settings.setValue("Miravel", "MaxKeypointsPerImage", 8000);
            VivovExtractor e(p->camera, &p->settings, nullptr, nullptr, nullptr);
            e.computeKeypoints();
            e.computeDescriptors();
            // Comes last, once keypoints and descriptors exist. The extractor is gone after this
            // pass, and the benchmarks read the camera's feature points.
            e.fillFeaturePoints(-1.0f);
        }
        match = new ViewMatch(a.camera.get(), b.camera.get(), &a.settings);
        auto sift = cv::SIFT::create(8000);
        std::vector<cv::KeyPoint> k;
        // Only the descriptors are kept: k is overwritten by the second call, as the ratio test
        // needs no positions.
        sift->detectAndCompute(cv::imread(photoPath(), cv::IMREAD_GRAYSCALE), cv::noArray(), k, da);
        sift->detectAndCompute(cv::imread(secondPhotoPath(), cv::IMREAD_GRAYSCALE), cv::noArray(), k, db);
    }
};

void BM_MatchOursPhotoPair(benchmark::State& state)
{
    // Static and ahead of the loop: the costly extraction is done on the first call, is not timed,
    // and is reused when the benchmark is repeated. The OpenCV peer below holds a pair of its own.
    static PhotoPair pair;
    ViewMatchWorker w(pair.match.get(), false, false, &pair.a.settings, nullptr, nullptr, nullptr);
    std::size_t found = 0;
    for (auto _ : state) {
        ViewMatchWorker::Matches m;
        std::vector<float> s;
        w.matchSymmetricCpu(m, s, 0);
        found = m.size();
    }
    state.counters["keypoints"] = static_cast<double>(pair.a.camera->getFeaturePoints().size());
    state.counters["matches"] = static_cast<double>(found);
}

void BM_MatchOpenCVBruteForcePhotoPair(benchmark::State& state)
{
    static PhotoPair pair;
    cv::BFMatcher matcher(cv::NORM_L2);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::vector<cv::DMatch>> knn;
        matcher.knnMatch(pair.da, pair.db, knn, 2);
        found = 0;
        for (const auto& k : knn)
            found += k.size() == 2 && k[0].distance < 0.8f * k[1].distance;
    }
    state.counters["keypoints"] = static_cast<double>(pair.da.rows);
    state.counters["matches"] = static_cast<double>(found);
}

// 5000 correspondences of a two-view scene, half replaced by outliers.
struct Correspondences {
    Eigen::MatrixXd data{4, 5000};
    std::set<int> outliers;
    Correspondences()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(-1, 1), px(0, 1000);
        std::normal_distribution<double> noise(0, 0.5);
        const double f = 800;
        for (int i = 0; i < data.cols(); ++i) {
            // Depths run from 5 to 9, in front of the first camera, and the widest point lands at
            // 800 * 2 / 5 + 500 = 820, inside the 0..1000 range the outliers are drawn from.
            const Eigen::Vector3d X(2 * u(rng), 1.5 * u(rng), 7 + 2 * u(rng));
            // The point in the second camera's frame: a turn of about 11.5 degrees around y (0.98
            // and 0.2 as cosine and sine) and a shift. (0, 0, 7) becomes (0.4, 0.05, 7.06), so it
            // is seen at (500, 500) in the first view and near (545.3, 505.7) in the second,
            // before noise.
            const Eigen::Vector3d Y(X(0) * 0.98 + 0.2 * X(2) - 1.0, X(1) + 0.05, -0.2 * X(0) + 0.98 * X(2) + 0.2);
            data.col(i) << f * X(0) / X(2) + 500 + noise(rng), f * X(1) / X(2) + 500 + noise(rng),
                f * Y(0) / Y(2) + 500 + noise(rng), f * Y(1) / Y(2) + 500 + noise(rng);
            // Odd columns lose their second point and keep the first, which makes exactly 2500
            // outliers. One that happens to fall near its epipolar line still counts as an
            // outlier, so F1 can stay a little below 1 even for the right matrix.
            if (i % 2 == 1) {
                data(2, i) = px(rng);
                data(3, i) = px(rng);
                outliers.insert(i);
            }
        }
    }
    // The harmonic mean of precision and recall against the known outliers. 2400 true inliers
    // reported together with 100 outliers give 2400 / 2500 for both, so 0.96. An empty list gives
    // 0 without a division by zero.
    double f1(const std::vector<int>& inliers) const
    {
        double tp = 0;
        for (int i : inliers)
            tp += outliers.count(i) == 0;
        const double precision = inliers.empty() ? 0 : tp / inliers.size();
        const double recall = tp / (data.cols() - static_cast<double>(outliers.size()));
        return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
    }
};

void BM_FundamentalMobSac(benchmark::State& state)
{
    const Correspondences c;
    std::vector<int> inliers;
    for (auto _ : state) {
        // A new estimator for each iteration, so that none starts from the state of the one
        // before.
        VeskCore::MobSac<VeskCore::Fundamental> sac;
        inliers = sac.estimate(c.data, 0.8, 1.0, 4, 1000, true, true);
    }
    state.counters["F1"] = c.f1(inliers);
}

void BM_FundamentalOpenCVMagsac(benchmark::State& state)
{
    const Correspondences c;
    std::vector<cv::Point2f> a, b;
    for (int i = 0; i < c.data.cols(); ++i) {
        // OpenCV gets the same correspondences in single precision, converted before the loop.
        a.emplace_back(static_cast<float>(c.data(0, i)), static_cast<float>(c.data(1, i)));
        b.emplace_back(static_cast<float>(c.data(2, i)), static_cast<float>(c.data(3, i)));
    }
    std::vector<int> inliers;
    for (auto _ : state) {
        std::vector<uchar> mask;
        // A threshold of 1 pixel, a confidence of 0.99 and at most 1000 iterations.
        cv::findFundamentalMat(a, b, cv::USAC_MAGSAC, 1.0, 0.99, 1000, mask);
        inliers.clear();
        // Turns the mask into the index list that f1 takes. Going by the mask's own size, an empty
        // mask gives an empty list and an F1 of 0.
        for (std::size_t i = 0; i < mask.size(); ++i)
            if (mask[i])
                inliers.push_back(static_cast<int>(i));
    }
    state.counters["F1"] = c.f1(inliers);
}

// The detector's blur of a 6-megapixel grey plane at its level sigmas
// (sigma, taps): range(0) threads, range(1) the level.
const std::pair<double, int> kLevels[] = {{1.5199, 9}, {1.2246, 7}, {2.4492, 11}};

MobImage<float> greyPlane()
{
    MobImage<float> img(3072, 2048, 1, 1, -1.0f);
    std::mt19937 rng(1);
    // Random grey levels k / 255 in 0..1. The fixed seed gives both blurs the same plane.
    for (std::uint64_t i = 0; i < img.elementCount(); ++i)
        img.mData[i] = static_cast<float>(rng() % 256) / 255.0f;
    return img;
}

void BM_BlurOurs(benchmark::State& state)
{
    omp_set_num_threads(threadsOf(state.range(0)));
    const auto level = kLevels[state.range(1)];
    const MobImage<float> img = greyPlane();
    // Allocated ahead of the loop, so that the blur alone is timed.
    MobImage<float> scratch(img.mWidth, img.mHeight, 1, 1, -1.0f), out(img.mWidth, img.mHeight, 1, 1, -1.0f);
    std::vector<float> half;
    // The table holds (sigma, taps) but the kernel takes the taps first. The folded kernel is made
    // once and is not timed.
    MobImageSeparableBlur::foldKernel(MobImageSymmetricConvolver::gaussianKernel(level.second, level.first), half);
    for (auto _ : state)
        MobImageSeparableBlur::blur(img, scratch, out, half);
    omp_set_num_threads(Platform::usableCpuCount());
}

void BM_BlurOpenCV(benchmark::State& state)
{
    cv::setNumThreads(threadsOf(state.range(0)));
    const auto level = kLevels[state.range(1)];
    MobImage<float> img = greyPlane();
    // A view of the plane's memory, not a copy: img has to outlive it, and the rows must follow
    // each other without padding. OpenCV takes the height before the width.
    const cv::Mat in(static_cast<int>(img.mHeight), static_cast<int>(img.mWidth), CV_32F, img.mData);
    cv::Mat out;
    // The first pass allocates out and later ones reuse it. The window has as many taps each way
    // as the level lists, so both sides filter with the same kernel size.
    for (auto _ : state)
        cv::GaussianBlur(in, out, cv::Size(level.second, level.second), level.first, level.first, cv::BORDER_REPLICATE);
    cv::setNumThreads(-1);
}

} // namespace

// Six runs: one thread and then all usable CPUs, each at the three levels. The work is spread over
// several threads, so the rates go by wall-clock time and not by the main thread's CPU time.
BENCHMARK(BM_BlurOurs)->ArgsProduct({{1, 0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurOpenCV)->ArgsProduct({{1, 0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractOurs)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractOpenCVSift)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// A single iteration is already eight extractions.
BENCHMARK(BM_ExtractEightParallel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MatchOurs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MatchOpenCVBruteForce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MatchOursPhotoPair)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MatchOpenCVBruteForcePhotoPair)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FundamentalMobSac)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FundamentalOpenCVMagsac)->Unit(benchmark::kMillisecond)->Iterations(5);
