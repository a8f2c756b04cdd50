#include "Workspace/WorkspaceCamera.h"

#include "DozuViD/MultiMatch/UndistortImage.h"
#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/internal/ImageConversion.h"
#include "Workspace/internal/StreamChecks.h"

#include <QTransform>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

VESK_DEFINE_CLASS_ID(WorkspaceCamera, ".WorkspaceCamera");

using WorkspaceStream::since;

namespace {

std::int64_t fileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

std::int64_t thumbnailBytes(const QImage& image)
{
    return image.isNull() ? 0 : static_cast<std::int64_t>(image.sizeInBytes());
}

} // namespace

WorkspaceCamera::WorkspaceCamera() : mTempFolder(ApplicationContext::quiet().tempPath()) {}

WorkspaceCamera::WorkspaceCamera(const VeskCore::Pointer0<DozuViD::Camera>& camera, const unsigned char* pixels,
                                 int width, int height, const std::string& tempFolder)
    : mCamera(camera), mTempFolder(tempFolder.empty() ? ApplicationContext::quiet().tempPath() : tempFolder)
{
    if (mCamera)
        setName(mCamera->getName());
    updateThumbnail(false, pixels, width, height);
}

WorkspaceCamera::~WorkspaceCamera() = default;

std::string WorkspaceCamera::embeddedImagePath() const
{
    return mTempFolder + safeFileNameComponent(getName());
}

bool WorkspaceCamera::moveToTempFolder(const std::string& folder)
{
    if (mSaveImageAsPath || !mCamera) {
        mTempFolder = folder;
        return true;
    }
    const std::string from = embeddedImagePath();
    const std::string to = folder + safeFileNameComponent(getName());
    std::error_code ec;
    if (std::filesystem::exists(from, ec)) {
        std::filesystem::rename(from, to, ec);
        if (ec) {
            // Another file system: copy, then remove.
            ec.clear();
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec)
                return false;
            std::filesystem::remove(from, ec);
        }
    }
    mTempFolder = folder;
    mCamera->setImagePath(embeddedImagePath(), mCamera->getWidth(), mCamera->getHeight());
    return true;
}

// ------------------------------------------------------------ images

bool WorkspaceCamera::updateThumbnail(bool smooth, const unsigned char* pixels, int width, int height)
{
    VeskCore::Pointer0<DozuViD::UndistortImage> made;
    const unsigned char* rgb = pixels;
    if (!pixels || (width != 512 && height != 512)) {
        if (!mCamera)
            return false;
        made = mCamera->createUndistortedImage(mTempFolder, 512u, 5, false, smooth ? 2 : 1);
        if (!made || !made->getRgbData())
            return false;
        rgb = made->getRgbData();
        width = static_cast<int>(made->getWidth());
        height = static_cast<int>(made->getHeight());
    }
    QImage image = WorkspaceImages::fromPlanarRgb(rgb, width, height);
    if (image.isNull())
        return false;
    const float rotation = mCamera ? mCamera->getImageRotation() : 0.0f;
    if (rotation != 0.0f) {
        QTransform turn;
        turn.rotateRadians(-rotation, Qt::ZAxis);
        image = image.transformed(turn, Qt::FastTransformation);
    }
    mThumbnail = image.convertToFormat(QImage::Format_ARGB32);
    mImageDataSize = mCamera ? fileSize(mCamera->getImagePath()) : 0;
    mThumbnailByteCount = static_cast<std::int32_t>(thumbnailBytes(mThumbnail));
    return true;
}

QImage WorkspaceCamera::createImage(bool undistorted) const
{
    VeskCore::Pointer0<DozuViD::UndistortImage> made;
    if (mCamera)
        made = mCamera->createUndistortedImage(mTempFolder, 0u, undistorted ? 2 : 8, false, 2);
    if (!made || !made->getRgbData()) {
        VESK_FAIL("Error creating thumbnail");
        return QImage();
    }
    return WorkspaceImages::fromPlanarRgb(made->getRgbData(), static_cast<int>(made->getWidth()),
                                          static_cast<int>(made->getHeight()));
}

