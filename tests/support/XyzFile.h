#pragma once
// Points (3 x N) as an xyz text file, one point a line at full precision,
// for the third-party tools the tests compare with.
#include <cstdio>
#include <string>

#include <Eigen/Core>
#include <gtest/gtest.h>

namespace VeskTest {

inline ::testing::AssertionResult writeXyz(const std::string& path, const Eigen::MatrixXd& points)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return ::testing::AssertionFailure() << "cannot write " << path;
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        std::fprintf(file, "%.17g %.17g %.17g\n", points(0, i), points(1, i), points(2, i));
    if (std::fclose(file) != 0)
        return ::testing::AssertionFailure() << "cannot close " << path;
    return ::testing::AssertionSuccess();
}

} // namespace VeskTest
