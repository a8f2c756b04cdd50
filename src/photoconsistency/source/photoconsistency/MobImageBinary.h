#pragma once
// ".mib" files: the header "MIB021", element type (0 unsigned char, 2 float,
// 3 int), width, height, depth, channels, the undefined value, the byte
// length and 32 reserved bytes, then the pixels as they lie in memory.
#include <string>

#include "MobCuda/MobImage.h"

// False when the file cannot be opened or written whole.
bool writeMobImageBinary(const MobImage<unsigned char>& image, const std::string& path);
bool writeMobImageBinary(const MobImage<float>& image, const std::string& path);
bool writeMobImageBinary(const MobImage<int>& image, const std::string& path);

// An empty image when the file cannot be read, does not begin with the
// magic, holds another element type, or its header disagrees with its size.
MobImage<unsigned char> readMobImageBinary(const std::string& path);
bool readMobImageBinary(const std::string& path, MobImage<unsigned char>& image);
bool readMobImageBinary(const std::string& path, MobImage<float>& image);
bool readMobImageBinary(const std::string& path, MobImage<int>& image);

// Three channels per pixel from the face index (undefined faces: -1).
MobImage<int> faceMapColourRendering(const MobImage<int>& faceMap);
// The diagnostic files of a camera: folder + "depth_map_" + key + ".mib"
// (a one-channel float map) and folder + "face_map_" + key + ".mib" (the
// colour rendering of a one-slice, one-channel face map). Nothing for an
// empty folder text.
bool writeCameraDiagnostics(const std::string& folder, const std::string& key, const MobImage<float>& depthMap,
                            const MobImage<int>& faceMap);
