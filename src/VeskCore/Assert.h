#pragma once
// The check that reports a failed precondition or an unexpected failure as
// one "Warning: " log line. It never throws and never changes what the caller
// does next.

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
};

} // namespace VeskCore

// Evaluates the message arguments only when the condition fails.
#define VESK_ASSERT(cond, ...)                                                           \
    do {                                                                                 \
        if (!(cond))                                                                     \
            ::VeskCore::Assert(false, __FILE__, __LINE__, __VA_ARGS__);                  \
    } while (0)

#define VESK_FAIL(...) ::VeskCore::Assert(false, __FILE__, __LINE__, __VA_ARGS__)
