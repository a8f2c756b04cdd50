#pragma once
// Error policy of the whole code base: two channels, every check uses one.
// 1. Input and option checks (bad arguments, bad files, bad settings):
//      VESK_CHECK(condition, failureValue, "format", args...);
//    writes the one "Warning: Assert failed at <source>(<line>): <message>"
//    log line, a developer line (Logger::beginDeveloperLine: the log file
//    has it, the user's log in the window does not), and returns
//    failureValue from the enclosing function. What the user must know is
//    said apart, in the caller's own words. Leave
//    failureValue empty in a void function: VESK_CHECK(ok, , "Invalid input.").
//    VESK_ASSERT(condition, ...) only logs and goes on, for the checks after
//    which the function is specified to carry on; VESK_FAIL("format", ...)
//    logs the same line unconditionally and goes on, in the branch that has
//    already found the input bad and returns or recovers by itself.
// 2. Programming errors (broken invariants, misuse that no input can cause):
//      VESK_THROW_CHECK(condition, "format", args...);
//    throws VeskCore::ProgrammingError with the same text. These are bugs:
//    nothing catches them to carry on.
//
// The source is the file's path from the checkout root without its
// extension ("src/VeskCore/Math/Fiore"), whatever folder the checkout is in.

#include <stdexcept>
#include <string>

namespace VeskCore {

class Assert {
public:
    Assert(bool condition, const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 5, 6)))
#endif
        ;

    // Limit of the text after "Warning: ".
    static constexpr int kMaxMessage = 4074;

    // "…/src/VeskCore/Math/Fiore.cpp" -> "src/VeskCore/Math/Fiore".
    static std::string sourcePath(const char* file);
};

// Thrown by VESK_THROW_CHECK.
class ProgrammingError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void throwProgrammingError(const char* file, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

} // namespace VeskCore

// Evaluates the message arguments only when the condition fails.
#define VESK_ASSERT(cond, ...)                                                           \
    do {                                                                                 \
        if (!(cond))                                                                     \
            ::VeskCore::Assert(false, ::VeskCore::Assert::sourcePath(__FILE__).c_str(), __LINE__, __VA_ARGS__);                  \
    } while (0)

#define VESK_FAIL(...) ::VeskCore::Assert(false, ::VeskCore::Assert::sourcePath(__FILE__).c_str(), __LINE__, __VA_ARGS__)

#define VESK_CHECK(cond, failureValue, ...)                                              \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            ::VeskCore::Assert(false, ::VeskCore::Assert::sourcePath(__FILE__).c_str(), __LINE__, __VA_ARGS__);                  \
            return failureValue;                                                         \
        }                                                                                \
    } while (0)

#define VESK_THROW_CHECK(cond, ...)                                                      \
    do {                                                                                 \
        if (!(cond))                                                                     \
            ::VeskCore::throwProgrammingError(__FILE__, __LINE__, __VA_ARGS__);          \
    } while (0)
