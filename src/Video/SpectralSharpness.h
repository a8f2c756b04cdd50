#pragma once
// The sharpness score of a frame: the mean red level of its log-magnitude
// spectrum on a small square image, the low frequencies masked.
//
// The frame is sampled to S x S by nearest neighbour (aspect not kept); each
// of red, green and blue goes through an unnormalised forward 2-D DFT; the
// magnitudes, log(1 + |F|), are stretched together to 0..255 and truncated
// to 8 bits; a disc of radius R * (S / 100) pixels around the zero frequency
// is cleared; the score is the red channel's mean over the S x S pixels.
// One object per thread: it owns its scratch buffers.
#include <cstdint>
#include <vector>

namespace cimg_library {
template <typename T>
struct CImg;
} // namespace cimg_library

class SpectralSharpness {
public:
    // size: a power of two (>= 2); radiusPercent: 0 to 100.
    SpectralSharpness(int size, int radiusPercent);

    int size() const { return mSize; }

    // A planar 8-bit image of at least one pixel and three channels.
    float score(const cimg_library::CImg<unsigned char>& frame);
    // An interleaved RGB24 picture, rows lineSize bytes apart.
    float score(const std::uint8_t* rgb, int lineSize, int width, int height);
    // A planar YUV 4:2:0 picture, each sample turned to RGB by BT.601 (video
    // or full range), chroma from its 2 x 2 block; close to, not the same
    // as, converting the whole picture first.
    float scoreYuv420(const std::uint8_t* const planes[3], const int lineSizes[3], int width, int height,
                      bool fullRange);

private:
    float scoreSamples();
    void fftColumns(float* re, float* im);
    void fft2d(float* re, float* im);
    static void transpose(float* data, int n);

    int mSize;
    int mLog2;
    // Kept pixels, in the layout of the transform's result (see score).
    std::vector<std::uint8_t> mKeep;
    std::vector<float> mCos, mSin;
    std::vector<int> mReverse;
    // Three planes of S x S samples; the real and imaginary parts of the
    // two transforms (red and green together, blue).
    std::vector<float> mSamples;
    std::vector<float> mRe, mIm;
    std::vector<int> mSourceX, mSourceY;
};
