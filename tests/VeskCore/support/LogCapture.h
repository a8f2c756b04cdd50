/*
 * Registers itself with the logger singleton for exactly its own lifetime and gathers the text it
 * is handed for tests to search.
 */
#pragma once
// Collects what the logger writes while it lives.
#include "VeskCore/Logger.h"

#include <string>

namespace VeskTest {

class LogCapture : public VeskCore::LogListener {
public:
    LogCapture() { VeskCore::Logger::instance().addListener(this, 0); }
    ~LogCapture() override { VeskCore::Logger::instance().removeListener(this); }
    // Joined with no separator, so contains can match across writes.
    void write(const char* text) override { mText += text; }
    const std::string& text() const { return mText; }
    bool contains(const std::string& s) const { return mText.find(s) != std::string::npos; }
    void clear() { mText.clear(); }

private:
    std::string mText;
};

} // namespace VeskTest
