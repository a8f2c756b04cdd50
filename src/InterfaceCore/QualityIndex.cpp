/*
 * Scores how sharp photos are, as a blur measure scaled by the pixel density from the Exif data,
 * and draws a map of where a picture is sharp. processImages spreads the photos over Qt's global
 * thread pool; each task reads its file, scores it through computeQualityIndex and reports trouble
 * as a status in its result. The score and the map use the same grey conversion and the same
 * detector settings. The map averages the detector's distances over superpixels, so whole regions
 * are tinted instead of single pixels.
 */
#include "InterfaceCore/QualityIndex.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <new>
#include <vector>

#include <CImg.h>
#include <QThreadPool>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentMap>

#include "MobCuda/MobImageBlurrinessDetector.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Threads/ScopedOpenMpThreads.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Utils/Superpixels.h"
#include "Workspace/ToEnginePath.h"

namespace QualityIndex {

namespace {

// Exif tag numbers. The resolution tags are those of the focal plane, which describe the sensor,
// not the print resolution.
constexpr unsigned short kFocalLength = 0x920A;
constexpr unsigned short kResolutionUnit = 0xA210;
constexpr unsigned short kXResolution = 0xA20E;
constexpr unsigned short kYResolution = 0xA20F;

// Score-map constants.
constexpr float kStrongEdge = 100.0f;
// The distance where the near weight has fallen to 0 and the far weight starts; the far weight
// reaches 1 at twice this value.
constexpr float kNearBand = 25.0f;
constexpr unsigned kSuperpixelStep = 10;
constexpr float kCompactness = 0.1f;
constexpr unsigned kSmallestRegion = 3;
constexpr float kTint = 127.5f;

MobImageBlurrinessDetector detector()
{
    // Built anew for each use, so tasks running at once share no detector object.
    return MobImageBlurrinessDetector(kInitialBlur, kKernelExtent, kScaleExponent, kThreshold);
}

float parsedFloat(const std::string& text)
{
    bool ok = false;
    // Text that is no number becomes 0, which pixelDensityFactor treats as a missing resolution.
    const float value = QString::fromStdString(text).trimmed().toFloat(&ok);
    return ok ? value : 0.0f;
}

Detail::ProcessResult failed(const QString& path, Detail::ProcessResult::Status status, const QString& error)
{
    Detail::ProcessResult result;
    result.status = status;
    result.path = path;
    result.error = error;
    return result;
}

} // namespace

float pixelDensityFactor(const QString& path)
{
    VeskCore::ExifReader exif;
    if (!exif.open(toEnginePath(path)))
        return kDefaultPixelDensity;
    // All four tags must be present, although the focal length's value is not used in the result.
    for (unsigned short tag : {kFocalLength, kResolutionUnit, kXResolution, kYResolution})
        if (!exif.hasTag(tag))
            return kDefaultPixelDensity;
    const std::string unit = exif.getTagValue(kResolutionUnit);
    // Millimetres in one resolution unit. Another unit text gives 0 and so leads to the default
    // density.
    const float perUnit = unit == "Centimeter" ? 10.0f : unit == "Inch" ? 25.4f : 0.0f;
    const float y = parsedFloat(exif.getTagValue(kYResolution));
    const float x = parsedFloat(exif.getTagValue(kXResolution));
    // The larger axis is used, so one unreadable value does not matter as long as the other is
    // positive.
    const float r = y > x ? y : x;
    if (r == 0.0f || perUnit == 0.0f)
        return kDefaultPixelDensity;
    // Pixels per millimetre: 4000 per inch gives 4000 / 25.4, about 157.5.
    return r / perUnit;
}

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VESK_GREY_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_GREY_ROW_CLONES
#endif

// The weighted sum of MobImageGrayscaler, channel by channel from 0,
// without the three-channel copy; built for the processor it runs on (AVX2
// or the baseline, neither contracting, so both give the same bits).
VESK_GREY_ROW_CLONES void greyRow(const QRgb* line, float* out, int width)
{
    const float wr = 0.298936f, wg = 0.58704305f, wb = 0.11402091f;
    for (int x = 0; x < width; ++x) {
        // The weights add up to about 1, so white stays near 255. The order of the additions
        // matters for identical bits, since float sums depend on it.
        float sum = 0.0f;
        sum += static_cast<float>(qRed(line[x])) * wr;
        sum += static_cast<float>(qGreen(line[x])) * wg;
        sum += static_cast<float>(qBlue(line[x])) * wb;
        out[x] = sum;
    }
}

QImage rgb32(const QImage& image)
{
    // Both accepted formats store one QRgb per pixel, which the casts of the scan lines rely on.
    // They are returned as a shared copy without converting pixels; alpha is ignored later.
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
               ? image
               : image.convertToFormat(QImage::Format_RGB32);
}

// A picture's grey rows, made as the detector asks for them.
class PictureRows : public MobImageBlurrinessDetector::GreyRows {
public:
    explicit PictureRows(const QImage& rgb) : mRgb(rgb) {}
    const float* row(unsigned int y, float* scratch) override
    {
        // The scratch buffer must hold at least one float per pixel of the width. The returned row
        // is that buffer, so it lasts only until the buffer is filled again.
        greyRow(reinterpret_cast<const QRgb*>(mRgb.constScanLine(static_cast<int>(y))), scratch, mRgb.width());
        return scratch;
    }

private:
    // Held by reference, so the picture must outlive this object.
    const QImage& mRgb;
};

} // namespace

