// The descriptors block of a sparse cloud: N, then ten arrays of N entries
// (descriptors, camera ids, point ids, x, y, scale, orientation, response,
// class byte), little-endian and packed; 4 + 541 N bytes.
#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <istream>
#include <map>
#include <ostream>

namespace DozuViD {

namespace {

constexpr int kD = FeaturePointFrame::kDescriptorSize;
// Bytes one keypoint takes across the ten arrays: the descriptor floats, two ids, five floats and
// the class byte. The load multiplies it by N to refuse a count the stream can't hold, so it has
// to change together with the arrays written and read below.
constexpr std::uint64_t kRecordBytes = 4 * kD + 4 + 4 + 5 * 4 + 1;

template <class T>
bool writeArray(std::ostream& out, const std::vector<T>& a)
{
    if (!a.empty())
        out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size() * sizeof(T)));
    return static_cast<bool>(out);
}

template <class T>
bool readArray(std::istream& in, std::vector<T>& a, std::size_t n)
{
    a.resize(n);
    if (n == 0)
        return true;
    in.read(reinterpret_cast<char*>(a.data()), static_cast<std::streamsize>(n * sizeof(T)));
    // gcount() is what the last read delivered, so a stream that ends inside the array gives false
    // even though part of the vector was filled.
    return static_cast<std::size_t>(in.gcount()) == n * sizeof(T);
}

// Bytes from the current position to the end, or -1 when unknown.
std::int64_t bytesLeft(std::istream& in)
{
    // Seeks to the end and back, so the caller goes on reading from the same place. When the
    // position can't be told, the load relies on the short-read checks of readArray alone.
    const std::streampos here = in.tellg();
    if (here < 0)
        return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    if (end < 0 || !in)
        return -1;
    return static_cast<std::int64_t>(end - here);
}

} // namespace

