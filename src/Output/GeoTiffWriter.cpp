/*
 * Turns float or 8-bit images into GeoTIFF files. The public methods differ in the row filler they
 * build; write() then does the checks, tags, strips and geokeys for all of them. Worker threads
 * compress strips into small in-memory TIFFs, and the calling thread copies the resulting LZW
 * bytes into the output with raw strip writes. That works only while both sides agree on width,
 * channels, sample type and rows per strip. The output replaces the target in a final commit,
 * reached only when strips, keys and directory were written.
 */
#include "Output/GeoTiffWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <geo_normalize.h>
#include <geotiff.h>
#include <geovalues.h>
#include <xtiffio.h>

#include "Output/GeoKeyDirectory.h"
#include "Output/TiffHandle.h"
#include "Output/WktParser.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Threads.h"

namespace {

// The system's geokeys; none for one GeoTIFF cannot describe.
void setSystemKeys(GTIF* keys, const WktParser& system)
{
    const GeoKeyDirectory directory = GeoKeyDirectory::of(system);
    for (const GeoKeyDirectory::Key& key : directory.keys()) {
        const geokey_t id = static_cast<geokey_t>(key.id);
        // GTIFKeySet is variadic, so nothing converts its last argument: it must have exactly the
        // C type that the key type and count imply.
        switch (key.type) {
        case GeoKeyDirectory::Key::Type::Short:
            GTIFKeySet(keys, id, TYPE_SHORT, 1, int(key.shortValue));
            break;
        case GeoKeyDirectory::Key::Type::Double:
            // With a count of 1 the library expects the double itself, with a larger count a
            // pointer to the array.
            if (key.doubleValues.size() > 1)
                GTIFKeySet(keys, id, TYPE_DOUBLE, int(key.count()), key.doubleValues.data());
            else
                GTIFKeySet(keys, id, TYPE_DOUBLE, 1, key.doubleValue);
            break;
        case GeoKeyDirectory::Key::Type::Ascii:
            // The count is 0 because the library measures a text value itself.
            GTIFKeySet(keys, id, TYPE_ASCII, 0, key.text.c_str());
            break;
        }
    }
}

} // namespace

GeoTiffWriter::GeoTiffWriter(const std::string& fileName, float xResolution, float yResolution)
    : mFileName(fileName), mXResolution(xResolution), mYResolution(yResolution)
{
}

namespace {

// Rejects what the row fillers could not index, a null pointer included, which write() cannot see
// because it gets sizes only.
bool isImage(const void* samples, int width, int height, int channels)
{
    return samples && width > 0 && height > 0 && channels >= 1 && channels <= 4;
}

// Also the unit of parallel work: a strip is an LZW stream of its own, so it can be compressed
// without its neighbours.
constexpr std::uint32_t kRowsPerStrip = 1024;

// A TIFF file in memory: a strip is compressed in one, apart from the file.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    std::uint64_t position = 0;
};

// Gives fewer bytes than asked for at the end of the buffer, and none from a position past it; the
// comparison keeps the unsigned difference from wrapping.
tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t available = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
    const std::uint64_t n = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(size));
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

// Overwrites in place and grows the buffer only for what reaches past its end: 100 bytes at
// position 8 of an 8-byte buffer resize it to 108. A gap left by a seek past the end is filled
// with zeros.
tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, static_cast<std::size_t>(size));
    file->position = end;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    // A negative step arrives as a wrapped unsigned offset, and the addition wraps back to the
    // right position.
    file->position = base + offset;
    return file->position;
}

int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// 0 says that the file cannot be mapped, so libtiff goes through the read and seek callbacks.
int memoryMap(thandle_t, void**, toff_t*) { return 0; }
void memoryUnmap(thandle_t, void*, toff_t) {}

// What a strip's encoding depends on. The values must match the output file's tags, since the
// compressed bytes are copied there unchanged.
struct Layout {
    std::uint32_t width = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::size_t rowBytes = 0;
};

