#pragma once
// A video writer: open with the frame size and rate, add frames of
// width x height pixels of three bytes blue, green, red (rows top first, no
// padding), close to finish the file.
#include <string>

class AbstractVideoRecorder {
public:
    virtual ~AbstractVideoRecorder() = default;
    virtual void setBitRate(int bitsPerSecond) {}
    // 0 to 1.
    virtual void setQuality(float quality) {}
    virtual bool open(int width, int height, int bitsPerPixel, int fps) = 0;
    virtual bool addFrame(const unsigned char* bgr) = 0;
    // Finishes the file; false when it could not be completed.
    virtual bool close() { return true; }

    // The 8-bit path of the file written.
    std::string fileName;
};
