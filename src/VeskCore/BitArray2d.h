#pragma once
// Two-valued mask over the pixels of a photograph: one bit per pixel, eight
// pixels to a byte (least significant bit leftmost), rows padded to whole
// bytes. A set bit marks a usable pixel.
//
// The ".bim" form: little-endian 32-bit width, height, run count n and n
// run lengths. Pixels are taken column by column (pixel (x, y) is number
// x * height + y); the runs alternate between clear and set pixels,
// beginning with clear (run[0] may be 0, no later run is), and add up to
// width * height.
#include <cstdint>
#include <iosfwd>
#include <vector>

#include <Eigen/Core>

namespace cimg_library {
template <typename T>
struct CImg;
} // namespace cimg_library

namespace VeskCore {

class InStream;
class OutStream;

class BitArray2d {
public:
    // Writable reference to one bit.
    class BitReference {
    public:
        BitReference(BitArray2d* mask, std::uint32_t x, std::uint32_t y) : mMask(mask), mX(x), mY(y) {}
        BitReference& operator=(bool value)
        {
            mMask->set(mX, mY, value);
            return *this;
        }
        BitReference& operator=(const BitReference& other) { return *this = static_cast<bool>(other); }
        operator bool() const { return mMask->get(mX, mY) != 0; }

    private:
        BitArray2d* mMask;
        std::uint32_t mX;
        std::uint32_t mY;
    };

    // Largest number of pixels a mask file may describe.
    static constexpr std::uint64_t kMaxPixels = 0xFFFFFFFFull;
    // Largest number of bytes (rows padded to whole bytes) a mask read from a
    // file or a stream may take: 128 MiB, a 32768 x 32768 mask.
    static constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 27;

    BitArray2d();
    BitArray2d(std::uint32_t width, std::uint32_t height);
    // Bit (x, y) set where the last channel of slice 0 is above 128.
    explicit BitArray2d(const cimg_library::CImg<unsigned int>& image);
    explicit BitArray2d(const cimg_library::CImg<unsigned char>& image);

    // Coordinates are not checked: 0 <= x < width, 0 <= y < height.
    int get(std::uint32_t x, std::uint32_t y) const
    {
        return (mBits[byteIndex(x, y)] >> (x & 7u)) & 1u;
    }
    BitReference operator()(std::uint32_t x, std::uint32_t y) { return BitReference(this, x, y); }
    bool operator()(std::uint32_t x, std::uint32_t y) const { return get(x, y) != 0; }
    void set(std::uint32_t x, std::uint32_t y, bool value)
    {
        const unsigned char bit = static_cast<unsigned char>(1u << (x & 7u));
        unsigned char& byte = mBits[byteIndex(x, y)];
        byte = value ? static_cast<unsigned char>(byte | bit) : static_cast<unsigned char>(byte & ~bit);
    }

    std::uint32_t getWidth() const { return mWidth; }
    std::uint32_t getHeight() const { return mHeight; }

    // From a mask in the undistorted geometry, the mask in the photograph's
    // geometry, and the reverse. Distortion: k1, k2, p1, p2, k3.
    BitArray2d distort(const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion) const;
    BitArray2d undistort(const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion) const;

    // Bytes that save writes.
    std::int64_t getStreamingSize() const;

    // The ".bim" form; false when the stream failed or the mask has a run
    // that does not fit 32 bits.
    bool save(std::ostream& output) const;
    // Replaces the mask by the ".bim" form read from the stream. A stream
    // that ends early or breaks the format throws std::runtime_error and
    // leaves the mask as it was; nothing is allocated for sizes the data
    // does not back.
    void load(std::istream& input);

    // The same form inside the record of an object stream. A load that meets
    // invalid data marks the stream as failed, leaves the mask as it was and
    // returns false.
    bool save(OutStream& stream) const;
    bool load(InStream& stream);

    bool operator==(const BitArray2d& other) const
    {
        return mWidth == other.mWidth && mHeight == other.mHeight && mBits == other.mBits;
    }
    bool operator!=(const BitArray2d& other) const { return !(*this == other); }

private:
    std::size_t byteIndex(std::uint32_t x, std::uint32_t y) const
    {
        return static_cast<std::size_t>(y) * mBytesPerRow + (x >> 3);
    }
    std::vector<std::uint64_t> runs() const;
    // Builds the mask from validated runs.
    static BitArray2d fromRuns(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& runs);
    // Empty when the runs are valid for the size, else the reason.
    static const char* checkSize(std::uint32_t width, std::uint32_t height, std::uint32_t runCount);
    static const char* checkRuns(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& runs);
    // Sets pixels first .. first + count - 1 of the column-major order.
    void setPixels(std::uint64_t first, std::uint64_t count);
    void setColumnSpan(std::uint32_t x, std::uint32_t y0, std::uint32_t y1);
    void setColumns(std::uint32_t x0, std::uint32_t x1);
    template <class T>
    void setFromImage(const cimg_library::CImg<T>& image);
    BitArray2d remap(const Eigen::MatrixXd& K, const Eigen::VectorXd& distortion, bool distortPositions) const;

    std::uint32_t mWidth;
    std::uint32_t mHeight;
    std::uint32_t mBytesPerRow;
    std::vector<unsigned char> mBits;
};

} // namespace VeskCore
