#pragma once
// The agreement between the program and its scanner plug-ins (ZF, Riegl,
// DotProduct): the library names, the two entry points of each and the form
// of the matrices the read entry fills in place. One agreement for all
// three: the matrices are the reader container's own Eigen objects
// (dynamic size, column-major, allocated by Eigen's default allocator, the C
// library's malloc), so the plug-in is built against the same
// Eigen headers and resizes them with their own members, never frees them
// by other means. The read entry's argument order is fixed: path, scan
// index, vertices, colours, intensities, normals, pose.
#include <cstdint>
#include <string>

#include <Eigen/Core>

namespace VeskIO {

using PluginByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;

// ZF takes the path as the program's string object, the others as text.
using ZFScanCountEntry = int (*)(const std::string& path);
using ZFReadEntry = bool (*)(const std::string& path, unsigned int scanIndex, Eigen::MatrixXd* vertices,
                             PluginByteMatrix* colors, Eigen::VectorXf* intensities, Eigen::MatrixXf* normals,
                             Eigen::MatrixXd* scanPose);
using TextScanCountEntry = int (*)(const char* path);
using TextReadEntry = bool (*)(const char* path, unsigned int scanIndex, Eigen::MatrixXd* vertices,
                               PluginByteMatrix* colors, Eigen::VectorXf* intensities, Eigen::MatrixXf* normals,
                               Eigen::MatrixXd* scanPose);

// File names of the plug-ins, loaded by absolute path from the program's
// folder (never through the library search order).
constexpr const char* kZFPlugin = "libVeskZF.so";
constexpr const char* kRieglPlugin = "libVeskRiegl.so";
constexpr const char* kDotProductPlugin = "libVeskDotProduct.so";

// The folder of the running program, with a trailing '/'.
std::string programFolder();

} // namespace VeskIO
