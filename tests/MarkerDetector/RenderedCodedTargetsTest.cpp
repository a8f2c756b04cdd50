// The detector on the rendered coded_targets scene, beside OpenCV's ArUco
// with a dictionary of the same 24 codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>

#include "MarkerDetector/MarkerDetector.h"
#include "MarkerTestImages.h"
#include "VeskCore/Threads/Threads.h"
#include "support/RenderedScene.h"

namespace {

struct SceneTargets {
    std::map<int, std::array<Eigen::Vector3d, 5>> points; // number -> 4 corners, centre
    std::map<std::string, std::set<int>> seen;           // photo -> numbers seen whole
};

bool dataLine(std::istream& in, std::string& line)
{
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            return true;
    return false;
}

SceneTargets readTargets(const std::string& path)
{
    SceneTargets t;
    std::ifstream in(path);
    std::string line;
    if (!dataLine(in, line))
        return t;
    const int count = std::stoi(line);
    for (int i = 0; i < count && dataLine(in, line); ++i) {
        std::istringstream s(line);
        int number = 0;
        s >> number;
        auto& p = t.points[number];
        for (auto& X : p)
            s >> X(0) >> X(1) >> X(2);
    }
    if (!dataLine(in, line))
        return t;
    const int views = std::stoi(line);
    for (int i = 0; i < views && dataLine(in, line); ++i) {
        std::istringstream s(line);
        std::string name;
        int n = 0;
        s >> name >> n;
        auto& seen = t.seen[name];
        for (int k = 0, number = 0; k < n && s >> number; ++k)
            seen.insert(number);
    }
    return t;
}

// A find: printed number, corners in print order, centre.
struct Find {
    int number;
    std::array<Eigen::Vector2d, 4> corners;
    Eigen::Vector2d centre;
};

std::vector<Find> ours(const MarkerDetector& detector, const cv::Mat& grey)
{
    std::vector<DetectedMarker> found;
    detector.detect(MarkerImageView{grey.data, grey.cols, grey.rows, static_cast<std::ptrdiff_t>(grey.step)}, found);
    std::vector<Find> out;
    for (const DetectedMarker& m : found) {
        Find f{m.number(), {}, Eigen::Vector2d(m.centre[0], m.centre[1])};
        for (int k = 0; k < 4; ++k)
            f.corners[static_cast<std::size_t>(k)] = Eigen::Vector2d(m.corners[static_cast<std::size_t>(k)][0],
                                                                     m.corners[static_cast<std::size_t>(k)][1]);
        out.push_back(f);
    }
    return out;
}

cv::Ptr<cv::aruco::Dictionary> arucoDictionary(const MarkersDictionary& dictionary)
{
    cv::Mat bytes;
    for (const Marker& m : dictionary.markers()) {
        cv::Mat bits(4, 4, CV_8UC1);
        for (int i = 0; i < 16; ++i)
            bits.at<std::uint8_t>(i / 4, i % 4) = m.cells()[static_cast<std::size_t>(i)] ? 1 : 0;
        bytes.push_back(cv::aruco::Dictionary::getByteListFromBits(bits));
    }
    return cv::makePtr<cv::aruco::Dictionary>(bytes, 4, 2);
}

std::vector<Find> aruco(const cv::Ptr<cv::aruco::Dictionary>& dictionary, const cv::Mat& grey)
{
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    std::vector<std::vector<cv::Point2f>> corners;
    std::vector<int> ids;
    cv::aruco::detectMarkers(grey, dictionary, corners, ids, parameters);
    std::vector<Find> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Find f{ids[i] + 1, {}, {}};
        for (int k = 0; k < 4; ++k)
            f.corners[static_cast<std::size_t>(k)] = Eigen::Vector2d(corners[i][static_cast<std::size_t>(k)].x,
                                                                     corners[i][static_cast<std::size_t>(k)].y);
        // The crossing of the diagonals, as the detector gives it.
        const Eigen::Vector2d a = f.corners[2] - f.corners[0], b = f.corners[3] - f.corners[1];
        const Eigen::Vector2d d = f.corners[1] - f.corners[0];
        const double t = (d(0) * b(1) - d(1) * b(0)) / (a(0) * b(1) - a(1) * b(0));
        f.centre = f.corners[0] + t * a;
        out.push_back(f);
    }
    return out;
}

// How the finds of one detector in all views compare with the truth.
struct Score {
    int visible = 0;      // targets seen whole
    int foundVisible = 0; // of them, found at their place
    int correct = 0;      // finds at the place of their number (seen whole or not)
    int wrong = 0;        // finds of a number not at its place
    double worstCentre = 0.0;
    std::vector<double> cornerErrors;
    std::string missed; // "view_03.jpg:7 ..."

