#include "DozuViD/PhotoFile.h"

#define cimg_use_jpeg 1
#define cimg_use_png 1
#include <CImg.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace DozuViD {
namespace PhotoFile {

namespace {

using Image = cimg_library::CImg<unsigned char>;

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::atomic<std::uint64_t> gMaxPixels{kDefaultMaxPixels};

[[noreturn]] void fail(const std::string& path, const std::string& why)
{
    throw std::runtime_error("cannot decode " + path + ": " + why);
}

void checkPixels(const std::string& path, std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        fail(path, "empty image");
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || width * height > gMaxPixels.load())
        fail(path, "the image has " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels, more than the limit of " + std::to_string(gMaxPixels.load()));
}

// Interleaved 8-bit rows into the planes of image.
void scatterRow(const unsigned char* row, std::uint32_t y, Image& image)
{
    const int channels = image.spectrum();
    for (int c = 0; c < channels; ++c) {
        unsigned char* plane = image.data(0, static_cast<int>(y), 0, c);
        for (int x = 0; x < image.width(); ++x)
            plane[x] = row[x * channels + c];
    }
}

// ---- JPEG (libjpeg-turbo)

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are silent, except the end of the data inside the image: a
// truncated photo is an error, not a grey band.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        jpegErrorExit(info);
}

void decodeJpeg(const std::string& path, std::FILE* file, std::uint64_t fileSize, Image& image)
{
    jpeg_decompress_struct info;
    JpegError error;
    std::vector<unsigned char> row;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    error.message[0] = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        fail(path, error.message);
    }
    jpeg_create_decompress(&info);
    // Our own failures throw from here on; libjpeg's jump back above. No
    // object with a destructor is made inside.
    try {
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        checkPixels(path, info.image_width, info.image_height);
        // Huffman-coded data spends at least one bit on every 8 x 8 block of a
        // scan that holds the DC values: 512 pixels per byte at most. Arithmetic
        // coding has no such bound; the pixel limit covers it.
        const std::uint64_t pixels = static_cast<std::uint64_t>(info.image_width) * info.image_height;
        if (!info.arith_code && pixels > 512 * fileSize + 65536)
            fail(path, "the image data cannot fit in the file");
        if (info.num_components != 1)
            info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const int channels = info.output_components;
        image.assign(info.output_width, info.output_height, 1, channels);
        row.resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(channels));
        while (info.output_scanline < info.output_height) {
            const std::uint32_t y = info.output_scanline;
            JSAMPROW rows[1] = {row.data()};
            if (jpeg_read_scanlines(&info, rows, 1) != 1)
                break;
            scatterRow(row.data(), y, image);
        }
        jpeg_finish_decompress(&info);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
}

// ---- PNG (libpng)

struct PngError {
    std::string message;
};

[[noreturn]] void pngError(png_structp png, png_const_charp message)
{
    static_cast<PngError*>(png_get_error_ptr(png))->message = message ? message : "";
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void decodePng(const std::string& path, std::FILE* file, std::uint64_t fileSize, Image& image)
{
    PngError error;
    std::vector<unsigned char> pixels;
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png)
        fail(path, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fail(path, "out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fail(path, error.message);
    }
    // As for JPEG: our failures throw, libpng's jump back above.
    try {
        png_init_io(png, file);
        png_read_info(png, info);
        const std::uint32_t width = png_get_image_width(png, info);
        const std::uint32_t height = png_get_image_height(png, info);
        checkPixels(path, width, height);
        // Deflate expands at most about 1032:1, and every row carries a filter
        // byte.
        const std::uint64_t stored = (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) * height;
        if (stored > fileSize * 1032 + 4096)
            fail(path, "the image data cannot fit in the file");
        png_set_expand(png);
        png_set_strip_16(png);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const int channels = png_get_channels(png, info);
        const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
        if (png_get_rowbytes(png, info) != rowBytes)
            fail(path, "unexpected pixel layout");
        image.assign(width, height, 1, channels);
        if (passes == 1) {
            pixels.resize(rowBytes);
            for (std::uint32_t y = 0; y < height; ++y) {
                png_read_row(png, pixels.data(), nullptr);
                scatterRow(pixels.data(), y, image);
            }
        } else {
            pixels.resize(rowBytes * height);
            rows.resize(height);
            for (std::uint32_t y = 0; y < height; ++y)
                rows[y] = pixels.data() + rowBytes * y;
            png_read_image(png, rows.data());
            for (std::uint32_t y = 0; y < height; ++y)
                scatterRow(rows[y], y, image);
        }
        png_read_end(png, nullptr);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
}

// ---- BMP and PNM: whole files in memory, headers checked against the size

std::vector<unsigned char> readAll(const std::string& path, std::FILE* file, std::uint64_t fileSize)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(fileSize));
    if (fileSize > 0 && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        fail(path, "read error");
    return bytes;
}

std::uint32_t little16(const unsigned char* b) { return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8); }
std::uint32_t little32(const unsigned char* b) { return little16(b) | (little16(b + 2) << 16); }

