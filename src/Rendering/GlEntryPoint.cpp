/*
 * Fetches the GLX resolver through dlsym at each call, and searches the process itself when that
 * yields no function.
 */
#include "Rendering/GlEntryPoint.h"

#include <dlfcn.h>

void* GlEntryPoint::address(const char* name)
{
    using GetProcAddress = void* (*)(const unsigned char*);
    if (auto* lookUp = reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB")))
        if (void* function = lookUp(reinterpret_cast<const unsigned char*>(name)))
            return function;
    return dlsym(RTLD_DEFAULT, name);
}
