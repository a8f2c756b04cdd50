#pragma once
// Failures of the reconstruction: the message goes to standard error and is
// thrown, so that the driver can report the run as failed.
#include <stdexcept>

namespace Poisson {

class PoissonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the formatted message to standard error and throws it.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints "uh oh" to standard output and throws: a stage was asked for a
// depth, slice or slab outside the sorted node table.
[[noreturn]] void failRange(const char* what, int depth, int index);

} // namespace Poisson
