/*
 * Turns a camera's photograph into gray and RGB planes of a working size, with the lens distortion
 * taken out through a look-up table. Both constructors settle size and scale and leave the rest to
 * construct, which derives the cache names and then builds what the mode asks for. The table has
 * to come before the planes, because an empty table makes them plain copies of the resized photo.
 * Each product is first looked for on disk; otherwise the photo is decoded, resized, resampled
 * through the table and, in some modes, stored. One mutex shared by all objects covers the cache
 * files.
 */
#include "DozuViD/MultiMatch/UndistortImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Utils/LUTGenerator.h"

namespace DozuViD {

const VeskCore::ClassId UndistortImage::sClassId("DozuViD.UndistortImage", &VeskCore::Object::sClassId);

namespace {

// Guards every cache-file read and write and the building of tables.
std::mutex& cacheMutex()
{
    // Created on first use, once even if several threads arrive together.
    static std::mutex m;
    return m;
}

// Modes come in threes: the first of each three builds both planes, the second gray only, the
// third RGB only. Modes 0 to 2 also store the planes, 6 and above leave the distortion in, and 9
// to 11 keep the table. Mode 4 thus gives an undistorted gray plane that is not written to disk. A
// mode outside 0 to 11 builds no plane.
bool buildsGray(int mode) { return mode == 0 || mode == 1 || mode == 3 || mode == 4 || mode == 6 || mode == 7 || mode == 9 || mode == 10; }
bool buildsRgb(int mode) { return mode == 0 || mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 8 || mode == 9 || mode == 11; }
bool keepsLut(int mode) { return mode >= 9 && mode <= 11; }

// 64-bit FNV-1a of a text, as 16 hex digits.
std::string hashText(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    // Taken as unsigned so that bytes above 127 hash alike whether or not char is signed.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen digits and the terminating zero; the padding keeps all names equally long.
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The text of a lens for use in hashes. Seventeen digits tell any two different doubles apart, and
// the classic locale keeps the decimal point the same on every system, so equal lenses give equal
// text.
std::string lensText(const CameraCalibration& c)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    const Eigen::MatrixXd& K = c.getK();
    for (Eigen::Index i = 0; i < K.size(); ++i)
        s << K(i) << ' ';
    const Eigen::VectorXd d = c.getDistortion();
    for (Eigen::Index i = 0; i < d.size(); ++i)
        s << d(i) << ' ';
    return s.str();
}

} // namespace

// Replaces characters that file systems refuse. Different names can become equal: "a/b" and "a\b"
// both turn into "a_b", and "a?" into "aa".
std::string UndistortImage::safeFileName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        switch (ch) {
        case '/':
        case '\\':
            out += '_';
            break;
        case '?': out += 'a'; break;
        case '*': out += 'b'; break;
        case '#': out += 'c'; break;
        case '<': out += 'd'; break;
        case '>': out += 'e'; break;
        case '"': out += 'f'; break;
        case ':': out += 'g'; break;
        default:
            // Without the cast, bytes of non-ASCII letters would be negative where char is signed,
            // and would be replaced as control characters.
            out += static_cast<unsigned char>(ch) < 32 ? '_' : ch;
        }
    }
    // These would name no file or a folder; ".." becomes "_..".
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

// Shrinks the longer side to m and the other in proportion, never enlarging. The scale is old size
// over new: 4000 x 3000 with m = 1600 gives 2.5 and 1600 x 1200. An m of 0 means no limit.
void UndistortImage::fitToMaxResolution(unsigned int m, unsigned int& width, unsigned int& height, float& scale)
{
    scale = 1.0f;
    if (m == 0)
        return;
    auto round = [](float v) { return static_cast<unsigned int>(std::floor(v + 0.5f)); };
    if (height > m && height > width) {
        scale = static_cast<float>(height) / static_cast<float>(m);
        height = m;
        width = round(static_cast<float>(width) / scale);
    } else if (width > m && width >= height) {
        // Square photographs come here, since the first case wants height strictly larger.
        scale = static_cast<float>(width) / static_cast<float>(m);
        width = m;
        height = round(static_cast<float>(height) / scale);
    }
}

