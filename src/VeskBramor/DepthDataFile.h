#pragma once
// The depth-data file of one view: what the depth-map phase leaves in the
// temporary folder and the fusion reads back. Little-endian, no header:
//   float32 imageScale (full-size image pixels per depth-map pixel),
//   int64 rows H, int64 columns W, H x W float32 scores (column-major),
//   int64 H, int64 W, H x W float32 depths (column-major).
// A score of 0 marks a pixel without depth. Files are keyed by the camera's
// position in the stage's camera list and its id, so that cameras of equal
// names never share a file and a reordered list never reuses another
// camera's file.
#include <cstddef>
#include <cstdint>
#include <string>

#include <Eigen/Core>

template <class T>
class MobImage;

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

struct DepthData {
    float imageScale = 1.0f;
    Eigen::MatrixXf scores; // H x W
    Eigen::MatrixXf depths; // H x W
};

enum class DepthDataStatus {
    Valid,
    Missing,  // no file, or it cannot be opened
    Damaged,  // counts and sizes do not fit the file's length (truncated, foreign)
    Mismatch, // well formed, but its size does not fit the camera's image
};

// tempPath + "depthdata_" + index + "_" + id + ".bin".
std::string depthDataFileName(const std::string& tempPath, std::size_t cameraIndex, std::int32_t cameraId);
std::string depthDataFileName(const std::string& tempPath, std::size_t cameraIndex, const DozuViD::Camera& camera);

// Writes the file whole (an existing one is replaced); false, removing any
// partial file, when it cannot be written.
bool writeDepthData(const std::string& path, const DepthData& data);

// Reads and checks a file: Valid fills `data`; otherwise `data` is left
// empty and `reason` (when given) says what is wrong.
DepthDataStatus readDepthData(const std::string& path, DepthData& data, std::string* reason = nullptr);

// The same checks from the sizes alone (the scores and depths are not read).
DepthDataStatus checkDepthData(const std::string& path, std::string* reason = nullptr);

// Whether a depth map of rows x cols at imageScale can belong to an image of
// width x height (the map covers at least half of it and ends within two
// depth-map pixels of its border).
bool depthDataFitsImage(std::int64_t rows, std::int64_t cols, float imageScale, std::uint32_t width,
                        std::uint32_t height);

// checkDepthData and then depthDataFitsImage against the camera's image.
DepthDataStatus checkDepthData(const std::string& path, const DozuViD::Camera& camera, std::string* reason = nullptr);

// The worker's writer: for every pixel with label l < K - 1 the score and
// depth of candidate l (volumes W x H x 1 x K), 0 for the unknown label and
// beyond; a label above K - 1 logs "Label out of range.". False when the file
// cannot be written.
bool saveDepthData(const std::string& path, const MobImage<float>& scoreVolume, const MobImage<float>& depthVolume,
                   const MobImage<unsigned char>& labels, float imageScale);

} // namespace VeskBramor
