#pragma once
// Buffered output to one new file for the mesh and cloud writers. Every
// transfer and the close are checked; numbers are formatted as printf's
// "%d", "%.Nf" and "%W.Ne" would print them in the C locale, whatever the
// process locale. A file that was not finished successfully is removed, so
// a failed write (a full disk) never leaves a partial file behind.
//
//   CheckedOutput out;
//   if (!out.open(path)) ...               // "wb": LF line ends
//   out.text("v "); out.fixed(x, 6); out.ch('\n');
//   if (!out.finish()) ...                 // false: the file is gone
#include <cstddef>
#include <cstdio>
#include <string>

namespace VeskCore {

class CheckedOutput {
public:
    CheckedOutput();
    // Removes the file when it was opened and not finished.
    ~CheckedOutput();
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // Creates or truncates the file; false when it cannot be opened.
    bool open(const std::string& path);

    void text(const char* s);
    void text(const std::string& s) { append(s.data(), s.size()); }
    void ch(char c)
    {
        mBuffer.push_back(c);
        flushIfFull();
    }
    void bytes(const void* data, std::size_t n) { append(static_cast<const char*>(data), n); }
    template <class T>
    void value(const T& v)
    {
        bytes(&v, sizeof v);
    }
    // printf "%d".
    void integer(long long v);
    // printf "%.<precision>f".
    void fixed(double v, int precision);
    // printf "%<width>.<precision>e".
    void scientific(double v, int precision, int width);

    // Flushes and closes; true when everything was written. On false the
    // file has been removed.
    bool finish();
    // Closes and removes the file (another part of the output failed).
    void discard();

private:
    void append(const char* data, std::size_t n)
    {
        mBuffer.append(data, n);
        flushIfFull();
    }
    void flushIfFull()
    {
        if (mBuffer.size() >= kChunk)
            flush();
    }
    void flush();

    static constexpr std::size_t kChunk = 1 << 20;
    std::FILE* mFile;
    std::string mPath;
    std::string mBuffer;
    bool mOk;
};

} // namespace VeskCore
