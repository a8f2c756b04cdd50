/*
 * Reads a GeoTIFF's placement and its pixels through one TiffHandle opened by the constructor. A
 * failed open does not throw: it leaves an error text, and worldFile() and readRaster() then
 * return at once with an empty result. readRaster() checks the declared layout against its limits,
 * decodes block by block into floats, and ends with one plane per channel whatever order the file
 * used. Sizes declared in the file are not trusted for allocation; memory grows with the blocks
 * that decode.
 */
#include "Output/GeoTiffReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>

#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include "Output/TiffHandle.h"

namespace {

// A cap on every single allocation libtiff makes for the file (strips,
// tag arrays), whatever its directory declares.
constexpr std::int64_t kMaxLibtiffAllocation = std::int64_t(1) << 30;
// The largest row or tile read at once.
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t(256) << 20;

// Rows of width samples stored as (row, channel) pairs, row * channels +
// channel, moved in place to planes, channel * height + row: the cycles of
// that permutation, one row carried at a time.
void rowsToPlanes(std::vector<float>& samples, std::uint32_t width, std::uint32_t height, std::size_t channels)
{
    const std::size_t count = std::size_t(height) * channels;
    std::vector<bool> placed(count, false);
    std::vector<float> carried(width);
    for (std::size_t start = 0; start < count; ++start) {
        if (placed[start])
            continue;
        std::copy_n(samples.begin() + std::ptrdiff_t(start * width), width, carried.begin());
        std::size_t at = start;
        do {
            const std::size_t to = (at % channels) * height + at / channels;
            // The swap puts the carried row in its place and picks up the row that was there,
            // which is the next to move.
            std::swap_ranges(carried.begin(), carried.end(), samples.begin() + std::ptrdiff_t(to * width));
            placed[to] = true;
            at = to;
        } while (at != start);
    }
}

} // namespace

GeoTiffReader::GeoTiffReader(const std::string& fileName) : mFileName(fileName)
{
    mHandle = std::make_unique<TiffHandle>(fileName, "r", kMaxLibtiffAllocation);
    if (!mHandle->file())
        fail(mHandle->error());
}

GeoTiffReader::~GeoTiffReader() = default;

// The handle exists even after a failed open, so its file is tested too.
bool GeoTiffReader::isOpen() const { return mHandle && mHandle->file(); }

bool GeoTiffReader::fail(const std::string& reason)
{
    mError = "Cannot read " + mFileName + ": " + reason;
    return false;
}

// Returns default terms when the file is not open or a position cannot be converted.
WorldFileTerms GeoTiffReader::worldFile() const
{
    WorldFileTerms terms;
    if (!isOpen())
        return terms;
    // Raster positions count from the first pixel's outer corner, or, in a
    // file whose raster type is PixelIsPoint, from its centre.
    unsigned short rasterType = RasterPixelIsArea;
    const double first =
        GTIFKeyGet(mHandle->keys(), GTRasterTypeGeoKey, &rasterType, 0, 1) == 1 && rasterType == RasterPixelIsPoint
            ? 0.0
            : 0.5;
    // The centre of the first pixel, of its right neighbour and of the one below. The differences
    // give the pixel steps, rotation included, and the first point the origin. With 2 m pixels and
    // the outer corner at (1000, 2000), the first centre is (1001, 1999), A is 2 and E is -2.
    double x[3] = {first, first + 1, first};
    double y[3] = {first, first, first + 1};
    for (int i = 0; i < 3; ++i)
        if (!GTIFImageToPCS(mHandle->keys(), &x[i], &y[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i]))
            return terms;
    WorldFileTerms result;
    result.A = x[1] - x[0];
    result.D = y[1] - y[0];
    result.B = x[2] - x[0];
    result.E = y[2] - y[0];
    result.C = x[0];
    result.F = y[0];
    return result;
}