UndistortImage::UndistortImage(const VeskCore::Pointer0<Camera>& camera, const std::string& folder,
                               unsigned int width, unsigned int height, int mode, bool fillMasked, int interpolation)
    : mCamera(camera), mFolder(folder), mWidth(width), mHeight(height), mFillMasked(fillMasked),
      mInterpolation(interpolation)
{
    // The widths alone give the scale, and it serves both axes, so the caller's height should keep
    // the photo's proportions. A photo 4000 wide worked on at 1000 has scale 4.
    if (mCamera && width > 0)
        mScale = static_cast<float>(mCamera->getWidth()) / static_cast<float>(width);
    construct(mode);
}

UndistortImage::UndistortImage(const VeskCore::Pointer0<Camera>& camera, const std::string& folder,
                               unsigned int maxResolution, int mode, bool fillMasked, int interpolation)
    : mCamera(camera), mFolder(folder), mFillMasked(fillMasked), mInterpolation(interpolation)
{
    if (mCamera) {
        mWidth = mCamera->getWidth();
        mHeight = mCamera->getHeight();
        fitToMaxResolution(maxResolution, mWidth, mHeight, mScale);
    }
    construct(mode);
}

UndistortImage::~UndistortImage() = default;

void UndistortImage::construct(int mode)
{
    VESK_CHECK(mCamera, , "Incorrect camera in UndistortImage");
    const VeskCore::Pointer0<CameraCalibration> calibration = mCamera->getCalibration();
    // Stays true without a calibration, as there is then nothing to correct.
    bool negligible = true;
    if (calibration) {
        const Eigen::VectorXd d = calibration->getDistortion();
        // The size is tested first because maxCoeff needs at least one element.
        negligible = d.size() == 0 || d.cwiseAbs().maxCoeff() < 1e-7;
    }
    mSkipUndistortion = negligible || mode >= 6;
    // Governs only the writing of planes. A matching file is read in every mode, and the look-up
    // table is stored in every mode that builds it.
    mUseCache = mode >= 0 && mode <= 2;

    // Everything the pixels depend on goes into the names.
    std::ostringstream key;
    key.imbue(std::locale::classic());
    key << mWidth << ' ' << mHeight << ' ' << mCamera->getWidth() << ' ' << mCamera->getHeight() << ' '
        << (mSkipUndistortion ? 1 : 0) << ' ' << mFillMasked << ' ' << mInterpolation
        << (mInterpolation == kAveraged ? " centred " : " ");
    if (calibration)
        key << lensText(*calibration);
    std::error_code ec;
    // Time and size of the photo file are part of the key, so a changed photo gets new names and
    // its old cache files are no longer found. If the time cannot be read, both count as 0.
    const auto stamp = std::filesystem::last_write_time(mCamera->getImagePath(), ec);
    key << (ec ? 0 : static_cast<long long>(stamp.time_since_epoch().count())) << ' '
        << (ec ? 0 : static_cast<long long>(std::filesystem::file_size(mCamera->getImagePath(), ec)));
    std::string suffix = "_" + std::to_string(mWidth) + "_" + std::to_string(mHeight) + "_" + hashText(key.str());
    if (mSkipUndistortion)
        suffix += "_Z";
    // The folder is put in front as it stands, so it has to end in a separator.
    const std::string stem = mFolder + safeFileName(mCamera->getName()) + suffix;
    mGrayCachePath = stem + ".rawg";
    mRgbCachePath = stem + ".rawrgb";
    // The table depends on size, scale and lens but not on the photo's content, so cameras that
    // agree in these share one file.
    std::ostringstream lutKey;
    lutKey << mWidth << ' ' << mHeight << ' ' << mScale << ' ' << (calibration ? lensText(*calibration) : "");
    mLutCachePath = mFolder + "_" + std::to_string(mWidth) + "_" + std::to_string(mHeight) + "_" +
                    hashText(lutKey.str()) + ".lut";
    // Without a folder nothing is read from or kept on disk: the names would
    // be relative to whatever the current folder is.
    if (mFolder.empty()) {
        mGrayCachePath.clear();
        mRgbCachePath.clear();
        mLutCachePath.clear();
    }

    // Modes 9 to 11 need the table for its own sake; their planes do not go through it.
    if (!mSkipUndistortion || keepsLut(mode))
        buildLut();
    if (buildsGray(mode))
        buildGray();
    if (buildsRgb(mode))
        buildRgb();
    // The table takes two doubles per pixel, about 31 MB at 1600 x 1200. Clearing alone would keep
    // that memory allocated.
    if (!keepsLut(mode)) {
        mLut.clear();
        mLut.shrink_to_fit();
    }
}

