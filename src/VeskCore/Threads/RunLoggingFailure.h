#pragma once
// Runs a background job's work so that nothing it throws leaves the job:
// the error is logged as "<what failed>: <reason>" and the result is empty.
#include <exception>
#include <optional>
#include <type_traits>

#include "VeskCore/Logger.h"

namespace VeskCore {

template <class Work>
auto runLoggingFailure(const char* whatFailed, Work&& work) -> std::optional<std::decay_t<decltype(work())>>
{
    try {
        return work();
    } catch (const std::exception& e) {
        logLine(whatFailed, ": ", e.what());
    } catch (...) {
        logLine(whatFailed, ": unknown error");
    }
    return std::nullopt;
}

} // namespace VeskCore