bool GeoTiffReader::readRaster(Raster& raster, std::uint64_t maxBytes)
{
    // Cleared first, and again on failures after memory was taken, so a false return leaves an
    // empty raster.
    raster = Raster();
    if (!isOpen())
        return false;
    TIFF* tif = mHandle->file();
    std::uint32_t width = 0, height = 0;
    std::uint16_t channels = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    // Raster holds its size as int, hence the upper bounds.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0 || width > std::uint32_t(std::numeric_limits<int>::max()) ||
        height > std::uint32_t(std::numeric_limits<int>::max()))
        return fail("no image size");
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (channels < 1 || channels > 4)
        return fail(std::to_string(channels) + " samples per pixel (1 to 4 are read)");
    const bool floating = format == SAMPLEFORMAT_IEEEFP && bits == 32;
    if (!floating && !(format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)))
        return fail(std::to_string(bits) + "-bit samples of format " + std::to_string(format) +
                    " (8 or 16-bit unsigned and 32-bit floats are read)");
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE)
        return fail("unknown planar configuration " + std::to_string(planar));
    // Sizes below 2^31 and at most 4 channels keep this product within 64 bits, so the checks
    // above must come first.
    const std::uint64_t samples = std::uint64_t(width) * height * channels;
    // The limit applies to the decoded floats, not the file: 1000 x 1000 pixels of 3 channels take
    // 12,000,000 bytes even if stored as 8-bit. Dividing the limit avoids an overflow in the
    // product.
    if (samples > maxBytes / sizeof(float))
        return fail(std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(channels) +
                    " samples exceed the limit of " + std::to_string(maxBytes) + " bytes");

    // Blocks: rows of a striped file, tiles of a tiled one.
    const bool tiled = TIFFIsTiled(tif) != 0;
    // A striped file is read one row at a time, however many rows its strips hold.
    std::uint32_t blockWidth = width, blockHeight = 1;
    if (tiled && (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth) ||
                  !TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockHeight) || blockWidth == 0 || blockHeight == 0))
        return fail("no tile size");
    // Samples of one pixel that lie side by side in a block: all channels in a contiguous file,
    // one in a separate one.
    const std::size_t perPixel = planar == PLANARCONFIG_CONTIG ? channels : 1;
    const std::size_t bytesPerSample = bits / 8;
    const std::uint64_t blockBytes = std::uint64_t(blockWidth) * blockHeight * perPixel * bytesPerSample;
    if (blockBytes > kMaxBlockBytes)
        return fail("its tiles of " + std::to_string(blockWidth) + " x " + std::to_string(blockHeight) +
                    " pixels are too large");
    const std::uint64_t declared = tiled ? TIFFTileSize64(tif) : TIFFScanlineSize64(tif);
    // The buffer is sized from blockBytes and indexed by the same layout, while libtiff fills it
    // by its own measure, so the two must agree.
    if (declared != blockBytes)
        return fail("its blocks are not as large as its directory says");

    // The samples grow as the blocks decode, from what the file's stored
    // blocks hold uncompressed: a small file that declares a large raster
    // fails at its first missing block, not after a large allocation.
    // Decoded rows lie one after another, a contiguous file's as (row,
    // channel) pairs, put in planes at the end.
    const std::size_t plane = std::size_t(width) * height;
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::error_code noSize;
    const std::uint64_t fileBytes = std::filesystem::file_size(mFileName, noSize);
    std::uint64_t stored = 0;
    // Stops once the sum reaches the file's size, since the byte counts are only what the
    // directory claims. If the file's size is unknown, nothing is reserved ahead.
    for (std::uint32_t i = 0; i < blocks && stored < fileBytes; ++i)
        stored += TIFFGetStrileByteCount(tif, i);
    stored = noSize ? 0 : std::min(stored, fileBytes);
    std::vector<unsigned char> block;
    try {
        block.resize(static_cast<std::size_t>(blockBytes));
        raster.samples.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(samples, stored / bytesPerSample)));
    } catch (const std::bad_alloc&) {
        raster = Raster();
        return fail("not enough memory");
    }
    const auto grow = [&](std::size_t size) {
        std::vector<float>& all = raster.samples;
        if (size <= all.size())
            return true;
        try {
            // Capacity at least doubles each time, so the samples are not copied for every block,
            // but it stays within the raster's full size.
            if (size > all.capacity())
                all.reserve(std::min<std::size_t>(samples, std::max(size, 2 * all.capacity())));
            all.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    };
    // A separate file is read once per channel, a contiguous one in a single pass.
    const int passes = planar == PLANARCONFIG_CONTIG ? 1 : channels;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y0 = 0; y0 < height; y0 += blockHeight) {
            const std::uint32_t rows = std::min(blockHeight, height - y0);
            // Room up to the last row of this row of blocks, before any of them is decoded into
            // it.
            if (!grow(plane * pass + std::size_t(width) * perPixel * (y0 + rows))) {
                raster = Raster();
                return fail("not enough memory");
            }
            for (std::uint32_t x0 = 0; x0 < width; x0 += blockWidth) {
                const auto sample = static_cast<std::uint16_t>(pass);
                const bool read = tiled ? TIFFReadTile(tif, block.data(), x0, y0, 0, sample) >= 0
                                        : TIFFReadScanline(tif, block.data(), y0, sample) >= 0;
                if (!read) {
                    const std::string reason = mHandle->error().empty() ? "its pixels cannot be read" : mHandle->error();
                    raster = Raster();
                    return fail(reason);
                }
                // Tiles at the right and bottom edges are stored at full size with padding. With a
                // width of 300 and tiles of 256, the second tile gives 44 columns.
                const std::uint32_t columns = std::min(blockWidth, width - x0);
                for (std::uint32_t by = 0; by < rows; ++by)
                    for (std::uint32_t bx = 0; bx < columns; ++bx)
                        for (std::size_t c = 0; c < perPixel; ++c) {
                            // Steps by the block's full width, not by the columns kept, because
                            // the padding lies between the rows.
                            const std::size_t i = (std::size_t(by) * blockWidth + bx) * perPixel + c;
                            float value;
                            // Integer samples keep their stored value, such as 0 to 255, and are
                            // not scaled to 0 to 1.
                            if (floating)
                                value = reinterpret_cast<const float*>(block.data())[i];
                            else if (bits == 16)
                                value = reinterpret_cast<const std::uint16_t*>(block.data())[i];
                            else
                                value = block[i];
                            // One formula serves both layouts, since pass is 0 in a contiguous
                            // file and perPixel 1 in a separate one. At height 50, row 7 of
                            // channel 2 lands at 107 in a separate file; with 3 contiguous
                            // channels it lands at 23, and rowsToPlanes then moves it to 107.
                            const std::size_t row = std::size_t(height) * pass + (y0 + by) * perPixel + c;
                            raster.samples[row * width + x0 + bx] = value;
                        }
            }
        }
    // Separate and single-channel files are already in planes.
    if (perPixel > 1)
        rowsToPlanes(raster.samples, width, height, channels);
    raster.width = static_cast<int>(width);
    raster.height = static_cast<int>(height);
    raster.channels = channels;
    raster.bitsPerSample = bits;
    raster.floatingPoint = floating;
    return true;
}