MobImage<float> toGreyMobImage(const QImage& image)
{
    const int width = image.width(), height = image.height();
    VESK_ASSERT(width > 0 && height > 0, "invalid image dimensions");
    // Covers an empty picture when the assertion lets the run go on; the 0 by 0 result is what
    // blurMeasure tests for.
    if (width <= 0 || height <= 0)
        return MobImage<float>(0, 0, 1, 1, -1.0f);
    const QImage rgb = rgb32(image);
    MobImage<float> grey(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1, -1.0f);
    // The grey rows are packed without padding while the picture's lines may be padded, so each
    // line is fetched by its own pointer. The offset is computed as size_t, because y * width can
    // exceed an int in very large pictures.
    for (int y = 0; y < height; ++y)
        greyRow(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)), grey.mData + static_cast<std::size_t>(y) * width,
                width);
    return grey;
}

float blurMeasure(const QImage& image)
{
    if (image.width() > 0 && image.height() > 0 && (image.width() < 3 || image.height() < 3))
        return 0.0f; // no interior pixel at any level
    // Straight from the picture's rows where the sides allow it, else
    // through the grey image; the same score either way.
    if (image.width() > 0 && image.height() > 0) {
        // Kept in a local because PictureRows only refers to it.
        const QImage rgb = rgb32(image);
        PictureRows rows(rgb);
        float measure = 0.0f;
        if (detector().detectRows(static_cast<unsigned>(rgb.width()), static_cast<unsigned>(rgb.height()), rows,
                                  measure))
            return measure;
    }
    // An empty picture also arrives here; its grey image has no sides and the next test returns 0.
    const MobImage<float> grey = toGreyMobImage(image);
    if (grey.mWidth < 3 || grey.mHeight < 3)
        return 0.0f;
    return detector().detect(grey);
}

float computeQualityIndex(const QString& path, const QImage& image)
{
    // The blur measure is taken per pixel grid, so it is scaled by density. Photos without usable
    // Exif data all get the same default factor.
    const float factor = pixelDensityFactor(path);
    return blurMeasure(image) * factor;
}

Detail::ProcessResult processImage(const QString& path, VeskCore::ProgressBar* progress)
{
    using Status = Detail::ProcessResult::Status;
    if (progress)
        progress->update(path.toUtf8().constData());
    try {
        QImageReader reader(path);
        // The content decides the format, so a PNG file named ".jpg" is still read.
        reader.setDecideFormatFromContent(true);
        if (!reader.canRead())
            return failed(path, Status::Unreadable, reader.errorString());
        Detail::ProcessResult result;
        result.path = path;
        result.image = reader.read();
        // canRead only looks at the start of the data; a damaged file can pass it and fail here.
        if (result.image.isNull())
            return failed(path, Status::Unreadable, reader.errorString());
        result.score = computeQualityIndex(path, result.image);
        result.ok = true;
        result.status = Status::Scored;
        return result;
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        // The image pool refuses a buffer beyond the machine's memory.
        if (std::string(e.what()).rfind("bad alloc", 0) != 0) {
            // Reached when the message does not begin with "bad alloc". A message that does falls
            // through to the out-of-memory result below, like std::bad_alloc itself.
            VESK_FAIL("quality index of %s: %s", path.toUtf8().constData(), e.what());
            return failed(path, Status::Unreadable, QString::fromUtf8(e.what()));
        }
    }
    // Both kinds of memory failure end here as a result, not an exception, so one oversized photo
    // does not break off the scoring of the others.
    VeskCore::logLine(("Warning: not enough memory for the quality index of " + path.toStdString() + ".").c_str());
    return failed(path, Status::OutOfMemory, QStringLiteral("not enough memory"));
}

