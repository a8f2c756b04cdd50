#pragma once
// The FARO scan SDK as the scan reader uses it: load a scan file or
// workspace, its scans' grids, poses and points column by column. Windows
// reaches the SDK through COM; Linux has no SDK, so the default source is
// none and the reader reports the file as unloadable. Tests install a
// source factory of their own (a fake grid source).
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

class FaroScanSource {
public:
    virtual ~FaroScanSource() = default;
    // The SDK's point-value mode (the readers pass 2).
    virtual void setPointValueMode(int mode) = 0;
    // 0 on success, the SDK's error code otherwise.
    virtual int load(const std::string& path) = 0;
    virtual int scanCount() = 0;
    // 0 on success.
    virtual int selectScan(int scan) = 0;
    virtual int rows(int scan) = 0;
    virtual int columns(int scan) = 0;
    virtual void position(int scan, double& x, double& y, double& z) = 0;
    // Rotation axis (as the SDK gives it, not normalised) and angle.
    virtual void orientation(int scan, double& ax, double& ay, double& az, double& angle) = 0;
    // count points of the column from firstRow: x, y, z per point and one
    // 32-bit value (colour bytes, lowest first: red, green, blue). 0 on
    // success.
    virtual int columnPoints(int scan, int firstRow, int column, int count, double* xyz, std::int32_t* values) = 0;
};

using FaroScanSourceFactory = std::unique_ptr<FaroScanSource> (*)();

// A new source, or null when the platform has none (Linux without a
// factory installed).
std::unique_ptr<FaroScanSource> createFaroScanSource();
// Replaces the platform's factory (null restores it).
void setFaroScanSourceFactory(FaroScanSourceFactory factory);

} // namespace Platform