// Expects width and height as two 32-bit numbers, then the payload. False means the caller must
// build the data itself, whether the file is absent, of another size or too short. The callers
// hold cacheMutex.
bool UndistortImage::loadCache(const std::string& path, std::vector<unsigned char>& bytes, std::size_t payload,
                               const char* corrupted, const char* truncated) const
{
    if (path.empty())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::uint32_t header[2] = {0, 0};
    const bool headerRead = std::fread(header, sizeof header, 1, f) == 1;
    if (!headerRead || header[0] != mWidth || header[1] != mHeight) {
        std::fclose(f);
        VESK_ASSERT(false, "%s", corrupted);
        return false;
    }
    bytes.resize(payload);
    // Only a short file is noticed; bytes after the payload are not looked at.
    const std::size_t got = payload ? std::fread(bytes.data(), 1, payload, f) : 0;
    std::fclose(f);
    if (got != payload) {
        bytes.clear();
        VESK_ASSERT(false, "%s", truncated);
        return false;
    }
    return true;
}

// The file is committed only after header and payload have both been written. A failure is not
// reported, as the data in memory is complete without it. The caller holds cacheMutex.
void UndistortImage::writeCache(const std::string& path, const void* data, std::size_t payload) const
{
    if (path.empty())
        return;
    VeskCore::AtomicOutputFile out(path);
    const std::uint32_t header[2] = {mWidth, mHeight};
    if (out.write(header, sizeof header) && out.write(data, payload))
        out.commit();
}

void UndistortImage::buildLut()
{
    // Leaves the table empty, which the plane builders take as a sign to copy.
    if (!mCamera->isImageValid() || !mCamera->getCalibration())
        return;
    // Held while the table is computed too, so a second object with the same lens waits and can
    // then load the stored file.
    std::lock_guard<std::mutex> lock(cacheMutex());
    // Two values per pixel, the column and then the row to read from.
    const std::size_t n = static_cast<std::size_t>(mWidth) * mHeight * 2;
    std::vector<unsigned char> bytes;
    if (loadCache(mLutCachePath, bytes, n * sizeof(double), "Readed Lut Table is corrupted",
                  "Readed Lut Table is corrupted")) {
        mLut.resize(n);
        std::memcpy(mLut.data(), bytes.data(), bytes.size());
        return;
    }
    mLut.assign(n, 0.0);
    const VeskCore::Pointer0<CameraCalibration> c = mCamera->getCalibration();
    // The scale is photo over working size, so the table gets the inverse, 0.4 for a scale of 2.5.
    VeskCore::ImageUtils::generateLut(mWidth, mHeight, mLut.data(), c->getK(), c->getDistortion(), 1.0 / mScale, true);
    writeCache(mLutCachePath, mLut.data(), n * sizeof(double));
}

template <class T>
MobImage<T> UndistortImage::resized(const MobImage<T>& photo) const
{
    // Averaged so that working pixel x shows the photo at x * mScale, where
    // the look-up table and the cameras scaled by 1 / mScale expect it.
    if (mInterpolation == kAveraged)
        return PhotoFile::resizeAveraged(photo, mWidth, mHeight, mScale);
    return PhotoFile::resize(photo, mWidth, mHeight, mInterpolation);
}

