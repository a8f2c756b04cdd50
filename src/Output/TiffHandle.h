#pragma once
// An open TIFF file with the GeoTIFF tags registered and a GeoTIFF key
// handle on it, whose libtiff messages are kept rather than printed.
// Closed (keys freed first) when the object goes.
#include <cstdarg>
#include <cstdint>
#include <string>

struct tiff;
struct gtiff;

class TiffHandle {
public:
    // mode as TIFFOpen's ("r", "w", "w8" for BigTIFF). maxAllocation caps
    // each single allocation libtiff makes for this file (0: its default).
    TiffHandle(const std::string& path, const char* mode, std::int64_t maxAllocation = 0);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    // Both present, or both null.
    tiff* file() const { return mTiff; }
    gtiff* keys() const { return mKeys; }
    // The first error libtiff reported, or the reason the open failed.
    const std::string& error() const { return mError; }
    void close();

private:
    static int onError(tiff*, void* self, const char* module, const char* format, va_list args);

    tiff* mTiff = nullptr;
    gtiff* mKeys = nullptr;
    std::string mError;
};
