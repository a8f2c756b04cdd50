#pragma once
// A function of the OpenGL (or GLX) library the GL render system loaded,
// found in the process without linking OpenGL here: through
// glXGetProcAddressARB, else among the process's symbols; null when neither
// has it.
class GlEntryPoint {
public:
    static void* address(const char* name);

    template <typename Function>
    static Function find(const char* name)
    {
        return reinterpret_cast<Function>(address(name));
    }
};
