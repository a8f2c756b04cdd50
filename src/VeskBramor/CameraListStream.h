#pragma once
// The camera list that the dense cloud and dense mesh records share: a
// 32-bit count, then one object link per camera.
#include <cstdint>
#include <vector>

#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class InStream;
class OutStream;
} // namespace VeskCore

namespace VeskBramor {

using CameraLinks = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

// Reads the list: the count must be at most 65536 and its links fit the
// bytes left, else the load is failed (record names the record in the
// message). ids, when given, receives each link's object id in list order.
bool readCameraList(VeskCore::InStream& stream, CameraLinks& cameras, const char* record,
                    std::vector<std::uint32_t>* ids = nullptr);
void resolveCameraList(VeskCore::InStream& stream, CameraLinks& cameras);
void registerCameraList(VeskCore::OutStream& stream, const CameraLinks& cameras);
void writeCameraList(VeskCore::OutStream& stream, const CameraLinks& cameras);

} // namespace VeskBramor
