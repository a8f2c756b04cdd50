/*
 * Checks a pool that spreads the stages of workers over emulated GPUs (ids from 0) and CPU devices
 * (negative ids), with one CPU device held in reserve. Test workers record the devices they ran on
 * and answer with result codes, from which the pool decides whether to go on, retry, move the work
 * to another device or cancel everything. A test adds devices, pushes workers, calls run(), and
 * reads the records after it returns. Unless a worker is set to delete itself, the test owns it
 * and must keep it alive during the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cuda/HybridPool.h"
#include "Cuda/HybridWorker.h"
#include "Platform/Device/EmulatedBackend.h"
#include "support/LogCapture.h"
#include "VeskCore/Threads/Threads.h"

#include <omp.h>

namespace Dev = Platform::Device;
using Cuda::HybridPool;
using Cuda::HybridWorker;

namespace {

// Devices -2..3 as slots 0..5.
constexpr int kSlots = 6;
// Shifts a device id to an array index, so -2 becomes 0 and 3 becomes 5. There is no range check:
// -3 would give -1, so tests that count per slot must not use more than two CPU devices.
int slot(int device) { return device + 2; }

// Runs through stage 0 only; answers with `answer` per device, records the
// devices it ran on and how many jobs each device ran at once.
class ProbeWorker : public HybridWorker {
public:
    using Answer = std::function<unsigned(int device, int call)>;
    // The counters are optional, but busy and overlaps belong together: once busy is given,
    // overlaps is written without a check. Without an answer the worker returns 0.
    explicit ProbeWorker(Answer answer = Answer(), std::atomic<int>* busy = nullptr,
                         std::atomic<int>* overlaps = nullptr, std::atomic<int>* deleted = nullptr)
        : mAnswer(std::move(answer)), mBusy(busy), mOverlaps(overlaps), mDeleted(deleted)
    {
    }
    ~ProbeWorker() override
    {
        if (mDeleted)
            ++*mDeleted;
    }
    unsigned run() override
    {
        const int d = deviceId();
        // Only a GPU job has a selected device to compare. One mismatch keeps the flag false for
        // the rest of the worker's life.
        if (d >= 0) {
            int current = -1;
            Dev::getDevice(&current);
            selectedRight = selectedRight && current == d;
        }
        // fetch_add returns the count from before, so anything but 0 means that another job is on
        // this device right now.
        if (mBusy && mBusy[slot(d)].fetch_add(1) != 0)
            ++*mOverlaps;
        // Gives other threads a chance to run while this device is marked as busy, which makes an
        // overlap more likely to show.
        std::this_thread::yield();
        devices.push_back(d);
        // The call number starts at 0: the device is already recorded, so the first call sees size
        // 1 and passes 0.
        const unsigned result = mAnswer ? mAnswer(d, static_cast<int>(devices.size()) - 1) : 0u;
        if (mBusy)
            --mBusy[slot(d)];
        return result;
    }

    std::vector<int> devices;
    bool selectedRight = true;

private:
    Answer mAnswer;
    std::atomic<int>* mBusy;
    std::atomic<int>* mOverlaps;
    std::atomic<int>* mDeleted;
};

// Two named stages that record their order.
class StagedWorker : public HybridWorker {
public:
    explicit StagedWorker(std::atomic<int>* inProgress = nullptr, std::atomic<int>* most = nullptr)
        : mInProgress(inProgress), mMost(most)
    {
        // The stages run in the order in which they are added here.
        addStage(&StagedWorker::first, this, "Compute Keypoints");
        addStage(&StagedWorker::second, this, "Compute Descriptors");
    }
    unsigned run() override
    {
        // A 0 in the trace would show that the pool ran this method beside the named stages.
        trace.push_back(0);
        return 0;
    }
    // Counts the worker as in progress from here until second() ends, so the gap between its two
    // stages is included. The count is therefore the number of started but unfinished workers, not
    // of running jobs.
    unsigned first()
    {
        if (mInProgress) {
            const int now = ++*mInProgress;
            int seen = mMost->load();
            // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
            // as soon as another thread has stored a value at least as large as now.
            while (now > seen && !mMost->compare_exchange_weak(seen, now)) {
            }
        }
        trace.push_back(1);
        return 0;
    }
    unsigned second()
    {
        trace.push_back(2);
        if (mInProgress)
            --*mInProgress;
        return 0;
    }

    std::vector<int> trace;

private:
    std::atomic<int>* mInProgress;
    std::atomic<int>* mMost;
};

// Gives the code on a GPU and 0 on a CPU device, so work that is handed on succeeds once it
// reaches a CPU.
ProbeWorker::Answer onGpu(unsigned code)
{
    return [code](int device, int) { return device >= 0 ? code : 0u; };
}

} // namespace

// Installs an emulated backend with GPUs 0 and 1 for each test. The pools are local to the test
// bodies, so they are gone before TearDown removes the backend.
class HybridPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dev::EmulatedConfig config;
        config.deviceCount = 2;
        backend = &Dev::useEmulatedBackend(config);
    }
    void TearDown() override { Dev::useNoneBackend(); }

    Dev::EmulatedBackend* backend = nullptr;
};

TEST_F(HybridPoolTest, StartsWithTheReservedCpuDevice)
{
    HybridPool pool;
    EXPECT_EQ(pool.deviceIds(), std::vector<int>{-1});
    EXPECT_EQ(pool.reservedDeviceId(), -1);
    EXPECT_EQ(pool.getGpuCount(), 0u);
    EXPECT_EQ(pool.getCpuCount(), 0);
    // Adding a CPU device turns the reserved one into an ordinary one and reserves a new id below
    // it: -1 becomes ordinary and -2 is reserved. The CPU count covers the ordinary devices only.
    EXPECT_TRUE(pool.addCpuDevice());
    EXPECT_EQ(pool.deviceIds(), (std::vector<int>{-2, -1}));
    EXPECT_EQ(pool.reservedDeviceId(), -2);
    EXPECT_EQ(pool.getGpuCount(), 0u);
    EXPECT_EQ(pool.getCpuCount(), 1);
}

TEST_F(HybridPoolTest, AddsTheListedGpusThatQualify)
{
    // Lowers GPU 1 to capability 1.3 while GPU 0 keeps its own, so that the rows can tell the two
    // apart. A capability equal to the required one qualifies.
    backend->properties(1).major = 1;
    backend->properties(1).minor = 3;
    struct Row {
        const char* list;
        const char* capability;
        std::vector<int> gpus;
        int warnings;
    };
    const Row rows[] = {
        {"0 1 2 3", "2.0", {0}, 0},      // 1 is only 1.3; 2 and 3 do not exist
        {"0 1 2 3", "1.3", {0, 1}, 0},
        {"1 1", "", {1}, 0},             // no digits: 0.0; a repeated id once
        {"-1", "1.0", {}, 0},
        {"0", "6", {0}, 0},              // "6" is 6.0; the device is 6.1
        {"0", "6.2", {}, 0},
        {"x1 1x 99999999999", "1.0", {1}, 2}, // bad words are skipped with a warning
    };
    for (const Row& row : rows) {
        VeskTest::LogCapture log;
        HybridPool pool;
        // The call reports success even for rows in which no GPU qualifies, so the device list is
        // what has to be checked.
        EXPECT_TRUE(pool.addGpuDevices(row.list, row.capability));
        std::vector<int> gpus = pool.deviceIds();
        // Removes the CPU ids, since the reserved device is in the list of every pool.
        gpus.erase(std::remove_if(gpus.begin(), gpus.end(), [](int d) { return d < 0; }), gpus.end());
        EXPECT_EQ(gpus, row.gpus) << row.list << " / " << row.capability;
        EXPECT_EQ(pool.getGpuCount(), row.gpus.size());
        EXPECT_EQ(log.count("Warning: "), row.warnings) << log.text();
    }
    // A GPU that cannot be selected is refused with a warning.
    backend->injectFailure(Dev::Call::SetDevice, Dev::ErrorInitialization);
    VeskTest::LogCapture log;
    HybridPool pool;
    EXPECT_FALSE(pool.addGpuDevice(0, "1.0"));
    EXPECT_TRUE(log.contains("CUDA Error: initialization error")) << log.text();
    EXPECT_TRUE(pool.addGpuDevice(0, "1.0"));
}

TEST_F(HybridPoolTest, EveryJobRunsOnceAndOneAtATimePerDevice)
{
    std::atomic<int> busy[kSlots] = {};
    std::atomic<int> overlaps{0}, deleted{0};
    HybridPool pool;
    pool.addGpuDevices("0 1", "2.0");
    pool.addCpuDevice(); // -1 ordinary, -2 reserved
    ASSERT_EQ(pool.getGpuCount(), 2u);
    ASSERT_EQ(pool.getCpuCount(), 1);
    std::vector<std::unique_ptr<ProbeWorker>> kept;
    for (int i = 0; i < 500; ++i) {
        auto* w = new ProbeWorker(ProbeWorker::Answer(), busy, &overlaps, &deleted);
        // Every second worker deletes itself, 250 of the 500. Those cannot be read after the run,
        // so the checks per worker use the kept ones, and the counter stands for the others.
        if (i % 2) {
            w->setAutoDelete(true);
        } else {
            kept.emplace_back(w);
        }
        pool.pushTask(w);
    }
    // A null task is ignored: the run still ends with all jobs done.
    pool.pushTask(nullptr);
    pool.run();
    EXPECT_TRUE(pool.allJobsDone());
    EXPECT_EQ(overlaps.load(), 0);
    // Read before kept is cleared, so it counts just the workers that the pool deleted.
    EXPECT_EQ(deleted.load(), 250);
    std::vector<int> perDevice(kSlots, 0);
    for (const auto& w : kept) {
        ASSERT_EQ(w->devices.size(), 1u);
        ++perDevice[slot(w->devices[0])];
        EXPECT_TRUE(w->selectedRight);
    }
    EXPECT_EQ(perDevice[slot(-2)], 0); // the reserved device takes nothing
    kept.clear();
}

TEST_F(HybridPoolTest, StagesOfAWorkerRunInOrder)
{
    HybridPool pool;
    pool.addGpuDevices("0 1", "2.0");
    pool.addCpuDevice();
    std::vector<std::unique_ptr<StagedWorker>> workers;
    for (int i = 0; i < 40; ++i) {
        workers.emplace_back(new StagedWorker);
        pool.pushTask(workers.back().get());
    }
    pool.run();
    EXPECT_TRUE(pool.allJobsDone());
    for (const auto& w : workers)
        EXPECT_EQ(w->trace, (std::vector<int>{1, 2})); // stage 0 (run) is not a job
}

TEST_F(HybridPoolTest, MaximumOfActiveTasksBoundsStartedWorkers)
{
    std::atomic<int> inProgress{0}, most{0};
    HybridPool pool;
    pool.addCpuDevice();
    pool.addCpuDevice(); // -1 and -2 ordinary, -3 reserved
    // Two ordinary devices could have two workers under way at once. With a limit of 1, the second
    // must wait until the first has finished both of its stages, not just one.
    pool.setMaxActiveTasks(1);
    std::vector<std::unique_ptr<StagedWorker>> workers;
    for (int i = 0; i < 20; ++i) {
        workers.emplace_back(new StagedWorker(&inProgress, &most));
        pool.pushTask(workers.back().get());
    }
    pool.run();
    EXPECT_TRUE(pool.allJobsDone());
    EXPECT_EQ(most.load(), 1);
}

TEST_F(HybridPoolTest, LogsAtLevelsOneAndTwo)
{
    const struct {
        int level;
        bool policy, trace;
    } rows[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& row : rows) {
        VeskTest::LogCapture log;
        HybridPool pool;
        pool.setMode(row.level);
        pool.addGpuDevices("0 1", "2.0");
        pool.addCpuDevice();
        StagedWorker staged;
        // Its stage has no name, so its log lines lack the part in parentheses that the staged
        // worker's lines have.
        ProbeWorker failing(onGpu(245));
        pool.pushTask(&failing); // first pick: GPU 1
        pool.pushTask(&staged);  // then GPU 0
        pool.run();
        // The messages build up with the level: none at 0, the decisions about failed jobs from 1
        // on, and the trace of each function at 2 as well.
        EXPECT_EQ(log.contains("[GPU 1] run same jobs on another GPU"), row.policy) << log.text();
        EXPECT_EQ(log.contains("*** DEBUG *** "), row.trace);
        if (row.trace) {
            EXPECT_TRUE(log.contains("[GPU 1] *** DEBUG *** push function")) << log.text(); // unnamed stage
            EXPECT_TRUE(log.contains("[GPU 1] *** DEBUG *** begin function"));
            EXPECT_TRUE(log.contains("[GPU 0] (Compute Keypoints) *** DEBUG *** push function"));
            EXPECT_TRUE(log.contains("[GPU 0] (Compute Keypoints) *** DEBUG *** begin function"));
            EXPECT_TRUE(log.contains("[GPU 0] *** DEBUG *** end function")); // released: no name
            EXPECT_TRUE(log.contains("] (Compute Descriptors) *** DEBUG *** begin function"));
        }
        if (row.level == 0) {
            EXPECT_FALSE(log.contains("[GPU ") || log.contains("[CPU ")) << log.text();
        }
    }
}

TEST_F(HybridPoolTest, GpuFailureMovesTheWorkOnFromGpuToGpuToCpu)
{
    // A stage that fails with 245 on every GPU: GPU 1 goes first, then the
    // other GPU, then an ordinary CPU device, or the reserved one when the
    // pool has none.
    const struct {
        bool ordinaryCpu;
        std::vector<int> devices;
        bool enablesReserved;
    } rows[] = {{true, {1, 0, -1}, false}, {false, {1, 0, -1}, true}};
    for (const auto& row : rows) {
        VeskTest::LogCapture log;
        HybridPool pool;
        pool.setMode(1);
        pool.addGpuDevices("0 1", "2.0");
        if (row.ordinaryCpu)
            pool.addCpuDevice();
        // The expected last device is -1 in both rows, but in different roles. With an ordinary
        // CPU device the reserved one is -2; without one, -1 is itself the reserved device.
        // Comparing with this id tells the two cases apart.
        const int reserved = pool.reservedDeviceId();
        ProbeWorker worker(onGpu(245));
        // Registers run() again as a named stage, so that it is scheduled under that name and the
        // name appears in the log.
        worker.addStep("Compute Keypoints", &ProbeWorker::run);
        pool.pushTask(&worker);
        pool.run();
        EXPECT_TRUE(pool.allJobsDone());
        EXPECT_EQ(worker.devices, row.devices);
        EXPECT_EQ(worker.devices.back() == reserved, !row.ordinaryCpu);
        EXPECT_TRUE(log.contains("[GPU 1] (Compute Keypoints) run same jobs on another GPU")) << log.text();
        EXPECT_TRUE(log.contains("[GPU 0] (Compute Keypoints) run same jobs on CPU"));
        EXPECT_EQ(log.contains("[GPU 0] (Compute Keypoints) enable reserved CPU device"), row.enablesReserved);
    }
}

TEST_F(HybridPoolTest, TheReservedDeviceRunsAlone)
{
    // The first stage fails on the GPUs and moves to the reserved device
    // (the pool has no ordinary CPU device); the second stage may run on the
    // GPUs, but not while the reserved device works.
    std::atomic<int> running[kSlots] = {};
    std::atomic<int> together{0};
    struct Worker : HybridWorker {
        std::atomic<int>* running;
        std::atomic<int>* together;
        std::vector<int> devices;
        Worker(std::atomic<int>* r, std::atomic<int>* t) : running(r), together(t)
        {
            addStep("Compute Keypoints", &Worker::first);
            addStep("Compute Descriptors", &Worker::second);
        }
        // Marks its device as running and then looks at the other slots. Two GPUs working side by
        // side are fine; it counts as a violation only if this job or one of the others is on the
        // reserved device -1.
        unsigned stage(unsigned onGpu)
        {
            const int d = deviceId();
            ++running[slot(d)];
            int others = 0;
            for (int s = 0; s < kSlots; ++s)
                others += s != slot(d) ? running[s].load() : 0;
            if (others != 0 && (d == -1 || running[slot(-1)] != 0))
                ++*together;
            std::this_thread::yield();
            devices.push_back(d);
            --running[slot(d)];
            // The code given applies on a GPU only; on the reserved device the stage succeeds.
            return d >= 0 ? onGpu : 0u;
        }
        unsigned first() { return stage(245); }
        unsigned second() { return stage(0); }
    };
    HybridPool pool;
    pool.addGpuDevices("0 1", "2.0");
    ASSERT_EQ(pool.reservedDeviceId(), -1);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 10; ++i) {
        workers.emplace_back(new Worker(running, &together));
        pool.pushTask(workers.back().get());
    }
    pool.run();
    EXPECT_TRUE(pool.allJobsDone());
    EXPECT_EQ(together.load(), 0);
    for (const auto& w : workers) {
        // The first stage may try GPUs before it reaches the reserved device, so the length
        // varies, for example 1, 0, -1, 0. Only the last two entries are fixed, and reading them
        // needs at least two.
        ASSERT_GE(w->devices.size(), 2u);
        EXPECT_EQ(w->devices[w->devices.size() - 2], -1); // the first stage, at last
        EXPECT_GE(w->devices.back(), 0);                  // the second stage
    }
}

TEST_F(HybridPoolTest, CpuOnlyResultMovesEveryJobOfTheNameToTheCpu)
{
    VeskTest::LogCapture log;
    HybridPool pool;
    pool.setMode(1);
    pool.addGpuDevices("0 1", "2.0");
    pool.addCpuDevice();
    std::vector<std::unique_ptr<ProbeWorker>> workers;
    for (int i = 0; i < 6; ++i) {
        // The result 85 concerns the stage name, not just the one worker: jobs of that name which
        // are still queued go to the CPU without trying a GPU.
        workers.emplace_back(new ProbeWorker(onGpu(85)));
        workers.back()->addStep("Compute Descriptors", &ProbeWorker::run);
        pool.pushTask(workers.back().get());
    }
    pool.run();
    EXPECT_TRUE(pool.allJobsDone());
    for (const auto& w : workers) {
        ASSERT_FALSE(w->devices.empty());
        EXPECT_EQ(w->devices.back(), -1);
        // A worker has two entries if it was already given to a GPU when the name was moved, and
        // one if it went straight to the CPU.
        EXPECT_LE(w->devices.size(), 2u); // at most one GPU attempt
    }
    EXPECT_TRUE(log.contains("(Compute Descriptors) run same jobs on CPU")) << log.text();
    // The pool has an ordinary CPU device, so the reserved one is not needed.
    EXPECT_FALSE(log.contains("enable reserved CPU device"));
}

TEST_F(HybridPoolTest, AbortCancelsEveryQueuedJob)
{
    // One ordinary device, so the other workers are still queued when the
    // first one answers.
    const struct {
        ProbeWorker::Answer answer;
        const char* logged;
    } rows[] = {
        {[](int, int) { return 3u; }, nullptr},
        {[](int, int) -> unsigned { throw std::runtime_error("disk gone"); }, "[CPU 0] disk gone"},
    };
    for (const auto& row : rows) {
        VeskTest::LogCapture log;
        HybridPool pool;
        pool.setMode(1);
        pool.addCpuDevice();
        ProbeWorker first(row.answer);
        std::vector<std::unique_ptr<ProbeWorker>> rest;
        // Pushed before the rest, and with a single device taking jobs it is the one that runs
        // first.
        pool.pushTask(&first);
        for (int i = 0; i < 5; ++i) {
            rest.emplace_back(new ProbeWorker);
            pool.pushTask(rest.back().get());
        }
        pool.run();
        EXPECT_FALSE(pool.allJobsDone());
        EXPECT_EQ(first.devices.size(), 1u);
        for (const auto& w : rest)
            EXPECT_TRUE(w->devices.empty());
        // The log numbers CPU devices from 0, so device -1 appears as CPU 0.
        EXPECT_TRUE(log.contains("[CPU 0] cancel all jobs")) << log.text();
        if (row.logged) {
            EXPECT_TRUE(log.contains(row.logged)) << log.text();
        }
    }
}

TEST_F(HybridPoolTest, CpuResultsRetryOrFailWithoutPolicy)
{
    VeskTest::LogCapture log;
    HybridPool pool;
    pool.setMode(1);
    pool.addCpuDevice();
    // 5 (failed, retry) once: queued again on the same devices.
    ProbeWorker retried([](int, int call) { return call == 0 ? 5u : 0u; });
    pool.pushTask(&retried);
    // 1 (failed) in the first stage: the second never starts.
    struct FailsFirst : HybridWorker {
        FailsFirst()
        {
            addStep("one", &FailsFirst::one);
            addStep("two", &FailsFirst::two);
        }
        unsigned one() { ++ones; return 1; }
        unsigned two() { ++twos; return 0; }
        int ones = 0, twos = 0;
    } failing;
    pool.pushTask(&failing);
    pool.run();
    EXPECT_EQ(retried.devices, (std::vector<int>{-1, -1}));
    EXPECT_EQ(failing.ones, 1);
    EXPECT_EQ(failing.twos, 0);
    // The retried worker finished, but the failed one leaves its second stage undone, which is
    // enough to make this false.
    EXPECT_FALSE(pool.allJobsDone());
    EXPECT_FALSE(log.contains("] ")) << log.text(); // no policy line on a CPU device
}

TEST_F(HybridPoolTest, NothingRunsWhenOnlyTheReservedDeviceExists)
{
    // Declared outside the block, since the pool's destructor still causes it to be written.
    std::atomic<int> deleted{0};
    {
        HybridPool pool;
        auto* w = new ProbeWorker(ProbeWorker::Answer(), nullptr, nullptr, &deleted);
        w->setAutoDelete(true);
        pool.pushTask(w);
        // The reserved device takes no job by itself, so run() has to return instead of waiting
        // for one that could take the work.
        pool.run();
        EXPECT_FALSE(pool.allJobsDone()); // the job never started
        EXPECT_EQ(deleted.load(), 0);
    }
    EXPECT_EQ(deleted.load(), 1); // the pool's destruction deletes it
}

TEST(HybridPoolWithoutDevices, RunsEverythingOnCpuDevices)
{
    // Without a device backend the listed ids name no existing GPU, so adding them leaves the GPU
    // count at 0 and the CPU device takes all the jobs.
    Dev::useNoneBackend();
    HybridPool pool;
    pool.addGpuDevices("0 1 2 3", "2.0");
    EXPECT_EQ(pool.getGpuCount(), 0u);
    pool.addCpuDevice();
    std::vector<std::unique_ptr<ProbeWorker>> workers;
    for (int i = 0; i < 20; ++i) {
        workers.emplace_back(new ProbeWorker);
        pool.pushTask(workers.back().get());
    }
    pool.run();
    EXPECT_TRUE(pool.allJobsDone());
    for (const auto& w : workers)
        EXPECT_EQ(w->devices, std::vector<int>{-1});
}

// Jobs on CPU devices side by side share the thread budget: each runs its
// OpenMP regions with the budget over the number of CPU devices that take
// jobs (at least one thread), so that the devices together keep to it.
TEST(HybridPool, CpuJobsShareTheThreadBudget)
{
    VeskCore::Threads::setNumThreads(8);
    // With a budget of 8, the devices get 8, 4 and 2 threads each; for 16 devices 8 / 16 is 0 and
    // the minimum of 1 applies.
    for (const int devices : {1, 2, 4, 16}) {
        SCOPED_TRACE(devices);
        HybridPool pool;
        // The pool holds one reserved CPU device beyond these. It does not count in the division,
        // so a single ordinary device still gets all 8 threads.
        for (int i = 0; i < devices; ++i)
            pool.addCpuDevice();
        std::vector<std::unique_ptr<ProbeWorker>> workers;
        std::atomic<int> threads{0};
        // Six jobs do not occupy 16 devices, yet each still gets 1 thread: the budget is divided
        // by the devices, not by the jobs at hand.
        for (int k = 0; k < 6; ++k) {
            workers.emplace_back(new ProbeWorker([&threads](int, int) {
                // Asked inside the job because OpenMP keeps this setting per thread; the test's
                // own thread could give another number.
                threads = omp_get_max_threads();
                return 0u;
            }));
            pool.pushTask(workers.back().get());
        }
        pool.run();
        EXPECT_EQ(threads.load(), std::max(1, 8 / devices));
    }
    // The budget outlives the pools, so it is set anew here to keep the 8 from reaching tests that
    // run later in the same process.
    VeskCore::Threads::setMaxNumThreads();
}