void decodeBmp(const std::string& path, const std::vector<unsigned char>& bytes, Image& image)
{
    const std::uint64_t size = bytes.size();
    if (size < 26)
        fail(path, "BMP file ends inside its header");
    const std::uint64_t dataOffset = little32(&bytes[10]);
    const std::uint64_t headerSize = little32(&bytes[14]);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, colours = 0, paletteEntry = 4;
    if (headerSize == 12) {
        width = little16(&bytes[18]);
        height = little16(&bytes[20]);
        bits = little16(&bytes[24]);
        paletteEntry = 3;
    } else if (headerSize >= 40 && headerSize <= size - 14) {
        width = static_cast<std::int32_t>(little32(&bytes[18]));
        height = static_cast<std::int32_t>(little32(&bytes[22]));
        bits = little16(&bytes[28]);
        compression = little32(&bytes[30]);
        colours = little32(&bytes[46]);
    } else {
        fail(path, "unsupported BMP header");
    }
    if (compression != 0)
        fail(path, "compressed BMP data is not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        fail(path, "unsupported BMP pixel depth " + std::to_string(bits));
    const bool topDown = height < 0;
    const std::uint64_t w = width > 0 ? static_cast<std::uint64_t>(width) : 0;
    const std::uint64_t h = static_cast<std::uint64_t>(topDown ? -height : height);
    checkPixels(path, w, h);
    const std::uint64_t rowBytes = (w * bits + 31) / 32 * 4;
    if (dataOffset > size || rowBytes * h > size - dataOffset)
        fail(path, "BMP data shorter than its header declares");
    std::vector<unsigned char> palette; // RGB triples
    if (bits <= 8) {
        const std::uint64_t most = std::uint64_t(1) << bits;
        const std::uint64_t n = colours == 0 ? most : colours;
        const std::uint64_t at = 14 + headerSize;
        if (n > most || at + n * paletteEntry > dataOffset)
            fail(path, "invalid BMP palette");
        palette.resize(static_cast<std::size_t>(most) * 3, 0);
        for (std::uint64_t i = 0; i < n; ++i) {
            const unsigned char* e = &bytes[static_cast<std::size_t>(at + i * paletteEntry)];
            palette[3 * i] = e[2];
            palette[3 * i + 1] = e[1];
            palette[3 * i + 2] = e[0];
        }
    }
    image.assign(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, 3);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * 3);
    for (std::uint64_t r = 0; r < h; ++r) {
        const unsigned char* row = &bytes[static_cast<std::size_t>(dataOffset + r * rowBytes)];
        for (std::uint64_t x = 0; x < w; ++x) {
            unsigned char* out = &rgb[static_cast<std::size_t>(3 * x)];
            if (bits >= 24) {
                const unsigned char* p = row + x * (bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            } else {
                const std::uint64_t bit = x * bits;
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
                std::copy_n(&palette[3 * index], 3, out);
            }
        }
        scatterRow(rgb.data(), static_cast<std::uint32_t>(topDown ? r : h - 1 - r), image);
    }
}

bool pnmSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipPnmSpace(const std::vector<unsigned char>& bytes, std::size_t& at)
{
    while (at < bytes.size() && (pnmSpace(bytes[at]) || bytes[at] == '#')) {
        if (bytes[at] == '#')
            while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r')
                ++at;
        else
            ++at;
    }
}

// Skips white space and comments, then reads a decimal number below 2^32.
bool pnmNumber(const std::vector<unsigned char>& bytes, std::size_t& at, std::uint64_t& value)
{
    skipPnmSpace(bytes, at);
    if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9')
        return false;
    value = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
        value = value * 10 + (bytes[at] - '0');
        if (value > 0xFFFFFFFFull)
            return false;
        ++at;
    }
    return true;
}

