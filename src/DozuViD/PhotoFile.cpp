#include "DozuViD/PhotoFile.h"

#define cimg_use_jpeg 1
#define cimg_use_png 1
#include <CImg.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <stdexcept>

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

// Chooses the decoder by the file's first bytes; the FILE forms of the
// decoders never hand the file to an outside program.
void decode(const std::string& path, Image& image)
{
    cimg_library::cimg::exception_mode(0);
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error("cannot open " + path);
    unsigned char magic[4] = {0, 0, 0, 0};
    const std::size_t n = std::fread(magic, 1, sizeof magic, file.get());
    std::rewind(file.get());
    try {
        if (n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
            image.load_jpeg(file.get());
        else if (n >= 4 && magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G')
            image.load_png(file.get());
        else if (n >= 2 && magic[0] == 'B' && magic[1] == 'M')
            image.load_bmp(file.get());
        else if (n >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6')
            image.load_pnm(file.get());
        else
            throw std::runtime_error("unsupported image format: " + path);
    } catch (const cimg_library::CImgException& e) {
        throw std::runtime_error(e.what());
    }
    if (image.is_empty())
        throw std::runtime_error("empty image: " + path);
}

void save(const Image& image, const std::string& path)
{
    std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.') + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot create " + path);
    try {
        if (ext == "jpg" || ext == "jpeg")
            image.save_jpeg(file.get(), 90);
        else if (ext == "png")
            image.save_png(file.get());
        else if (ext == "bmp")
            image.save_bmp(file.get());
        else if (ext == "ppm" || ext == "pgm" || ext == "pnm")
            image.save_pnm(file.get());
        else
            throw std::runtime_error("unsupported thumbnail format: " + path);
    } catch (const cimg_library::CImgException& e) {
        throw std::runtime_error(e.what());
    }
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        throw std::runtime_error("cannot write " + path);
}

} // namespace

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

} // namespace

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
