#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <limits>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "Workspace/ToEnginePath.h"

namespace {

GeoTiffWriter::Affine tiffAffine(const std::array<double, 6>& t)
{
    return GeoTiffWriter::Affine::fromPixelCentres(t[0], t[1], t[2], t[3], t[4], t[5]);
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(toEnginePath(path)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        file.remove();
        return false;
    }
    return true;
}

} // namespace

QString OrthoPhotoOutputFiles::withFilterSuffix(const QString& name, const QString& filter)
{
    const int dot = filter.indexOf('.');
    if (dot < 0)
        return name;
    int end = dot;
    while (end < filter.size() && filter.at(end) != ' ' && filter.at(end) != ')')
        ++end;
    const QString suffix = filter.mid(dot, end - dot);
    return name.contains(suffix) ? name : name + suffix;
}

bool OrthoPhotoOutputFiles::isGeoTiffName(const QString& name)
{
    return QFileInfo(name).suffix().contains("tif", Qt::CaseInsensitive);
}

QString OrthoPhotoOutputFiles::demFileName(const QString& fileName)
{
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
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(6);
    for (double v : {t[0], t[3], t[1], t[4], t[2], t[5]})
        text << v << '\n';
    return writeAll(path, QByteArray::fromStdString(text.str()));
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
    const WktParser system(request.coordinateSystem.toStdString());
    const QString& F = request.fileName;

    if (request.exportImage) {
        const QImage image = builder.image().convertToFormat(QImage::Format_ARGB32);
        if (image.width() != W || image.height() != H) {
            outcome.errors << QObject::tr("%1: the run composed no image.").arg(F);
        } else if (!isGeoTiffName(F)) {
            QImageWriter writer(QString::fromStdString(toEnginePath(F)));
            writer.setFormat(QFileInfo(F).suffix().toLower().toLatin1());
            const QImage saved = writer.format() == "png" ? image : image.convertToFormat(QImage::Format_RGB32);
            if (writer.write(saved))
                outcome.written << F;
            else
                outcome.errors << QObject::tr("%1: %2").arg(F, writer.errorString());
        } else {
            // R, G, B, A bytes in memory order, as the file holds them.
            const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
            GeoTiffWriter writer(toEnginePath(F), 96, 96);
            const GeoTiffWriter::Image8 pixels{rgba.constBits(), W, H, 4,
                                               static_cast<std::size_t>(rgba.bytesPerLine())};
            if (writer.writeOrthophoto(pixels, tiffAffine(request.pixelToWorld), system))
                outcome.written << F;
            else
                outcome.errors << QObject::tr("%1: %2").arg(F, QString::fromStdString(writer.errorMessage()));
        }
    }

    if (request.exportWorldFile) {
        const QString world = worldFileName(F);
        if (writeWorldFile(world, request.pixelToWorld))
            outcome.written << world;
        else
            outcome.errors << QObject::tr("%1: the file cannot be written.").arg(world);
        if (!request.coordinateSystem.isEmpty())
            for (const QString& projection : {projectionFileName(F), prjFileName(F)}) {
                if (writeProjectionFile(projection, request.coordinateSystem))
                    outcome.written << projection;
                else
                    outcome.errors << QObject::tr("%1: the file cannot be written.").arg(projection);
            }
    }

    if (request.exportDem) {
        const QString dem = demFileName(F);
        const Eigen::MatrixXd heights = builder.elevationMap(request.elevationAxis);
        const OrthoPhotoBuilder::ByteMatrix mask = builder.validityMask();
        std::vector<float> samples(static_cast<std::size_t>(W) * static_cast<std::size_t>(H),
                                   std::numeric_limits<float>::quiet_NaN());
        if (heights.rows() == H && heights.cols() == W && mask.rows() == H && mask.cols() == W)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (mask(y, x) == 255)
                        samples[static_cast<std::size_t>(y) * W + x] = static_cast<float>(heights(y, x));
        GeoTiffWriter writer(toEnginePath(dem), 96, 96);
        if (writer.writeDem({samples.data(), W, H, 1}, tiffAffine(request.pixelToWorld), system))
            outcome.written << dem;
        else
            outcome.errors << QObject::tr("%1: %2").arg(dem, QString::fromStdString(writer.errorMessage()));
    }
    return outcome;
}
