#pragma once
// Collects the log text written while an instance lives.
#include "VeskCore/Logger.h"

#include <string>

class LogCapture : public VeskCore::LogListener {
public:
    LogCapture() { VeskCore::Logger::instance().addListener(this, 0); }
    ~LogCapture() override { VeskCore::Logger::instance().removeListener(this); }
    void write(const char* text) override { mText += text; }

    const std::string& text() const { return mText; }
    int count(const std::string& needle) const
    {
        int n = 0;
        for (std::size_t at = mText.find(needle); at != std::string::npos; at = mText.find(needle, at + 1))
            ++n;
        return n;
    }
    void clear() { mText.clear(); }

private:
    std::string mText;
};
