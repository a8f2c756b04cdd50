#pragma once
// Photo decoding and thumbnails, in-process (JPEG, PNG, BMP, PNM). Failures
// throw std::runtime_error.
#include <cstdint>
#include <string>

namespace DozuViD {
namespace PhotoFile {

// Decodes the whole photo and returns its size.
void decodeSize(const std::string& path, std::uint32_t& width, std::uint32_t& height);
// Decodes the photo, scales it by nearest neighbour to the thumbnail size
// rule and saves it in the format of the thumbnail's extension.
void makeThumbnail(const std::string& path, const std::string& thumbnailPath, int thumbnailWidth,
                   int thumbnailHeight, std::uint32_t& width, std::uint32_t& height);

} // namespace PhotoFile
} // namespace DozuViD
