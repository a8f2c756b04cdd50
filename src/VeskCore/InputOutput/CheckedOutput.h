#pragma once
// Buffered output to one file for the mesh and cloud writers, through an
// AtomicOutputFile: the bytes go to a temporary beside the file, and only a
// successful finish() replaces it. Every transfer and the close are
// checked; numbers are formatted as printf's "%d", "%.Nf" and "%W.Ne" would
// print them in the C locale, whatever the process locale. A file that was
// not finished successfully leaves no partial file and a previous file as
// it was.
//
//   CheckedOutput out;
//   if (!out.open(path)) ...               // binary: LF line ends
//   out.text("v "); out.fixed(x, 6); out.ch('\n');
//   if (!out.finish()) ... out.error()     // false: the target is unchanged
#include <cstddef>
#include <cstdio>
#include <string>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace VeskCore {

class CheckedOutput {
public:
    CheckedOutput();
    // Removes the temporary when it was opened and not finished.
    ~CheckedOutput();
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // Starts the file's temporary; false when it cannot be created.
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

    // Flushes and replaces the file; true when everything was written. On
    // false the file is as it was before open().
    bool finish();
    // Writes everything but does not yet replace the file: an output of
    // several files prepares each, then finishes them when all succeeded.
    bool prepare();
    // Drops what was written (another part of the output failed).
    void discard();
    // "cannot write <path>: <the system's reason>" after a failure.
    const std::string& error() const { return mFile.error(); }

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
    AtomicOutputFile mFile;
    std::string mBuffer;
    bool mOk;
};

} // namespace VeskCore
