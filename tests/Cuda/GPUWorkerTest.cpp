/*
 * Checks a worker that runs queued commands in order on a thread of its own. Errors from pushed
 * commands are kept until synchronize() throws them, and destruction first runs what is still
 * queued. Gates made of a promise and a shared future hold the thread, so that the queue has a
 * known length.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Cuda/GPUWorker.h"
#include "Platform/Device/EmulatedBackend.h"

namespace Dev = Platform::Device;
using Cuda::GPUWorker;

namespace {

// Waits for the queue and turns a kept error into its text; an empty text means none. A second
// call shows whether the first one cleared the error.
std::string errorText(GPUWorker& worker)
{
    try {
        worker.synchronize();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(GPUWorker, CommandsQueuedTogetherRunAsOneBatchInOrder)
{
    GPUWorker worker(-1);
    EXPECT_EQ(worker.pendingCount(), 0u); // a CPU device queues nothing at start
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::vector<int> order;
    std::vector<unsigned> pendingSeen;
    // Blocks the worker's thread until the gate opens, so both later commands are surely still
    // waiting when the count of 3 is read.
    worker.push([open] { open.wait(); return Dev::Success; });
    for (int i = 0; i < 2; ++i)
        worker.push([&, i] {
            order.push_back(i);
            pendingSeen.push_back(worker.pendingCount());
            return Dev::Success;
        });
    EXPECT_EQ(worker.pendingCount(), 3u);
    gate.set_value();
    worker.synchronize();
    // The vectors need no lock: the worker's thread writes them, and they are read only after
    // synchronize().
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(pendingSeen, (std::vector<unsigned>{2, 1})); // each leaves the count when it has finished
    EXPECT_EQ(worker.pendingCount(), 0u);
}

TEST(GPUWorker, KeepsTheFirstErrorUntilSynchronize)
{
    GPUWorker worker(-2);
    worker.push([] { return Dev::Success; });
    worker.push([] { return Dev::Error(Dev::ErrorMemoryAllocation); });
    worker.push([] { return Dev::Error(Dev::ErrorLaunchFailure); });
    EXPECT_EQ(errorText(worker), "CUDA Error: out of memory");
    EXPECT_EQ(errorText(worker), "");
    // A command that throws counts as an unknown error; the thread goes on.
    worker.push([]() -> Dev::Error { throw std::runtime_error("boom"); });
    EXPECT_EQ(errorText(worker), "CUDA Error: unknown error");
    int ran = 0;
    worker.execute([&] { ++ran; return Dev::Success; });
    EXPECT_EQ(ran, 1);
}

TEST(GPUWorker, DestructionRunsThePendingCommands)
{
    std::atomic<int> ran{0};
    std::promise<void> gate;
    std::thread opener;
    {
        GPUWorker worker(-1);
        std::shared_future<void> open = gate.get_future().share();
        worker.push([open] { open.wait(); return Dev::Success; });
        worker.push([&] { ++ran; return Dev::Success; });
        worker.push([&] { ++ran; return Dev::Success; });
        // Opens the gate from outside after a delay, so the destructor is normally entered with
        // commands still waiting. Opening it after the block would deadlock, as the destructor
        // waits for them.
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.set_value();
        });
    }
    opener.join();
    EXPECT_EQ(ran.load(), 2);
}

TEST(GPUWorker, SelectsItsGpuOnItsThreadOrThrows)
{
    Dev::EmulatedConfig config;
    config.deviceCount = 2;
    Dev::useEmulatedBackend(config);
    {
        // The inner block ends the worker before the backend is switched.
        GPUWorker worker(1);
        int device = -1;
        worker.execute([&] { return Dev::getDevice(&device); });
        EXPECT_EQ(device, 1);
        // An id past the device count fails in the constructor without
        // leaving its thread behind.
        try {
            GPUWorker bad(3);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "CUDA Error: invalid device ordinal");
        }
    }
    Dev::useNoneBackend();
}
