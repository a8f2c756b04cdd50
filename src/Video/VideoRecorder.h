#pragma once
// One recording: the writer, the options it was opened with and a frame
// buffer of width x height pixels of three bytes blue, green, red. Frames of
// the 3-D view (OGRE images) and of a decoded clip (planar 8-bit RGB) are
// converted into the buffer, then written.
#include <memory>
#include <string>
#include <vector>

#include "Video/VideoOptions.h"

class FFmpegVideoRecorder;

namespace Ogre {
class Image;
}
namespace cimg_library {
template <typename T>
struct CImg;
} // namespace cimg_library

class VideoRecorder {
public:
    VideoRecorder();
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Opens the writer on the file; false (nothing open) for a zero-sized
    // frame or a writer that does not open (lastError()).
    bool open(const VideoOptions& options, const std::string& fileName);
    // Finishes the file and forgets the recording; false when the file could
    // not be completed.
    bool close();
    bool isOpen() const { return mWriter != nullptr; }

    // The frame must have the recording's size ("Wrong frame size"
    // otherwise). Colours become bytes by rounding.
    bool setFrame(const Ogre::Image& image);
    bool setFrame(const cimg_library::CImg<unsigned char>& image);
    bool writeFrame();

    bool frameSizeMatches(const Ogre::Image& image) const;
    std::string fileName() const;
    const std::string& lastError() const { return mLastError; }
    const VideoOptions& options() const { return mOptions; }

private:
    VideoOptions mOptions;
    std::unique_ptr<FFmpegVideoRecorder> mWriter;
    std::vector<unsigned char> mBuffer;
    std::string mLastError;
};