void decodePnm(const std::string& path, const std::vector<unsigned char>& bytes, Image& image)
{
    const char kind = bytes.size() >= 2 ? static_cast<char>(bytes[1]) : 0;
    const bool bitmap = kind == '1' || kind == '4';
    const bool binary = kind >= '4';
    const int channels = kind == '3' || kind == '6' ? 3 : 1;
    std::size_t at = 2;
    std::uint64_t width = 0, height = 0, maxValue = 1;
    if (bytes.size() < 3 || !pnmSpace(bytes[2]) || !pnmNumber(bytes, at, width) || !pnmNumber(bytes, at, height) ||
        (!bitmap && !pnmNumber(bytes, at, maxValue)))
        fail(path, "invalid PNM header");
    if (maxValue == 0 || maxValue > 65535)
        fail(path, "invalid PNM maximum value");
    checkPixels(path, width, height);
    // One white-space character ends the header of the binary forms.
    if (at >= bytes.size() || !pnmSpace(bytes[at]))
        fail(path, "invalid PNM header");
    ++at;
    const std::uint64_t left = bytes.size() - at;
    const std::uint64_t samples = width * height * static_cast<std::uint64_t>(channels);
    const std::uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
    // The ASCII forms take at least one byte per sample.
    const std::uint64_t needed = !binary ? samples : bitmap ? (width + 7) / 8 * height : samples * sampleBytes;
    if (needed > left)
        fail(path, "PNM data shorter than its header declares");
    image.assign(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, channels);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t i = 0; i < width * static_cast<std::uint64_t>(channels); ++i) {
            std::uint64_t v = 0;
            if (!binary) {
                if (bitmap) {
                    skipPnmSpace(bytes, at);
                    if (at >= bytes.size() || (bytes[at] != '0' && bytes[at] != '1'))
                        fail(path, "invalid PNM bitmap data");
                    v = bytes[at++] - '0';
                } else if (!pnmNumber(bytes, at, v) || v > maxValue) {
                    fail(path, "invalid PNM sample");
                }
            } else if (bitmap) {
                v = (bytes[at + static_cast<std::size_t>(y * ((width + 7) / 8) + i / 8)] >> (7 - i % 8)) & 1u;
            } else {
                const std::size_t p = at + static_cast<std::size_t>((y * width * channels + i) * sampleBytes);
                v = sampleBytes == 2 ? (static_cast<std::uint64_t>(bytes[p]) << 8) | bytes[p + 1] : bytes[p];
                if (v > maxValue)
                    v = maxValue;
            }
            // 1 is black in a bitmap.
            row[static_cast<std::size_t>(i)] =
                bitmap ? (v ? 0 : 255) : static_cast<unsigned char>((v * 255 + maxValue / 2) / maxValue);
        }
        scatterRow(row.data(), static_cast<std::uint32_t>(y), image);
    }
}

