/*
 * Exercises the device layer on an emulated backend, and once with none installed. The fixture
 * installs the backend before each test; a test then sets its memory, versions or limits, makes
 * calls fail on purpose, and reads its call and launch counts beside the results of the MobCuda
 * calls. Failed allocations, copies and kernels surface as std::runtime_error, while queries
 * answer with neutral values such as -1, 0 or (1, 1, 1). The usable memory fraction is global
 * state, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include "DeviceSupport.h"
#include "MobCuda/MobCuda.h"
#include "MobCuda/MobDeviceImage.h"
#include "TestSupport.h"

#include <thread>

TEST_F(NoDevice, EveryQueryFallsBack)
{
    EXPECT_EQ(MobCuda::deviceCount(), 0);
    EXPECT_EQ(MobCuda::currentDevice(), -1);
    EXPECT_FALSE(MobCuda::setDevice(0));
    EXPECT_EQ(MobCuda::deviceName(0), "unknown");
    EXPECT_EQ(MobCuda::blockSize(0, 1024, 1024), MobCuda::Dim3(1, 1, 1));
    // Both start from 7, so that zeros prove they were written.
    std::size_t f = 7, t = 7;
    MobCuda::deviceMemoryInfo(0, f, t);
    EXPECT_EQ(f + t, 0u);
    EXPECT_THROW(MobCuda::deviceAlloc(16), std::runtime_error);
    EXPECT_THROW((MobDeviceImage<float>(4, 4, 1, 1, -1.0f, true)), std::runtime_error);
}

class TwoDevices : public EmulatedDevice {
    // SetUp calls this before it installs the backend, so the count is in place from the first
    // query.
    void configure(Dev::EmulatedConfig& c) override { c.deviceCount = 2; }
};

TEST_F(TwoDevices, QueriesAndSelection)
{
    EXPECT_EQ(MobCuda::deviceCount(), 2);
    EXPECT_EQ(MobCuda::currentDevice(), 0);
    EXPECT_TRUE(MobCuda::setDevice(1));
    EXPECT_EQ(MobCuda::currentDevice(), 1);
    EXPECT_FALSE(MobCuda::setDevice(2));
    EXPECT_FALSE(MobCuda::setDevice(-1));
    int seen = -2;
    std::thread([&] { seen = MobCuda::currentDevice(); }).join();
    EXPECT_EQ(seen, 0); // the current device is per thread
    EXPECT_EQ(MobCuda::deviceName(5), "unknown");
    EXPECT_EQ(MobCuda::deviceName(1), "Emulated Device 1");

    // Invalid indices give (1, 1, 1); 1024 threads give 32 x 32.
    EXPECT_EQ(MobCuda::blockSize(-1, 0, 0), MobCuda::Dim3(1, 1, 1));
    EXPECT_EQ(MobCuda::blockSize(2, 0, 0), MobCuda::Dim3(1, 1, 1));
    EXPECT_EQ(MobCuda::blockSize(0, 1024, 1024), MobCuda::Dim3(32, 32, 1));
    EXPECT_EQ(MobCuda::blockSize(0, 8, 0), MobCuda::Dim3(8, 32, 1));
    // The two sides multiply to the limit in each row: 16 * 8 = 128, 32 * 16 = 512, and 6 * 32 =
    // 192 for a limit that is no power of two. The limit changes between calls, so blockSize may
    // not remember an earlier answer.
    const std::pair<int, MobCuda::Dim3> table[] = {{128, {16, 8}}, {256, {16, 16}}, {512, {32, 16}}, {192, {6, 32}}};
    for (const auto& row : table) {
        backend->properties(1).maxThreadsPerBlock = row.first;
        EXPECT_EQ(MobCuda::blockSize(1, 0, 0), row.second) << row.first;
    }
    EXPECT_EQ(MobCuda::linearBlockSize(0, 100), MobCuda::Dim3(100, 1, 1));
    EXPECT_EQ(MobCuda::linearBlockSize(-1, 100), MobCuda::Dim3(1, 1, 1));
    // The extent is the quotient plus one: 1024 / 32 + 1 = 33, while 1000 / 32 gives 31 + 1 = 32.
    // An exact multiple thus gets one more block.
    EXPECT_EQ(MobCuda::gridExtent(1024, 32), 33u);
    EXPECT_EQ(MobCuda::gridExtent(1000, 32), 32u);
}

TEST_F(TwoDevices, MemoryInfoRestoresTheCurrentDevice)
{
    backend->setTotalMemory(1, std::size_t(3) << 20);
    backend->setFreeMemory(1, std::size_t(2) << 20);
    std::size_t f = 0, t = 0;
    MobCuda::deviceMemoryInfo(1, f, t);
    EXPECT_EQ(f, 2u);
    EXPECT_EQ(t, 3u);
    EXPECT_EQ(MobCuda::currentDevice(), 0);
    EXPECT_TRUE(MobCuda::isDeviceSuitable(1, 2, 6, 1));
    EXPECT_FALSE(MobCuda::isDeviceSuitable(1, 3, 6, 1));
    EXPECT_FALSE(MobCuda::isDeviceSuitable(1, 0, 6, 2));
    // 5.9 passes on this 6.1 device, as the major number decides before the minor one.
    EXPECT_TRUE(MobCuda::isDeviceCapable(0, 0, 5, 9));
}

TEST_F(EmulatedDevice, VersionsAndRuntimeCapabilities)
{
    int major = -1, minor = -1;
    backend->setDriverVersion(8000);
    MobCuda::driverVersion(major, minor);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 0);
    backend->injectFailure(Dev::Call::RuntimeGetVersion, Dev::ErrorUnknown);
    MobCuda::runtimeVersion(major, minor);
    // Both still held the driver's 8 and 0, so the failed query has to overwrite them.
    EXPECT_EQ(major * 10 + minor, 0);

    // 52 sets capability 5.2, and 500 expects major 5, minor 0. 6.1, 3.5 and 2.1 lose their minor
    // number in the same way, but 7.5 falls back to 2.0.
    const std::pair<int, int> cases[] = {{52, 500}, {61, 600}, {35, 300}, {75, 200}, {21, 200}};
    for (const auto& c : cases) {
        backend->properties(0).major = c.first / 10;
        backend->properties(0).minor = c.first % 10;
        MobCuda::runtimeCapabilities(0, major, minor);
        EXPECT_EQ(major * 100 + minor, c.second) << c.first;
    }
    backend->injectKernelFailure("RuntimeCapabilitiesCudaKernel", Dev::ErrorNoKernelImageForDevice);
    MobCuda::runtimeCapabilities(0, major, minor);
    EXPECT_EQ(major + minor, 0);
    EXPECT_EQ(MobCuda::currentDevice(), 0);
}

TEST_F(EmulatedDevice, DeviceMemoryRule)
{
    // The destructor also runs when FAIL returns early or an exception leaves the test, so the
    // changed fraction cannot reach the next one.
    struct Restore {
        ~Restore() { usableDeviceMemoryFraction = 0.0f; }
    } restore;
    backend->setTotalMemory(0, 1000);
    backend->setFreeMemory(0, 1000);
    // No fraction: the free memory is never queried.
    void* p = MobCuda::deviceAlloc(600);
    EXPECT_EQ(backend->callCount(Dev::Call::MemGetInfo), 0);
    MobCuda::deviceFree(p);
    // Fraction 0.75: the reserve is 250 bytes; 750 leaves exactly that.
    usableDeviceMemoryFraction = 0.75f;
    // The earlier 600 bytes were freed first, so 1000 are free again: taking 750 leaves the 250 in
    // reserve, while 751 would leave 249.
    p = MobCuda::deviceAlloc(750);
    MobCuda::deviceFree(p);
    try {
        MobCuda::deviceAlloc(751);
        // FAIL returns instead of throwing, so the handler below cannot swallow it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad alloc: not enough device memory");
    }
    std::size_t pitch = 0;
    EXPECT_THROW(MobCuda::deviceAllocPitch(751, 1, pitch), std::runtime_error);
    backend->injectFailure(Dev::Call::MemGetInfo, Dev::ErrorUnknown, 0, -1);
    // When the free memory cannot be queried, even one byte is refused.
    EXPECT_THROW(MobCuda::deviceAlloc(1), std::runtime_error);
    backend->clearFailures();
    // The runtime's own failure carries its text and clears the last error.
    usableDeviceMemoryFraction = 0.0f;
    try {
        MobCuda::deviceAlloc(5000);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "out of memory");
    }
    EXPECT_EQ(Dev::getLastError(), Dev::Success);
}

TEST_F(EmulatedDevice, CheckErrorLogsAndThrows)
{
    LogCapture log;
    EXPECT_NO_THROW(MobCuda::checkError(Dev::Success));
    try {
        MobCuda::checkError(Dev::ErrorLaunchFailure);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unspecified launch failure");
    }
    EXPECT_TRUE(log.contains("*** ERROR *** (unspecified launch failure)"));
    backend->injectFailure(Dev::Call::Memcpy, Dev::ErrorInvalidValue);
    int v = 1;
    void* d = MobCuda::deviceMallocChecked(4);
    EXPECT_THROW(MobCuda::copyHostToDeviceChecked(d, &v, 4), std::runtime_error);
    // The injected failure was used up by the first copy.
    EXPECT_NO_THROW(MobCuda::copyHostToDeviceChecked(d, &v, 4));
    MobCuda::freeChecked(d);
    // A kernel failure surfaces at the synchronisation after its launch.
    backend->injectKernelFailure("SetConstantCudaKernel", Dev::ErrorLaunchFailure);
    MobDeviceImage<float> img(4, 4, 1, 1, -1.0f, true);
    EXPECT_THROW(MobCuda::setConstant(img, 1.0f), std::runtime_error);
    EXPECT_NO_THROW(MobCuda::setConstant(img, 1.0f));
}

TEST_F(TwoDevices, DeviceReport)
{
    LogCapture log;
    MobCuda::logDeviceReport(0, false);
    const std::string t = log.text();
    // The index is printed from 1, so device 0 shows as 1/2.
    EXPECT_NE(t.find("CUDA device: 1/2"), std::string::npos);
    EXPECT_NE(t.find("CUDA device name: Emulated Device 0"), std::string::npos);
    EXPECT_NE(t.find("CUDA runtime version: 12.0"), std::string::npos);
    EXPECT_NE(t.find("CUDA threads properties: 1024x1024x64 (max: 1024)"), std::string::npos);
    EXPECT_NE(t.find("CUDA capabilities: 6.1"), std::string::npos);
    EXPECT_NE(t.find("CUDA runtime capabilities: 6.0"), std::string::npos);
    log.clear();
    MobCuda::logDeviceReport(1, true);
    EXPECT_NE(log.text().find("CUDA device               : 2/2"), std::string::npos);
}

TEST_F(EmulatedDevice, SetConstantLaunchesOncePerSlice)
{
    MobDeviceImage<unsigned long long> img(33, 5, 3, 2, 0, true);
    // Cleared after the image is made, so that only the work of setConstant is counted.
    backend->resetStatistics();
    MobCuda::setConstant(img, 77ull);
    EXPECT_EQ(backend->launchCount("SetConstantCudaKernel"), 3);
    EXPECT_EQ(backend->callCount(Dev::Call::DeviceSynchronize), 3);
    // 33 / 32 + 1 = 2 blocks across and 5 / 32 + 1 = 1 down; the two channels take no launches of
    // their own.
    EXPECT_EQ(backend->launches()[0].grid, MobCuda::Dim3(2, 1, 1));
    MobImage<unsigned long long> host(img);
    for (std::uint64_t i = 0; i < host.elementCount(); ++i)
        EXPECT_EQ(host.mData[i], 77ull);
}
