#pragma once
#include <cstdint>

namespace Gc {
namespace Flow {

// Which search tree a node ended in: the source side of the minimum cut,
// the sink side, or neither.
enum class Origin : std::uint8_t { Free = 0, Source = 1, Sink = 2 };

} // namespace Flow
} // namespace Gc
