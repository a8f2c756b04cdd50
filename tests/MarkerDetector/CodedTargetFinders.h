/*
 * Runs each detector on a grey picture and brings its results into one form, so that the same
 * score can judge both. OpenCV's path needs a step first: arucoDictionary turns our codes into its
 * byte table, and aruco then maps the row ids back to printed numbers. The picture is expected to
 * be 8-bit with one channel.
 */
#pragma once
// The two detectors compared on the rendered coded_targets scene: ours and
// OpenCV's ArUco with a dictionary of the same codes and sub-pixel corners
// (tests and benchmark only), both giving CodedTargetTruth finds.
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "CodedTargetTruth.h"
#include "MarkerDetector/MarkerDetector.h"

namespace CodedTargetFinders {

using CodedTargetTruth::Find;

// The view borrows the pixels of grey and passes its row step, so a matrix with padded rows is
// read correctly.
inline std::vector<Find> ours(const MarkerDetector& detector, const cv::Mat& grey)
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

// Row order matters: OpenCV reports the row as the id, so the markers must be added in dictionary
// order for id + 1 to be the printed number.
inline cv::Ptr<cv::aruco::Dictionary> arucoDictionary(const MarkersDictionary& dictionary)
{
    cv::Mat bytes;
    for (const Marker& m : dictionary.markers()) {
        cv::Mat bits(4, 4, CV_8UC1);
        // Cells run row by row: i = 6 goes to row 1, column 2.
        for (int i = 0; i < 16; ++i)
            bits.at<std::uint8_t>(i / 4, i % 4) = m.cells()[static_cast<std::size_t>(i)] ? 1 : 0;
        bytes.push_back(cv::aruco::Dictionary::getByteListFromBits(bits));
    }
    return cv::makePtr<cv::aruco::Dictionary>(bytes, 4, 2);
}

inline std::vector<Find> aruco(const cv::Ptr<cv::aruco::Dictionary>& dictionary, const cv::Mat& grey)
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
        // Solves corner0 + t * a = corner1 + u * b for t by crossing both sides with b. For
        // corners (0,0), (1,0), (1,1), (0,1) this is 1 / 2, giving the centre (0.5, 0.5).
        const double t = (d(0) * b(1) - d(1) * b(0)) / (a(0) * b(1) - a(1) * b(0));
        f.centre = f.corners[0] + t * a;
        out.push_back(f);
    }
    return out;
}

} // namespace CodedTargetFinders
