#pragma once
// Pictures of markers with exact corners: the framed 6 x 6 cells and a white
// ring one cell wide, drawn through the homography onto the outline's
// corners (print order), 8 x 8 samples a pixel; and the landed dictionary.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "MarkerDetector/MarkersDictionary.h"
#include "MobCuda/MobImage.h"
#include "photoconsistency/MobImageBinary.h"
#include "support/TestPaths.h"

namespace MarkerTest {

using Corners = std::array<std::array<double, 2>, 4>;

inline std::string dictionaryPath()
{
    return std::string(VESK_TEST_SOURCE_DIR) + "/../src/Interface/resources/MarkersDictionary4x4.mib";
}

inline MarkersDictionary landedDictionary(unsigned count = 24)
{
    return MarkersDictionary(readMobImageBinary(dictionaryPath()), count);
}

// Draws marker onto the grey picture (CV_8U) with its outline at corners;
// the white cells are cellWhite grey where given, else white like the ring.
inline void drawMarker(cv::Mat& picture, const Marker& marker, const Corners& corners, double black = 20,
                       double white = 235, double cellWhite = -1)
{
    if (cellWhite < 0)
        cellWhite = white;
    std::vector<cv::Point2f> from{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, to;
    for (const auto& c : corners)
        to.emplace_back(static_cast<float>(c[0]), static_cast<float>(c[1]));
    const cv::Mat H = cv::getPerspectiveTransform(to, from); // picture -> cells
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& c : corners) {
        x0 = std::min(x0, c[0]);
        y0 = std::min(y0, c[1]);
        x1 = std::max(x1, c[0]);
        y1 = std::max(y1, c[1]);
    }
    const double grow = 0.5 * std::max(x1 - x0, y1 - y0);
    const int ax = std::max(0, static_cast<int>(x0 - grow)), ay = std::max(0, static_cast<int>(y0 - grow));
    const int bx = std::min(picture.cols - 1, static_cast<int>(x1 + grow));
    const int by = std::min(picture.rows - 1, static_cast<int>(y1 + grow));
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) {
            double sum = 0.0;
            int inside = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx) {
                    const double px = x - 0.4375 + 0.125 * sx, py = y - 0.4375 + 0.125 * sy;
                    const double w = H.at<double>(2, 0) * px + H.at<double>(2, 1) * py + H.at<double>(2, 2);
                    const double u = (H.at<double>(0, 0) * px + H.at<double>(0, 1) * py + H.at<double>(0, 2)) / w;
                    const double v = (H.at<double>(1, 0) * px + H.at<double>(1, 1) * py + H.at<double>(1, 2)) / w;
                    if (u < -1 || v < -1 || u >= 7 || v >= 7) {
                        sum += picture.at<std::uint8_t>(y, x);
                        continue;
                    }
                    ++inside;
                    const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
                    double value = white;
                    if (i >= 0 && i < 6 && j >= 0 && j < 6) {
                        value = black;
                        if (i > 0 && i < 5 && j > 0 && j < 5 && marker.cells()[static_cast<std::size_t>((j - 1) * 4 + i - 1)])
                            value = cellWhite;
                    }
                    sum += value;
                }
            if (inside)
                picture.at<std::uint8_t>(y, x) = cv::saturate_cast<std::uint8_t>(sum / 64.0);
        }
}

// The corners of a square outline of the given side about centre, turned
// by degrees clockwise (as seen, y down).
inline Corners square(double cx, double cy, double side, double degrees)
{
    const double a = degrees * 3.14159265358979 / 180.0, c = std::cos(a), s = std::sin(a);
    Corners out;
    const double offsets[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
        const double x = offsets[k][0] * side / 2, y = offsets[k][1] * side / 2;
        out[static_cast<std::size_t>(k)] = {cx + c * x - s * y, cy + s * x + c * y};
    }
    return out;
}

} // namespace MarkerTest
