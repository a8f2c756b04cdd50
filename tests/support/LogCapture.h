/*
 * Registers with the shared logger on construction and unregisters on destruction, so scope bounds
 * what is recorded. Deliveries are appended under a mutex, and the text queries work on a copy
 * taken under it, so a search never holds up a logging thread.
 */
#pragma once
// Records what the logger delivers while an instance lives: the pieces as
// delivered, the joined text and the finished lines. Thread-safe.
#include "VeskCore/Logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace VeskTest {

class LogCapture : public VeskCore::LogListener {
public:
    explicit LogCapture(int priority = 100) { VeskCore::Logger::instance().addListener(this, priority); }
    ~LogCapture() override { VeskCore::Logger::instance().removeListener(this); }
    // The logger is given this object's address; a copy would skip addListener and record nothing.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void write(const char* text) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        pieces.emplace_back(text);
        mText += text;
    }

    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mText;
    }
    // Finished lines, without their newlines.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        // The mutex is not recursive and text() locks it, so locking here too would deadlock.
        const std::string t = text();
        std::size_t start = 0;
        // "a\n\nb" gives "a" and ""; the unfinished "b" is left out.
        for (std::size_t at = t.find('\n'); at != std::string::npos; at = t.find('\n', start)) {
            out.push_back(t.substr(start, at - start));
            start = at + 1;
        }
        return out;
    }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    // Occurrences of the text.
    int count(const std::string& needle) const
    {
        const std::string t = text();
        int n = 0;
        // Stepping by one character counts overlaps: "aa" occurs twice in "aaa".
        for (std::size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1))
            ++n;
        return n;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        pieces.clear();
        mText.clear();
    }

    std::vector<std::string> pieces;

private:
    // Mutable so that const readers can lock it.
    mutable std::mutex mMutex;
    std::string mText;
};

} // namespace VeskTest
