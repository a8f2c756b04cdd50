#pragma once
// A fresh folder under the temporary folder (TMPDIR) for one test, removed
// with everything in it when the object goes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace VeskTest {

class TempFolder {
public:
    // Named after the prefix, the process and the running test; one folder
    // even for a parameterised test, whose names hold '/'.
    explicit TempFolder(const std::string& prefix)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "none";
        std::replace(test.begin(), test.end(), '/', '_');
        const std::filesystem::path base =
            std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + test);
        // A folder that exists already (another one of this test, or a dead
        // process's) is left alone: the next free name is taken.
        mDir = base;
        for (int n = 2; !std::filesystem::create_directory(mDir); ++n)
            mDir = base.string() + "_" + std::to_string(n);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& dir() const { return mDir; }
    std::string path(const std::string& name) const { return (mDir / name).string(); }

    // Writes the bytes to the named file and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path mDir;
};

} // namespace VeskTest
