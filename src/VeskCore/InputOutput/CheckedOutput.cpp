/*
 * Collects formatted text and raw bytes in memory and passes them to the file whenever at least 1
 * MiB has gathered. The output calls return nothing: a failure clears mOk, which stays false until
 * prepare or finish reports it.
 */
#include "VeskCore/InputOutput/CheckedOutput.h"

#include <charconv>
#include <cstring>

namespace VeskCore {

CheckedOutput::CheckedOutput() : mOk(false) {}

CheckedOutput::~CheckedOutput() = default;

bool CheckedOutput::open(const std::string& path)
{
    mBuffer.clear();
    mOk = mFile.open(path);
    if (!mOk)
        return false;
    mBuffer.clear();
    mBuffer.reserve(kChunk + 512);
    return true;
}

void CheckedOutput::text(const char* s)
{
    append(s, std::strlen(s));
}

void CheckedOutput::integer(long long v)
{
    char tmp[32];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
    append(tmp, static_cast<std::size_t>(r.ptr - tmp));
}

void CheckedOutput::fixed(double v, int precision)
{
    // The largest double has 309 digits before the point, so with sign and point any value fits up
    // to precision 89; a result that does not fit clears mOk.
    char tmp[400];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) {
        mOk = false;
        return;
    }
    append(tmp, static_cast<std::size_t>(r.ptr - tmp));
}

void CheckedOutput::scientific(double v, int precision, int width)
{
    char tmp[128];
    const auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::scientific, precision);
    if (r.ec != std::errc()) {
        mOk = false;
        return;
    }
    const std::size_t n = static_cast<std::size_t>(r.ptr - tmp);
    // Pads on the left and never truncates: 1.5 at precision 6 gives the 12 characters
    // "1.500000e+00", so width 14 adds two spaces.
    if (n < static_cast<std::size_t>(width))
        mBuffer.append(static_cast<std::size_t>(width) - n, ' ');
    append(tmp, n);
}

void CheckedOutput::flush()
{
    if (!mBuffer.empty() && !mFile.write(mBuffer.data(), mBuffer.size()))
        mOk = false;
    mBuffer.clear();
}

bool CheckedOutput::prepare()
{
    if (!mFile.isOpen())
        return false;
    // Must come before the mOk test, because this last write can itself clear mOk.
    flush();
    if (!mOk)
        mFile.fail("a number could not be formatted");
    return mFile.prepare();
}

bool CheckedOutput::finish()
{
    const bool done = prepare() && mFile.commit();
    mOk = false;
    return done;
}

void CheckedOutput::discard()
{
    mBuffer.clear();
    mFile.discard();
    mOk = false;
}

} // namespace VeskCore
