/*
 * Error for a rejected argument, such as a zero array size.
 */
#pragma once
#include "edge-preserving-meshing/gc/System/Exception.h"

namespace Gc {
namespace System {

class ArgumentException : public Exception {
public:
    using Exception::Exception;
};

} // namespace System
} // namespace Gc