QFuture<Detail::ProcessResult> processImages(const QStringList& paths, VeskCore::ProgressBar* progress,
                                             std::function<bool()> stopped)
{
    // The photos that run at once share the thread budget: each task's
    // row-parallel image operations use its part of it.
    const int atOnce = std::max(1, std::min<int>(paths.size(), QThreadPool::globalInstance()->maxThreadCount()));
    // With 12 worker threads and a pool of 8, 3 photos run at once with 4 threads each, while 100
    // photos run 8 at once with 1 each. The lower bounds of 1 prevent a division by zero for an
    // empty list and a share of 0.
    const int share = std::max(1, VeskCore::Threads::workerThreads() / atOnce);
    // Qt 5's map needs the result type spelled out.
    const std::function<Detail::ProcessResult(const QString&)> task = [progress, share,
                                                                        stopped](const QString& path) {
        // Asked once at the start of each photo, so photos already being scored run to their end.
        // It is called from pool threads, possibly several at once. A skipped photo still yields a
        // result, which keeps results and paths in step.
        if (stopped && stopped()) {
            Detail::ProcessResult skipped;
            skipped.status = Detail::ProcessResult::Status::Stopped;
            skipped.path = path;
            skipped.error = QStringLiteral("stopped");
            return skipped;
        }
        // Lives until the return, so the limit covers the whole of processImage.
        const VeskCore::Threads::ScopedOpenMpThreads threads(share);
        return processImage(path, progress);
    };
    // Returns at once while the tasks go on. The progress object is held as a plain pointer and
    // must outlive them.
    return QtConcurrent::mapped(paths, task);
}

QImage computeScoreMap(const QImage& picture)
{
    const int width = picture.width(), height = picture.height();
    QImage map(width, height, QImage::Format_RGB32);
    if (width <= 0 || height <= 0)
        return map;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const MobImage<float> grey = toGreyMobImage(rgb);
    MobImage<float> distance;
    detector().detect(grey, kStrongEdge, distance);

    const std::size_t n = static_cast<std::size_t>(width) * height;
    // The superpixel input is planar: all reds, then all greens, then all blues. In a 4 by 2
    // picture n is 8, and the pixel at x = 1, y = 1 has i = 5, so its values lie at 5, 13 and 21.
    std::vector<float> planes(3 * n);
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            planes[i] = static_cast<float>(qRed(line[x]));
            planes[n + i] = static_cast<float>(qGreen(line[x]));
            planes[2 * n + i] = static_cast<float>(qBlue(line[x]));
        }
    }
    cimg_library::CImg<std::uint32_t> labels;
    VeskCore::ImageUtils::computeSuperpixels(labels, planes.data(), static_cast<std::uint32_t>(width),
                                             static_cast<std::uint32_t>(height), 3, kSuperpixelStep, kCompactness,
                                             kSmallestRegion);
    std::uint32_t regions = 0;
    // One more than the largest label, so each label is a valid index into the sums below, even if
    // some labels are unused.
    for (std::size_t i = 0; i < n; ++i)
        regions = std::max(regions, labels.data()[i] + 1);
    std::vector<unsigned> nearCount(regions, 0), farCount(regions, 0);
    std::vector<float> nearSum(regions, 0.0f), farSum(regions, 0.0f);
    // Distances are read with the picture's pixel index, so both sides must match exactly.
    const bool haveDistance = distance.mData && distance.mWidth == static_cast<unsigned>(width) &&
                              distance.mHeight == static_cast<unsigned>(height);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t l = labels.data()[i];
        const float d = haveDistance ? distance.mData[i] : std::nanf("");
        // Near an edge the weight falls with distance, beyond the band it rises again: 10 gives 1
        // - 10 / 25 = 0.6, 25 gives 0, 40 gives 15 / 25 = 0.6, and 50 or more gives 1.
        if (d < kNearBand) {
            nearSum[l] += 1.0f - std::min(d / kNearBand, 1.0f);
            ++nearCount[l];
        } else {
            farSum[l] += std::min((d - kNearBand) / kNearBand, 1.0f);
            ++farCount[l];
        }
    }
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(map.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t l = labels.data()[static_cast<std::size_t>(y) * width + x];
            // Each mean is taken over its own pixels, not over the whole region, so a region with
            // near and far pixels gets both tints. The count test avoids a division by zero.
            const float nearMean = nearCount[l] ? nearSum[l] / nearCount[l] : 0.0f;
            const float farMean = farCount[l] ? farSum[l] / farCount[l] : 0.0f;
            // Half the average of the three channels, at most 127, which leaves room for the tint.
            // A pixel of 120, 90, 60 gives 45; a near mean of 0.6 adds 76, so green becomes 121.
            const int m = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 6;
            const int green = std::min(255, m + static_cast<int>(kTint * nearMean));
            const int red = std::min(255, m + static_cast<int>(kTint * farMean));
            // Blue carries no tint, so sharp regions turn green, regions far from edges turn red,
            // and the picture stays visible as dimmed grey.
            out[x] = qRgb(red, green, m);
        }
    }
    return map;
}

} // namespace QualityIndex