void WorkspaceCamera::rotateImage(float angle)
{
    if (!mThumbnail.isNull()) {
        // Quarter turns exactly: a turn off by a rounding error resamples the
        // picture and grows it by a transparent pixel on every side.
        QTransform turn;
        const double degrees = double(angle) * 180.0 / 3.14159265358979323846;
        const double quarters = std::round(degrees / 90.0);
        if (std::abs(degrees - 90.0 * quarters) < 1e-3)
            turn.rotate(90.0 * double(((static_cast<long long>(quarters) % 4) + 4) % 4), Qt::ZAxis);
        else
            turn.rotateRadians(angle, Qt::ZAxis);
        mThumbnail = mThumbnail.transformed(turn, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
        mThumbnailByteCount = static_cast<std::int32_t>(thumbnailBytes(mThumbnail));
    }
    if (mCamera)
        mCamera->setImageRotation(mCamera->getImageRotation() - angle);
}

double WorkspaceCamera::meanReprojectionError() const
{
    if (!mCamera || !mCamera->isOriented() || mCamera->getPoints().empty())
        return 0.0;
    double sum = 0.0;
    for (const DozuViD::Camera::Observation& o : mCamera->getPoints()) {
        const Eigen::MatrixXd& X = o.first->getPosition();
        Eigen::Vector2d projected(0, 0);
        mCamera->projectPoint(Eigen::Vector3d(X(0), X(1), X(2)), projected, false);
        sum += (projected - o.second).norm();
    }
    return sum / static_cast<double>(mCamera->getPoints().size());
}

// ------------------------------------------------------------ stream

std::int64_t WorkspaceCamera::streamingSize(const std::string& version, std::int64_t pathBytes,
                                            std::int64_t thumbnail) const
{
    std::int64_t size = Object::getStreamingSize(version) + 12;
    if (since(version, "Pelvar_0405"))
        size += 1 + (mSaveImageAsPath ? pathBytes : mImageDataSize);
    else
        size += mImageDataSize;
    if (since(version, "Pelvar_0402"))
        size += 12 + thumbnail;
    return size;
}

std::int64_t WorkspaceCamera::getStreamingSize(const std::string& version) const
{
    return streamingSize(version, VeskCore::Stream::getStreamingSize(mImagePath), thumbnailBytes(mThumbnail));
}

void WorkspaceCamera::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    if (!mThumbnail.isNull() && mThumbnail.format() != QImage::Format_ARGB32)
        mThumbnail = mThumbnail.convertToFormat(QImage::Format_ARGB32);
    Object::save(stream);
    stream.writeLink(mCamera);
    stream.write(mImageDataSize);
    stream.write(static_cast<std::uint8_t>(mSaveImageAsPath ? 1 : 0));
    if (mSaveImageAsPath) {
        stream.writeString(mImagePath);
    } else if (mImageDataSize > 0) {
        // Exactly N bytes: what the file holds, zeros past its end.
        std::vector<char> bytes(static_cast<std::size_t>(mImageDataSize), 0);
        std::ifstream in(mCamera ? mCamera->getImagePath() : std::string(), std::ios::binary);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        VESK_ASSERT(in.gcount() == static_cast<std::streamsize>(bytes.size()),
                    "WorkspaceCamera: the photograph of %s could not be read whole; its embedded copy is incomplete.",
                    getName().c_str());
        stream.write(static_cast<std::int32_t>(bytes.size()), bytes.data());
    }
    const std::int32_t T = static_cast<std::int32_t>(thumbnailBytes(mThumbnail));
    stream.write(T);
    stream.write(static_cast<std::int32_t>(mThumbnail.isNull() ? 0 : mThumbnail.width()));
    stream.write(static_cast<std::int32_t>(mThumbnail.isNull() ? 0 : mThumbnail.height()));
    if (T > 0)
        stream.write(T, mThumbnail.constBits());
    stream.checkSavedSize(start, WorkspaceCamera::getStreamingSize(stream.getVersion()));
}

