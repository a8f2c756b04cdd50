/*
 * Kind of ArgumentException, so a handler for that type catches it too.
 */
#pragma once
#include "edge-preserving-meshing/gc/System/ArgumentException.h"

namespace Gc {
namespace System {

class IndexOutOfRangeException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

} // namespace System
} // namespace Gc
