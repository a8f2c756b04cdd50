/*
 * A logger listener that registers itself on construction, removes itself on destruction and
 * appends each text it receives to one string, which a test can then search.
 */
#pragma once
// Collects what the logger writes while the object lives.
#include <string>

#include "VeskCore/Logger.h"

namespace VeskTest {

class WarningCapture : public VeskCore::LogListener {
public:
    WarningCapture() { VeskCore::Logger::instance().addListener(this, 0); }
    ~WarningCapture() override { VeskCore::Logger::instance().removeListener(this); }
    void write(const char* text) override { mText += text; }

    const std::string& text() const { return mText; }
    bool contains(const std::string& piece) const { return mText.find(piece) != std::string::npos; }
    int count(const std::string& piece) const
    {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count: "aa" is
        // found twice in "aaa".
        for (std::size_t at = mText.find(piece); at != std::string::npos; at = mText.find(piece, at + 1))
            ++n;
        return n;
    }
    void clear() { mText.clear(); }

private:
    std::string mText;
};

} // namespace VeskTest
