/*
 * Opens the shared libraries with dlopen on the first request and looks functions up in them by
 * name. Both load() and function() pass through libraries(), whose call_once makes concurrent
 * first callers wait for one attempt; loaded() reads only the flag.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

#include "Video/FFmpegLibraries.h"
#include "VeskCore/Logger.h"

namespace {

// AV_STRINGIFY expands the macro before quoting it: a major of 60 gives "libavcodec.so.60" for
// "avcodec".
#define VESK_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)

struct Loaded {
    std::vector<void*> handles;
    // Atomic because loaded() reads it outside the call_once.
    std::atomic<bool> ok{false};
};

Loaded gLibraries;
std::once_flag once;

Loaded& libraries()
{
    std::call_once(once, [] {
        // The sonames of the headers the program was built with.
        for (const char* name : {VESK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
                                 VESK_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
                                 VESK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                 VESK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)}) {
            void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* why = dlerror();
                VeskCore::logLine("The video libraries cannot be loaded: ", why ? why : name);
                // A normal return completes the call_once, so a failure is final and later calls
                // don't retry.
                return;
            }
            gLibraries.handles.push_back(handle);
        }
        // Set last: true means all four handles are stored.
        gLibraries.ok = true;
    });
    return gLibraries;
}

} // namespace

bool FFmpegLibraries::load() { return libraries().ok; }

bool FFmpegLibraries::loaded() { return gLibraries.ok; }

void* FFmpegLibraries::function(const char* name)
{
    if (load())
        for (void* handle : libraries().handles)
            if (void* entry = dlsym(handle, name))
                return entry;
    // A call without the libraries, or libraries without the function: a
    // fault of the program or of its installation.
    std::fprintf(stderr, "The video libraries have no function %s.\n", name);
    std::abort();
}
