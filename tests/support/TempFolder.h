#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace VeskTest {

class TempFolder {
public:
    // Named after the prefix, the process and the running test.
    explicit TempFolder(const std::string& prefix)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string test = info ? std::string(info->test_suite_name()) + "_" + info->name() : "none";
        mDir = std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()) + "_" + test);
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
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
