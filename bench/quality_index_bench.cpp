// The image quality index of a rendered object ring's photos (full size:
// 3072 x 2048) beside OpenCV reading the same files and building the same
// three-level pyramid of Laplacians (cv::pyrDown, cv::Laplacian on the grey
// image in floats), one photo per task on the same number of threads, one
// run each. Prints both times, their ratio and the goal (<= 1.0 x OpenCV).
//   tools/scenes/render-scene object_ring --size full --photos-tool build/tools/scenes/vesk-scene-photos
//   build/bench/quality_index_bench SCENE_FOLDER [--threads 8]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "InterfaceCore/QualityIndex.h"
#include "VeskCore/Threads/Threads.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Sum of |L| over the three levels, so that the work cannot be skipped.
double openCvPyramid(const std::string& path)
{
    const cv::Mat colour = cv::imread(path, cv::IMREAD_COLOR);
    if (colour.empty())
        return -1.0;
    cv::Mat grey, level, laplacian;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(level, CV_32F);
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            cv::Mat down;
            cv::pyrDown(level, down);
            level = down;
        }
        cv::Laplacian(level, laplacian, CV_32F);
        sum += cv::norm(laplacian, cv::NORM_L1);
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCENE_FOLDER [--threads N]\n", argv[0]);
        return 2;
    }
    int threads = 8;
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
    const QDir images(QString::fromLocal8Bit(argv[1]) + "/images");
    QStringList paths;
    for (const QString& name : images.entryList({"view_*.jpg"}, QDir::Files, QDir::Name))
        paths.append(images.filePath(name));
    if (paths.isEmpty()) {
        std::fprintf(stderr, "%s: no view_*.jpg photos\n", qPrintable(images.path()));
        return 2;
    }
    VeskCore::Threads::setNumThreads(threads);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    cv::setNumThreads(threads);

    // OpenCV: one photo per task on its pool.
    std::vector<double> sums(static_cast<std::size_t>(paths.size()), 0.0);
    Clock::time_point start = Clock::now();
    cv::parallel_for_(cv::Range(0, paths.size()), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            sums[static_cast<std::size_t>(i)] = openCvPyramid(paths[i].toStdString());
    }, paths.size());
    const double openCv = seconds(start);

    start = Clock::now();
    QFuture<Detail::ProcessResult> future = QualityIndex::processImages(paths);
    future.waitForFinished();
    const double ours = seconds(start);

    int scored = 0;
    float lowest = 1e30f, highest = 0.0f;
    for (const Detail::ProcessResult& r : future.results())
        if (r.ok) {
            ++scored;
            lowest = std::min(lowest, r.score);
            highest = std::max(highest, r.score);
        }
    int read = 0;
    for (double s : sums)
        read += s >= 0.0;
    std::printf("%d photos, %d threads, one run each\n", paths.size(), threads);
    std::printf("quality index   %8.3f s  (%d scored, scores %.4f to %.4f)\n", ours, scored, lowest, highest);
    std::printf("OpenCV pyramid  %8.3f s  (%d read)\n", openCv, read);
    std::printf("ratio %.2f x OpenCV; goal <= 1.0 x: %s\n", ours / openCv, ours <= openCv ? "met" : "missed");
    return scored == paths.size() ? 0 : 1;
}
