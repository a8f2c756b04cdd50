/*
 * Turns a failure into console output followed by a thrown PoissonError, so neither function
 * returns to its caller.
 */
#include "poisson-reconstruction/PoissonError.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Poisson {

void fail(const char* format, ...)
{
    // Longer messages are cut to 1023 characters and the terminator.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::fputs(buffer, stderr);
    std::string message(buffer);
    // Trailing newlines end the console line but stay out of the exception text.
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    throw PoissonError(message);
}

void failRange(const char* what, int depth, int index)
{
    std::fputs("uh oh\n", stdout);
    throw PoissonError(std::string(what) + ": depth " + std::to_string(depth) + ", index "
                       + std::to_string(index) + " outside the sorted node table");
}

} // namespace Poisson
