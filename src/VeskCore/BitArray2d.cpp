/*
 * Keeps a mask of one bit per pixel in byte-padded rows and converts it to and from run lengths
 * for storage. Runs follow the pixels column by column and alternate between clear and set,
 * beginning with clear, while the bits are stored row by row with the lowest bit leftmost. Saving
 * derives the runs from the bits; loading checks the size, then the runs, and only then builds a
 * new mask and assigns it, so rejected input leaves the old mask in place. Padding bits past the
 * width must stay clear, because the size count compares whole bytes. Remapping looks up a source
 * pixel for each result pixel.
 */
#include "VeskCore/BitArray2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "CImg.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Utils/LUTGenerator.h"

namespace VeskCore {

namespace {

// A width of 10 needs 2 bytes. Adding the remainder separately avoids the wrap that width + 7
// would have near the 32-bit limit.
std::uint32_t bytesPerRow(std::uint32_t width)
{
    return width / 8 + (width % 8 != 0 ? 1u : 0u);
}

// Writes byte by byte, so the file does not depend on the machine's byte order: 300 becomes 2C 01
// 00 00.
void putLittle32(std::ostream& out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(b, 4);
}

// Takes unsigned bytes because a signed byte above 127 would extend its sign over the higher bits.
std::uint32_t getLittle32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Runs are read in chunks, so that a count the data does not back costs no
// more memory than the data itself.
constexpr std::uint64_t kRunChunk = 65536;

// Pixels whose source positions remap computes at a time.
constexpr std::uint64_t kBandPixels = 1u << 20;

// Row-major index of the rounded, clamped source position.
std::uint32_t clampedIndex(double value, std::uint32_t size)
{
    // Half away from zero.
    const double r = value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
    // Source positions left of or above the mask read its first column or row.
    if (!(r >= 0.0))
        return 0; // also NaN
    // The limit is tested in double, before the cast, since converting a double out of range is
    // undefined. In a width of 4000, position 5000.2 reads column 3999. The size must not be 0, or
    // size - 1 wraps; remap returns early for such masks.
    if (r > static_cast<double>(size - 1))
        return size - 1;
    return static_cast<std::uint32_t>(r);
}

} // namespace

BitArray2d::BitArray2d() : mWidth(0), mHeight(0), mBytesPerRow(0) {}

// All bits start clear, padding included. The byte count is computed in size_t, so it can exceed
// 32 bits on a 64-bit platform.
BitArray2d::BitArray2d(std::uint32_t width, std::uint32_t height)
    : mWidth(width), mHeight(height), mBytesPerRow(bytesPerRow(width)),
      mBits(static_cast<std::size_t>(height) * bytesPerRow(width), 0)
{
}

// Replaces the whole mask by one of the image's size, even when the image is empty.
template <class T>
void BitArray2d::setFromImage(const cimg_library::CImg<T>& image)
{
    *this = BitArray2d(static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()));
    if (image.is_empty())
        return;
    // Only the last channel decides, such as the alpha of an RGBA image or the sole channel of a
    // grey one. A value of 128 stays clear and 129 sets the bit.
    const int channel = image.spectrum() - 1;
    for (std::uint32_t y = 0; y < mHeight; ++y)
        for (std::uint32_t x = 0; x < mWidth; ++x)
            if (static_cast<unsigned int>(image(static_cast<int>(x), static_cast<int>(y), 0, channel)) > 128u)
                set(x, y, true);
}

BitArray2d::BitArray2d(const cimg_library::CImg<unsigned int>& image) : BitArray2d()
{
    setFromImage(image);
}

BitArray2d::BitArray2d(const cimg_library::CImg<unsigned char>& image) : BitArray2d()
{
    setFromImage(image);
}

// Walks the pixels down each column and closes a run at every change of value. Even entries count
// clear pixels and odd ones set pixels, so a mask whose first pixel is set begins with a run of 0.
// A single column 0, 1, 1, 0 gives 1, 2, 1. The entries add up to width times height.
std::vector<std::uint64_t> BitArray2d::runs() const
{
    std::vector<std::uint64_t> result;
    bool current = false;
    std::uint64_t counter = 0;
    // Without rows the result is the single run 0, the same as for a mask without columns, and the
    // walk over the width is skipped.
    if (mHeight == 0) {
        result.push_back(0);
        return result;
    }
    for (std::uint32_t x = 0; x < mWidth; ++x) {
        for (std::uint32_t y = 0; y < mHeight; ++y) {
            const bool bit = get(x, y) != 0;
            if (bit != current) {
                result.push_back(counter);
                counter = 0;
                current = bit;
            }
            ++counter;
        }
    }
    result.push_back(counter);
    return result;
}

