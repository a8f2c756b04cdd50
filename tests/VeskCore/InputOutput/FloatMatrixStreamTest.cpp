// Raw float-matrix stream form: exact bytes, round trips and streams whose
// sizes contradict the data.
#include <gtest/gtest.h>

#include "VeskCore/InputOutput/FloatMatrixStream.h"
#include "support/LogCapture.h"

#include <cstring>
#include <sstream>

// The form is two 64-bit sizes, rows then columns, followed by the floats column by column. A 2 by
// 3 matrix takes 16 + 24 = 40 bytes and an empty one just the 16 bytes of sizes.
TEST(FloatMatrixStreamTest, BytesAndRoundTrip)
{
    std::ostringstream empty;
    ASSERT_TRUE(VeskCore::writeFloatMatrix(empty, Eigen::MatrixXf()));
    EXPECT_EQ(empty.str(), std::string(16, '\0'));
    // Starts non-empty so that reading the empty form has to resize it to 0 by 0.
    Eigen::MatrixXf back = Eigen::MatrixXf::Ones(2, 2);
    std::istringstream emptyIn(empty.str());
    ASSERT_TRUE(VeskCore::readMatrixBinary(emptyIn, back));
    EXPECT_EQ(back.rows(), 0);
    EXPECT_EQ(back.cols(), 0);

    Eigen::MatrixXf m(2, 3);
    m << 1, 2, 3, 4, 5, 6;
    std::ostringstream out;
    ASSERT_TRUE(VeskCore::writeMatrixBinary(out, m));
    const std::string bytes = out.str();
    ASSERT_EQ(bytes.size(), 16u + 24u);
    std::int64_t sizes[2];
    float data[6];
    std::memcpy(sizes, bytes.data(), 16);
    std::memcpy(data, bytes.data() + 16, 24);
    EXPECT_EQ(sizes[0], 2);
    EXPECT_EQ(sizes[1], 3);
    // The comma fill above goes row by row but storage goes by columns, so 1 and 4, the first
    // column, come first.
    const float columnMajor[6] = {1, 4, 2, 5, 3, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data[i], columnMajor[i]);

    std::istringstream in(bytes);
    ASSERT_TRUE(VeskCore::readFloatMatrix(in, back));
    EXPECT_EQ(back, m);
}

TEST(FloatMatrixStreamTest, SizesAreCheckedAgainstTheData)
{
    Eigen::MatrixXf m(2, 3);
    m.setConstant(7);
    std::ostringstream out;
    VeskCore::writeFloatMatrix(out, m);
    const std::string bytes = out.str();

    // Overwrites just the two sizes and keeps the 24 data bytes, so that sizes and data disagree.
    const auto withSizes = [&](std::int64_t rows, std::int64_t cols) {
        std::string b = bytes;
        std::memcpy(&b[0], &rows, 8);
        std::memcpy(&b[8], &cols, 8);
        return b;
    };
    // 3 by 3 would need 36 bytes where 24 follow. The 2^60 entries come to 2^62 bytes, which still
    // fits a signed 64-bit count, so an overflow check alone would not stop them.
    const std::string cases[] = {
        bytes.substr(0, 10),                 // inside the sizes
        bytes.substr(0, 30),                 // inside the data
        withSizes(-1, 3),                    // negative
        withSizes(3, 3),                     // more than the data
        withSizes(INT64_MAX / 2, 4),         // overflowing byte count
        withSizes(1 << 30, 1 << 30),         // 2^60 entries, never allocated
    };
    for (const std::string& c : cases) {
        VeskTest::LogCapture log;
        // A recognisable value, to show that a failed read leaves the caller's matrix as it was.
        Eigen::MatrixXf keep = Eigen::MatrixXf::Constant(1, 1, 3);
        std::istringstream in(c);
        EXPECT_FALSE(VeskCore::readFloatMatrix(in, keep));
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(keep, Eigen::MatrixXf::Constant(1, 1, 3));
        EXPECT_TRUE(log.contains("[readFloatMatrix] "));
    }
}

TEST(FloatMatrixStreamTest, WriteFailureIsReported)
{
    std::ostringstream out;
    // A stream that is already bad makes the write fail without a real device.
    out.setstate(std::ios::badbit);
    VeskTest::LogCapture log;
    EXPECT_FALSE(VeskCore::writeFloatMatrix(out, Eigen::MatrixXf::Zero(2, 2)));
    EXPECT_TRUE(log.contains("Failed to write the matrix"));
}
