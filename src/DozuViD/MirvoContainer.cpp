/*
 * Keeps cameras, point clouds and camera previews together and moves them to and from the object
 * streams. Reading takes two steps: load reads the counts, links and pixels, and link then
 * resolves the links to objects. For writing, registerObjects passes the stream on to the cameras
 * and clouds, and save writes links to them. The byte layout is spelled out in load, save and
 * getStreamingSize alike, and both directions check the bytes moved against that size, so a change
 * to one needs the same change in the others.
 */
#include "DozuViD/MirvoContainer.h"

#include <cstdint>
#include <cstring>

#include "DozuViD/MultiMatch/UndistortImage.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ObjectSystems/Stream.h"

namespace DozuViD {

VESK_DEFINE_CLASS_ID(MirvoContainer, "DozuViD.MirvoContainer");

MirvoContainer::MirvoContainer() = default;

// The settings are neither copied nor owned. They must stay alive as long as addCamera may still
// be asked for thumbnails.
MirvoContainer::MirvoContainer(const VeskCore::Settings* settings) : mSettings(settings) {}

MirvoContainer::~MirvoContainer() { clear(); }

void MirvoContainer::clear()
{
    // A Thumbnail does not free its pixels itself, so this has to happen before the list is
    // emptied. Entries whose pixels are still null, as after a load that stopped early, do no
    // harm.
    for (Thumbnail& t : mThumbnails)
        delete[] t.pixels;
    mThumbnails.clear();
    mPointClouds.clear();
    mCameras.clear();
}

void MirvoContainer::addCamera(const VeskCore::Pointer0<Camera>& camera, bool withThumbnail)
{
    if (!camera)
        return;
    mCameras.push_back(camera);
    if (!withThumbnail)
        return;
    VeskCore::Pointer0<UndistortImage> image = camera->createUndistortedImage(mSettings, 512, 5, true, 2);
    // The camera was added above and stays in the list; only its preview is missing. There can
    // thus be fewer thumbnails than cameras, and an index into one list does not fit the other.
    if (!image || !image->getRgbData()) {
        VeskCore::logLine("Failed to generate thumbnail for camera ", camera->getName());
        return;
    }
    Thumbnail t;
    t.width = static_cast<std::int32_t>(image->getWidth());
    t.height = static_cast<std::int32_t>(image->getHeight());
    const std::size_t bytes = static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 3;
    t.pixels = new unsigned char[bytes > 0 ? bytes : 1];
    if (bytes > 0)
        std::memcpy(t.pixels, image->getRgbData(), bytes);
    t.camera = camera;
    mThumbnails.push_back(t);
}

std::int64_t MirvoContainer::getStreamingSize(const std::string& version) const
{
    // The 12 covers the three counts; a link takes 4 bytes, and a thumbnail 12 for its link, width
    // and height. Two cameras, one cloud and one 512 x 384 thumbnail add 12 + 8 + 4 + 12 + 589824
    // = 589860 bytes to the base size.
    std::int64_t size = Object::getStreamingSize(version) + 12 + 4 * static_cast<std::int64_t>(mCameras.size()) +
                        4 * static_cast<std::int64_t>(mPointClouds.size()) +
                        12 * static_cast<std::int64_t>(mThumbnails.size());
    for (const Thumbnail& t : mThumbnails)
        if (t.width > 0 && t.height > 0)
            size += static_cast<std::int64_t>(t.width) * t.height * 3;
    return size;
}

void MirvoContainer::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    Object::load(stream);
    // The old contents go before the first count is read, so a load that fails leaves none of them
    // behind.
    clear();
    std::int32_t cameras = 0, clouds = 0, thumbnails = 0;
    if (!stream.read(cameras) || !stream.read(clouds) || !stream.read(thumbnails))
        return;
    // Every count must fit the bytes left before anything is allocated.
    const std::uint64_t left = stream.remaining();
    if (cameras < 0 || clouds < 0 || thumbnails < 0 ||
        4 * (static_cast<std::uint64_t>(cameras) + static_cast<std::uint64_t>(clouds)) +
                12 * static_cast<std::uint64_t>(thumbnails) >
            left) {
        VESK_ASSERT(false, "Invalid count in stream: %d %d %d.", cameras, clouds, thumbnails);
        stream.setError();
        return;
    }
    mCameras.resize(static_cast<std::size_t>(cameras));
    mPointClouds.resize(static_cast<std::size_t>(clouds));
    for (auto& c : mCameras)
        if (!stream.readLink(c))
            return;
    for (auto& c : mPointClouds)
        if (!stream.readLink(c))
            return;
    // New entries start with zero sides and null pixels, which lets clear() handle a list that was
    // only partly read.
    mThumbnails.resize(static_cast<std::size_t>(thumbnails));
    for (Thumbnail& t : mThumbnails) {
        if (!stream.readLink(t.camera) || !stream.read(t.width) || !stream.read(t.height))
            return;
        // Checked before multiplying: both sides fit 31 bits, so the product
        // of three fits 64.
        const std::int64_t bytes = t.width < 0 || t.height < 0
                                       ? -1
                                       : static_cast<std::int64_t>(t.width) * static_cast<std::int64_t>(t.height) * 3;
        if (bytes < 0 || static_cast<std::uint64_t>(bytes) > stream.remaining() || bytes > INT32_MAX) {
            VESK_ASSERT(false, "Invalid thumbnail size in stream: %d x %d.", t.width, t.height);
            t.width = t.height = 0;
            stream.setError();
            return;
        }
        if (bytes > 0) {
            // The buffer belongs to the entry before it is filled, so clear() frees it even when
            // the read fails.
            t.pixels = new unsigned char[static_cast<std::size_t>(bytes)];
            if (!stream.read(static_cast<std::int32_t>(bytes), t.pixels))
                return;
        }
    }
    // The class name in front of getStreamingSize bypasses the virtual call: a derived class would
    // add fields that have not been read at this point.
    if (!stream.hasError() &&
        !stream.checkLoadedSize(start, getClassId(), MirvoContainer::getStreamingSize(stream.getVersion())))
        stream.setError();
}

