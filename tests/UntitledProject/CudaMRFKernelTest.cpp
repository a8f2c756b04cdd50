/*
 * Runs kernels, argument packing and the device record against the emulated backend. The two
 * kernels at the top are plain functions: one stores what its first block received in a global,
 * the other computes an image that a test reads back. A test fills a Kernel with arguments and
 * sizes, launches it, then compares the global or the output buffer with what was passed in. The
 * backend is global state, so the tests that touch device memory hold an EmulatedRuntime ahead of
 * their device objects, and gReceived.blocks is set to 0 before each launch whose blocks are
 * counted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "MobCuda/MobDeviceImage.h"
#include "Platform/Device/DeviceRuntime.h"
#include "Platform/Device/EmulatedBackend.h"
#include "UntitledProject/CudaMRFDevice.h"
#include "UntitledProject/CudaMRFKernel.h"

namespace {

namespace Dev = Platform::Device;

// Selects the emulated backend on construction and the none backend on destruction. Locals die in
// reverse order, so it must be the first object of a test: images and devices declared after it
// then release their memory while the backend is still in place.
struct EmulatedRuntime {
    Dev::EmulatedBackend& backend = Dev::useEmulatedBackend();
    ~EmulatedRuntime() { Dev::useNoneBackend(); }
};

// What the grid kernel's blocks received.
struct Received {
    // Counts the blocks that ran. It is atomic so that the count holds even when blocks run on
    // several threads; the other fields are plain because a single block writes them.
    std::atomic<int> blocks{0};
    unsigned a = 0, b = 0, c = 0, last = 0;
    float *p = nullptr, *q = nullptr, *r = nullptr, *s = nullptr;
    const float* imageData = nullptr;
    unsigned width = 0, height = 0, channels = 0, pitch = 0;
    float undefined = 0.0f;
};
// Outlives each test. The tests reset only the block count, so the other fields keep the values of
// the last launch that reached the kernel.
Received gReceived;

// The parameters mix 4-byte numbers, 8-byte pointers and the image handle, so one wrong offset
// shifts what follows it. Their order must match the addArgument calls in gridKernelWith. The last
// number sits behind the image and shows whether the whole handle was stepped over.
void gridKernel(const Dev::BlockContext& ctx, unsigned a, unsigned b, unsigned c, float* p, float* q, float* r,
                MobDeviceImage<float> image, float* s, unsigned last)
{
    // With a grid depth of 1 exactly one block passes this test, which leaves the plain fields
    // with one writer.
    if (ctx.blockIdx.x == 0 && ctx.blockIdx.y == 0) {
        gReceived.a = a;
        gReceived.b = b;
        gReceived.c = c;
        gReceived.p = p;
        gReceived.q = q;
        gReceived.r = r;
        gReceived.s = s;
        gReceived.last = last;
        gReceived.imageData = image.data();
        gReceived.width = image.width();
        gReceived.height = image.height();
        gReceived.channels = image.channels();
        gReceived.pitch = image.pitch();
        gReceived.undefined = image.undefinedValue();
    }
    // Outside the condition, so blocks that record nothing are counted too.
    ++gReceived.blocks;
}

// Writes label + 1 of every pixel into the output: a kernel that does work.
void dataKernel(const Dev::BlockContext& ctx, MobDeviceImage<float> cost, MobDeviceImage<unsigned char> labels,
                MobDeviceImage<float> out)
{
    // The body runs for the threads of one block. The label of a pixel is the index into its cost
    // channels, and the cost found there is what goes to the output.
    ctx.threads([&](const Dev::Dim3& t) {
        // Block index times block size plus the thread's place in the block gives the pixel: block
        // 1 of width 32 and thread 3 give x = 35.
        const unsigned x = ctx.blockIdx.x * ctx.blockDim.x + t.x, y = ctx.blockIdx.y * ctx.blockDim.y + t.y;
        // Blocks may reach past the image. For a 4 x 3 output, threads with x of 4 or more, or y
        // of 3 or more, must write nothing.
        if (x < out.width() && y < out.height())
            *out.pixel(x, y) = cost.pixel(x, y)[*labels.pixel(x, y)];
    });
}

// Builds the launch that several tests share. The buffer needs at least four floats, since
// addresses up to buffer + 3 are passed; the kernel only records them and reads nothing through
// them.
CudaMRF::Kernel gridKernelWith(float* buffer, const MobDeviceImage<float>& image)
{
    CudaMRF::Kernel k("OptimizeGridKernel", &gridKernel);
    k.addArgument(7u);
    k.addArgument(8u);
    k.addArgument(9u);
    // Each pointer argument has a different address, so two swapped arguments would show up in the
    // comparison.
    k.addArgument(buffer);
    k.addArgument(buffer + 1);
    k.addArgument(buffer + 2);
    k.addArgument(image);
    k.addArgument(buffer + 3);
    k.addArgument(11u);
    // 3 x 2 x 1 makes six blocks, the number the launch test expects to be counted.
    k.setGridSize(CudaMRF::Dim3(3, 2, 1));
    k.setBlockSize(CudaMRF::Dim3(16, 8, 1));
    return k;
}

} // namespace

TEST(CudaMRFKernel, BlobsHaveTheirSizesAndAlignments)
{
    EmulatedRuntime emulated;
    const MobDeviceImage<float> f(5, 4, 1, 2, -1.0f, true);
    const MobDeviceImage<unsigned char> u(5, 4, 1, 1, 255, false);
    float x = 0.0f;
    unsigned char y = 0;
    struct Case {
        CudaMRF::ArgumentBlob blob;
        std::size_t size, alignment;
    } cases[] = {{CudaMRF::makeArgument(-3), 4, 4},        {CudaMRF::makeArgument(3u), 4, 4},
                 {CudaMRF::makeArgument(&x), 8, 8},        {CudaMRF::makeArgument(&y), 8, 8},
                 {CudaMRF::makeArgument(f), 48, 8},        {CudaMRF::makeArgument(u), 48, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.blob.size(), c.size);
        EXPECT_EQ(c.blob.alignment(), c.alignment);
    }
    // The image blob is the handle by value: base, data, counter, then the
    // no-data value, sides, channels and pitch.
    const CudaMRF::ArgumentBlob blob = CudaMRF::makeArgument(f);
    CudaMRF::DeviceImageArgument a;
    // The blob holds raw bytes; copying them into a real struct avoids reading through a cast
    // pointer of the wrong type or alignment.
    std::memcpy(&a, blob.data(), sizeof a);
    EXPECT_EQ(a.base, reinterpret_cast<std::uintptr_t>(f.base()));
    EXPECT_EQ(a.data, reinterpret_cast<std::uintptr_t>(f.data()));
    EXPECT_EQ(a.counter, reinterpret_cast<std::uintptr_t>(f.counterAddress()));
    EXPECT_NE(a.counter, 0u);
    float undefined;
    // The no-data value travels as bits, so it is copied into a float rather than converted.
    std::memcpy(&undefined, &a.undefinedValue, 4);
    EXPECT_EQ(undefined, -1.0f);
    EXPECT_EQ(a.width, 5u);
    EXPECT_EQ(a.height, 4u);
    EXPECT_EQ(a.slices, 1u);
    EXPECT_EQ(a.channels, 2u);
    EXPECT_EQ(a.pitch, f.pitch());
    // A row holds 5 pixels of 2 floats, 40 bytes. Padding may make the pitch larger but never
    // smaller.
    EXPECT_GE(a.pitch, 40u);
}

// Builds the same argument list a second time as blobs to check the offsets, then launches the
// kernel to check that the values arrive intact.
TEST(CudaMRFKernel, LaunchPlacesArgumentsAtAlignedOffsets)
{
    EmulatedRuntime emulated;
    std::vector<float> host(4);
    float* buffer = static_cast<float*>(MobCuda::deviceAlloc(4 * sizeof(float)));
    const MobDeviceImage<float> image(6, 3, 1, 2, -2.0f, true);
    CudaMRF::Kernel k = gridKernelWith(buffer, image);
    std::vector<CudaMRF::ArgumentBlob> blobs;
    // The blobs must follow the order in gridKernelWith, or the offsets would describe another
    // signature.
    for (unsigned v : {7u, 8u, 9u})
        blobs.push_back(CudaMRF::makeArgument(v));
    for (int i = 0; i < 3; ++i)
        blobs.push_back(CudaMRF::makeArgument(buffer + i));
    blobs.push_back(CudaMRF::makeArgument(image));
    blobs.push_back(CudaMRF::makeArgument(buffer + 3));
    blobs.push_back(CudaMRF::makeArgument(11u));
    // Each offset is the end of the previous argument rounded up to the next alignment. The three
    // numbers end at 12, which moves the first pointer to 16; the image starts at 40 and its 48
    // bytes end at 88, where the fourth pointer fits without a gap.
    EXPECT_EQ(CudaMRF::argumentOffsets(blobs), (std::vector<std::size_t>{0, 4, 8, 16, 24, 32, 40, 88, 96}));

    gReceived.blocks = 0;
    k.launch();
    EXPECT_EQ(gReceived.blocks.load(), 6);
    EXPECT_EQ(gReceived.a, 7u);
    EXPECT_EQ(gReceived.b, 8u);
    EXPECT_EQ(gReceived.c, 9u);
    EXPECT_EQ(gReceived.p, buffer);
    EXPECT_EQ(gReceived.q, buffer + 1);
    EXPECT_EQ(gReceived.r, buffer + 2);
    EXPECT_EQ(gReceived.s, buffer + 3);
    EXPECT_EQ(gReceived.last, 11u);
    EXPECT_EQ(gReceived.imageData, image.data());
    EXPECT_EQ(gReceived.width, 6u);
    EXPECT_EQ(gReceived.height, 3u);
    EXPECT_EQ(gReceived.channels, 2u);
    EXPECT_EQ(gReceived.pitch, image.pitch());
    EXPECT_EQ(gReceived.undefined, -2.0f);
    // The newest record is at the back, so this is the launch made just above.
    const Dev::LaunchRecord& launch = emulated.backend.launches().back();
    EXPECT_EQ(launch.kernel, "OptimizeGridKernel");
    EXPECT_EQ(launch.grid, Dev::Dim3(3, 2, 1));
    EXPECT_EQ(launch.block, Dev::Dim3(16, 8, 1));
    EXPECT_EQ(launch.sharedBytes, 0u);
    MobCuda::deviceFree(buffer);
}

// Makes each step of a launch fail in turn. The launch must throw, no block may run, and no error
// may stay behind.
TEST(CudaMRFKernel, FailedStepsThrowBeforeTheKernelRuns)
{
    EmulatedRuntime emulated;
    float* buffer = static_cast<float*>(MobCuda::deviceAlloc(4 * sizeof(float)));
    const MobDeviceImage<float> image(6, 3, 1, 2, -2.0f, false);
    struct Case {
        const char* what;
        Dev::Call call;
        // Number of matching calls let through before the failure. With 6, the three numbers and
        // three pointers are set up and the seventh argument, the image, fails.
        int skip;
    } cases[] = {{"configuration", Dev::Call::ConfigureCall, 0},
                 {"first argument", Dev::Call::SetupArgument, 0},
                 {"image argument", Dev::Call::SetupArgument, 6},
                 {"launch", Dev::Call::Launch, 0}};
    for (const Case& c : cases) {
        // A new kernel for each case, so nothing from a failed launch carries over.
        CudaMRF::Kernel k = gridKernelWith(buffer, image);
        emulated.backend.injectFailure(c.call, Dev::ErrorLaunchOutOfResources, c.skip);
        gReceived.blocks = 0;
        EXPECT_THROW(k.launch(), std::runtime_error) << c.what;
        EXPECT_EQ(gReceived.blocks.load(), 0) << c.what;
        // An error left pending here would surface in the next case and blame the wrong step.
        EXPECT_EQ(Dev::getLastError(), Dev::Success) << c.what;
    }
    // An argument list that does not fit the signature never launches.
    CudaMRF::Kernel k = gridKernelWith(buffer, image);
    // Replaces the nine arguments with one number, which cannot fill the kernel's parameter list.
    k.clearArguments();
    k.addArgument(1u);
    gReceived.blocks = 0;
    EXPECT_THROW(k.launch(), std::runtime_error);
    EXPECT_EQ(gReceived.blocks.load(), 0);
    // A kernel that fails shows its error through the last-error check.
    emulated.backend.injectKernelFailure("OptimizeGridKernel", Dev::ErrorLaunchFailure);
    CudaMRF::Kernel failing = gridKernelWith(buffer, image);
    try {
        failing.launch();
        // Reached only if launch returns normally. The try block is used instead of EXPECT_THROW
        // because the message is checked as well.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), Dev::errorString(Dev::ErrorLaunchFailure));
    }
    MobCuda::deviceFree(buffer);
}

// Follows one device record through allocation, copies, refused and failed releases, a kernel run
// and a job. The steps build on each other: the byte counts depend on which buffers are still
// held.
TEST(CudaMRFDevice, RecordTracksItsAllocationsAndRunsKernels)
{
    EmulatedRuntime emulated;
    CudaMRF::Device device(0, Dev::EmulatedConfig::defaultProperties());
    EXPECT_EQ(device.allocatedBytes(), 0u);
    void* a = device.allocate(1000);
    void* b = device.allocate(24);
    // 1000 + 24: the record counts the requested bytes, without rounding.
    EXPECT_EQ(device.allocatedBytes(), 1024u);
    EXPECT_EQ(device.tracker().count(), 2u);
    EXPECT_EQ(device.tracker().owner(), &device);

    // Fill, copy back, copy between buffers.
    device.fill(a, 0x5a, 1000);
    std::vector<unsigned char> host(1000);
    device.copyDeviceToHost(host.data(), a, 1000);
    EXPECT_EQ(host[0], 0x5a);
    EXPECT_EQ(host[999], 0x5a);
    const std::vector<unsigned char> pattern{1, 2, 3, 4};
    device.copyHostToDevice(b, pattern.data(), 4);
    device.copyDeviceToDevice(a, b, 4);
    device.copyDeviceToHost(host.data(), a, 8);
    // Four bytes were copied over the fill, so the fifth must still be 0x5a; a copy that ran too
    // far would change it.
    EXPECT_EQ(std::vector<unsigned char>(host.begin(), host.begin() + 5), (std::vector<unsigned char>{1, 2, 3, 4, 0x5a}));
    device.clear(a, 1000);
    device.copyDeviceToHost(host.data(), a, 1000);
    // This byte was 0x5a after the first copy back, so a zero proves that both the clear and the
    // new copy took place.
    EXPECT_EQ(host[500], 0);

    device.release(a);
    EXPECT_EQ(device.allocatedBytes(), 24u);
    // Releasing null is accepted and changes nothing.
    device.release(nullptr);
    EXPECT_EQ(device.allocatedBytes(), 24u);
    // An address the record did not hand out is refused and kept.
    void* foreign = MobCuda::deviceAlloc(16);
    EXPECT_THROW(device.release(foreign), std::runtime_error);
    EXPECT_EQ(device.allocatedBytes(), 24u);
    // The record refused this address, so it is still allocated and has to be freed the way it was
    // obtained.
    MobCuda::deviceFree(foreign);
    // A failed free keeps the record.
    emulated.backend.injectFailure(Dev::Call::Free, Dev::ErrorInvalidDevicePointer);
    EXPECT_THROW(device.release(b), std::runtime_error);
    EXPECT_EQ(device.allocatedBytes(), 24u);
    // The injected failure was used up by one call, so the second release of the same address
    // succeeds. That works only because the record still knew it.
    device.release(b);
    EXPECT_EQ(device.allocatedBytes(), 0u);
    // A failed allocation records nothing.
    emulated.backend.injectFailure(Dev::Call::Malloc, Dev::ErrorMemoryAllocation);
    EXPECT_THROW(device.allocate(64), std::runtime_error);
    EXPECT_EQ(device.tracker().count(), 0u);

    // run launches a real kernel; execute hands the record to the job.
    MobImage<float> cost(4, 3, 1, 3, -1.0f);
    MobImage<unsigned char> labels(4, 3, 1, 1, 255);
    // Cost 10 * i + k names both pixel and label. Pixel 4 has label 1, so the kernel must write 41
    // there.
    for (unsigned i = 0; i < 12; ++i) {
        for (unsigned k = 0; k < 3; ++k)
            cost.data()[i * 3 + k] = float(10 * i + k);
        labels.data()[i] = static_cast<unsigned char>(i % 3);
    }
    const MobDeviceImage<float> dCost(cost, true);
    const MobDeviceImage<unsigned char> dLabels(labels, false);
    MobDeviceImage<float> out(4, 3, 1, 1, -1.0f, false);
    CudaMRF::Kernel k("CalculateDataEnergyKernel", &dataKernel);
    k.addArgument(dCost);
    k.addArgument(dLabels);
    k.addArgument(out);
    k.setBlockSize(device.block2D());
    device.run(k);
    // Waits for the kernel before its output is read.
    device.synchronize();
    std::vector<float> result(12);
    // Reads twelve floats in one run, which relies on the rows of 4 floats following each other
    // without padding.
    device.copyDeviceToHost(result.data(), out.data(), 12 * sizeof(float));
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(result[i], float(10 * i + i % 3)) << i;

    // Keeps the address of the device it was given; the pointer stays null if execute never calls
    // run.
    struct Job : CudaMRF::DeviceJob {
        CudaMRF::Device* seen = nullptr;
        void run(CudaMRF::Device& d) override { seen = &d; }
    } job;
    device.execute(job);
    EXPECT_EQ(job.seen, &device);
}

TEST(CudaMRFDevice, BlocksAndReport)
{
    Dev::DeviceProperties p = Dev::EmulatedConfig::defaultProperties();
    p.maxThreadsPerBlock = 512;
    CudaMRF::Device device(0, p);
    // 512 threads split into 32 x 16, while the 1D block puts all of them along x.
    EXPECT_EQ(device.block2D(), Dev::Dim3(32, 16, 1));
    EXPECT_EQ(device.block1D(), Dev::Dim3(512, 1, 1));
    device.setBlock(Dev::Dim3(8, 8, 1));
    EXPECT_EQ(device.block2D(), Dev::Dim3(8, 8, 1));
    // setBlock replaces the current 2D block only; the default derived from the thread limit stays
    // available.
    EXPECT_EQ(device.defaultBlock2D(), Dev::Dim3(32, 16, 1));

    const std::string report = device.describe();
    const char* lines[] = {"Major revision number:         6\n",
                           "Minor revision number:         1\n",
                           "Name:                          Emulated Device\n",
                           "Total global memory:           1073741824\n",
                           "Total shared memory per block: 49152\n",
                           "Total registers per block:     65536\n",
                           "Warp size:                     32\n",
                           "Maximum memory pitch:          2147483647\n",
                           "Maximum threads per block:     512\n",
                           "Maximum block dimension:       (1024, 1024, 64)\n",
                           "Maximum grid dimension:        (2147483647, 65535, 65535)\n",
                           "Clock rate:                    0\n",
                           "Total constant memory:         65536\n",
                           "Texture alignment:             512\n",
                           "Concurrent copy and execution: Yes\n",
                           "Number of multiprocessors:     8\n",
                           "Kernel execution timeout:      No\n"};
    std::string expected;
    for (const char* l : lines)
        expected += l;
    // Compares the whole text, so line order, column padding and line ends all count. The 512
    // shows that the report uses the properties passed in.
    EXPECT_EQ(report, expected);
}
