// The data term of one view: a textured plane seen by four cameras side by
// side (the reference and three neighbours), the first pyramid level with
// sparse points and the box. Reports seconds per megapixel-view and the
// share of pixels whose best candidate lies at the true depth. With OpenCV,
// its semi-global matcher runs on the reference and its right neighbour
// (a rectified pair here) as the side-by-side reference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>

#include "VeskBramor/VeskDorneth/DornethMrfDataCalculator.h"
#include "VeskBramor/PlaneScene.h"

#ifdef VESK_BENCH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

namespace {

struct Scene {
    VeskTest::PlaneScene scene;
    std::vector<MobImage<float>> images;
    std::vector<VeskDorneth::DornethMrfDataCalculator::CameraMatrix> matrices;
    std::vector<VeskDorneth::DornethMrfDataCalculator::ImageSize> sizes;
    int width, height;

    Scene(int w, int h) : width(w), height(h)
    {
        // Focal length and baseline keep the disparities of the 96-pixel test
        // scene in proportion to the width.
        const double focal = 100.0 * w / 96.0;
        scene = VeskTest::PlaneScene::row(4, w, h, focal, 0.8);
        for (int v = 0; v < 4; ++v) {
            images.push_back(scene.image(v));
            matrices.push_back(scene.P(v));
            sizes.emplace_back(w, h);
        }
    }
};

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_MrfData(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const Scene s(w, h);
    VeskBramor::DepthMapViewParameters p;
    p.labels = 6;
    p.resolution = w;
    const std::atomic<bool> flag{false};
    for (auto _ : state) {
        VeskDorneth::DornethMrfDataCalculator calc;
        calc.getProfiler().setLevel(0);
        const auto t0 = std::chrono::steady_clock::now();
        calc.compute(s.sizes, s.images, 0, s.matrices, p, {1, 2, 3}, s.scene.sparsePoints(w / 24), MobImage<float>(),
                     s.scene.box(0.5), &flag, &flag, 1, -1);
        const auto t1 = std::chrono::steady_clock::now();
        const MobImage<float> depth = calc.getDepthVolume();
        int good = 0, all = 0;
        for (int y = 8; y < h - 8; y += 3)
            for (int x = 8; x < w - 8; x += 3) {
                ++all;
                if (std::abs(depth(x, y, 0, 0) - s.scene.depth(0, x, y)) < 2.0 / calc.getBinDensity())
                    ++good;
            }
        const double mp = w * static_cast<double>(h) / 1e6;
        state.counters["status"] = calc.getStatus();
        state.counters["s_per_MP_view"] = seconds(t0, t1) / mp;
        state.counters["best_at_truth_pct"] = 100.0 * good / all;
        state.counters["bins"] = std::ceil(calc.getBinDensity() * calc.getLargestRange());
#ifdef VESK_BENCH_OPENCV
        // The peer: one rectified pair, disparities of the plane's depth span.
        cv::Mat left(h, w, CV_8U), right(h, w, CV_8U);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                left.at<unsigned char>(y, x) = static_cast<unsigned char>(255.0f * s.images[0](x, y));
                right.at<unsigned char>(y, x) = static_cast<unsigned char>(255.0f * s.images[1](x, y));
            }
        const int range = 16 * ((w / 6) / 16 + 1);
        auto sgbm = cv::StereoSGBM::create(0, range, 7);
        cv::Mat disparity;
        const auto t2 = std::chrono::steady_clock::now();
        sgbm->compute(left, right, disparity);
        const auto t3 = std::chrono::steady_clock::now();
        state.counters["opencv_sgbm_s_per_MP_pair"] = seconds(t2, t3) / mp;
        state.counters["ratio_per_neighbour_vs_sgbm"] = (seconds(t0, t1) / 3.0) / seconds(t2, t3);
#endif
    }
}

} // namespace

BENCHMARK(BM_MrfData)->Arg(640)->Arg(1600)->Iterations(1)->Unit(benchmark::kSecond);
