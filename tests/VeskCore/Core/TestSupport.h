#pragma once
// Shared helpers of the core library tests.
#include "VeskCore/Logger.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace VeskTest {

// Records every piece it receives while registered.
class CapturingListener : public VeskCore::LogListener {
public:
    explicit CapturingListener(int priority = 100) { VeskCore::Logger::instance().addListener(this, priority); }
    ~CapturingListener() override { VeskCore::Logger::instance().removeListener(this); }

    void write(const char* text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        pieces.emplace_back(text);
    }
    std::string all() const
    {
        std::string s;
        for (const auto& p : pieces)
            s += p;
        return s;
    }
    bool contains(const std::string& needle) const { return all().find(needle) != std::string::npos; }
    void clear() { pieces.clear(); }

    std::vector<std::string> pieces;

private:
    std::mutex mMutex;
};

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
