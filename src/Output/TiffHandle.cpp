/*
 * Opens a TIFF through libtiff with message callbacks of its own, attaches GeoTIFF keys to it, and
 * ends either with both handles set or with both null and a reason in the error text.
 */
#include "Output/TiffHandle.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <geotiff.h>
#include <xtiffio.h>

TiffHandle::TiffHandle(const std::string& path, const char* mode, std::int64_t maxAllocation)
{
    // Registers libgeotiff's tag extender with libtiff, once.
    static std::once_flag registered;
    std::call_once(registered, [] { XTIFFInitialize(); });

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The callback gets this object's address, so the object has to stay in place for as long as
    // the file is open.
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffHandle::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(
        options, [](TIFF*, void*, const char*, const char*, va_list) { return 1; }, nullptr);
    if (maxAllocation > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxAllocation));
    mTiff = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    if (!mTiff) {
        if (mError.empty())
            mError = "cannot open the file";
        return;
    }
    mKeys = GTIFNew(mTiff);
    if (!mKeys) {
        if (mError.empty())
            mError = "cannot read or create its GeoTIFF keys";
        XTIFFClose(mTiff);
        mTiff = nullptr;
    }
}

TiffHandle::~TiffHandle() { close(); }

void TiffHandle::close()
{
    if (mKeys)
        GTIFFree(mKeys);
    if (mTiff)
        XTIFFClose(mTiff);
    // Nulling both pointers makes a second call, such as the destructor's after an explicit close,
    // do nothing.
    mKeys = nullptr;
    mTiff = nullptr;
}

int TiffHandle::onError(TIFF*, void* self, const char* module, const char* format, va_list args)
{
    auto* handle = static_cast<TiffHandle*>(self);
    if (handle->mError.empty()) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        handle->mError = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    // Non-zero tells libtiff the message is dealt with, so its global handler does not print it.
    return 1;
}
