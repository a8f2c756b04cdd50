/*
 * Lays kernel arguments out one after another in a single block, padded for alignment.
 */
#include "UntitledProject/CudaMRFArgument.h"

namespace CudaMRF {

std::vector<std::size_t> argumentOffsets(const std::vector<ArgumentBlob>& blobs)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(blobs.size());
    std::size_t offset = 0;
    for (const ArgumentBlob& b : blobs) {
        const std::size_t a = b.alignment() ? b.alignment() : 1;
        // Rounds up to a multiple of a: after a 4-byte int at 0, a pointer moves from 4 to 8.
        offset = (offset + a - 1) / a * a;
        offsets.push_back(offset);
        offset += b.size();
    }
    return offsets;
}

} // namespace CudaMRF
