/*
 * Reads text files line by line through a block buffer, turns fields into numbers, and writes text
 * through a second buffer. LineReader hands out views into its own storage, which the parse
 * functions can take without a copy. Output gathers in memory and reaches the file on a flush;
 * close() does the last flush and then commits, so it has to be called for the output to be
 * complete.
 */
#include "VeskIO/internal/TextIO.h"

#include <charconv>
#include <cstring>

namespace VeskIO {
namespace internal {

namespace {
constexpr std::size_t kBlock = 1 << 20;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The field from its first non-space character, without a leading '+'.
std::string_view numberStart(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && isSpace(field[i]))
        ++i;
    field.remove_prefix(i);
    // from_chars accepts no leading '+', so "+5" becomes "5". In "+-5" the plus stays, so that the
    // field is refused rather than read as -5.
    if (!field.empty() && field[0] == '+' && (field.size() == 1 || field[1] != '-'))
        field.remove_prefix(1);
    return field;
}
} // namespace

LineReader::LineReader(const std::string& path) : mFile(std::fopen(path.c_str(), "rb")), mBuffer(kBlock) {}

LineReader::~LineReader()
{
    if (mFile)
        std::fclose(mFile);
}

bool LineReader::fill()
{
    if (mEof || !mFile)
        return false;
    // Moves the unread tail to the front to make room; this invalidates views handed out earlier.
    if (mBegin > 0) {
        std::memmove(mBuffer.data(), mBuffer.data() + mBegin, mEnd - mBegin);
        mEnd -= mBegin;
        mBegin = 0;
    }
    if (mEnd == mBuffer.size())
        return false;
    const std::size_t n = std::fread(mBuffer.data() + mEnd, 1, mBuffer.size() - mEnd, mFile);
    mEnd += n;
    if (n == 0) {
        mEof = true;
        mFailed = std::ferror(mFile) != 0;
        return false;
    }
    return true;
}

// The view holds only until the next call to next() or rewind(), or the reader's end. The '\n' is
// dropped but a '\r' before it stays. Empty lines are returned; "a\nb" gives "a" and "b", and a
// final '\n' adds no further line.
bool LineReader::next(std::string_view& line)
{
    if (!mFile)
        return false;
    mLong.clear();
    for (;;) {
        const char* start = mBuffer.data() + mBegin;
        const void* nl = std::memchr(start, '\n', mEnd - mBegin);
        if (nl) {
            const std::size_t length = static_cast<const char*>(nl) - start;
            mBegin += length + 1;
            if (mLong.empty()) {
                line = std::string_view(start, length);
            } else {
                mLong.append(start, length);
                line = mLong;
            }
            return true;
        }
        // Without emptying the full buffer here, fill() would find no room and the line would be
        // taken for the file's last.
        if (mBegin == 0 && mEnd == mBuffer.size()) {
            // Longer than a block: gathered apart.
            mLong.append(mBuffer.data(), mEnd);
            mBegin = mEnd = 0;
        }
        if (!fill()) {
            // The last line may lack its '\n'.
            if (mEnd > mBegin || !mLong.empty()) {
                mLong.append(mBuffer.data() + mBegin, mEnd - mBegin);
                mBegin = mEnd;
                line = mLong;
                return true;
            }
            return false;
        }
    }
}

void LineReader::rewind()
{
    if (!mFile)
        return;
    std::clearerr(mFile);
    std::fseek(mFile, 0, SEEK_SET);
    mBegin = mEnd = 0;
    mEof = mFailed = false;
}

bool parseDouble(std::string_view field, double& value)
{
    field = numberStart(field);
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
}

bool parseFloat(std::string_view field, float& value)
{
    double d = 0;
    if (!parseDouble(field, d))
        return false;
    value = static_cast<float>(d);
    return true;
}

// Text after the number is ignored, so "12abc" gives 12. A number beyond the range is clamped to
// the nearest limit and still counts as read.
bool parseLong(std::string_view field, long long& value)
{
    field = numberStart(field);
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        value = !field.empty() && field[0] == '-' ? INT64_MIN : INT64_MAX;
        return true;
    }
    return result.ec == std::errc();
}

bool isBlank(std::string_view field)
{
    for (char c : field)
        if (!isSpace(c))
            return false;
    return true;
}

TextOutput::TextOutput(const std::string& path) : mPath(path), mOut(path), mFile(mOut.file()), mBuffer(kBlock) {}

TextOutput::~TextOutput() = default;

void TextOutput::put(std::string_view text)
{
    // Flushing first keeps the order: with 6 bytes free, a 10-byte text sends the earlier bytes
    // out before it is stored. Text larger than the whole buffer then goes straight to the file.
    if (text.size() > mBuffer.size() - mSize)
        flush();
    if (text.size() > mBuffer.size()) {
        mFailed = mFailed || std::fwrite(text.data(), 1, text.size(), mFile) != text.size();
        return;
    }
    std::memcpy(mBuffer.data() + mSize, text.data(), text.size());
    mSize += text.size();
}

void TextOutput::number(double value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, mDigits);
    put(std::string_view(text, r.ptr - text));
}

void TextOutput::number(float value) { number(static_cast<double>(value)); }

void TextOutput::integer(long long value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    put(std::string_view(text, r.ptr - text));
}

void TextOutput::flush()
{
    // After one failed write nothing more is written, and the failure is kept for close().
    if (mFile && mSize > 0)
        mFailed = mFailed || std::fwrite(mBuffer.data(), 1, mSize, mFile) != mSize;
    mSize = 0;
}

bool TextOutput::close()
{
    if (!mFile)
        return false;
    // Must come before mFile is cleared, since flush() writes nothing without it. A second close()
    // returns false.
    flush();
    mFile = nullptr;
    if (mFailed && !mOut.failed())
        mOut.fail("the file could not be written whole");
    return mOut.commit();
}

void TextOutput::discard()
{
    mFile = nullptr;
    mOut.discard();
}

} // namespace internal
} // namespace VeskIO
