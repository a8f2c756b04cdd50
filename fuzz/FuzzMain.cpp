// A libFuzzer target: VESK_FUZZ_TARGET names the entry point.
#include "FuzzEntries.h"

#include "VeskCore/Logger.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VeskFuzz::Target* target = [] {
        const VeskFuzz::Target* t = VeskFuzz::findTarget(VESK_FUZZ_TARGET);
        if (!t)
            std::abort();
        return t;
    }();
    target->entry(data, size);
    return 0;
}