// Gathers the keypoints point by point, then turns them into one array per field. The keypoints
// are released only after the stream has taken everything, so a failed write leaves them in
// memory.
bool PointCloud::savePointsDescriptors(const CameraList& cameras, std::ostream& out)
{
    if (!out)
        return false;
    std::vector<const FeaturePointFrame*> all;
    bool complete = true, any = false;
    for (const Point* p : mPoints) {
        if (!p)
            continue;
        // A point counts as complete when it has as many keypoints as cameras; a single mismatch
        // makes the whole cloud incomplete.
        if (p->getFeaturePoints().size() != p->getCameras().size())
            complete = false;
        if (!p->getFeaturePoints().empty())
            any = true;
        for (const FeaturePointFrame* f : p->getFeaturePoints())
            all.push_back(f);
    }
    // A partial set is never written: the list is emptied and the block shrinks to N = 0, four
    // bytes. The assertion is raised only if some point did have keypoints, so a cloud with none
    // loaded passes quietly.
    if (!complete) {
        if (any)
            VESK_ASSERT(false, "Not all points descriptors are correctly loaded.");
        all.clear();
    }
    const std::int32_t n = static_cast<std::int32_t>(all.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    if (n > 0) {
        std::vector<float> descriptors(static_cast<std::size_t>(n) * kD);
        std::vector<std::int32_t> cameraIds(n), pointIds(n);
        std::vector<float> x(n), y(n), scale(n), orientation(n), response(n);
        std::vector<unsigned char> label(n);
        for (std::int32_t i = 0; i < n; ++i) {
            const FeaturePointFrame* f = all[static_cast<std::size_t>(i)];
            // Keypoint i fills the floats from i * kD up to (i + 1) * kD; with 128 floats each,
            // keypoint 2 starts at 256.
            std::copy(f->getDescriptor(), f->getDescriptor() + kD, descriptors.begin() + std::ptrdiff_t(i) * kD);
            // A linked camera's current id wins over the id stored in the keypoint. A keypoint
            // without a point gets -1.
            cameraIds[i] = f->getCamera() ? f->getCamera()->getId() : f->getCameraId();
            pointIds[i] = f->getPoint() ? f->getPoint()->getId() : -1;
            x[i] = f->getX();
            y[i] = f->getY();
            scale[i] = f->getScale();
            orientation[i] = f->getOrientation();
            response[i] = f->getResponse();
            label[i] = f->getClassByte();
        }
        // The order here is the file format and must match the load. The chain stops at the first
        // array that fails; its result isn't needed because the stream state is tested next.
        writeArray(out, descriptors) && writeArray(out, cameraIds) && writeArray(out, pointIds) &&
            writeArray(out, x) && writeArray(out, y) && writeArray(out, scale) && writeArray(out, orientation) &&
            writeArray(out, response) && writeArray(out, label);
    }
    if (!out)
        return false;
    // Only keypoints that are now in the block leave memory.
    if (n > 0)
        releaseFeaturePoints();
    return true;
}

bool PointCloud::loadPointsDescriptors(const CameraList& cameras, std::istream& in)
{
    if (!in)
        return false;
    // Returns before reading anything, so the stream still stands at the start of the block.
    if (hasFeaturePointsForAllCameras())
        return true;

    // Everything is read and checked before anything in memory changes.
    std::int32_t n = 0;
    in.read(reinterpret_cast<char*>(&n), 4);
    if (in.gcount() != 4) {
        VeskCore::logLine("PointCloud::loadPointsDescriptors error: the block is truncated");
        return false;
    }
    const std::int64_t left = bytesLeft(in);
    // With 1000 bytes left, N = 1 needs 541 and passes, while N = 2 needs 1082 and is refused. N
    // is below 2^31, so the 64-bit product can't overflow.
    if (n < 0 || (left >= 0 && static_cast<std::uint64_t>(n) * kRecordBytes > static_cast<std::uint64_t>(left))) {
        VeskCore::logLine("PointCloud::loadPointsDescriptors error: invalid number of descriptors");
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    std::vector<float> descriptors;
    std::vector<std::int32_t> cameraIds, pointIds;
    std::vector<float> x, y, scale, orientation, response;
    std::vector<unsigned char> label;
    const bool ok = readArray(in, descriptors, count * kD) && readArray(in, cameraIds, count) &&
                    readArray(in, pointIds, count) && readArray(in, x, count) && readArray(in, y, count) &&
                    readArray(in, scale, count) && readArray(in, orientation, count) &&
                    readArray(in, response, count) && readArray(in, label, count);
    if (!ok) {
        VeskCore::logLine("PointCloud::loadPointsDescriptors error: the block is truncated");
        return false;
    }

    // Drops a partial set first, so that no point ends up with old and new keypoints together.
    releaseFeaturePoints();
    // The block refers to cameras and points by id, not by position. If two share an id, the later
    // one takes the entry.
    std::map<std::int32_t, Camera*> cameraById;
    for (const auto& c : cameras)
        if (c)
            cameraById[c->getId()] = c.get();
    std::map<std::int32_t, Point*> pointById;
    for (Point* p : mPoints)
        if (p)
            pointById[p->getId()] = p;
    for (std::size_t i = 0; i < count; ++i) {
        auto c = cameraById.find(cameraIds[i]);
        auto p = pointById.find(pointIds[i]);
        // An entry whose camera or point is no longer here is skipped; the test after the loop
        // reports the gap if one remains.
        if (c == cameraById.end() || p == pointById.end())
            continue;
        auto* f = new FeaturePointFrame(VeskCore::Pointer0<Camera>(c->second), x[i], y[i], scale[i], orientation[i],
                                        descriptors.data() + i * kD, response[i], true, label[i]);
        f->setPoint(p->second);
        p->second->addFeaturePoint(f);
    }
    // N = 0 is what the save writes for an incomplete cloud, so it raises no assertion. Missing
    // keypoints are reported but still count as a successful load.
    if (n != 0 && !hasFeaturePointsForAllCameras())
        VESK_ASSERT(false, "Not all points descriptors have been loaded.");
    return true;
}

} // namespace DozuViD