// Gives the byte count of the saved form without building the runs: 12 bytes of header and 4 for
// each run, with one run more than there are changes. The column 0, 1, 1, 0 has 2 changes, so 3
// runs and 24 bytes; an empty mask takes 16. It must stay in step with runs() and save().
std::int64_t BitArray2d::getStreamingSize() const
{
    // Changes along the column-major pixel order: inside columns, where a
    // bit differs from the one in the row above (eight columns per byte,
    // padding bits are clear); between columns, the last pixel of one and the
    // first of the next; and the first pixel against the clear start.
    std::int64_t changes = 0;
    if (mWidth > 0 && mHeight > 0) {
        for (std::uint32_t y = 1; y < mHeight; ++y) {
            const unsigned char* above = mBits.data() + static_cast<std::size_t>(y - 1) * mBytesPerRow;
            const unsigned char* row = above + mBytesPerRow;
            for (std::uint32_t b = 0; b < mBytesPerRow; ++b)
                changes += __builtin_popcount(static_cast<unsigned>(row[b] ^ above[b]));
        }
        // Runs begin with clear, so a set first pixel counts as a change and accounts for the
        // leading run of 0.
        changes += get(0, 0);
        // Bit x of the first row against bit x - 1 of the last, eight
        // columns at a time (a mask may be hundreds of millions wide).
        const unsigned char* first = mBits.data();
        const unsigned char* last = mBits.data() + static_cast<std::size_t>(mHeight - 1) * mBytesPerRow;
        unsigned carry = 0;
        for (std::uint32_t b = 0; b < mBytesPerRow; ++b) {
            // Shifting moves column x - 1 onto bit x, and the carry brings in bit 7 of the byte
            // before: column 7 of the last row meets column 8 of the first.
            unsigned shifted = ((static_cast<unsigned>(last[b]) << 1) | carry) & 0xFFu;
            carry = static_cast<unsigned>(last[b]) >> 7;
            unsigned differ = (shifted ^ first[b]) & 0xFFu;
            if (b == 0)
                differ &= 0xFEu; // column 0 has no column before it
            // The shift also pushes the last column into the padding, where it would count as a
            // change. With a width of 10 the second byte keeps only its bits 0 and 1.
            if (b + 1 == mBytesPerRow && mWidth % 8 != 0)
                differ &= (1u << (mWidth % 8)) - 1u; // padding bits
            changes += __builtin_popcount(differ);
        }
    }
    return 12 + 4 * (1 + changes);
}

// Stores width, height, number of runs and the runs as 32-bit values. Every run is checked before
// the first write, so one that does not fit sets the fail bit and leaves nothing half written.
bool BitArray2d::save(std::ostream& output) const
{
    const std::vector<std::uint64_t> r = runs();
    for (std::uint64_t run : r) {
        if (run > 0xFFFFFFFFull) {
            output.setstate(std::ios::failbit);
            return false;
        }
    }
    putLittle32(output, mWidth);
    putLittle32(output, mHeight);
    putLittle32(output, static_cast<std::uint32_t>(r.size()));
    for (std::uint64_t run : r)
        putLittle32(output, static_cast<std::uint32_t>(run));
    return static_cast<bool>(output);
}

// Returns null for valid runs and otherwise the text of the problem. Only the first run may be 0,
// since a later one would join two runs of the same value. The sum must match the pixel count
// exactly; fromRuns relies on this and checks no bounds itself.
const char* BitArray2d::checkRuns(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& runs)
{
    if (runs.empty())
        return "no run";
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    std::uint64_t sum = 0;
    for (std::size_t j = 0; j < runs.size(); ++j) {
        if (j > 0 && runs[j] == 0)
            return "a run of length 0";
        sum += runs[j];
        if (sum > pixels)
            return "runs beyond the last pixel";
    }
    if (sum != pixels)
        return "runs that do not cover the mask";
    return nullptr;
}

void BitArray2d::setColumnSpan(std::uint32_t x, std::uint32_t y0, std::uint32_t y1)
{
    for (std::uint32_t y = y0; y < y1; ++y)
        set(x, y, true);
}

