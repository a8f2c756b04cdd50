// The one leak suppression list of the libFuzzer targets and the replay
// (vesk-fuzz-replay), read by LeakSanitizer when the build has it.
//
// Assimp's COLLADA importer leaks the materials it built when it gives up on
// a file (an unresolved sampler, for one); the importer that owns the scene
// is ours and released. Leaks inside the library are not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }
