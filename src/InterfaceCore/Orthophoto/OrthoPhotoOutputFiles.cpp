/*
 * Turns a completed run into its raster, world and projection files. write has each output
 * produced at a temporary path handed out by StagedOutputs, and a single commit at the end moves
 * them to their names. Errors are gathered as lines in the Outcome while the remaining outputs are
 * still attempted, so one call can report several problems. A staged file that could not be opened
 * or written blocks the commit for the whole set.
 */
#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include "InterfaceCore/Export/ExportText.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "Workspace/ToEnginePath.h"

namespace {

// The six numbers refer to pixel centres, the same convention as the world file; reading them as
// corner positions would shift the raster by half a pixel.
GeoTiffWriter::Affine tiffAffine(const std::array<double, 6>& t)
{
    return GeoTiffWriter::Affine::fromPixelCentres(t[0], t[1], t[2], t[3], t[4], t[5]);
}

// True only after both the write and the commit succeed. Within write the path is itself a staged
// temporary, so this commit completes that temporary and leaves the final name alone.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    VeskCore::AtomicOutputFile file(toEnginePath(path));
    return file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.commit();
}

// The outputs of one run, each written to its temporary; they replace
// their files together, and only when every one was written.
class StagedOutputs {
public:
    // The temporary's path for the file, or empty (and the error noted).
    QString stage(const QString& name, QStringList& errors)
    {
        // The file and its name are added even when opening fails, which keeps mFiles and mNames
        // at equal indices for failure and commit.
        mFiles.push_back(std::make_unique<VeskCore::AtomicOutputFile>(toEnginePath(name)));
        mNames << name;
        if (!mFiles.back()->isOpen()) {
            mFailed = true;
            // Both texts go into one arg call, so a "%2" inside a file name is not taken for a
            // placeholder.
            errors << QObject::tr("%1: %2").arg(name, QString::fromStdString(mFiles.back()->reason()));
            return QString();
        }
        return QString::fromUtf8(mFiles.back()->path().c_str());
    }
    // The last staged file's writer failed: nothing is replaced. Its
    // message names the file, not its temporary.
    QString failure(QString message)
    {
        // Works on the last staged entry, so it has to be called before the next stage call, or
        // the wrong file would be named.
        mFailed = true;
        return message.replace(QString::fromUtf8(mFiles.back()->path().c_str()), mNames.back());
    }
    void commit(OrthoPhotoOutputFiles::Outcome& outcome)
    {
        if (mFailed)
            return;
        // First pass: every file is prepared before one is moved, so a problem found here still
        // stops the whole set. The loop runs on after a failure to report the others as well.
        for (std::size_t i = 0; i < mFiles.size(); ++i)
            if (!mFiles[i]->prepare()) {
                mFailed = true;
                outcome.errors << QObject::tr("%1: %2").arg(mNames[int(i)], QString::fromStdString(mFiles[i]->reason()));
            }
        // Second pass, entered only if no prepare failed.
        for (std::size_t i = 0; i < mFiles.size() && !mFailed; ++i) {
            if (mFiles[i]->commit())
                outcome.written << mNames[int(i)];
            else
                outcome.errors << QObject::tr("%1: %2").arg(mNames[int(i)], QString::fromStdString(mFiles[i]->reason()));
        }
    }

private:
    std::vector<std::unique_ptr<VeskCore::AtomicOutputFile>> mFiles;
    QStringList mNames;
    bool mFailed = false;
};

} // namespace

QString OrthoPhotoOutputFiles::checkFolder(const QString& fileName, int width, int height, bool image, bool dem)
{
    // Uncompressed sizes: RGBA bytes and float heights per pixel.
    const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
    // Four bytes per pixel for each raster asked for. 50000 x 50000 pixels with both need
    // 20,000,000,000 bytes, beyond 32 bits, hence the widening before the multiplication.
    const std::uint64_t bytes = (image ? 4 * pixels : 0) + (dem ? 4 * pixels : 0);
    std::string reason;
    if (VeskCore::AtomicOutputFile::checkFolder(toEnginePath(fileName), bytes, &reason))
        return QString();
    return QObject::tr("Cannot write into %1: %2").arg(QFileInfo(fileName).absolutePath(), QString::fromStdString(reason));
}

QString OrthoPhotoOutputFiles::withFilterSuffix(const QString& name, const QString& filter)
{
    // For "PNG Image (*.png)" the scan starts at the dot and stops at the closing bracket, giving
    // ".png". A filter without a dot leaves the name alone.
    const int dot = filter.indexOf('.');
    if (dot < 0)
        return name;
    int end = dot;
    while (end < filter.size() && filter.at(end) != ' ' && filter.at(end) != ')')
        ++end;
    const QString suffix = filter.mid(dot, end - dot);
    // Testing for containment rather than for the ending keeps "map.tiff" as it is when the
    // filter's first suffix is ".tif".
    return name.contains(suffix) ? name : name + suffix;
}

bool OrthoPhotoOutputFiles::isGeoTiffName(const QString& name)
{
    // The suffix is the text after the last dot, so "site.v2.TIFF" counts as a GeoTIFF.
    return QFileInfo(name).suffix().contains("tif", Qt::CaseInsensitive);
}

QString OrthoPhotoOutputFiles::demFileName(const QString& fileName)
{
    // Unlike the suffix test, baseName stops at the first dot: "site.v2.tif" gives
    // "site_dem.tiff".
    const QFileInfo info(fileName);
    return info.absolutePath() + "/" + info.baseName() + "_dem.tiff";
}

QString OrthoPhotoOutputFiles::prjFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.absolutePath() + "/" + info.baseName() + ".prj";
}

bool OrthoPhotoOutputFiles::writeWorldFile(const QString& path, const std::array<double, 6>& t)
{
    std::string text;
    // The array is stored row by row but the file wants it column by column. The default {1, 0, 0,
    // 0, 1, 0} is written as 1, 0, 0, 1, 0, 0.
    for (double v : {t[0], t[3], t[1], t[4], t[2], t[5]})
        text += ExportText::exact(v) + '\n';
    return writeAll(path, QByteArray::fromStdString(text));
}

bool OrthoPhotoOutputFiles::writeProjectionFile(const QString& path, const QString& text)
{
    return !text.isEmpty() && writeAll(path, text.toUtf8());
}

