/*
 * Checks which path strings count as absolute, how relative ones resolve against the working
 * folder, and how the temporary folder is read from TMPDIR. Two tests change state shared by the
 * whole process, the working folder and TMPDIR, and put it back at their end.
 */
#include "VeskCore/Utils/FilePathHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(FilePathHelpers, AbsoluteAndRelativePaths)
{
    struct Case {
        const char* path;
        bool absolute;
    };
    const Case cases[] = {
        {"\\\\server\\share\\photo.jpg", true}, {"C:\\photos\\a.jpg", true}, {"d:relative-on-drive", true},
        {"\\root\\a.jpg", true},                 {"/home/user/a.jpg", true}, {"photos\\a.jpg", false},
        {".\\photos\\a.jpg", false},             {"./a.jpg", false},          {"a", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeskCore::isAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(FilePathHelpers, AbsoluteFormFollowsTheWorkingFolder)
{
    const fs::path saved = fs::current_path();
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path base = fs::temp_directory_path() / ("vesk_abs_test_" + std::to_string(::getpid()));
    fs::create_directories(base / "sub");
    fs::current_path(base / "sub");
    EXPECT_EQ(VeskCore::getAbsolutePath("x/./y/../z.txt"), (base / "sub" / "x" / "z.txt").string());
    EXPECT_EQ(VeskCore::absolutePath("../a.jpg"), (base / "a.jpg").string());
    fs::current_path(base);
    EXPECT_EQ(VeskCore::getAbsolutePath("a.jpg"), (base / "a.jpg").string());
    // Leave the folder before deleting it, or the process would be left with a working folder that
    // no longer exists.
    fs::current_path(saved);
    fs::remove_all(base);

    EXPECT_EQ(VeskCore::getAbsolutePath("/already/../abs"), "/abs");
    EXPECT_EQ(VeskCore::getAbsolutePath("C:\\photos\\a.jpg"), "C:\\photos\\a.jpg");
    EXPECT_EQ(VeskCore::getAbsolutePath(""), "");
}

TEST(FilePathHelpers, LongTemporaryFolderIsReadWhole)
{
    const char* old = std::getenv("TMPDIR");
    // Copied because the setenv calls below may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    // Worked out while TMPDIR still has its old value, since temp_directory_path reads it too.
    const fs::path root = fs::temp_directory_path() / ("vesk_long_tmp_" + std::to_string(::getpid()));
    fs::path longDir = root;
    for (int i = 0; i < 8; ++i)
        longDir /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(longDir);
    // Checked before TMPDIR is changed, so a failure here leaves the environment as it was.
    ASSERT_GT(longDir.string().size(), 260u);

    setenv("TMPDIR", longDir.c_str(), 1);
    EXPECT_EQ(VeskCore::getTempFolder(), longDir.string() + "/");
    // A slash already at the end must not be doubled.
    setenv("TMPDIR", (longDir.string() + "/").c_str(), 1);
    EXPECT_EQ(VeskCore::getTempFolder(), longDir.string() + "/");
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    fs::remove_all(root);

    const std::string tmp = VeskCore::getTempFolder();
    ASSERT_FALSE(tmp.empty());
    EXPECT_EQ(tmp.back(), '/');
}
