#pragma once
// Collects the log lines written while it exists.
#include "VeskCore/Logger.h"

#include <string>
#include <vector>

namespace EstimationTest {

class LogCapture : public VeskCore::LogListener {
public:
    LogCapture() { VeskCore::Logger::instance().addListener(this, 100); }
    ~LogCapture() override { VeskCore::Logger::instance().removeListener(this); }

    void write(const char* text) override
    {
        for (const char* c = text; *c; ++c) {
            if (*c == '\n') {
                mLines.push_back(mCurrent);
                mCurrent.clear();
            } else {
                mCurrent += *c;
            }
        }
    }

    const std::vector<std::string>& lines() const { return mLines; }

    // Number of lines that contain the text.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const auto& l : mLines)
            if (l.find(text) != std::string::npos)
                ++n;
        return n;
    }
    bool contains(const std::string& text) const { return count(text) > 0; }
    void clear()
    {
        mLines.clear();
        mCurrent.clear();
    }

private:
    std::vector<std::string> mLines;
    std::string mCurrent;
};

} // namespace EstimationTest