void UndistortImage::buildGray()
{
    const std::size_t n = static_cast<std::size_t>(mWidth) * mHeight;
    {
        // The lock ends before the photo is decoded, so that different photographs can be built at
        // the same time.
        std::lock_guard<std::mutex> lock(cacheMutex());
        std::vector<unsigned char> bytes;
        if (loadCache(mGrayCachePath, bytes, n * sizeof(float), "Readed Raw Image is corrupted",
                      "Readed Raw Image is corrupted")) {
            mGray.resize(n);
            std::memcpy(mGray.data(), bytes.data(), bytes.size());
            return;
        }
    }
    MobImage<unsigned char> photo = PhotoFile::decodePlanar(mCamera->getImagePath());
    const unsigned int channels = photo.mDepth;
    // Other depths leave the plane empty, and saveGray then returns false.
    if (channels != 1 && channels != 3 && channels != 4)
        return;
    const std::size_t plane = static_cast<std::size_t>(photo.mWidth) * photo.mHeight;
    MobImage<float> grey(photo.mWidth, photo.mHeight, 1, 1, -1.0f);
#pragma omp parallel for schedule(static)
    for (long j = 0; j < static_cast<long>(plane); ++j) {
        const std::size_t i = static_cast<std::size_t>(j);
        const unsigned char* p = photo.mData + i;
        // The plain mean of the first three channels brought to 0..1, 765 being 3 * 255: pure red
        // gives 255 / 765 = 0.333. A fourth channel is ignored.
        grey.mData[i] = channels == 1 ? static_cast<float>(p[0]) / 255.0f
                                      : (static_cast<float>(p[0]) + static_cast<float>(p[plane]) +
                                         static_cast<float>(p[2 * plane])) /
                                            765.0f;
    }
    // Has to come before the undistortion, since the table addresses pixels of the working size.
    if (photo.mWidth != mWidth || photo.mHeight != mHeight)
        grey = resized(grey);
    if (mSkipUndistortion || mLut.empty()) {
        mGray.assign(grey.mData, grey.mData + n);
    } else {
        // The result needs a buffer of its own, because resampling reads source pixels in no fixed
        // order.
        mGray.assign(n, 0.0f);
        undistortPlane(grey.mData, mWidth, mHeight, mGray.data(), mLut.data());
    }
    if (mUseCache) {
        std::lock_guard<std::mutex> lock(cacheMutex());
        writeCache(mGrayCachePath, mGray.data(), n * sizeof(float));
    }
}

void UndistortImage::buildRgb()
{
    const std::size_t n = static_cast<std::size_t>(mWidth) * mHeight;
    {
        std::lock_guard<std::mutex> lock(cacheMutex());
        std::vector<unsigned char> bytes;
        if (loadCache(mRgbCachePath, bytes, 3 * n, "Readed Raw Image is corrupted", "Read Raw Image is corrupted")) {
            // The cached bytes already have the layout of the plane, so they are moved and not
            // copied.
            mRgb = std::move(bytes);
            return;
        }
    }
    MobImage<unsigned char> photo = PhotoFile::decodePlanar(mCamera->getImagePath());
    const std::size_t plane = static_cast<std::size_t>(photo.mWidth) * photo.mHeight;
    MobImage<unsigned char> rgb(photo.mWidth, photo.mHeight, 3, 1, 255);
    for (unsigned int c = 0; c < 3; ++c) {
        // With one or two channels the first one serves as red, green and blue; with four, the
        // last is dropped. An image without channels turns black.
        const unsigned int from = photo.mDepth == 0 ? 0 : std::min(c, photo.mDepth < 3 ? 0u : c);
        if (photo.mDepth == 0)
            std::fill(rgb.mData + c * plane, rgb.mData + (c + 1) * plane, static_cast<unsigned char>(0));
        else
            std::copy(photo.mData + from * plane, photo.mData + (from + 1) * plane, rgb.mData + c * plane);
    }
    const VeskCore::BitArray2d& mask = mCamera->getMask();
    // Filled at full size, before resizing could blend masked colours into their neighbours. A
    // mask of another size is ignored.
    if (mFillMasked && mask.getWidth() == photo.mWidth && mask.getHeight() == photo.mHeight && plane > 0) {
        std::vector<bool> usable(plane);
        for (unsigned int y = 0; y < photo.mHeight; ++y)
            for (unsigned int x = 0; x < photo.mWidth; ++x)
                usable[static_cast<std::size_t>(y) * photo.mWidth + x] = mask.get(x, y);
        fillMaskedPixels(rgb.mData, photo.mWidth, photo.mHeight, usable);
    }
    if (photo.mWidth != mWidth || photo.mHeight != mHeight)
        rgb = resized(rgb);
    mRgb.assign(3 * n, 0);
    for (unsigned int c = 0; c < 3; ++c) {
        if (mSkipUndistortion || mLut.empty())
            std::copy(rgb.mData + c * n, rgb.mData + (c + 1) * n, mRgb.begin() + static_cast<std::ptrdiff_t>(c * n));
        else
            undistortPlane(rgb.mData + c * n, mWidth, mHeight, mRgb.data() + c * n, mLut.data());
    }
    if (mUseCache) {
        std::lock_guard<std::mutex> lock(cacheMutex());
        writeCache(mRgbCachePath, mRgb.data(), 3 * n);
    }
}

