/*
 * Checks the two assertion macros and the shortening of source paths for their messages. A failed
 * VESK_CHECK logs one line and returns from the calling function, while a failed VESK_THROW_CHECK
 * throws and logs nothing. Two small helpers give the returning macro a function to leave, and a
 * log capture shows what was written.
 */
#include "support/LogCapture.h"

#include "VeskCore/Assert.h"

#include <gtest/gtest.h>

namespace {

int checkedHalf(int value)
{
    VESK_CHECK(value % 2 == 0, -1, "Odd value %d.", value);
    return value / 2;
}

void checkedStore(int value, int& out)
{
    // The empty second argument turns the failure into a plain return for a void function, so out
    // is not written.
    VESK_CHECK(value >= 0, , "Negative value.");
    out = value;
}

} // namespace

TEST(Assert, CheckLogsOneLineAndReturnsTheFailureValue)
{
    VeskTest::LogCapture capture;
    EXPECT_EQ(checkedHalf(4), 2);
    EXPECT_TRUE(capture.text().empty());
    EXPECT_EQ(checkedHalf(3), -1);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Warning: Assert failed at tests/VeskCore/AssertTest("), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("): Odd value 3."), std::string::npos) << lines[0];

    int stored = 7;
    checkedStore(-1, stored);
    EXPECT_EQ(stored, 7);
    checkedStore(5, stored);
    EXPECT_EQ(stored, 5);
}

TEST(Assert, ThrowCheckThrowsForProgrammingErrors)
{
    VeskTest::LogCapture capture;
    EXPECT_NO_THROW(VESK_THROW_CHECK(1 + 1 == 2, "never"));
    try {
        VESK_THROW_CHECK(false, "index %d out of range", 9);
        FAIL() << "no exception";
    } catch (const VeskCore::ProgrammingError& e) {
        EXPECT_NE(std::string(e.what()).find("index 9 out of range"), std::string::npos);
    }
    EXPECT_TRUE(capture.text().empty());
}

TEST(Assert, SourcePathIsRelativeToTheCheckoutWithoutExtension)
{
    // Parts up to the last ".." are dropped, then the path starts at the first src or tests folder
    // left, as the two src folders of MobCuda show. A dot in a folder name, as in "/a.b/c", starts
    // no extension.
    const struct {
        const char* file;
        const char* path;
    } cases[] = {
        {"/work/main/src/VeskCore/Math/Fiore.cpp", "src/VeskCore/Math/Fiore"},
        {"../src/MobCuda/src/MobImage.cpp", "src/MobCuda/src/MobImage"},
        {"src/VeskCore/unity/../../../../src/VeskCore/Math/Fiore.cpp", "src/VeskCore/Math/Fiore"},
        {"/tmp/b/tests/unity/../../../../work/x/tests/VeskCore/AssertTest.cpp", "tests/VeskCore/AssertTest"},
        {"src/VeskCore/Logger.h", "src/VeskCore/Logger"},
        {"/x/tests/DozuViD/CameraTest.cpp", "tests/DozuViD/CameraTest"},
        {"file.cpp", "file"},
        {"/a.b/c", "/a.b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VeskCore::Assert::sourcePath(c.file), c.path) << c.file;
}
