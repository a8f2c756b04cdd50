/*
 * Derives from Exception directly, so handlers for ArgumentException do not catch it.
 */
#pragma once
#include "edge-preserving-meshing/gc/System/Exception.h"

namespace Gc {
namespace System {

class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

} // namespace System
} // namespace Gc
