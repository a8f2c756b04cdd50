/*
 * Holds lists of cameras, point clouds, meshes and textured meshes together with camera
 * thumbnails, and moves them to and from a versioned stream. Objects are stored as links: load
 * reads the links, and link later resolves them into objects. The counts come first and the lists
 * follow in the same order, so save, load and getStreamingSize have to change together.
 */
#include "VeskBramor/BramorContainer.h"

#include <cstring>

#include "DozuViD/MultiMatch/UndistortImage.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"
#include "VeskCore/Settings/Settings.h"

VESK_DEFINE_CLASS_ID(VeskBramor::BramorContainer, "VeskBramor.BramorContainer");

namespace VeskBramor {

namespace {

// Compares text, not numbers. The order is right only while tags share the prefix and the digit
// count, as Pelvar_0413 and Pelvar_0414 do.
bool since(const std::string& version, const char* tag) { return version.compare(tag) >= 0; }

// Bytes of a thumbnail's pixels; 0 for a side that is not positive. Both
// sides fit 31 bits, so the product of three fits 64 bits.
std::int64_t pixelBytes(const BramorContainer::Thumbnail& t)
{
    if (t.width <= 0 || t.height <= 0)
        return 0;
    // Widening before the product matters: 30000 x 30000 x 3 is 2.7 billion, more than 32 bits
    // signed can hold.
    return static_cast<std::int64_t>(t.width) * static_cast<std::int64_t>(t.height) * 3;
}

template <class T>
void writeIds(VeskCore::OutStream& stream, const std::vector<VeskCore::Pointer0<T>>& list)
{
    for (const auto& p : list)
        stream.writeLink(p);
}

// Fills the list in place, so the caller must have resized it to the stored count. The first
// failed link stops the reading.
template <class T>
bool readIds(VeskCore::InStream& stream, std::vector<VeskCore::Pointer0<T>>& list)
{
    for (auto& p : list)
        if (!stream.readLink(p))
            return false;
    return true;
}

template <class T>
void resolveIds(VeskCore::InStream& stream, std::vector<VeskCore::Pointer0<T>>& list)
{
    for (auto& p : list)
        stream.resolveLink(p);
}

// Null entries are skipped here, although writeIds still writes a link for them so that the count
// stays right.
template <class T>
void registerAll(VeskCore::OutStream& stream, std::vector<VeskCore::Pointer0<T>>& list)
{
    for (auto& p : list)
        if (p)
            static_cast<VeskCore::Object*>(p.get())->registerObjects(stream);
}

} // namespace

BramorContainer::BramorContainer() = default;

BramorContainer::BramorContainer(const VeskCore::Settings* settings) : mSettings(settings) {}

BramorContainer::~BramorContainer()
{
    // The thumbnails own their pixel arrays, allocated with new[] in addCamera and load, so they
    // must be freed by hand before the vector goes.
    for (Thumbnail& t : mThumbnails) {
        delete[] t.pixels;
        t.pixels = nullptr;
        t.camera = nullptr;
    }
    mTexturedMeshes.clear();
    mMeshes.clear();
    mDensePointClouds.clear();
    mSparsePointClouds.clear();
    mCameras.clear();
}

// The camera is added even if it is null or its thumbnail fails. mThumbnails can therefore be
// shorter than mCameras, and an index into one does not fit the other; each thumbnail carries its
// own camera link.
void BramorContainer::addCamera(const VeskCore::Pointer0<DozuViD::Camera>& camera, bool makeThumbnail)
{
    mCameras.push_back(camera);
    if (!makeThumbnail || !camera)
        return;
    const std::string folder =
        mSettings && mSettings->contains("Workspace", "TempPath") ? mSettings->getString("Workspace", "TempPath") : "";
    const VeskCore::Pointer0<DozuViD::UndistortImage> image = camera->createUndistortedImage(folder, 512, 5, true, 2);
    if (!image || !image->getRgbData()) {
        VeskCore::logLine("Failed to generate thumbnail for camera ", camera->getName());
        return;
    }
    Thumbnail t;
    t.width = static_cast<std::int32_t>(image->getWidth());
    t.height = static_cast<std::int32_t>(image->getHeight());
    // The copy takes width x height x 3 bytes, so the image must hold three bytes per pixel
    // without row padding.
    const std::size_t n = static_cast<std::size_t>(pixelBytes(t));
    t.pixels = new unsigned char[n];
    std::memcpy(t.pixels, image->getRgbData(), n);
    t.camera = camera;
    mThumbnails.push_back(t);
}

std::int64_t BramorContainer::getStreamingSize(const std::string& version) const
{
    // The 16 bytes are the four counts that every version has, 4 bytes each; each link below also
    // counts as 4.
    std::int64_t size = Object::getStreamingSize(version) + 16;
    size += 4 * static_cast<std::int64_t>(mCameras.size() + mSparsePointClouds.size() + mDensePointClouds.size() +
                                          mMeshes.size());
    if (since(version, "Pelvar_0413"))
        size += 4 + 4 * static_cast<std::int64_t>(mTexturedMeshes.size());
    if (since(version, "Pelvar_0414")) {
        size += 4;
        // The 12 bytes are camera link, width and height. A 512 x 384 thumbnail adds 12 + 589824 =
        // 589836 bytes.
        for (const Thumbnail& t : mThumbnails)
            size += 12 + pixelBytes(t);
    }
    return size;
}

void BramorContainer::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    // This order fixes the meaning of counts[0] to counts[5] in load.
    for (std::size_t n : {mCameras.size(), mSparsePointClouds.size(), mDensePointClouds.size(), mMeshes.size(),
                          mTexturedMeshes.size(), mThumbnails.size()})
        stream.write(static_cast<std::int32_t>(n));
    writeIds(stream, mCameras);
    writeIds(stream, mSparsePointClouds);
    writeIds(stream, mDensePointClouds);
    writeIds(stream, mMeshes);
    writeIds(stream, mTexturedMeshes);
    for (const Thumbnail& t : mThumbnails) {
        stream.writeLink(t.camera);
        stream.write(t.width);
        stream.write(t.height);
        const std::int64_t n = pixelBytes(t);
        // A thumbnail without pixels is stored as link and size only; load skips the pixel read
        // under the same condition.
        if (n > 0)
            stream.write(static_cast<std::int32_t>(n), t.pixels);
    }
    stream.checkSavedSize(start, getStreamingSize(stream.getVersion()));
}

