/*
 * Converts pictures from two kinds of source into one blue-green-red byte buffer and hands that
 * buffer to an FFmpeg writer. Opening creates the writer and sizes the buffer; closing drops both,
 * so a null writer is what marks the recorder as closed. A frame takes two calls in order:
 * setFrame fills the buffer, writeFrame passes it on. The size stored at opening is what the
 * copying loops rely on to stay inside the buffer.
 */
#include "Video/VideoRecorder.h"

#include <cmath>
#include <cstring>

#include <OgreColourValue.h>
#include <OgreImage.h>

#include <CImg.h>

#include "VeskCore/Assert.h"
#include "Video/FFmpegVideoRecorder.h"

namespace {

unsigned char toByte(float value)
{
    // Ties go to the even integer under the default rounding mode: 0.5 gives 127.5 and so 128.
    // Colours outside 0 to 1 are clamped before the cast, so 1.2 becomes 255 instead of wrapping.
    const float scaled = std::nearbyint(value * 255.0f);
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : static_cast<unsigned char>(scaled);
}

// Byte offsets of blue, green and red, and the pixel size, of the 8-bit
// formats that are copied directly; false for the others.
bool byteLayout(Ogre::PixelFormat format, int& blue, int& green, int& red, int& size)
{
    switch (format) {
    case Ogre::PF_BYTE_RGB: blue = 2, green = 1, red = 0, size = 3; return true;
    case Ogre::PF_BYTE_BGR: blue = 0, green = 1, red = 2, size = 3; return true;
    case Ogre::PF_BYTE_RGBA: blue = 2, green = 1, red = 0, size = 4; return true;
    case Ogre::PF_BYTE_BGRA: blue = 0, green = 1, red = 2, size = 4; return true;
    // The packed formats name their channels from the highest byte down, so on a little-endian
    // machine blue comes first in memory here. The fourth byte is skipped.
    case Ogre::PF_X8R8G8B8: blue = 0, green = 1, red = 2, size = 4; return true;
    case Ogre::PF_X8B8G8R8: blue = 2, green = 1, red = 0, size = 4; return true;
    default: return false;
    }
}

} // namespace

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() { close(); }

bool VideoRecorder::open(const VideoOptions& options, const std::string& fileName)
{
    // A recording still open is finished first. Its error, if any, is then cleared, so that
    // lastError speaks of this opening.
    close();
    mLastError.clear();
    if (options.width <= 0 || options.height <= 0) {
        mLastError = "zero-sized frame";
        return false;
    }
    mWriter = std::make_unique<FFmpegVideoRecorder>();
    mWriter->fileName = fileName;
    mWriter->setBitRate(options.bitRate);
    mWriter->setQuality(options.quality);
    if (!mWriter->open(options.width, options.height, options.bitsPerPixel, options.fps)) {
        // The text is copied out before the writer that supplies it is destroyed.
        mLastError = mWriter->lastError();
        mWriter.reset();
        return false;
    }
    // The cast comes first so that the product is computed in size_t; 1920 x 1080 needs 6220800
    // bytes. Options are stored on success alone, so a failed opening leaves the defaults and an
    // empty buffer.
    mBuffer.assign(std::size_t(options.width) * options.height * 3, 0);
    mOptions = options;
    return true;
}

bool VideoRecorder::close()
{
    bool ok = true;
    if (mWriter) {
        ok = mWriter->close();
        if (!ok)
            mLastError = mWriter->lastError();
        mWriter.reset();
    }
    mOptions = VideoOptions();
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    return ok;
}

bool VideoRecorder::frameSizeMatches(const Ogre::Image& image) const
{
    return int(image.getWidth()) == mOptions.width && int(image.getHeight()) == mOptions.height;
}

bool VideoRecorder::setFrame(const Ogre::Image& image)
{
    if (!mWriter)
        return false;
    VESK_CHECK(frameSizeMatches(image), false, "Wrong frame size");
    const int width = mOptions.width, height = mOptions.height;
    unsigned char* out = mBuffer.data();
    int blue = 0, green = 0, red = 0, size = 0;
    if (byteLayout(image.getFormat(), blue, green, red, size)) {
        const unsigned char* data = image.getData();
        const std::size_t rowSpan = image.getRowSpan();
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = data + std::size_t(y) * rowSpan;
            for (int x = 0; x < width; ++x, out += 3) {
                const unsigned char* p = row + std::size_t(x) * size;
                out[0] = p[blue];
                out[1] = p[green];
                out[2] = p[red];
            }
        }
        return true;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 3) {
            const Ogre::ColourValue colour = image.getColourAt(x, y, 0);
            out[0] = toByte(colour.b);
            out[1] = toByte(colour.g);
            out[2] = toByte(colour.r);
        }
    return true;
}

bool VideoRecorder::setFrame(const cimg_library::CImg<unsigned char>& image)
{
    if (!mWriter)
        return false;
    VESK_CHECK(image.width() == mOptions.width && image.height() == mOptions.height && image.spectrum() == 3 &&
                   image.depth() == 1,
               false, "Wrong frame size");
    const std::size_t pixels = std::size_t(mOptions.width) * mOptions.height;
    // The colours lie in separate planes, so one index addresses the same pixel in all three; the
    // depth of 1 checked above makes a plane exactly that many bytes long.
    const unsigned char* r = image.data(0, 0, 0, 0);
    const unsigned char* g = image.data(0, 0, 0, 1);
    const unsigned char* b = image.data(0, 0, 0, 2);
    unsigned char* out = mBuffer.data();
    for (std::size_t i = 0; i < pixels; ++i, out += 3) {
        out[0] = b[i];
        out[1] = g[i];
        out[2] = r[i];
    }
    return true;
}

bool VideoRecorder::writeFrame()
{
    if (!mWriter || mBuffer.empty())
        return false;
    // The buffer is left as it is, so a second call without a new setFrame writes the same picture
    // again. Before the first setFrame the buffer is all zeros.
    if (!mWriter->addFrame(mBuffer.data())) {
        mLastError = mWriter->lastError();
        return false;
    }
    return true;
}

std::string VideoRecorder::fileName() const { return mWriter ? mWriter->fileName : std::string(); }
