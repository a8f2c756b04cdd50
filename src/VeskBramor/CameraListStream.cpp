/*
 * Saves and loads a record's camera list as a count followed by link ids. On loading,
 * readCameraList checks the count and reads the links, and resolveCameraList then passes each one
 * to the stream to be resolved. On saving, registerCameraList skips null cameras, but
 * writeCameraList still writes an id for them, so count and positions hold.
 */
#include "VeskBramor/CameraListStream.h"

#include "VeskCore/Assert.h"
#include "VeskCore/ObjectSystems/Stream.h"

namespace VeskBramor {

bool readCameraList(VeskCore::InStream& stream, CameraLinks& cameras, const char* record,
                    std::vector<std::uint32_t>* ids)
{
    std::int32_t k = 0;
    stream.read(k);
    if (stream.hasError())
        return false;
    // Each link takes 4 bytes, so 3 cameras need 12. The product is formed in 64 bits, where a
    // large count cannot wrap.
    if (k < 0 || static_cast<std::uint64_t>(k) * 4 > stream.remaining()) {
        VESK_ASSERT(false, "Invalid camera count in %s record: %d.", record, k);
        stream.setError();
        return false;
    }
    if (k > 65536) {
        VESK_ASSERT(false, "Invalid camera count in %s record: %d.", record, k);
        stream.setError();
        return false;
    }
    cameras.assign(static_cast<std::size_t>(k), nullptr);
    if (ids)
        ids->assign(cameras.size(), 0);
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        std::uint32_t id = 0;
        if (!stream.readLink(cameras[c], id))
            return false;
        if (ids)
            (*ids)[c] = id;
    }
    return true;
}

void resolveCameraList(VeskCore::InStream& stream, CameraLinks& cameras)
{
    for (auto& camera : cameras)
        stream.resolveLink(camera);
}

void registerCameraList(VeskCore::OutStream& stream, const CameraLinks& cameras)
{
    for (const auto& camera : cameras)
        if (camera)
            static_cast<VeskCore::Object*>(camera.get())->registerObjects(stream);
}

void writeCameraList(VeskCore::OutStream& stream, const CameraLinks& cameras)
{
    stream.write(static_cast<std::int32_t>(cameras.size()));
    for (const auto& camera : cameras)
        stream.write(stream.getId(camera.get()));
}

} // namespace VeskBramor
