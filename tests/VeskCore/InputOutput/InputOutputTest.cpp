/*
 * Checks byte swapping, bounded memory buffers, file transfers and the start-up and shutdown
 * registry. BufferIO and FileIO take a mode number when opened; modes 3 and 4 are used for swapped
 * reading and writing, mode 1 for plain access. Failures are read back through LogCapture, so it
 * has to exist before the call that logs. The registry tests run in child processes, because
 * entries they add would otherwise stay for later tests.
 */
#include "VeskCore/TestSupport.h"

#include "VeskCore/InputOutput/BufferIO.h"
#include "VeskCore/InputOutput/Endian.h"
#include "VeskCore/InputOutput/FileIO.h"
#include "VeskCore/ObjectSystems/InitTerm.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

using VeskCore::BufferIO;
using VeskCore::Endian;
using VeskCore::FileIO;
using VeskTest::LogCapture;

TEST(Endian, HostIsLittleEndianAndSwapsReverseItems)
{
    EXPECT_TRUE(Endian::isLittleEndian());
    EXPECT_FALSE(Endian::isBigEndian());
    std::uint32_t v = 0x01020304u;
    Endian::swap4(&v);
    EXPECT_EQ(v, 0x04030201u);
    std::uint16_t pair[2] = {0x0102, 0x0304};
    // The count comes first, and each item is swapped on its own: the two halves change bytes but
    // not places.
    Endian::swap2(2, pair);
    EXPECT_EQ(pair[0], 0x0201);
    EXPECT_EQ(pair[1], 0x0403);

    LogCapture listener;
    unsigned char three[3] = {1, 2, 3};
    // An unsupported size is reported, yet the bytes are still reversed.
    Endian::swap(3, three);
    EXPECT_TRUE(listener.contains("Size must be 2, 4 or 8."));
    EXPECT_EQ(three[0], 3);
    EXPECT_EQ(three[2], 1);
}

TEST(BufferIO, BoundsPinThePositionAtTheEnd)
{
    unsigned char block[7] = {1, 2, 3, 4, 5, 6, 7};
    BufferIO buffer(sizeof block, block, 1);
    std::uint32_t word = 0xAAAAAAAAu;
    ASSERT_TRUE(buffer.read(4, &word));
    EXPECT_EQ(word, 0x04030201u);
    word = 0xAAAAAAAAu;
    // Three bytes remain and four are asked for. Nothing is copied, but the position still moves
    // to 7, so the one-byte read below fails too even though a byte was left before this call.
    EXPECT_FALSE(buffer.read(4, &word)); // 3 bytes left
    EXPECT_EQ(word, 0xAAAAAAAAu);
    EXPECT_EQ(buffer.getPosition(), 7u);
    unsigned char byte = 0;
    EXPECT_FALSE(buffer.read(1, &byte));
    EXPECT_TRUE(buffer.readN(4, 0, &word)); // nothing at the end succeeds
    EXPECT_FALSE(buffer.incrementPosition(1));
}