// What a file that no decoder reads holds, from its first bytes.
std::string whatFileStartsWith(const unsigned char* bytes, std::size_t n)
{
    const auto starts = [&](const char* signature, std::size_t at = 0) {
        const std::size_t length = std::strlen(signature);
        return n >= at + length && std::memcmp(bytes + at, signature, length) == 0;
    };
    if (starts("II*") || (n >= 4 && std::memcmp(bytes, "MM\0*", 4) == 0))
        return "the file is a TIFF image";
    if (starts("GIF8"))
        return "the file is a GIF image";
    if (starts("RIFF") && starts("WEBP", 8))
        return "the file is a WebP image";
    if (starts("ftyp", 4))
        return "the file is an ISO media file (HEIF or video)";
    if (starts("%PDF"))
        return "the file is a PDF document";
    if (starts("PK\3\4"))
        return "the file is a ZIP archive";
    // Text: printable ASCII, white space or bytes of UTF-8 sequences.
    bool text = n > 0;
    for (std::size_t i = 0; i < n && text; ++i)
        text = bytes[i] >= 0x20 ? bytes[i] != 0x7F : bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r';
    if (text)
        return "the file starts with text";
    std::string hex = "the file starts with bytes";
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i) {
        hex += ' ';
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// Chooses the decoder by the file's first bytes.
void decode(const std::string& path, Image& image)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::uint64_t fileSize = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(file.get());
        fileSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    std::rewind(file.get());
    unsigned char magic[16] = {};
    const std::size_t n = std::fread(magic, 1, sizeof magic, file.get());
    std::rewind(file.get());
    if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        decodeJpeg(path, file.get(), fileSize, image);
    else if (n >= 4 && magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G')
        decodePng(path, file.get(), fileSize, image);
    else if (n >= 2 && magic[0] == 'B' && magic[1] == 'M')
        decodeBmp(path, readAll(path, file.get(), fileSize), image);
    else if (n >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6')
        decodePnm(path, readAll(path, file.get(), fileSize), image);
    else
        throw std::runtime_error("not a JPEG, PNG, BMP or PNM image: " + whatFileStartsWith(magic, n) + ": " + path);
    if (image.is_empty())
        throw std::runtime_error("empty image: " + path);
}

void save(const Image& image, const std::string& path)
{
    std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != "jpg" && ext != "jpeg" && ext != "png" && ext != "bmp" && ext != "ppm" && ext != "pgm" && ext != "pnm")
        throw std::runtime_error("unsupported image format: " + path);
    cimg_library::cimg::exception_mode(0);
    // The image replaces the file whole, or the file stays as it was.
    VeskCore::AtomicOutputFile out(path);
    std::FILE* file = out.file();
    if (!file)
        throw std::runtime_error(out.error());
    try {
        if (ext == "jpg" || ext == "jpeg")
            image.save_jpeg(file, 90);
        else if (ext == "png")
            image.save_png(file);
        else if (ext == "bmp")
            image.save_bmp(file);
        else
            image.save_pnm(file);
    } catch (const cimg_library::CImgException& e) {
        out.fail(e.what());
    }
    if (!out.commit())
        throw std::runtime_error(out.error());
}

} // namespace

void setMaxPixels(std::uint64_t pixels) { gMaxPixels.store(pixels > 0 ? pixels : kDefaultMaxPixels); }

std::uint64_t getMaxPixels() { return gMaxPixels.load(); }

void decodeSize(const std::string& path, std::uint32_t& width, std::uint32_t& height)
{
    Image image;
    decode(path, image);
    width = static_cast<std::uint32_t>(image.width());
    height = static_cast<std::uint32_t>(image.height());
}

void makeThumbnail(const std::string& path, const std::string& thumbnailPath, int thumbnailWidth,
                   int thumbnailHeight, std::uint32_t& width, std::uint32_t& height)
{
    Image image;
    decode(path, image);
    width = static_cast<std::uint32_t>(image.width());
    height = static_cast<std::uint32_t>(image.height());
    const double a = static_cast<double>(height) / static_cast<double>(width);
    int w = thumbnailWidth, h = thumbnailHeight;
    if (w > 0 && h <= 0)
        h = static_cast<int>(w * a);
    else if (w <= 0 && h > 0)
        w = static_cast<int>(h / a);
    else if (w <= 0 && h <= 0) {
        w = 256;
        h = static_cast<int>(256 * a);
    }
    image.resize(std::max(w, 1), std::max(h, 1), -100, -100, 1);
    save(image, thumbnailPath);
}


MobImage<unsigned char> decodePlanar(const std::string& path)
{
    Image image;
    decode(path, image);
    MobImage<unsigned char> out(image.width(), image.height(), image.spectrum(), 1, 255);
    std::copy(image.data(), image.data() + image.size(), out.mData);
    return out;
}