void BramorContainer::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    const std::string version = stream.getVersion();
    Object::load(stream);
    std::int32_t counts[6] = {0, 0, 0, 0, 0, 0};
    // Older streams hold only four or five counts. The missing ones stay 0, so their lists come
    // out empty and nothing is read for them.
    const int present = since(version, "Pelvar_0414") ? 6 : since(version, "Pelvar_0413") ? 5 : 4;
    for (int i = 0; i < present; ++i) {
        // Every entry takes at least 4 bytes of what is left.
        if (!stream.read(counts[i]) || counts[i] < 0 ||
            static_cast<std::uint64_t>(counts[i]) > stream.remaining() / 4) {
            // Leaving before any resize keeps a damaged count from causing a huge allocation. With
            // 100 bytes left, a count above 25 is refused.
            stream.setError();
            return;
        }
    }
    mCameras.resize(static_cast<std::size_t>(counts[0]));
    mSparsePointClouds.resize(static_cast<std::size_t>(counts[1]));
    mDensePointClouds.resize(static_cast<std::size_t>(counts[2]));
    mMeshes.resize(static_cast<std::size_t>(counts[3]));
    mTexturedMeshes.resize(static_cast<std::size_t>(counts[4]));
    if (!readIds(stream, mCameras) || !readIds(stream, mSparsePointClouds) || !readIds(stream, mDensePointClouds) ||
        !readIds(stream, mMeshes) || !readIds(stream, mTexturedMeshes))
        return;
    mThumbnails.resize(static_cast<std::size_t>(counts[5]));
    for (Thumbnail& t : mThumbnails) {
        if (!stream.readLink(t.camera) || !stream.read(t.width) || !stream.read(t.height))
            return;
        if (t.width < 0 || t.height < 0) {
            VESK_ASSERT(false, "Invalid thumbnail size in stream: %d x %d.", t.width, t.height);
            // With the size set to zero, pixelBytes gives 0 for this entry, so later code expects
            // no pixels.
            t.width = t.height = 0;
            stream.setError();
            return;
        }
        const std::int64_t n = pixelBytes(t);
        // The pixels must be in the stream before they are allocated.
        if (n > static_cast<std::int64_t>(stream.remaining()) || n > INT32_MAX) {
            stream.setError();
            return;
        }
        if (n > 0) {
            // The array is stored in the thumbnail before it is read, so the destructor frees it
            // even if the read fails.
            t.pixels = new unsigned char[static_cast<std::size_t>(n)];
            if (!stream.read(static_cast<std::int32_t>(n), t.pixels))
                return;
        }
    }
    // Uses the stream's own version, so an older stream is measured by its shorter layout.
    stream.checkLoadedSize(start, getClassId(), getStreamingSize(version));
}

// Must run after load, because it resolves the links that load left in the lists and thumbnails.
void BramorContainer::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    resolveIds(stream, mCameras);
    resolveIds(stream, mSparsePointClouds);
    resolveIds(stream, mDensePointClouds);
    resolveIds(stream, mMeshes);
    resolveIds(stream, mTexturedMeshes);
    for (Thumbnail& t : mThumbnails)
        stream.resolveLink(t.camera);
}

bool BramorContainer::registerObjects(VeskCore::OutStream& stream)
{
    // If the base class returns false, the held objects are not visited.
    if (!Object::registerObjects(stream))
        return false;
    registerAll(stream, mCameras);
    registerAll(stream, mSparsePointClouds);
    registerAll(stream, mDensePointClouds);
    registerAll(stream, mMeshes);
    registerAll(stream, mTexturedMeshes);
    // A camera that is also in mCameras gets a second registerObjects call with the same stream.
    // This loop matters for a camera held only by a thumbnail, whose link save writes as well.
    for (Thumbnail& t : mThumbnails)
        if (t.camera)
            static_cast<VeskCore::Object*>(t.camera.get())->registerObjects(stream);
    return true;
}

} // namespace VeskBramor
