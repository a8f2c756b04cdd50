// The detector on the rendered coded_targets scene, beside OpenCV's ArUco
// with a dictionary of the same 24 codes.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "CodedTargetFinders.h"
#include "MarkerTestImages.h"
#include "VeskCore/Threads/Threads.h"

using CodedTargetFinders::aruco;
using CodedTargetFinders::arucoDictionary;
using CodedTargetFinders::ours;
using CodedTargetTruth::Find;

// Both finders see the same grey photos, and each score adds up over all cameras, so the checks
// after the loop judge the scene as a whole and not one photo.
TEST(RenderedCodedTargets, FindsTheVisibleTargetsAtTheirPlacesAndNoFewerThanArUco)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("coded_targets");
    const CodedTargetTruth::SceneTargets targets = CodedTargetTruth::readTargets(scene.folder + "/targets.txt");
    ASSERT_EQ(targets.points.size(), 24u);
    ASSERT_EQ(targets.seen.size(), scene.cameras.size());
    const MarkersDictionary dictionary = MarkerTest::landedDictionary(24);
    const MarkerDetector detector(dictionary);
    const cv::Ptr<cv::aruco::Dictionary> peer = arucoDictionary(dictionary);
    CodedTargetTruth::Score mine, theirs;
    for (const VeskTest::SceneCamera& camera : scene.cameras) {
        const cv::Mat grey = cv::imread(camera.imagePath, cv::IMREAD_GRAYSCALE);
        // imread returns an empty picture on failure instead of throwing, so a missing photo is
        // caught here by its path.
        ASSERT_FALSE(grey.empty()) << camera.imagePath;
        CodedTargetTruth::score(camera, targets, ours(detector, grey), mine);
        CodedTargetTruth::score(camera, targets, aruco(peer, grey), theirs);
    }
    // Printed before the checks, so the figures are at hand when one of them fails.
    std::printf("visible %d; detector: recall %.3f, %d found, worst centre %.3f px, median corner %.3f px; "
                "ArUco: recall %.3f, %d found, %d misplaced, median corner %.3f px\n",
                mine.visible, mine.recall(), mine.correct, mine.worstCentre, mine.medianCorner(), theirs.recall(),
                theirs.correct, theirs.wrong, theirs.medianCorner());
    std::printf("missed by the detector:%s\nmissed by ArUco:%s\n", mine.missed.c_str(), theirs.missed.c_str());
    // Keeps the recall below from resting on a handful of targets.
    EXPECT_GT(mine.visible, 150);
    EXPECT_GE(mine.recall(), 0.95);
    EXPECT_EQ(mine.wrong, 0) << "misplaced:" << mine.misplaced;
    EXPECT_LE(mine.worstCentre, 0.5);
    EXPECT_GE(mine.correct, theirs.correct);
}

TEST(RenderedCodedTargets, OneThreadFindsWhatManyFind)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("coded_targets");
    const MarkerDetector detector(MarkerTest::landedDictionary(24));
    // Twice the size, so that the work is shared out.
    cv::Mat grey;
    // at throws when the scene has fewer than 19 cameras, and resize throws on an empty picture,
    // so a missing photo cannot pass as two equal empty results.
    cv::resize(cv::imread(scene.cameras.at(18).imagePath, cv::IMREAD_GRAYSCALE), grey, cv::Size(), 2.0, 2.0,
               cv::INTER_CUBIC);
    // Kept to be put back before the first ASSERT, which returns from the test on failure and
    // would skip the reset.
    const int threads = VeskCore::Threads::workerThreads();
    VeskCore::Threads::setNumThreads(1);
    const std::vector<Find> one = ours(detector, grey);
    VeskCore::Threads::setNumThreads(6);
    const std::vector<Find> many = ours(detector, grey);
    VeskCore::Threads::setNumThreads(threads);
    // Two empty lists would agree as well; the size check after it keeps many[i] within range.
    ASSERT_GT(one.size(), 5u);
    ASSERT_EQ(one.size(), many.size());
    // Numbers and corners must agree exactly and in the same order, so the outcome may not depend
    // on how the work is split.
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
