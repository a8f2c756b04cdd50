// FARO scans (".fls" single scans, ".fws" workspaces) through the FARO scan
// source of the platform; cells without a return (0, 0, 0) are dropped, the
// colours staying aligned with the kept points.
#include "VeskIO/MeshReader.h"

#include "Platform/FaroScanSource.h"
#include "VeskCore/Logger.h"

#include <Eigen/Geometry>

#include <cmath>
#include <exception>
#include <new>
#include <vector>

namespace VeskIO {

namespace {

using VeskCore::logLine;

// Rodrigues' formula on the axis as given (not normalised), angle in radians.
Eigen::Matrix3d faroRotation(double ax, double ay, double az, double angle)
{
    // K is the cross-product matrix of the axis: K * v equals k x v. The axis (0, 0, 1) with a
    // quarter turn takes (1, 0, 0) to (0, 1, 0). A zero axis makes K zero and gives the identity
    // whatever the angle.
    const Eigen::Vector3d k(ax, ay, az);
    Eigen::Matrix3d K;
    K << 0, -k.z(), k.y(), k.z(), 0, -k.x(), -k.y(), k.x(), 0;
    return Eigen::Matrix3d::Identity() + std::sin(angle) * K + (1 - std::cos(angle)) * K * K;
}

// Reads the scan column by column and applies its pose to every kept point. The source must
// already be loaded, and for a workspace the scan selected. The pose is written before the points,
// so it is set even when this returns false.
bool readFaroScan(Platform::FaroScanSource& source, int scan, Eigen::MatrixXd& vertices,
                  MeshReader::ByteMatrix& colors, Eigen::MatrixXd& scanPose)
{
    double ax = 0, ay = 0, az = 0, angle = 0, x = 0, y = 0, z = 0;
    source.orientation(scan, ax, ay, az, angle);
    source.position(scan, x, y, z);
    scanPose = Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d R = faroRotation(ax, ay, az, angle);
    const Eigen::Vector3d t(x, y, z);
    scanPose.topLeftCorner<3, 3>() = R;
    scanPose.topRightCorner<3, 1>() = t;
    const int rows = source.rows(scan), cols = source.columns(scan);
    // Tested before the counts are used as sizes: a negative row count cast to size_t would ask
    // for an enormous buffer.
    if (rows < 0 || cols < 0) {
        logLine("[MeshReaderFaro] Point loading failed!");
        return false;
    }
    // Widened before multiplying, as 20000 rows by 120000 columns are 2.4 billion cells, more than
    // a 32-bit int holds.
    const Eigen::Index n = static_cast<Eigen::Index>(rows) * cols;
    vertices.resize(3, n);
    colors.resize(3, n);
    // Buffers for one column, reused for each: three doubles and one packed colour per row.
    std::vector<double> xyz(3 * static_cast<std::size_t>(rows));
    std::vector<std::int32_t> values(rows);
    Eigen::Index k = 0;
    for (int c = 0; c < cols; ++c) {
        if (source.columnPoints(scan, 0, c, rows, xyz.data(), values.data()) != 0) {
            logLine("[MeshReaderFaro] Point loading failed!");
            return false;
        }
        for (int r = 0; r < rows; ++r) {
            const Eigen::Vector3d p(xyz[3 * r], xyz[3 * r + 1], xyz[3 * r + 2]);
            // Tested on the raw coordinates. After the pose is applied, an empty cell would lie at
            // the scanner's position and look like a real point.
            if (p.x() == 0 && p.y() == 0 && p.z() == 0)
                continue;
            vertices.col(k) = R * p + t;
            // Taken as unsigned so the shifts work on the plain bit pattern. The lowest byte is
            // the first channel: 0x332211 gives 0x11, 0x22, 0x33.
            const auto v = static_cast<std::uint32_t>(values[r]);
            colors.col(k) << std::uint8_t(v & 0xFF), std::uint8_t((v >> 8) & 0xFF), std::uint8_t((v >> 16) & 0xFF);
            ++k;
        }
    }
    // Cuts off the columns reserved for dropped cells, keeping the k filled ones in both matrices.
    vertices.conservativeResize(3, k);
    colors.conservativeResize(3, k);
    return k > 0;
}

// Runs body on a new source; set-up errors and the absence of an SDK give
// the unloadable-file line and failure.
template <class Body>
auto withFaroSource(Body body, decltype(body(std::declval<Platform::FaroScanSource&>())) failure)
{
    try {
        // A null source means there is no SDK here. The source lives until body returns, so body
        // must not keep a reference to it.
        std::unique_ptr<Platform::FaroScanSource> source = Platform::createFaroScanSource();
        if (!source) {
            logLine("[MeshReaderFaro] Unable to load the file!");
            return failure;
        }
        return body(*source);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first to be reached.
        logLine("[MeshReaderFaro] Memory allocation failed!");
    } catch (const std::exception&) {
        logLine("[MeshReaderFaro] Unable to load the file!");
    }
    return failure;
}

// Accepts both kinds of slash: "scans/a.fls" gives "scans", and a bare "a.fls" gives ".".
std::string parentFolder(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

bool MeshReader::readFaroFls(const std::string& path)
{
    return withFaroSource(
        [&](Platform::FaroScanSource& source) {
            // Set before loading, as in readFaroFws; the values it governs are unpacked as colours
            // in readFaroScan.
            source.setPointValueMode(2);
            if (source.load(path) != 0) {
                // When the path itself is refused, the folder holding it is tried. The logged code
                // is that of this second attempt.
                const int code = source.load(parentFolder(path));
                if (code != 0) {
                    logLine("[MeshReaderFaro] Unable to load '", path, "'!");
                    logLine("[MeshReaderFaro] Error code: ", code);
                    return false;
                }
            }
            return readFaroScan(source, 0, vertices, colors, scanPose);
        },
        false);
}

bool MeshReader::readFaroFws(const std::string& path, int scanIndex)
{
    return withFaroSource(
        [&](Platform::FaroScanSource& source) {
            source.setPointValueMode(2);
            if (source.load(path) != 0) {
                logLine("[MeshReaderFaro] Unable to load '", path, "'!");
                return false;
            }
            // A workspace holds several scans, so the wanted one is selected before its pose and
            // points are read.
            if (source.selectScan(scanIndex) != 0) {
                logLine("[MeshReaderFaro] Unable to load scan #", scanIndex, " from '", path, "'!");
                return false;
            }
            return readFaroScan(source, scanIndex, vertices, colors, scanPose);
        },
        false);
}

// Needs no point value mode, as no points are read. Failure gives 1, the same as a workspace with
// a single scan.
int MeshReader::scanCountFaroFws(const std::string& path)
{
    return withFaroSource(
        [&](Platform::FaroScanSource& source) {
            if (source.load(path) != 0) {
                logLine("[MeshReaderFaro] Unable to load '", path, "'!");
                return 1;
            }
            return source.scanCount();
        },
        1);
}

} // namespace VeskIO
