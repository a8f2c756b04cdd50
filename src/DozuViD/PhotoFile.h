#pragma once
// Photo decoding and thumbnails, in-process: JPEG through libjpeg-turbo, PNG
// through libpng, BMP (uncompressed) and PNM (P1 to P6) by our own readers
// that check the header against the file size before allocating. Failures
// throw std::runtime_error, as does a photo with more pixels than the limit.
#include <cstdint>
#include <string>

#include "MobCuda/MobImage.h"

namespace DozuViD {
namespace PhotoFile {

// Largest number of pixels a photo may have (the "MaxPhotoPixels" engine
// setting); 0 restores the default.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t(1) << 28;
void setMaxPixels(std::uint64_t pixels);
std::uint64_t getMaxPixels();

// Decodes the whole photo and returns its size.
void decodeSize(const std::string& path, std::uint32_t& width, std::uint32_t& height);
// Decodes the photo, scales it by nearest neighbour to the thumbnail size
// rule and saves it in the format of the thumbnail's extension.
void makeThumbnail(const std::string& path, const std::string& thumbnailPath, int thumbnailWidth,
                   int thumbnailHeight, std::uint32_t& width, std::uint32_t& height);

// Decodes the whole photo into one 8-bit plane per channel (width x height
// x channels slices).
MobImage<unsigned char> decodePlanar(const std::string& path);
// Planes resampled to a new size (CImg interpolation types: 1 nearest,
// 2 moving average, 3 linear, 5 cubic).
MobImage<unsigned char> resize(const MobImage<unsigned char>& image, unsigned int width, unsigned int height,
                               int interpolation);
MobImage<float> resize(const MobImage<float>& image, unsigned int width, unsigned int height, int interpolation);
// Planes averaged onto a width x height grid whose pixel x covers the
// source interval [(x - 1/2) scale, (x + 1/2) scale] (pixel centres at
// integer coordinates): working pixel x is centred on source position
// x * scale, as the cameras scaled by 1 / scale project. (Type 2 above
// centres it on (x + 1/2) scale - 1/2, half a source pixel off at half
// size.)
MobImage<unsigned char> resizeAveraged(const MobImage<unsigned char>& image, unsigned int width, unsigned int height,
                                       double scale);
MobImage<float> resizeAveraged(const MobImage<float>& image, unsigned int width, unsigned int height, double scale);
// Writes one or three 8-bit planes in the format of the path's extension;
// false when the file could not be written.
bool savePlanar(const MobImage<unsigned char>& image, const std::string& path);

} // namespace PhotoFile
} // namespace DozuViD