TEST(BufferIO, OpenChecksAndSwappingModes)
{
    LogCapture listener;
    BufferIO buffer;
    unsigned char block[8] = {0};
    // A zero size and a null block are both refused, and the buffer stays closed, so the valid
    // open further down still works.
    EXPECT_FALSE(buffer.open(0, block, 1));
    EXPECT_FALSE(buffer.open(8, nullptr, 1));
    EXPECT_TRUE(listener.contains("Failed to open buffer."));
    ASSERT_TRUE(buffer.open(8, block, 4));
    unsigned char other[4];
    // A second open is refused and the first block stays attached.
    EXPECT_FALSE(buffer.open(4, other, 1));
    EXPECT_TRUE(listener.contains("Buffer is already open."));
    EXPECT_EQ(buffer.data(), block);

    const std::uint32_t one = 1;
    // Writing in mode 4 stores the value 1 as 0, 0, 0, 1 on this little-endian host. The swap must
    // not show in the caller's variable.
    ASSERT_TRUE(buffer.write(4, &one));
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(std::vector<unsigned char>(block, block + 4), (std::vector<unsigned char>{0, 0, 0, 1}));
    buffer.close();

    unsigned char items[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BufferIO reader(8, items, 3);
    std::uint32_t two[2];
    // Swapping is done per item of four bytes: 1, 2, 3, 4 becomes 0x01020304, and the second item
    // starts again at 5.
    ASSERT_TRUE(reader.readN(4, 2, two));
    EXPECT_EQ(two[0], 0x01020304u);
    EXPECT_EQ(two[1], 0x05060708u);
    BufferIO bytes(8, items, 3);
    unsigned char raw[8];
    // One-byte items have no order to reverse, so mode 3 changes nothing here.
    ASSERT_TRUE(bytes.readN(1, 8, raw));
    EXPECT_EQ(raw[0], 1);
}

TEST(FileIO, WholeFileOperations)
{
    VeskTest::TempFolder dir{"vesk_core"};
    LogCapture listener;
    const std::string path = dir.path("a.bin");
    const char text[] = "hello";
    ASSERT_TRUE(FileIO::writeWholeFile(path, true, 5, text));
    ASSERT_TRUE(FileIO::appendWholeFile(path, true, 5, text));
    std::uint64_t size = 0;
    char* block = nullptr;
    ASSERT_TRUE(FileIO::readWholeFile(path, true, size, block));
    // The caller owns the block, an array to be freed with delete[].
    std::unique_ptr<char[]> owner(block);
    EXPECT_EQ(std::string(block, size), "hellohello");

    // A zero size is refused before the file is opened for writing, since opening would already
    // have cut it to nothing.
    EXPECT_FALSE(FileIO::writeWholeFile(path, true, 0, text));
    EXPECT_TRUE(listener.contains("Invalid inputs, file"));
    ASSERT_TRUE(FileIO::readWholeFile(path, true, size, block)); // untouched
    // The second read replaced the pointer in block. The first array was still held by owner and
    // is freed here.
    owner.reset(block);
    EXPECT_EQ(size, 10u);

    std::ofstream(dir.path("empty")).close();
    // An empty file is a success with size 0, unlike a missing one, which also sets the block to
    // null.
    ASSERT_TRUE(FileIO::readWholeFile(dir.path("empty"), true, size, block));
    owner.reset(block);
    EXPECT_EQ(size, 0u);

    EXPECT_FALSE(FileIO::readWholeFile(dir.path("missing"), true, size, block));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(listener.contains("Failed to open file"));
    EXPECT_FALSE(FileIO::writeWholeFile(dir.path("no/such/dir"), true, 5, text));
}

TEST(FileIO, ShortTransfersAndFullDisksFail)
{
    VeskTest::TempFolder dir{"vesk_core"};
    LogCapture listener;
    const std::string path = dir.path("items.bin");
    {
        FileIO out(path, 4);
        ASSERT_TRUE(out.isOpen());
        const std::uint32_t values[2] = {1, 2};
        ASSERT_TRUE(out.writeN(4, 2, values));
        // The array handed to writeN must keep its values, even though mode 4 swaps what goes out.
        EXPECT_EQ(values[0], 1u);
        // Closed before the file is opened again, so the buffered bytes have reached it.
        EXPECT_TRUE(out.close());
    }
    FileIO in(path, 3);
    std::uint32_t values[2] = {0, 0};
    ASSERT_TRUE(in.readN(4, 2, values));
    EXPECT_EQ(values[0], 1u);
    EXPECT_EQ(values[1], 2u);
    std::uint32_t more = 7;
    EXPECT_FALSE(in.read(4, &more)); // end of file
    EXPECT_FALSE(in.open(path, 1));
    EXPECT_TRUE(listener.contains("is already open."));

    if (std::ifstream("/dev/full").good()) {
        const char data[] = "x";
        EXPECT_FALSE(FileIO::writeWholeFile("/dev/full", true, 1, data));
        EXPECT_TRUE(listener.contains("Failed to write or close file /dev/full."));
        FileIO full("/dev/full", 2);
        std::vector<char> big(1 << 16, 'x');
        bool ok = true;
        // Buffered writes to a full device may seem to succeed until a flush. Up to 262144 bytes
        // are sent, and either a write or the final close has to fail.
        for (int i = 0; i < 4 && ok; ++i)
            ok = full.writeN(1, static_cast<std::int32_t>(big.size()), big.data());
        EXPECT_FALSE(ok && full.close());
    }
}

namespace {
// Call counts by index: 0 for first, 1 for second, 2 for appended, 3 for appender.
int gCalls[4];
void first() { ++gCalls[0]; }
void second() { ++gCalls[1]; }
void appended() { ++gCalls[2]; }
void appender()
{
    ++gCalls[3];
    // Registers while the initializers are running, so the run must also reach entries added after
    // it began.
    VeskCore::InitTerm::addInitializer(&appended);
}
void noop() {}
} // namespace

// The count rises by three: first, appender, and appended, which appender adds during the run. The
// terminator is not part of that count. The child reports its verdict through the exit code, as
// its counters are not visible to the parent.
TEST(InitTerm, RunsInRegistrationOrderIncludingLateEntries)
{
    // Child process: the registry is process-wide.
    EXPECT_EXIT(
        {
            using VeskCore::InitTerm;
            const int before = InitTerm::initializerCount();
            InitTerm::addInitializer(&first);
            InitTerm::addInitializer(&appender);
            InitTerm::addTerminator(&second);
            InitTerm::executeInitializers();
            bool ok = gCalls[0] == 1 && gCalls[3] == 1 && gCalls[2] == 1;
            InitTerm::executeTerminators();
            ok = ok && gCalls[1] == 1;
            ok = ok && InitTerm::initializerCount() == before + 3;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Filling the list exactly to the limit logs nothing. One entry more is dropped with a message,
// the count stays at the limit, and gCalls[0] staying 0 after the run proves that the extra
// function was not kept.
TEST(InitTerm, DropsEntriesBeyondTheLimit)
{
    EXPECT_EXIT(
        {
            using VeskCore::InitTerm;
            LogCapture listener;
            while (InitTerm::initializerCount() < InitTerm::MAX_ELEMENTS)
                InitTerm::addInitializer(&noop);
            bool ok = listener.pieces.empty();
            InitTerm::addInitializer(&first);
            ok = ok && listener.contains("Increase MAX_ELEMENTS and recompile.");
            ok = ok && InitTerm::initializerCount() == InitTerm::MAX_ELEMENTS;
            InitTerm::executeInitializers();
            ok = ok && gCalls[0] == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
