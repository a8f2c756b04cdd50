#pragma once
// Small seed inputs for every fuzz target, made by our own writers (and, for
// the formats we only read, by hand from the format's rules).
#include <string>
#include <utility>
#include <vector>

namespace VeskFuzz {

// (name, bytes) pairs for the target; scratch is a folder for the writers.
std::vector<std::pair<std::string, std::string>> makeSeeds(const std::string& target, const std::string& scratch);

// Past findings that are easier to build than to store: our writers' output
// with the declared sizes changed.
std::vector<std::pair<std::string, std::string>> makeReproducers(const std::string& target, const std::string& scratch);

// The same for the model and point-cloud readers (SeedCorpusFormats.cpp);
// false for another target.
using Seeds = std::vector<std::pair<std::string, std::string>>;
bool makeFormatSeeds(const std::string& target, const std::string& scratch, Seeds& seeds);
bool makeFormatReproducers(const std::string& target, const std::string& scratch, Seeds& found);
// Seeds made beside their entry points, which share their set-up: a project
// file saved through the document (empty, or two cameras and a cloud; without
// checksums as saves before them wrote it, so that mutations reach the
// readers behind them), and the visibility file of the orientation folder
// the import entry builds.
std::string projectSeed(const std::string& scratch, bool scene, bool checksums = true);
std::string orientationVisibilitySeed();

} // namespace VeskFuzz
