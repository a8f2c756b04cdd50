#include "VeskCore/InputOutput/CheckedOutput.h"

#include <charconv>
#include <cstring>
#include <filesystem>

namespace VeskCore {

namespace {

// Only regular files are removed: a failed write to a device (/dev/full)
// leaves the device alone.
void removeRegularFile(const std::string& path)
{
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec))
        std::filesystem::remove(path, ec);
}

} // namespace

CheckedOutput::CheckedOutput() : mFile(nullptr), mOk(true) {}

CheckedOutput::~CheckedOutput()
{
    if (mFile)
        discard();
}

bool CheckedOutput::open(const std::string& path)
{
    if (mFile)
        discard();
    mFile = std::fopen(path.c_str(), "wb");
    if (!mFile)
        return false;
    mPath = path;
    mOk = true;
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
    if (n < static_cast<std::size_t>(width))
        mBuffer.append(static_cast<std::size_t>(width) - n, ' ');
    append(tmp, n);
}

void CheckedOutput::flush()
{
    if (!mBuffer.empty() && (!mFile || std::fwrite(mBuffer.data(), 1, mBuffer.size(), mFile) != mBuffer.size()))
        mOk = false;
    mBuffer.clear();
}

bool CheckedOutput::finish()
{
    if (!mFile)
        return false;
    flush();
    const bool closed = std::fclose(mFile) == 0;
    mFile = nullptr;
    if (mOk && closed)
        return true;
    removeRegularFile(mPath);
    return false;
}

void CheckedOutput::discard()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    mBuffer.clear();
    removeRegularFile(mPath);
}

} // namespace VeskCore