// The rows [first, first + count) compressed as one LZW strip of the file;
// false when libtiff fails.
bool compressStrip(const Layout& layout, std::size_t first, std::size_t count,
                   const std::function<void(std::size_t, unsigned char*)>& fill, std::vector<unsigned char>& out)
{
    // libtiff holds a pointer to this object until TIFFClose, so it has to outlive the handle.
    MemoryFile file;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // A result of 1 ends the handling of a message here, so the worker threads never reach
    // libtiff's global handlers; failures show in return values alone.
    TIFFOpenOptionsSetErrorHandlerExtR(
        options, [](TIFF*, void*, const char*, const char*, va_list) { return 1; }, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(
        options, [](TIFF*, void*, const char*, const char*, va_list) { return 1; }, nullptr);
    TIFF* tif = TIFFClientOpenExt("strip", "w", &file, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                                  memoryMap, memoryUnmap, options);
    // The open call has copied the options, so they can go whether or not it succeeded.
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(count));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Any photometric serves here: LZW does not look at it, and this file's directory is thrown
    // away.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.channels);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
    // All rows in one strip, so that entry 0 of the offset and size arrays describes the whole
    // result.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(count));
    // Allocated as floats, rounded up, so that the elevation filler may write the row through a
    // float pointer. A row of 15 bytes takes (15 + 3) / 4 = 4 floats.
    std::vector<float> rowStore((layout.rowBytes + sizeof(float) - 1) / sizeof(float));
    auto* row = reinterpret_cast<unsigned char*>(rowStore.data());
    bool ok = true;
    for (std::size_t y = 0; y < count && ok; ++y) {
        fill(first + y, row);
        ok = TIFFWriteScanline(tif, row, static_cast<std::uint32_t>(y), 0) == 1;
    }
    // The codec's last codes, then the strip's place in the memory file.
    ok = ok && TIFFFlushData(tif) == 1;
    // Both arrays belong to libtiff and are valid only until the file is closed.
    std::uint64_t* offsets = nullptr;
    std::uint64_t* sizes = nullptr;
    ok = ok && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
         TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) == 1 && offsets && sizes &&
         offsets[0] + sizes[0] <= file.bytes.size();
    // Copied before TIFFClose, which frees the arrays and may still write a directory to the
    // buffer.
    if (ok)
        out.assign(file.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0]),
                   file.bytes.begin() + static_cast<std::ptrdiff_t>(offsets[0] + sizes[0]));
    TIFFClose(tif);
    return ok;
}

} // namespace

bool GeoTiffWriter::writeOrthophoto(const Image& image, const std::optional<Affine>& transform,
                                    const WktParser& system)
{
    // Negative sizes become 0 before the cast, which would otherwise turn them into huge unsigned
    // values.
    const std::size_t width = static_cast<std::size_t>(std::max(image.width, 0));
    const std::size_t plane = width * static_cast<std::size_t>(std::max(image.height, 0));
    const std::size_t channels = static_cast<std::size_t>(std::max(image.channels, 0));
    // Called from several threads at once for different rows, so it may only read what it
    // captures. The references stay valid because write() joins its threads before it returns.
    const RowFiller fill = [&](std::size_t y, unsigned char* row) {
        const float* line = image.samples + y * width;
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < channels; ++c) {
                // Planar to interleaved: in a 4 by 2 image with 3 channels, plane is 8, and x = 1,
                // y = 1, c = 2 is read from samples[4 + 1 + 16] and goes to row[5].
                const float v = line[x + plane * c];
                // NaN is replaced first, since clamp would pass it through and its cast to an
                // integer is undefined. 254.9 gives 254, -3 gives 0 and 300 gives 255.
                row[x * channels + c] =
                    static_cast<unsigned char>(std::isnan(v) ? 0.0f : std::clamp(std::trunc(v), 0.0f, 255.0f));
            }
    };
    // Zero sizes make write() fail with its message about the image before the filler is ever
    // called.
    if (!isImage(image.samples, image.width, image.height, image.channels))
        return write(0, 0, 0, false, fill, transform, system);
    return write(image.width, image.height, image.channels, false, fill, transform, system);
}

bool GeoTiffWriter::writeOrthophoto(const Image8& image, const std::optional<Affine>& transform,
                                    const WktParser& system)
{
    // The bytes of a row without padding. A longer bytesPerLine is accepted and its padding
    // skipped; a shorter one would make rows overlap and is refused.
    const std::size_t bytes = static_cast<std::size_t>(std::max(image.width, 0)) * std::max(image.channels, 0);
    if (!isImage(image.pixels, image.width, image.height, image.channels) || image.bytesPerLine < bytes)
        return write(0, 0, 0, false, {}, transform, system);
    const RowFiller fill = [&](std::size_t y, unsigned char* row) {
        std::memcpy(row, image.pixels + y * image.bytesPerLine, bytes);
    };
    return write(image.width, image.height, image.channels, false, fill, transform, system);
}

