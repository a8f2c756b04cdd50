#pragma once
// The images of a multi-picture (MPO) file: JPEG streams stored one after
// another, listed by the MP index in the first image's APP2 "MPF" segment.
// Every offset and size is checked against the file before anything is
// copied; a file without an index is one JPEG.
#include <cstdint>
#include <string>
#include <vector>

namespace VeskIO {

class MpoFile {
public:
    struct Range {
        std::uint64_t offset;
        std::uint64_t size;
    };

    // The byte ranges of the images in the file's bytes; empty with the
    // field at fault in error when the bytes are no JPEG or the index does
    // not fit them.
    static std::vector<Range> imageRanges(const std::string& bytes, std::string* error = nullptr);

    // The images of the file, each a complete JPEG stream copied byte for
    // byte; false with the reason (naming the file) in error.
    static bool readImages(const std::string& path, std::vector<std::string>& images, std::string* error = nullptr);
};

} // namespace VeskIO
