#pragma once
#include "edge-preserving-meshing/gc/System/Exception.h"

namespace Gc {
namespace System {

// Always carries "Out of memory.".
class OutOfMemoryException : public Exception {
public:
    OutOfMemoryException(std::string function, int line) : Exception(std::move(function), line, "Out of memory.") {}
};

} // namespace System
} // namespace Gc
