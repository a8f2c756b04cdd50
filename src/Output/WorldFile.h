#pragma once
// Reading ESRI world files: six numbers A, D, B, E, C, F, one per line in
// the C locale. Only six finite numbers whose pixel steps span an area are
// taken; anything else is refused with the reason, and the terms stay unset.
#include <string>

#include "Output/WorldFileTerms.h"

namespace WorldFile {

// World files are a few lines; larger files are not read.
constexpr std::size_t kMaxBytes = 64 * 1024;

bool parse(const std::string& text, WorldFileTerms& terms, std::string& reason);
bool read(const std::string& path, WorldFileTerms& terms, std::string& reason);

} // namespace WorldFile
