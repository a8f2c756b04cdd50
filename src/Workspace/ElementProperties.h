#pragma once
// The ordered (key, value) text list that records how an element's data was
// made. Keys compare byte for byte; a lookup takes the first pair; setting a
// key replaces its first pair's value or appends a pair.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VeskCore {
class InStream;
class OutStream;
} // namespace VeskCore

using ElementProperty = std::pair<std::string, std::string>;
using ElementProperties = std::vector<ElementProperty>;

namespace ElementPropertyList {

// The first pair's value, empty when the key is absent.
std::string get(const ElementProperties& list, const std::string& key);
bool has(const ElementProperties& list, const std::string& key);
void set(ElementProperties& list, const std::string& key, const std::string& value);
// Removes every pair with the key.
void removeAll(ElementProperties& list, const std::string& key);

// Stream form: a 32-bit count, then each key and value string.
std::int64_t streamingSize(const ElementProperties& list);
void write(VeskCore::OutStream& stream, const ElementProperties& list);
// A count that the remaining bytes cannot hold fails the load.
bool read(VeskCore::InStream& stream, ElementProperties& list);

} // namespace ElementPropertyList
