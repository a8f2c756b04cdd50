#pragma once
// Shared helpers of the core library tests.
#include "VeskCore/Logger.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace VeskTest {

// Turns the logger's prefix off for the test's lifetime.
struct PlainLog {
    PlainLog()
    {
        VeskCore::Logger::instance().setShowTime(false);
        VeskCore::Logger::instance().setShowLineNumbers(false);
    }
    ~PlainLog() { VeskCore::Logger::instance().setShowTime(true); }
};

} // namespace VeskTest
