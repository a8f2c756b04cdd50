#pragma once
// Fixtures that install a device backend for one test.
#include <gtest/gtest.h>

#include "MobCuda/MobImagePool.h"
#include "Platform/Device/EmulatedBackend.h"

namespace Dev = Platform::Device;

// Called before the backend changes (the image pool drops its items).
inline void releasePooledDeviceItems() { MobImagePool::release(-2); }

class EmulatedDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        releasePooledDeviceItems();
        Dev::EmulatedConfig config;
        configure(config);
        backend = &Dev::useEmulatedBackend(config);
    }
    void TearDown() override
    {
        releasePooledDeviceItems();
        Dev::useNoneBackend();
    }
    virtual void configure(Dev::EmulatedConfig&) {}
    Dev::EmulatedBackend* backend = nullptr;
};

class NoDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        releasePooledDeviceItems();
        Dev::useNoneBackend();
    }
};
