// One side of the quality-index benchmark (bench/quality-index-peers.py runs
// both, alternating, each in a process of its own): the image quality index
// of the object ring's full-size photos (3072 x 2048), or OpenCV reading the
// same files and building the same three-level pyramid of Laplacians
// (cv::pyrDown, cv::Laplacian on the grey image in floats). One photo per
// task on THREADS threads either way.
//   build/bench/quality_index_bench ours|opencv SCENE_FOLDER [--threads N]
// Prints "key value" lines: seconds, cpu_seconds, peak_bytes, photos, done
// (photos scored or read) and checksum (the sum of the scores, or of |L|).
#include <sys/resource.h>

#include <algorithm>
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
#include "ProcessMemory.h"
#include "VeskCore/Threads/Threads.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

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

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s ours|opencv SCENE_FOLDER [--threads N]\n", program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return usage(argv[0]);
    const std::string side = argv[1];
    if (side != "ours" && side != "opencv")
        return usage(argv[0]);
    int threads = 8;
    for (int i = 3; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
    const QDir images(QString::fromLocal8Bit(argv[2]) + "/images");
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

    int done = 0;
    double checksum = 0.0;
    const double cpuStart = cpuSeconds();
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    if (side == "opencv") {
        std::vector<double> sums(static_cast<std::size_t>(paths.size()), 0.0);
        cv::parallel_for_(
            cv::Range(0, paths.size()),
            [&](const cv::Range& range) {
                for (int i = range.start; i < range.end; ++i)
                    sums[static_cast<std::size_t>(i)] = openCvPyramid(paths[i].toStdString());
            },
            paths.size());
        elapsed = seconds(start);
        for (double s : sums)
            if (s >= 0.0) {
                ++done;
                checksum += s;
            }
    } else {
        QFuture<Detail::ProcessResult> future = QualityIndex::processImages(paths);
        future.waitForFinished();
        elapsed = seconds(start);
        for (const Detail::ProcessResult& r : future.results())
            if (r.ok) {
                ++done;
                checksum += r.score;
            }
    }
    std::printf("seconds %.4f\n", elapsed);
    std::printf("cpu_seconds %.4f\n", cpuSeconds() - cpuStart);
    std::printf("peak_bytes %.0f\n", peakResidentBytes());
    std::printf("photos %d\n", static_cast<int>(paths.size()));
    std::printf("done %d\n", done);
    std::printf("checksum %.9g\n", checksum);
    return done == paths.size() ? 0 : 1;
}