void MirvoContainer::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    for (auto& c : mCameras)
        stream.resolveLink(c);
    for (auto& c : mPointClouds)
        stream.resolveLink(c);
    for (Thumbnail& t : mThumbnails)
        stream.resolveLink(t.camera);
}

bool MirvoContainer::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    // The cameras of the thumbnails are not visited separately, as addCamera puts each of them
    // into mCameras too.
    for (auto& c : mCameras)
        if (c)
            static_cast<VeskCore::Object*>(c.get())->registerObjects(stream);
    for (auto& c : mPointClouds)
        if (c)
            static_cast<VeskCore::Object*>(c.get())->registerObjects(stream);
    return true;
}

void MirvoContainer::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    stream.write(static_cast<std::int32_t>(mCameras.size()));
    stream.write(static_cast<std::int32_t>(mPointClouds.size()));
    stream.write(static_cast<std::int32_t>(mThumbnails.size()));
    for (const auto& c : mCameras)
        stream.writeLink(c);
    for (const auto& c : mPointClouds)
        stream.writeLink(c);
    for (const Thumbnail& t : mThumbnails) {
        stream.writeLink(t.camera);
        stream.write(t.width);
        stream.write(t.height);
        // A thumbnail with a zero side writes no pixel bytes, and load expects none for it.
        const std::int64_t bytes = static_cast<std::int64_t>(t.width) * t.height * 3;
        if (bytes > 0 && t.pixels)
            stream.write(static_cast<std::int32_t>(bytes), t.pixels);
    }
    stream.checkSavedSize(start, MirvoContainer::getStreamingSize(stream.getVersion()));
}

} // namespace DozuViD