// Needs x0 < x1, as x1 - 1 is used for the last byte, and x1 no greater than the width, so that
// padding stays clear. For columns 3 to 13 the first mask is F8 in byte 0 and the last is 3F in
// byte 1.
void BitArray2d::setColumns(std::uint32_t x0, std::uint32_t x1)
{
    // Columns x0 .. x1 - 1, whole: the same bytes of every row.
    const std::uint32_t firstByte = x0 >> 3, lastByte = (x1 - 1) >> 3;
    const unsigned char firstMask = static_cast<unsigned char>(0xFFu << (x0 & 7u));
    const unsigned char lastMask = static_cast<unsigned char>(0xFFu >> (7u - ((x1 - 1) & 7u)));
    for (std::uint32_t y = 0; y < mHeight; ++y) {
        unsigned char* row = mBits.data() + static_cast<std::size_t>(y) * mBytesPerRow;
        // When both ends share a byte, only the bits in both masks may be set: columns 2 to 4 give
        // FC and 1F, together 1C.
        if (firstByte == lastByte) {
            row[firstByte] |= static_cast<unsigned char>(firstMask & lastMask);
            continue;
        }
        row[firstByte] |= firstMask;
        if (lastByte > firstByte + 1)
            std::memset(row + firstByte + 1, 0xFF, lastByte - firstByte - 1);
        row[lastByte] |= lastMask;
    }
}

// Sets count pixels in column order, starting at pixel first. With a height of 4, first 6 and
// count 9 it sets rows 2 and 3 of column 1, all of column 2 and rows 0 to 2 of column 3. The
// height must not be 0, and the range must end inside the mask.
void BitArray2d::setPixels(std::uint64_t first, std::uint64_t count)
{
    // Pixel number p is (p / height, p % height): a partial column, whole
    // columns, a partial column.
    const std::uint64_t h = mHeight;
    std::uint64_t x = first / h, y = first % h;
    if (y != 0) {
        // A run may end within its first column, so the span is cut to count; nothing is then left
        // for the steps below.
        const std::uint64_t n = std::min(count, h - y);
        setColumnSpan(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(y + n));
        count -= n;
        ++x;
    }
    const std::uint64_t whole = count / h;
    if (whole > 0) {
        setColumns(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(x + whole));
        x += whole;
        count -= whole * h;
    }
    if (count > 0)
        setColumnSpan(static_cast<std::uint32_t>(x), 0, static_cast<std::uint32_t>(count));
}

BitArray2d BitArray2d::fromRuns(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& runs)
{
    // Work is bounded by the runs and the set pixels, never by the declared
    // size alone: clear runs are skipped.
    BitArray2d mask(width, height);
    std::uint64_t pixel = 0;
    for (std::size_t j = 0; j < runs.size(); ++j) {
        // Odd entries are the set runs; even ones only move the position on.
        if (j % 2 == 1 && runs[j] > 0)
            mask.setPixels(pixel, runs[j]);
        pixel += runs[j];
    }
    return mask;
}

// Returns null when the header values are acceptable. The byte limit is separate from the pixel
// limit because padding can outweigh the pixels: a mask one pixel wide uses a full byte per row.
// Runs after the first cover at least one pixel each, hence at most pixels + 1 of them.
const char* BitArray2d::checkSize(std::uint32_t width, std::uint32_t height, std::uint32_t runCount)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    if (pixels > kMaxPixels || static_cast<std::uint64_t>(bytesPerRow(width)) * height > kMaxBytes)
        return "size too large";
    if (runCount == 0 || runCount > pixels + 1)
        return "run count out of range";
    return nullptr;
}

// Throws std::runtime_error on short or inconsistent data. The mask is assigned last, so a failed
// load does not change it.
void BitArray2d::load(std::istream& input)
{
    unsigned char header[12];
    if (!input.read(reinterpret_cast<char*>(header), sizeof header))
        throw std::runtime_error("mask file ends inside its header");
    const std::uint32_t width = getLittle32(header);
    const std::uint32_t height = getLittle32(header + 4);
    const std::uint32_t n = getLittle32(header + 8);
    if (const char* problem = checkSize(width, height, n))
        throw std::runtime_error(std::string("mask file ") + problem);

    std::vector<std::uint32_t> r;
    std::vector<unsigned char> chunk;
    for (std::uint64_t done = 0; done < n;) {
        const std::uint64_t count = std::min<std::uint64_t>(kRunChunk, n - done);
        chunk.resize(static_cast<std::size_t>(count) * 4);
        if (!input.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size())))
            throw std::runtime_error("mask file ends inside its runs");
        for (std::uint64_t k = 0; k < count; ++k)
            r.push_back(getLittle32(chunk.data() + 4 * k));
        done += count;
    }
    if (const char* problem = checkRuns(width, height, r))
        throw std::runtime_error(std::string("mask file with ") + problem);
    *this = fromRuns(width, height, r);
}