void WorkspaceCamera::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    mTempFolder = WorkspaceStream::loadingContext(stream).tempPath();
    Object::load(stream);
    stream.readLink(mCamera);
    mImageDataSize = 0;
    if (!stream.read(mImageDataSize))
        return;
    mSaveImageAsPath = false;
    if (since(version, "Pelvar_0405")) {
        std::uint8_t flag = 0;
        if (!stream.read(flag))
            return;
        mSaveImageAsPath = flag != 0;
    }
    std::int64_t pathBytes = 4;
    std::vector<char> photo;
    if (mSaveImageAsPath) {
        const std::uint64_t at = stream.getBytesRead();
        if (!WorkspaceStream::readText(stream, mImagePath))
            return;
        pathBytes = static_cast<std::int64_t>(stream.getBytesRead() - at);
    } else {
        if (mImageDataSize < 0 || static_cast<std::uint64_t>(mImageDataSize) > stream.remaining() ||
            mImageDataSize > INT32_MAX) {
            stream.setError();
            return;
        }
        photo.resize(static_cast<std::size_t>(mImageDataSize));
        if (!stream.read(static_cast<std::int32_t>(photo.size()), photo.data()))
            return;
    }
    // A photograph carried in the record goes to the temporary folder, under
    // a name that cannot leave it.
    if (!mSaveImageAsPath && !photo.empty()) {
        const std::string target = embeddedImagePath();
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(photo.data(), static_cast<std::streamsize>(photo.size()));
        out.close();
        VESK_ASSERT(out, "WorkspaceCamera: cannot write the embedded photograph to %s.", target.c_str());
    }
    std::int64_t storedThumbnail = 0;
    mThumbnail = QImage();
    if (!since(version, "Pelvar_0402")) {
        QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(photo.data()), static_cast<int>(photo.size()));
        if (!decoded.isNull())
            mThumbnail = decoded.scaledToHeight(512, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
    } else {
        std::int32_t T = 0, w = 0, h = 0;
        if (!stream.read(T) || !stream.read(w) || !stream.read(h))
            return;
        if (T < 0 || static_cast<std::uint64_t>(T) > stream.remaining()) {
            stream.setError();
            return;
        }
        storedThumbnail = T;
        // Both sides are positive before they are multiplied (below 2^64).
        const bool sized = w > 0 && h > 0 &&
                           static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 4 ==
                               static_cast<std::uint64_t>(T);
        if (sized) {
            mThumbnail = QImage(w, h, QImage::Format_ARGB32);
            if (mThumbnail.isNull() || !stream.read(T, mThumbnail.bits()))
                return;
        } else {
            // A damaged thumbnail is skipped, never built over too few bytes.
            std::vector<char> skip(static_cast<std::size_t>(T));
            if (T > 0 && !stream.read(T, skip.data()))
                return;
        }
    }
    mThumbnailByteCount = static_cast<std::int32_t>(thumbnailBytes(mThumbnail));
    if (!stream.hasError())
        stream.checkLoadedSize(start, getClassId(), streamingSize(version, pathBytes, storedThumbnail));
}

void WorkspaceCamera::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    stream.resolveLink(mCamera);
}

void WorkspaceCamera::postLink()
{
    Object::postLink();
    if (!mSaveImageAsPath && mCamera)
        mCamera->setImagePath(embeddedImagePath(), mCamera->getWidth(), mCamera->getHeight());
}

bool WorkspaceCamera::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    if (mCamera)
        static_cast<VeskCore::Object*>(mCamera.get())->registerObjects(stream);
    return true;
}