// For each destination pixel, looks up where it lies in the source and blends the four pixels
// around that point, first down the columns, then across. Source and destination must not overlap.
template <class T>
void UndistortImage::undistortPlane(const T* source, unsigned int width, unsigned int height, T* destination,
                                    const double* lut)
{
    const long rows = static_cast<long>(height);
#pragma omp parallel for schedule(static)
    for (long r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < width; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * width + c;
            float u = static_cast<float>(lut[2 * at]), v = static_cast<float>(lut[2 * at + 1]);
            // Written as a negation so that a value that is not a number also becomes 0.
            if (!(u >= 0))
                u = 0;
            if (!(v >= 0))
                v = 0;
            // Points beyond the far edge are pulled back to it, so x1 is at most width - 1 and the
            // border colour is repeated.
            if (u >= static_cast<float>(width) - 1)
                u = static_cast<float>(width) - 1.00001f;
            if (v >= static_cast<float>(height) - 1)
                v = static_cast<float>(height) - 1.00001f;
            const int x0 = static_cast<int>(std::floor(u)), x1 = static_cast<int>(std::ceil(u));
            const int y0 = static_cast<int>(std::floor(v)), y1 = static_cast<int>(std::ceil(v));
            // wx is the weight of the left column: u = 2.25 lies between columns 2 and 3 with wx =
            // 0.75. At a whole position both columns are the same and wx is 0, which gives that
            // pixel unchanged.
            const float wy = static_cast<float>(y1) - v, wx = static_cast<float>(x1) - u;
            auto src = [&](int x, int y) { return static_cast<float>(source[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]); };
            float a1 = src(x1, y1) * (1 - wy) + src(x1, y0) * wy;
            float a0 = src(x0, y1) * (1 - wy) + src(x0, y0) * wy;
            // For bytes the column blends are cut to whole numbers before they are mixed, so
            // halfway between 10 and 11 gives 10.
            if (std::is_integral<T>::value) {
                a1 = static_cast<float>(static_cast<T>(a1));
                a0 = static_cast<float>(static_cast<T>(a0));
            }
            destination[at] = static_cast<T>(a1 * (1 - wx) + a0 * wx);
        }
}

// The template body is in this source file, so the two types used elsewhere must be instantiated
// here.
template void UndistortImage::undistortPlane<float>(const float*, unsigned int, unsigned int, float*, const double*);
template void UndistortImage::undistortPlane<unsigned char>(const unsigned char*, unsigned int, unsigned int,
                                                            unsigned char*, const double*);

