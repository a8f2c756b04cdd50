#pragma once
// Text input and output of the text point clouds and PTX: lines from a file
// in large blocks, numbers parsed and written in the C locale (std::from_chars
// and std::to_chars, whatever the process locale), and an output file that
// replaces its target only when it was written completely.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace VeskIO {
namespace internal {

// Reads a file line by line (lines end at '\n'; the '\n' is not part of the
// line, a '\r' before it is kept).
class LineReader {
public:
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool isOpen() const { return mFile != nullptr; }
    // The next line, valid until the next call; false at the end.
    bool next(std::string_view& line);
    // Back to the start of the file.
    void rewind();
    // True when a read error (not the end) stopped the reader.
    bool failed() const { return mFailed; }

private:
    bool fill();

    std::FILE* mFile = nullptr;
    std::vector<char> mBuffer;
    std::size_t mBegin = 0, mEnd = 0;
    bool mEof = false;
    bool mFailed = false;
    std::string mLong; // a line longer than the buffer
};

// The standard conversion's rule on one field: leading white space skipped,
// an optional sign, the longest prefix that forms a number taken, the rest
// ignored. False when the field does not begin with a number.
bool parseDouble(std::string_view field, double& value);
bool parseFloat(std::string_view field, float& value);
bool parseLong(std::string_view field, long long& value);
// True when the field holds only white space (or nothing).
bool isBlank(std::string_view field);

// A buffered output file (an AtomicOutputFile). A writer that could not
// write everything calls discard (or never calls close): a previous file
// stays as it was.
class TextOutput {
public:
    explicit TextOutput(const std::string& path);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    bool isOpen() const { return mFile != nullptr; }
    // 16 significant digits when high, else 6; general notation (%g).
    void setPrecision(int digits) { mDigits = digits; }

    void put(char c)
    {
        if (mSize == mBuffer.size())
            flush();
        mBuffer[mSize++] = c;
    }
    void put(std::string_view text);
    void number(double value);
    void number(float value);
    void integer(long long value);
    void line() { put('\n'); }

    // Flushes and replaces the file; false (the file as it was) when
    // anything failed, with error().
    bool close();
    void discard();
    const std::string& error() const { return mOut.error(); }

private:
    void flush();

    std::string mPath;
    VeskCore::AtomicOutputFile mOut;
    std::FILE* mFile = nullptr;
    std::vector<char> mBuffer;
    std::size_t mSize = 0;
    int mDigits = 6;
    bool mFailed = false;
};

} // namespace internal
} // namespace VeskIO
