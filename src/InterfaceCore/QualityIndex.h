#pragma once
// The image quality index of a photograph: the blur measure of
// MobImageBlurrinessDetector on its grey image times a pixel-density factor
// from its EXIF data (sensor pixels per millimetre, 0.0251 without), and
// the score map that shows where a picture is sharp (green, near strong
// edges) or blurred or bare (red). Widget-free; any thread.
#include <functional>

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include "MobCuda/MobImage.h"

namespace VeskCore {
class ProgressBar;
}

namespace Detail {

// One photograph's task result.
struct ProcessResult {
    // Stopped: not read, the run was stopped before it.
    enum class Status { Scored, Unreadable, OutOfMemory, Stopped };
    Status status = Status::Unreadable;
    bool ok = false;   // scored
    QString path;      // the file, whatever the status
    QImage image;      // the picture as read (null unless ok)
    float score = 0.f; // 0 unless ok
    QString error;     // why it was not scored
};

} // namespace Detail

namespace QualityIndex {

// The detector's parameters and the factor used without EXIF data.
constexpr float kInitialBlur = 0.5f;
constexpr float kKernelExtent = 2.0f;
constexpr float kScaleExponent = 0.25f;
constexpr float kThreshold = 0.1f;
constexpr float kDefaultPixelDensity = 0.0251f;

// Reads and scores one file: progress (may be null) gets update(path).
// An unreadable file, or memory running out on the way, gives a result
// that is not ok with the reason; nothing escapes.
Detail::ProcessResult processImage(const QString& path, VeskCore::ProgressBar* progress = nullptr);
// processImage mapped over the paths on Qt's global thread pool; once
// stopped (may be empty) returns true, the photos not started yet give a
// Stopped result at once.
QFuture<Detail::ProcessResult> processImages(const QStringList& paths, VeskCore::ProgressBar* progress = nullptr,
                                             std::function<bool()> stopped = {});

// FocalPlaneX/YResolution (the larger) over the millimetres of
// FocalPlaneResolutionUnit ("Inch" 25.4, "Centimeter" 10), when those and
// FocalLength are all tagged; else kDefaultPixelDensity.
float pixelDensityFactor(const QString& path);
// The blur measure of the picture times the file's factor.
float computeQualityIndex(const QString& path, const QImage& image);
// The blur measure alone.
float blurMeasure(const QImage& image);

// Grey float image (no-data -1) of the picture with the weights 0.298936,
// 0.58704305 and 0.11402091 of red, green and blue.
MobImage<float> toGreyMobImage(const QImage& image);

// The picture's score map (32-bit RGB, the picture's size): a darkened grey
// copy, each superpixel tinted green by its pixels' nearness to strong
// edges (within 25 px) and red by their distance beyond that.
QImage computeScoreMap(const QImage& picture);

} // namespace QualityIndex