    double recall() const { return visible ? static_cast<double>(foundVisible) / visible : 0.0; }
    double medianCorner()
    {
        if (cornerErrors.empty())
            return 0.0;
        std::nth_element(cornerErrors.begin(), cornerErrors.begin() + static_cast<long>(cornerErrors.size() / 2),
                         cornerErrors.end());
        return cornerErrors[cornerErrors.size() / 2];
    }
};

// Finds away from their place fail the test when strict (the detector's);
// the peer's are only counted.
void score(const VeskTest::SceneCamera& camera, const SceneTargets& targets, const std::vector<Find>& finds,
           Score& s, bool strict)
{
    const std::set<int>& seen = targets.seen.at(camera.name);
    s.visible += static_cast<int>(seen.size());
    for (int number : seen)
        if (std::none_of(finds.begin(), finds.end(), [&](const Find& f) { return f.number == number; }))
            s.missed += " " + camera.name + ":" + std::to_string(number);
    for (const Find& f : finds) {
        const auto truth = targets.points.find(f.number);
        const bool inFront = truth != targets.points.end() && camera.depth(truth->second[4]) > 0.0;
        const Eigen::Vector2d centre = inFront ? camera.project(truth->second[4]) : Eigen::Vector2d(-1e9, -1e9);
        const double off = (f.centre - centre).norm();
        if (off > 3.0) {
            ++s.wrong;
            if (strict)
                ADD_FAILURE() << "marker " << f.number << " in " << camera.name << " is " << off
                          << " px from its place";
            continue;
        }
        ++s.correct;
        if (!seen.count(f.number))
            continue;
        ++s.foundVisible;
        s.worstCentre = std::max(s.worstCentre, off);
        for (int k = 0; k < 4; ++k)
            s.cornerErrors.push_back((f.corners[static_cast<std::size_t>(k)] -
                                      camera.project(truth->second[static_cast<std::size_t>(k)]))
                                         .norm());
    }
}

} // namespace

TEST(RenderedCodedTargets, FindsTheVisibleTargetsAtTheirPlacesAndNoFewerThanArUco)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("coded_targets");
    const SceneTargets targets = readTargets(scene.folder + "/targets.txt");
    ASSERT_EQ(targets.points.size(), 24u);
    ASSERT_EQ(targets.seen.size(), scene.cameras.size());
    const MarkersDictionary dictionary = MarkerTest::landedDictionary(24);
    const MarkerDetector detector(dictionary);
    const cv::Ptr<cv::aruco::Dictionary> peer = arucoDictionary(dictionary);
    Score mine, theirs;
    for (const VeskTest::SceneCamera& camera : scene.cameras) {
        const cv::Mat grey = cv::imread(camera.imagePath, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(grey.empty()) << camera.imagePath;
        score(camera, targets, ours(detector, grey), mine, true);
        score(camera, targets, aruco(peer, grey), theirs, false);
    }
    std::printf("visible %d; detector: recall %.3f, %d found, worst centre %.3f px, median corner %.3f px; "
                "ArUco: recall %.3f, %d found, %d misplaced, median corner %.3f px\n",
                mine.visible, mine.recall(), mine.correct, mine.worstCentre, mine.medianCorner(), theirs.recall(),
                theirs.correct, theirs.wrong, theirs.medianCorner());
    std::printf("missed by the detector:%s\nmissed by ArUco:%s\n", mine.missed.c_str(), theirs.missed.c_str());
    EXPECT_GT(mine.visible, 150);
    EXPECT_GE(mine.recall(), 0.95);
    EXPECT_EQ(mine.wrong, 0);
    EXPECT_LE(mine.worstCentre, 0.5);
    EXPECT_GE(mine.correct, theirs.correct);
}

TEST(RenderedCodedTargets, OneThreadFindsWhatManyFind)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("coded_targets");
    const MarkerDetector detector(MarkerTest::landedDictionary(24));
    // Twice the size, so that the work is shared out.
    cv::Mat grey;
    cv::resize(cv::imread(scene.cameras.at(18).imagePath, cv::IMREAD_GRAYSCALE), grey, cv::Size(), 2.0, 2.0,
               cv::INTER_CUBIC);
    const int threads = VeskCore::Threads::workerThreads();
    VeskCore::Threads::setNumThreads(1);
    const std::vector<Find> one = ours(detector, grey);
    VeskCore::Threads::setNumThreads(6);
    const std::vector<Find> many = ours(detector, grey);
    VeskCore::Threads::setNumThreads(threads);
    ASSERT_GT(one.size(), 5u);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].number, many[i].number);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(one[i].corners[static_cast<std::size_t>(k)], many[i].corners[static_cast<std::size_t>(k)]);
    }
}

TEST(RenderedCodedTargets, PhotosWithoutTargetsGiveNone)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const MarkerDetector detector(MarkerTest::landedDictionary(24));
    for (const VeskTest::SceneCamera& camera : scene.cameras) {
        const cv::Mat grey = cv::imread(camera.imagePath, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(grey.empty()) << camera.imagePath;
        EXPECT_TRUE(ours(detector, grey).empty()) << camera.name;
    }
}
