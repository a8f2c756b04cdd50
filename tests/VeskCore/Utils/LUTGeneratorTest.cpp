/*
 * Checks generateLUT against distortPoints, which rewrites its points in place and serves as the
 * reference. A table is a caller-sized buffer of 2 * w * h doubles, row by row, with the x and y
 * of column j, row i at 2 * (i * w + j). The tests cover zero distortion, both directions of the
 * flag, a half-size image and empty sizes, and take the same camera matrix throughout.
 */
#include "VeskCore/Utils/LUTGenerator.h"

#include "VeskCore/Math/CvUtils.h"

#include <gtest/gtest.h>

#include "VeskCore/Math/DenseDecompositions.h"

#include <vector>

using VeskCore::ImageUtils::generateLUT;

namespace {
Eigen::MatrixXd lutCamera()
{
    Eigen::MatrixXd K(3, 3);
    K << 800, 0.5, 320, 0, 790, 240, 0, 0, 1;
    return K;
}
Eigen::VectorXd lens()
{
    Eigen::VectorXd d(5);
    d << -0.12, 0.03, 0.0008, -0.0005, 0.002;
    return d;
}
} // namespace

TEST(LUTGenerator, NoDistortionGivesThePixelsThemselves)
{
    const int w = 64, h = 48;
    for (double scale : {1.0, 0.5, 2.0})
        for (bool distort : {true, false}) {
            // No expected coordinate is negative, so an entry left unwritten still holds -1 and
            // fails the comparison.
            std::vector<double> table(2 * w * h, -1.0);
            generateLUT(w, h, table.data(), lutCamera(), Eigen::VectorXd::Zero(5), scale, distort);
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    ASSERT_NEAR(table[2 * (i * w + j)], j, 1e-9) << scale;
                    ASSERT_NEAR(table[2 * (i * w + j) + 1], i, 1e-9) << scale;
                }
        }
}

TEST(LUTGenerator, TablesMatchPointDistortionAndAreInverse)
{
    const int w = 640, h = 480;
    const Eigen::MatrixXd K = lutCamera();
    const Eigen::MatrixXd Kinv = K.inverse();
    std::vector<double> forward(2 * w * h), backward(2 * w * h);
    generateLUT(w, h, forward.data(), K, lens(), 1.0, true);
    generateLUT(w, h, backward.data(), K, lens(), 1.0, false);
    double worst = 0;
    for (int i = 0; i < h; i += 7)
        for (int j = 0; j < w; j += 5) {
            Eigen::MatrixXd p(2, 1);
            p << j, i;
            VeskCore::CvUtils::distortPoints(p, K, Kinv, lens());
            // At scale 1 the forward table must agree with the point function to within a few
            // units in the last place, not just a tolerance.
            EXPECT_DOUBLE_EQ(forward[2 * (i * w + j)], p(0));
            EXPECT_DOUBLE_EQ(forward[2 * (i * w + j) + 1], p(1));
            // Distorting the undistorted position gives the pixel back.
            Eigen::MatrixXd q(2, 1);
            q << backward[2 * (i * w + j)], backward[2 * (i * w + j) + 1];
            VeskCore::CvUtils::distortPoints(q, K, Kinv, lens());
            worst = std::max(worst, (q - Eigen::Vector2d(j, i)).norm());
        }
    EXPECT_LT(worst, 1e-6);
}

TEST(LUTGenerator, ScaledTableSamplesTheScaledImage)
{
    // A table of a half-size image: entry (j, i) is scale * f(j / scale).
    const int w = 32, h = 24;
    const Eigen::MatrixXd K = lutCamera();
    std::vector<double> table(2 * w * h);
    generateLUT(w, h, table.data(), K, lens(), 0.5, true);
    Eigen::MatrixXd p(2, 1);
    // Entry (10, 7) of the half-size table stands for the full-size pixel (20, 14); the distorted
    // result is halved to return to table units.
    p << 10 / 0.5, 7 / 0.5;
    VeskCore::CvUtils::distortPoints(p, K, K.inverse(), lens());
    EXPECT_NEAR(table[2 * (7 * w + 10)], 0.5 * p(0), 1e-12);
    EXPECT_NEAR(table[2 * (7 * w + 10) + 1], 0.5 * p(1), 1e-12);
}

TEST(LUTGenerator, EmptyTableWritesNothing)
{
    // Two sizes with a zero side; the buffer keeps its 3.0 marks if the loops run zero times.
    std::vector<double> table(8, 3.0);
    generateLUT(4, 0, table.data(), lutCamera(), lens(), 1.0, true);
    generateLUT(0, 4, table.data(), lutCamera(), lens(), 1.0, true);
    for (double v : table)
        EXPECT_EQ(v, 3.0);
}
