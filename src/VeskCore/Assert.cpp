#include "VeskCore/Assert.h"

#include "VeskCore/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace VeskCore {

Assert::Assert(bool condition, const char* file, int line, const char* format, ...)
{
    if (condition)
        return;

    char message[4096];
    char fmt[4096];
    const int limit = kMaxMessage;

    int header = std::snprintf(message, static_cast<std::size_t>(limit) + 1, "Assert failed at %s(%d): ",
                               file ? file : "", line);
    if (header < 0)
        header = 0;
    if (header > limit)
        header = limit;

    std::strncpy(fmt, format ? format : "", sizeof fmt - 1);
    fmt[sizeof fmt - 1] = '\0';
    const std::size_t n = std::strlen(fmt);
    if (n > 0 && fmt[n - 1] == '\n')
        fmt[n - 1] = '\0';

    if (header < limit) {
        va_list args;
        va_start(args, format);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        std::vsnprintf(message + header, static_cast<std::size_t>(limit - header) + 1, fmt, args);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        va_end(args);
    }
    message[limit] = '\0';

    Logger& log = Logger::instance();
    log.beginLine();
    log << "Warning: " << message << "";
    log.endLine(true);
}

} // namespace VeskCore
