// Coded-target detection over the views of a rendered coded_targets scene
// (full size: 3072 x 2048), beside cv::aruco::detectMarkers with a dictionary
// of the same 24 codes and sub-pixel corners, on the same decoded photos.
// Prints for each detector the best time over the repeats, the recall of the
// targets seen whole, the misplaced finds, the median corner error and the
// peak resident memory above the decoded photos, then the goals:
//   time <= 1.0 x ArUco's; recall and median corner error at least as good;
//   peak memory <= ArUco's.
//   build/bench/markers_bench SCENE_FOLDER [--threads 8] [--repeat 3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "ProcessMemory.h"
#include "CodedTargetFinders.h"
#include "MarkerTestImages.h"
#include "VeskCore/Threads/Threads.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double seconds = 1e300;
    double peakBytes = 0;
    CodedTargetTruth::Score score;
};

using Detect = std::function<std::vector<CodedTargetTruth::Find>(const cv::Mat&)>;

// One pass over every photo; the score of the first pass is kept.
void measure(const VeskTest::RenderedScene& scene, const CodedTargetTruth::SceneTargets& targets,
             const std::vector<cv::Mat>& photos, const Detect& detect, bool scoreIt, Result& r)
{
    const double before = processStatusBytes("VmRSS:");
    resetPeakResident();
    std::vector<std::vector<CodedTargetTruth::Find>> finds(photos.size());
    const auto start = Clock::now();
    for (std::size_t i = 0; i < photos.size(); ++i)
        finds[i] = detect(photos[i]);
    r.seconds = std::min(r.seconds, std::chrono::duration<double>(Clock::now() - start).count());
    r.peakBytes = std::max(r.peakBytes, peakResidentBytes() - before);
    if (scoreIt)
        for (std::size_t i = 0; i < photos.size(); ++i)
            CodedTargetTruth::score(scene.cameras[i], targets, finds[i], r.score);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCENE_FOLDER [--threads N] [--repeat R]\n", argv[0]);
        return 2;
    }
    int threads = 8, repeat = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    VeskTest::RenderedScene scene;
    std::string error;
    if (!VeskTest::readRenderedScene(argv[1], scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const CodedTargetTruth::SceneTargets targets = CodedTargetTruth::readTargets(scene.folder + "/targets.txt");
    if (targets.points.empty() || targets.seen.size() != scene.cameras.size()) {
        std::fprintf(stderr, "%s/targets.txt: no coded targets or not one line per photo\n", scene.folder.c_str());
        return 1;
    }
    std::vector<cv::Mat> photos;
    for (const VeskTest::SceneCamera& c : scene.cameras) {
        photos.push_back(cv::imread(c.imagePath, cv::IMREAD_GRAYSCALE));
        if (photos.back().empty()) {
            std::fprintf(stderr, "cannot read %s\n", c.imagePath.c_str());
            return 1;
        }
    }
    VeskCore::Threads::setNumThreads(threads);
    cv::setNumThreads(threads);

    const MarkersDictionary dictionary = MarkerTest::landedDictionary(24);
    const MarkerDetector detector(dictionary);
    const cv::Ptr<cv::aruco::Dictionary> peer = CodedTargetFinders::arucoDictionary(dictionary);
    const Detect ours = [&](const cv::Mat& grey) { return CodedTargetFinders::ours(detector, grey); };
    const Detect aruco = [&](const cv::Mat& grey) { return CodedTargetFinders::aruco(peer, grey); };
    Result mine, theirs;
    for (int k = 0; k < repeat; ++k) {
        measure(scene, targets, photos, ours, k == 0, mine);
        measure(scene, targets, photos, aruco, k == 0, theirs);
    }

    std::printf("%zu photos of %d x %d, %d threads, best of %d runs\n", photos.size(), scene.width, scene.height,
                threads, repeat);
    for (const auto& [name, r] : {std::pair<const char*, Result*>{"detector", &mine}, {"ArUco", &theirs}})
        std::printf("%-8s %7.3f s  recall %.3f (%d of %d)  misplaced %d  median corner %.3f px  peak above the "
                    "photos %6.1f MB\n",
                    name, r->seconds, r->score.recall(), r->score.foundVisible, r->score.visible, r->score.wrong,
                    r->score.medianCorner(), r->peakBytes / (1024.0 * 1024.0));
    if (!mine.score.misplaced.empty())
        std::printf("detector misplaced:%s\n", mine.score.misplaced.c_str());
    std::printf("goal time <= 1.0 x ArUco's: %.2f x\n", mine.seconds / theirs.seconds);
    std::printf("goal recall >= ArUco's: %.3f vs %.3f\n", mine.score.recall(), theirs.score.recall());
    std::printf("goal median corner error <= ArUco's: %.3f vs %.3f px\n", mine.score.medianCorner(),
                theirs.score.medianCorner());
    std::printf("goal peak memory <= ArUco's: %.2f x\n", mine.peakBytes / std::max(1.0, theirs.peakBytes));
    return 0;
}
