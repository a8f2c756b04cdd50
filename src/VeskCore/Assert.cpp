#include "VeskCore/Assert.h"

#include "VeskCore/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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

    // With its source and line the text is written for developers: the
    // log file keeps it, the user's log in the window does not show it.
    Logger& log = Logger::instance();
    log.beginDeveloperLine();
    log << "Warning: " << message << "";
    log.endLine(true);
}

} // namespace VeskCore

namespace VeskCore {

std::string Assert::sourcePath(const char* file)
{
    std::string path = file ? file : "";
    // A source compiled through a batch file of the build folder is named
    // through it: "build/src/X/unity/../../../../src/X/A.cpp".
    const std::size_t up = path.rfind("../");
    if (up != std::string::npos)
        path.erase(0, up + 3);
    // Keep the path from the checkout's "src" (or "tests") folder on.
    if (path.compare(0, 4, "src/") != 0 && path.compare(0, 6, "tests/") != 0) {
        std::size_t at = path.find("/src/");
        if (at == std::string::npos)
            at = path.find("/tests/");
        if (at != std::string::npos)
            path.erase(0, at + 1);
    }
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path;
}

void throwProgrammingError(const char* file, int line, const char* format, ...)
{
    char message[2048];
    va_list args;
    va_start(args, format);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    std::vsnprintf(message, sizeof message, format ? format : "", args);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    va_end(args);
    throw ProgrammingError(Assert::sourcePath(file) + "(" + std::to_string(line) + "): " + message);
}

} // namespace VeskCore
