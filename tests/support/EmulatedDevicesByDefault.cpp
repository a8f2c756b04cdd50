// Linked into the device suites only: when VESK_TEST_EMULATED_DEVICES names
// a count (0 to 16), the whole program starts on that many emulated devices
// instead of none. Each test may still install the backend it needs.
#include "Platform/Device/DeviceRuntime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
class EmulatedDevicesByDefault : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* text = std::getenv("VESK_TEST_EMULATED_DEVICES");
        if (!text || !*text)
            return;
        char* end = nullptr;
        const long count = std::strtol(text, &end, 10);
        ASSERT_TRUE(*end == '\0' && count >= 0 && count <= 16)
            << "VESK_TEST_EMULATED_DEVICES must be a count from 0 to 16, not \"" << text << "\"";
        Platform::Device::EmulatedConfig config;
        config.deviceCount = static_cast<int>(count);
        Platform::Device::useEmulatedBackend(config);
    }
};
[[maybe_unused]] ::testing::Environment* const gEmulatedDevices =
    ::testing::AddGlobalTestEnvironment(new EmulatedDevicesByDefault);
} // namespace