bool GeoTiffWriter::writeDem(const Image& image, const std::optional<Affine>& transform, const WktParser& system)
{
    const std::size_t width = static_cast<std::size_t>(std::max(image.width, 0));
    const std::size_t plane = width * static_cast<std::size_t>(std::max(image.height, 0));
    const std::size_t channels = static_cast<std::size_t>(std::max(image.channels, 0));
    const RowFiller fill = [&](std::size_t y, unsigned char* row) {
        const float* line = image.samples + y * width;
        // Relies on the row buffer being aligned for floats, as compressStrip allocates it. NaN
        // passes through unchanged and matches the nodata tag.
        auto* out = reinterpret_cast<float*>(row);
        for (std::size_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < channels; ++c)
                out[x * channels + c] = line[x + plane * c];
    };
    if (!isImage(image.samples, image.width, image.height, image.channels))
        return write(0, 0, 0, true, fill, transform, system);
    return write(image.width, image.height, image.channels, true, fill, transform, system);
}

bool GeoTiffWriter::write(int imageWidth, int imageHeight, int imageChannels, bool elevation, const RowFiller& fill,
                          const std::optional<Affine>& transform, const WktParser& system)
{
    mError.clear();
    if (imageWidth <= 0 || imageHeight <= 0 || imageChannels < 1 || imageChannels > 4) {
        mError = "the image of " + mFileName + " is empty or has other than 1 to 4 channels";
        return false;
    }
    // Checked before the output is opened; a missing transform is allowed and just leaves the
    // matrix tag out.
    if (transform && !(std::isfinite(transform->a) && std::isfinite(transform->b) && std::isfinite(transform->c) &&
                       std::isfinite(transform->d) && std::isfinite(transform->e) && std::isfinite(transform->f))) {
        mError = "the georeference of " + mFileName + " is not finite";
        return false;
    }
    const std::size_t width = static_cast<std::size_t>(imageWidth);
    const std::size_t height = static_cast<std::size_t>(imageHeight);
    const std::size_t channels = static_cast<std::size_t>(imageChannels);
    // Enters the size estimate below, made in double so that it cannot overflow: 20000 x 20000 x 4
    // bytes of RGBA is 1.6e9 and stays classic, a 30000 x 30000 elevation model is 3.6e9 and
    // becomes BigTIFF.
    const std::size_t bytesPerSample = elevation ? 4 : 1;
    // Classic TIFF addresses 4 GB; rasters that may come near it (LZW can
    // grow noisy data) are written as BigTIFF.
    const bool big = static_cast<double>(width) * height * channels * bytesPerSample > 2.5e9;

    bool ok = false;
    // Written to a temporary beside the file, which replaces it when whole.
    VeskCore::AtomicOutputFile out(mFileName);
    if (!out.isOpen()) {
        mError = out.error();
        return false;
    }
    {
        // Lives in an inner block so that it is destroyed before commit() puts the file in place.
        TiffHandle handle(out.path(), big ? "w8" : "w");
        TIFF* tif = handle.file();
        GTIF* keys = handle.keys();
        if (!tif) {
            mError = "cannot write " + mFileName + ": " + handle.error();
            return false;
        }
        // Cleared so that a value left by earlier calls is not reported as the reason of a failure
        // here.
        errno = 0;
        // libtiff refuses to change size, compression or sample layout once strip data has been
        // written, so these tags come first.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels < 3 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8 * bytesPerSample));
        // Must be the constant that splits the rows below, since strip k is taken to start at row
        // k * kRowsPerStrip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, elevation ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
        if (mXResolution > 0)
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, mXResolution);
        if (mYResolution > 0)
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, mYResolution);
        // Samples beyond the photometric's are extra; an orthophoto's first
        // extra one is alpha.
        const std::size_t colourChannels = channels < 3 ? 1 : 3;
        // With at most 4 channels there is one extra at most: 2 channels are grey plus one, 4 are
        // RGB plus one, 1 and 3 have none.
        if (channels > colourChannels) {
            std::vector<std::uint16_t> extra(channels - colourChannels, EXTRASAMPLE_UNSPECIFIED);
            if (!elevation)
                extra.front() = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(extra.size()), extra.data());
        }
        if (elevation) {
            // GDAL's nodata text tag, which libtiff does not know itself.
            if (!TIFFFindField(tif, TIFFTAG_GDAL_NODATA, TIFF_ANY)) {
                // Variable counts (-1) without a passed count let the value be set as a plain
                // terminated string.
                static const TIFFFieldInfo nodata = {TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                                     const_cast<char*>("GDALNoDataValue")};
                TIFFMergeFieldInfo(tif, &nodata, 1);
            }
            TIFFSetField(tif, TIFFTAG_GDAL_NODATA, "nan");
        }
        if (transform) {
            const Affine& m = *transform;
            // Row by row, 4 x 4, for (column, row, 0, 1): the offsets c and f sit in the fourth
            // column. With a = 0.1, b = 0 and c = 500000, column 10 gives X = 500001.
            const double matrix[16] = {m.a, m.b, 0, m.c, m.d, m.e, 0, m.f, 0, 0, 0, 0, 0, 0, 0, 1};
            TIFFSetField(tif, TIFFTAG_GEOTRANSMATRIX, 16, matrix);
        }
        setSystemKeys(keys, system);

        // The strips are compressed side by side, at most one per worker
        // thread at a time, and written in order.
        Layout layout;
        layout.width = static_cast<std::uint32_t>(width);
        layout.channels = static_cast<std::uint16_t>(channels);
        layout.bitsPerSample = static_cast<std::uint16_t>(8 * bytesPerSample);
        layout.sampleFormat = elevation ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
        layout.rowBytes = width * channels * bytesPerSample;
        // Rounded up: 2500 rows give (2500 + 1023) / 1024 = 3 strips, the last with 452 rows.
        const std::size_t strips = (height + kRowsPerStrip - 1) / kRowsPerStrip;
        // At least 1, or the loop over the waves would not advance.
        const std::size_t workers =
            std::min<std::size_t>(strips, static_cast<std::size_t>(std::max(1, VeskCore::Threads::workerThreads())));
        ok = true;
        // Working in waves bounds the memory: only one wave's compressed strips are held at a
        // time.
        for (std::size_t wave = 0; wave < strips && ok; wave += workers) {
            const std::size_t n = std::min(workers, strips - wave);
            std::vector<std::vector<unsigned char>> encoded(n);
            // Chars rather than bools: std::vector<bool> packs its elements into shared words, and
            // threads setting neighbouring ones would race.
            std::vector<char> good(n, 0);
            const auto compress = [&](std::size_t k) {
                const std::size_t first = (wave + k) * kRowsPerStrip;
                good[k] = compressStrip(layout, first, std::min<std::size_t>(kRowsPerStrip, height - first), fill,
                                        encoded[k]);
            };
            std::vector<std::thread> threads;
            // Starts at 1 because the calling thread compresses strip 0 of the wave itself.
            for (std::size_t k = 1; k < n; ++k)
                threads.emplace_back(compress, k);
            compress(0);
            for (std::thread& thread : threads)
                thread.join();
            // After the joins, this thread alone touches the output file, in strip order; the
            // first failed strip ends both loops.
            for (std::size_t k = 0; k < n && ok; ++k) {
                const tmsize_t size = static_cast<tmsize_t>(encoded[k].size());
                ok = good[k] && TIFFWriteRawStrip(tif, static_cast<std::uint32_t>(wave + k), encoded[k].data(), size) == size;
            }
        }
        // Moves the geokeys into the file's tags, so it has to come before the directory is
        // written.
        ok = ok && GTIFWriteKeys(keys) != 0;
        ok = ok && TIFFWriteDirectory(tif) != 0;
        // The system's reason of a failed write before libtiff's words.
        const int error = errno;
        // Only these codes are taken as the cause, because errno can also be set by calls that
        // went on to succeed.
        const bool system = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
        if (!ok)
            mError = "cannot write " + mFileName + ": " +
                     (system ? std::string(std::strerror(error))
                             : handle.error().empty() ? std::string("write failed") : handle.error());
    }
    if (ok && !out.commit()) {
        mError = out.error();
        ok = false;
    }
    return ok;
}
