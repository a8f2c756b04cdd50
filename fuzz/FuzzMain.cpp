// A libFuzzer target: VESK_FUZZ_ENTRY names the entry point.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)VeskFuzz::VESK_FUZZ_ENTRY(data, size);
    return 0;
}

// Assimp's COLLADA importer leaks the materials it built when it gives up on
// a file (an unresolved sampler, for one); the importer that owns the scene
// is ours and released. Leaks inside the library are not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }
