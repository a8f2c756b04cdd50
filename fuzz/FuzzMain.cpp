// A libFuzzer target: VESK_FUZZ_ENTRY names the entry point.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)VeskFuzz::VESK_FUZZ_ENTRY(data, size);
    return 0;
}