// Covers masked runs with colours from beside them, along rows first and then along columns.
// weight remembers how well supported each copied pixel was, so the column pass replaces a row
// result only when it has more usable pixels to lean on. Both sides must be at least 1, which
// buildRgb checks.
void UndistortImage::fillMaskedPixels(unsigned char* rgb, unsigned int width, unsigned int height,
                                      const std::vector<bool>& usable)
{
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    std::vector<int> weight(plane, 0);
    auto copyPixel = [&](std::size_t to, std::size_t from) {
        for (int c = 0; c < 3; ++c)
            rgb[c * plane + to] = rgb[c * plane + from];
    };
    // One walk along a line of n pixels; index(i) gives the pixel, lowest
    // the least position the backward extension may reach.
    auto walk = [&](int n, const auto& index, int lowest) {
        // t is the last usable position before the run, or -1 if the run began with the line.
        bool inRun = !usable[index(0)];
        int t = -1;
        for (int x = 1; x < n; ++x) {
            if (!inRun) {
                if (!usable[index(x)]) {
                    inRun = true;
                    t = x - 1;
                }
                continue;
            }
            const bool last = x == n - 1;
            if (!usable[index(x)] && !last)
                continue;
            // Such a run is left alone by this walk, as it has no usable start to copy from.
            if (t == -1 && last)
                return;
            // Both ends move outward over up to ten usable pixels each, and k, from 1 to 21,
            // counts the support found.
            int k = 1, u = t, l = x;
            for (int i = 0; i < 10; ++i)
                if (u > lowest && usable[index(u - 1)]) {
                    --u;
                    ++k;
                }
            for (int i = 0; i < 10; ++i)
                if (l < n - 1 && usable[index(l + 1)]) {
                    ++l;
                    ++k;
                }
            // Usable pixels between the moved ends are replaced too. With pixels 5 and 6 masked in
            // a row of 12, the ends are 0 and 11 and k is 9; pixels 1 to 5 take the colour of
            // pixel 0, and 6 to 10 that of pixel 11.
            for (int p = u + 1; p <= l - 1; ++p) {
                double a = static_cast<double>(p - u) / (l - u);
                // With only one proper end, every pixel takes its colour from that end: the far
                // one here, the near one in the next case.
                if (t == -1)
                    a = 1;
                if (last)
                    a = 0;
                const std::size_t at = index(p);
                // Strictly greater, so on equal support the earlier result stays.
                if (k > weight[at]) {
                    weight[at] = k;
                    copyPixel(at, a > 0.5 ? index(l) : index(u));
                }
            }
            inRun = false;
        }
    };
    for (unsigned int y = 0; y < height; ++y)
        walk(static_cast<int>(width), [&](int x) { return static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x); }, 0);
    for (unsigned int x = 0; x < width; ++x)
        walk(static_cast<int>(height), [&](int y) { return static_cast<std::size_t>(y) * width + x; }, 1);
}

// Returns false if no RGB plane was built. An empty path means a name made from the folder and the
// camera.
bool UndistortImage::saveRgb(const std::string& path) const
{
    if (mRgb.empty())
        return false;
    const std::string target = path.empty() ? mFolder + safeFileName(mCamera->getName()) + "_RGB.png" : path;
    MobImage<unsigned char> image(mRgb.data(), mWidth, mHeight, 3, 1, false, 255);
    return PhotoFile::savePlanar(image, target);
}

bool UndistortImage::saveGray(const std::string& path) const
{
    if (mGray.empty())
        return false;
    const std::string target = path.empty() ? mFolder + safeFileName(mCamera->getName()) + "_Gray.png" : path;
    MobImage<unsigned char> image(mWidth, mHeight, 1, 1, 255);
    // Clamped first, because converting a float outside the range of a byte is undefined. The
    // fraction is dropped: 0.5 becomes 127.
    for (std::size_t i = 0; i < mGray.size(); ++i)
        image.mData[i] = static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, mGray[i] * 255.0f)));
    return PhotoFile::savePlanar(image, target);
}

} // namespace DozuViD
