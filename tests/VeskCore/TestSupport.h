#pragma once
// Shared helpers of the core library tests.
#include "VeskCore/Logger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace VeskTest {

// Turns the logger's prefix off for the test's lifetime.
struct PlainLog {
    PlainLog()
    {
        VeskCore::Logger::instance().setShowTime(false);
        VeskCore::Logger::instance().setShowLineNumbers(false);
    }
    ~PlainLog() { VeskCore::Logger::instance().setShowTime(true); }
};

// A fresh temporary folder removed at the end of the test.
std::string makeTempDir();
void removeTree(const std::string& path);

struct TempDir {
    TempDir() : path(makeTempDir()) {}
    ~TempDir() { removeTree(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

} // namespace VeskTest
