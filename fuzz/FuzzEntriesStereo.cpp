// The depth-data files of the multi-view stereo.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "VeskBramor/DepthDataFile.h"
#include "VeskBramor/OutOfCoreGridHandler.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <cstdio>

namespace VeskFuzz {

bool depthData(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".bin");
    VeskBramor::DepthData read;
    std::string reason;
    const VeskBramor::DepthDataStatus status = VeskBramor::readDepthData(path, read, &reason);
    // The size check alone must agree with the full read.
    const VeskBramor::DepthDataStatus checked = VeskBramor::checkDepthData(path, &reason);
    std::remove(path.c_str());
    if (status != checked)
        __builtin_trap();
    if (status != VeskBramor::DepthDataStatus::Valid) {
        // A refused file leaves nothing behind.
        if (read.scores.size() != 0 || read.depths.size() != 0)
            __builtin_trap();
        return false;
    }
    if (read.scores.rows() != read.depths.rows() || read.scores.cols() != read.depths.cols())
        __builtin_trap();
    (void)VeskBramor::depthDataFitsImage(read.scores.rows(), read.scores.cols(), read.imageScale, 640, 480);
    return true;
}

bool gridBlock(const std::uint8_t* data, std::size_t size)
{
    // One grid for the process (its cell lists are reserved large): two
    // blocks along x; the input is the file of block 1.
    static const std::string folder = scratchFolder("grid");
    static VeskCore::SettingsXml settings = [] {
        VeskCore::SettingsXml s;
        s.setValue("Workspace", "TempPath", folder);
        return s;
    }();
    static VeskBramor::OutOfCoreGridHandler grid(2049, 9, 9, &settings);
    writeFile(grid.blockFileName(1, 0, 0), data, size);
    grid.loadBlock(1, false);
    const bool read = !grid.getCells().empty();
    for (std::size_t i = 0; i < grid.getCells().size(); ++i) {
        const auto& g = grid.getCellCoordinates()[i];
        if (!grid.isInBlock(g[0], g[1], g[2], 1) || &grid.pollCell(g[0], g[1], g[2]) != &grid.getCells()[i])
            __builtin_trap();
    }
    // Back to block 0, which has no file: the next input starts empty.
    grid.loadBlock(0, false);
    return read;
}

} // namespace VeskFuzz