namespace {

template <class T>
MobImage<T> resizePlanes(const MobImage<T>& image, unsigned int width, unsigned int height, int interpolation)
{
    cimg_library::CImg<T> planes(image.mData, image.mWidth, image.mHeight, 1, image.mDepth, true);
    cimg_library::CImg<T> resized = planes.get_resize(static_cast<int>(width), static_cast<int>(height), 1,
                                                      static_cast<int>(image.mDepth), interpolation);
    MobImage<T> out(width, height, image.mDepth, 1, image.mUndefinedValue);
    std::copy(resized.data(), resized.data() + resized.size(), out.mData);
    return out;
}

// The source pixels under each output pixel of one axis and their shares.
struct AxisWeights {
    std::vector<unsigned int> first;
    std::vector<std::vector<float>> shares;
};

AxisWeights axisWeights(unsigned int from, unsigned int to, double scale)
{
    AxisWeights a;
    a.first.resize(to);
    a.shares.resize(to);
    const double end = static_cast<double>(from) - 0.5;
    for (unsigned int x = 0; x < to; ++x) {
        double lo = std::max(-0.5, (x - 0.5) * scale), hi = std::min(end, (x + 0.5) * scale);
        if (hi <= lo) { // beyond the source: its nearest edge pixel
            lo = std::min(std::max(lo, -0.5), end - 1.0);
            hi = lo + 1.0;
        }
        const auto k0 = static_cast<unsigned int>(std::floor(lo + 0.5));
        const auto k1 = std::min(from - 1, static_cast<unsigned int>(std::max(0.0, std::ceil(hi + 0.5) - 1.0)));
        a.first[x] = k0;
        double total = 0.0;
        for (unsigned int k = k0; k <= k1; ++k) {
            const double share = std::min(hi, k + 0.5) - std::max(lo, k - 0.5);
            a.shares[x].push_back(static_cast<float>(std::max(0.0, share)));
            total += std::max(0.0, share);
        }
        for (float& share : a.shares[x])
            share = total > 0 ? static_cast<float>(share / total) : 0.0f;
    }
    return a;
}

template <class T>
MobImage<T> resizeAveragedPlanes(const MobImage<T>& image, unsigned int width, unsigned int height, double scale)
{
    MobImage<T> out(width, height, image.mDepth, 1, image.mUndefinedValue);
    if (image.mWidth == 0 || image.mHeight == 0 || width == 0 || height == 0 || !(scale > 0))
        return out;
    const AxisWeights wx = axisWeights(image.mWidth, width, scale), wy = axisWeights(image.mHeight, height, scale);
    const std::size_t inPlane = static_cast<std::size_t>(image.mWidth) * image.mHeight;
    const std::size_t outPlane = static_cast<std::size_t>(width) * height;
    const long planes = static_cast<long>(image.mDepth);
#pragma omp parallel for schedule(static)
    for (long p = 0; p < planes; ++p) {
        std::vector<float> rows(static_cast<std::size_t>(width) * image.mHeight);
        const T* in = image.mData + static_cast<std::size_t>(p) * inPlane;
        for (unsigned int y = 0; y < image.mHeight; ++y)
            for (unsigned int x = 0; x < width; ++x) {
                const T* row = in + static_cast<std::size_t>(y) * image.mWidth + wx.first[x];
                float sum = 0.0f;
                for (std::size_t k = 0; k < wx.shares[x].size(); ++k)
                    sum += wx.shares[x][k] * static_cast<float>(row[k]);
                rows[static_cast<std::size_t>(y) * width + x] = sum;
            }
        T* o = out.mData + static_cast<std::size_t>(p) * outPlane;
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x) {
                float sum = 0.0f;
                for (std::size_t k = 0; k < wy.shares[y].size(); ++k)
                    sum += wy.shares[y][k] * rows[static_cast<std::size_t>(wy.first[y] + k) * width + x];
                if constexpr (std::is_integral<T>::value)
                    o[static_cast<std::size_t>(y) * width + x] =
                        static_cast<T>(std::min(255.0f, std::max(0.0f, std::round(sum))));
                else
                    o[static_cast<std::size_t>(y) * width + x] = static_cast<T>(sum);
            }
    }
    return out;
}

} // namespace

MobImage<unsigned char> resizeAveraged(const MobImage<unsigned char>& image, unsigned int width, unsigned int height,
                                       double scale)
{
    return resizeAveragedPlanes(image, width, height, scale);
}

MobImage<float> resizeAveraged(const MobImage<float>& image, unsigned int width, unsigned int height, double scale)
{
    return resizeAveragedPlanes(image, width, height, scale);
}

MobImage<unsigned char> resize(const MobImage<unsigned char>& image, unsigned int width, unsigned int height,
                               int interpolation)
{
    return resizePlanes(image, width, height, interpolation);
}

MobImage<float> resize(const MobImage<float>& image, unsigned int width, unsigned int height, int interpolation)
{
    return resizePlanes(image, width, height, interpolation);
}

bool savePlanar(const MobImage<unsigned char>& image, const std::string& path)
{
    try {
        Image planes(image.mData, image.mWidth, image.mHeight, 1, image.mDepth, true);
        save(planes, path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace PhotoFile
} // namespace DozuViD