OrthoPhotoOutputFiles::Outcome OrthoPhotoOutputFiles::write(const OrthoPhotoBuilder& builder, const Request& request)
{
    Outcome outcome;
    if (!builder.isCompleted()) {
        outcome.errors << QObject::tr("The orthophoto was not completed: no file was written.");
        return outcome;
    }
    const OrthoPhotoOptions& options = builder.options();
    const int W = options.outputWidth, H = options.outputHeight;
    // Parsed once and shared, so both GeoTIFFs and the ".prj" text describe the same system.
    const WktParser system(request.coordinateSystem.toStdString());
    if (!system.unwrittenShift().empty())
        VeskCore::logLine("Orthophoto files: ", system.unwrittenShift());
    const QString& F = request.fileName;
    StagedOutputs staged;
    // The file object inside writeAll is gone when the message is built, so the reason comes from
    // the class's static record.
    const auto lastReason = [] { return QString::fromStdString(VeskCore::AtomicOutputFile::lastFailureReason()); };

    if (request.exportImage) {
        // An empty image stays empty through the conversion and is then caught by the size
        // comparison.
        const QImage image = builder.image().convertToFormat(QImage::Format_ARGB32);
        if (image.width() != W || image.height() != H) {
            outcome.errors << QObject::tr("%1: the run composed no image.").arg(F);
        } else if (const QString path = staged.stage(F, outcome.errors); path.isEmpty()) {
        } else if (!isGeoTiffName(F)) {
            // The format is taken from F because the path names the temporary. A failed stage has
            // already noted its error and ends in the empty branch before this one.
            QImageWriter writer(path);
            writer.setFormat(QFileInfo(F).suffix().toLower().toLatin1());
            // PNG keeps the alpha channel; the other formats are given an image without one.
            const QImage saved = writer.format() == "png" ? image : image.convertToFormat(QImage::Format_RGB32);
            if (!writer.write(saved))
                outcome.errors << QObject::tr("%1: %2").arg(F, staged.failure(writer.errorString()));
        } else {
            // R, G, B, A bytes in memory order, as the file holds them.
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            GeoTiffWriter writer(toEnginePath(path), 96, 96);
            // Only a pointer into rgba is handed over, so rgba has to outlive the write. The line
            // stride is passed along instead of being assumed from the width.
            const GeoTiffWriter::Image8 pixels{rgba.constBits(), W, H, 4,
                                               static_cast<std::size_t>(rgba.bytesPerLine())};
            if (!writer.writeOrthophoto(pixels, tiffAffine(request.pixelToWorld), system))
                outcome.errors << QObject::tr("%1: %2").arg(F, staged.failure(QString::fromStdString(writer.errorMessage())));
        }
    }

    // The world file and the coordinate-system files of the image, and the
    // same of the elevation model when there is one.
    QStringList georeferenced;
    // These files depend on exportWorldFile alone, not on whether the image itself is exported.
    if (request.exportWorldFile) {
        georeferenced << F;
        if (request.exportDem)
            georeferenced << demFileName(F);
    }
    for (const QString& raster : georeferenced) {
        const QString world = worldFileName(raster);
        if (const QString path = staged.stage(world, outcome.errors); !path.isEmpty() &&
                                                                       !writeWorldFile(path, request.pixelToWorld))
            outcome.errors << QObject::tr("%1: the file cannot be written: %2").arg(world, staged.failure(lastReason()));
        if (!request.coordinateSystem.isEmpty()) {
            // The project's text beside the world file; the ESRI form GIS
            // programs read in the ".prj", whatever form the project's is.
            const QString esri = QString::fromStdString(system.esriText());
            // If the system yields no ESRI text, the project's own text fills the ".prj";
            // writeProjectionFile would report an empty text as a failure.
            const std::pair<QString, QString> files[] = {
                {projectionFileName(raster), request.coordinateSystem},
                {prjFileName(raster), esri.isEmpty() ? request.coordinateSystem : esri}};
            for (const auto& [projection, text] : files) {
                if (const QString path = staged.stage(projection, outcome.errors);
                    !path.isEmpty() && !writeProjectionFile(path, text))
                    outcome.errors
                        << QObject::tr("%1: the file cannot be written: %2").arg(projection, staged.failure(lastReason()));
            }
        }
    }

    if (request.exportDem) {
        const QString dem = demFileName(F);
        const Eigen::MatrixXd heights = builder.elevationMap(request.elevationAxis);
        const OrthoPhotoBuilder::ByteMatrix mask = builder.validityMask();
        // Samples start as NaN, so pixels the mask does not mark with 255 keep it as their "no
        // height" value. If the matrices do not match the output size, the whole raster stays NaN.
        std::vector<float> samples(static_cast<std::size_t>(W) * static_cast<std::size_t>(H),
                                   std::numeric_limits<float>::quiet_NaN());
        if (heights.rows() == H && heights.cols() == W && mask.rows() == H && mask.cols() == W)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (mask(y, x) == 255)
                        samples[static_cast<std::size_t>(y) * W + x] = static_cast<float>(heights(y, x));
        if (const QString path = staged.stage(dem, outcome.errors); !path.isEmpty()) {
            GeoTiffWriter writer(toEnginePath(path), 96, 96);
            if (!writer.writeDem({samples.data(), W, H, 1}, tiffAffine(request.pixelToWorld), system))
                outcome.errors << QObject::tr("%1: %2").arg(dem, staged.failure(QString::fromStdString(writer.errorMessage())));
        }
    }
    // Has to come last: the staged outputs reach their final names here.
    staged.commit(outcome);
    return outcome;
}
