#pragma once
// The app's project metadata ("metadata.vtq"), XML read strictly: a
// document that is not well formed (a truncated one among them), holds a
// document type declaration, nests elements inside a field or gives a
// version that is not a number is refused, with the field or position
// named; nothing of it is taken.
#include <cstddef>
#include <string>

struct VistrelProjectInfo;

class VistrelMetadataReader {
public:
    // The largest metadata file read.
    static constexpr std::size_t kMaxBytes = 1 << 20;

    // Fills the metadata fields of project (name, completed, overlap, app
    // version, synced); false with the reason in error.
    static bool read(const std::string& bytes, VistrelProjectInfo& project, std::string& error);
};
