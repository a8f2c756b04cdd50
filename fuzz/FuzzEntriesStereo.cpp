// The depth-data files of the multi-view stereo.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "VeskBramor/DepthDataFile.h"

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

} // namespace VeskFuzz