// Writes the same sequence of values as the other save, but reports a run beyond 32 bits through
// the stream's error state. Writing stops at the first failure.
bool BitArray2d::save(OutStream& stream) const
{
    const std::vector<std::uint64_t> r = runs();
    std::vector<std::uint32_t> r32;
    r32.reserve(r.size());
    for (std::uint64_t run : r) {
        if (run > 0xFFFFFFFFull) {
            stream.setError();
            return false;
        }
        r32.push_back(static_cast<std::uint32_t>(run));
    }
    bool ok = stream.write(mWidth) && stream.write(mHeight) && stream.write(static_cast<std::uint32_t>(r32.size()));
    for (std::size_t done = 0; ok && done < r32.size();) {
        const std::size_t count = std::min<std::size_t>(kRunChunk, r32.size() - done);
        ok = stream.write(static_cast<std::int32_t>(count), r32.data() + done);
        done += count;
    }
    return ok;
}

bool BitArray2d::load(InStream& stream)
{
    std::uint32_t width = 0, height = 0, n = 0;
    if (!stream.read(width) || !stream.read(height) || !stream.read(n))
        return false;
    // The run count comes from the input, so it is compared with the bytes that remain before the
    // vector of that size is allocated.
    if (checkSize(width, height, n) || static_cast<std::uint64_t>(n) * 4 > stream.remaining()) {
        stream.setError();
        return false;
    }
    std::vector<std::uint32_t> r(n);
    for (std::uint32_t& run : r)
        if (!stream.read(run))
            return false;
    if (checkRuns(width, height, r)) {
        stream.setError();
        return false;
    }
    *this = fromRuns(width, height, r);
    return true;
}

// Goes over the result pixels, not the source, so the result has no holes; each takes the nearest
// mask pixel, with positions outside moved to the border. A K that is not 3 x 3 is logged and
// yields a clear mask.
BitArray2d BitArray2d::remap(const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion,
                             bool distortPositions) const
{
    BitArray2d result(mWidth, mHeight);
    if (mWidth == 0 || mHeight == 0)
        return result;
    VESK_CHECK(K.rows() == 3 && K.cols() == 3, result, "Invalid input.");
    // Every result pixel reads a pixel of the mask: a clear mask stays clear.
    if (std::all_of(mBits.begin(), mBits.end(), [](unsigned char b) { return b == 0; }))
        return result;
    // Bands of rows, so that the table of source positions stays small
    // whatever the mask's size. Entry (y - first) * width + x: the source
    // position of result pixel (x, y).
    const std::uint32_t bandRows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kBandPixels / mWidth));
    std::vector<double> table;
    // The step is cut to the rows left, so first ends exactly at the height and cannot wrap.
    for (std::uint32_t first = 0; first < mHeight; first += std::min(bandRows, mHeight - first)) {
        const std::uint32_t rows = std::min(bandRows, mHeight - first);
        table.resize(2 * static_cast<std::size_t>(mWidth) * rows);
        ImageUtils::generateLUTRows(mWidth, first, rows, table.data(), K, distortion, 1.0, distortPositions);
        const double* entry = table.data();
        for (std::uint32_t y = first; y < first + rows; ++y) {
            for (std::uint32_t x = 0; x < mWidth; ++x, entry += 2) {
                const std::uint32_t sx = clampedIndex(entry[0], mWidth);
                const std::uint32_t sy = clampedIndex(entry[1], mHeight);
                if (get(sx, sy))
                    result.set(x, y, true);
            }
        }
    }
    return result;
}

BitArray2d BitArray2d::distort(const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion) const
{
    // Each photograph pixel reads the undistorted mask where its ray lands.
    return remap(K, distortion, false);
}

// The opposite of distort: each undistorted pixel reads the photograph's mask at its distorted
// position.
BitArray2d BitArray2d::undistort(const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion) const
{
    return remap(K, distortion, true);
}

} // namespace VeskCore
