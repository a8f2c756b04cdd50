#pragma once
// One entry point per reader of outside data. The libFuzzer targets and the
// replay test call the same functions: each reads the bytes, releases what
// it made and never crashes, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VeskFuzz {

using Entry = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    Entry entry;
};

// Every target, in a fixed order.
const std::vector<Target>& targets();
const Target* findTarget(const std::string& name);

// Registers every persistent class of the libraries, so that object streams
// meet all of them.
void registerAllClasses();

} // namespace VeskFuzz
