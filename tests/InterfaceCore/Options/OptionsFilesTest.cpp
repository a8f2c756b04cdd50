// The options dialog's file rules: which chime files are PCM WAV files,
// and which log files "Clear Log Cache" deletes.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>

#include "InterfaceCore/Options/LogCache.h"
#include "InterfaceCore/Options/WavFileCheck.h"

namespace {

// Least significant byte first, as RIFF stores its numbers: 44100 is 0xAC44 and gives the bytes 44
// AC 00 00. The braces make a string of exactly four characters, zeros included.
std::string u32(std::uint32_t v) { return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24)}; }
std::string u16(unsigned v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }

std::string fmtChunk(unsigned format, unsigned channels, unsigned bits)
{
    // Integer division: 16-bit stereo gives 4 bytes per frame, while the 12-bit mono case gives 1,
    // so that its header stays well formed apart from the sample size.
    const unsigned block = channels * bits / 8;
    return "fmt " + u32(16) + u16(format) + u16(channels) + u32(44100) + u32(44100 * block) + u16(block) + u16(bits);
}

// The RIFF size counts what follows it, hence 4 more than the body for "WAVE". With a 48-byte body
// it says 52 and the whole string has 60 bytes.
std::string riff(const std::string& body) { return "RIFF" + u32(std::uint32_t(body.size() + 4)) + "WAVE" + body; }

// The declared size and the bytes really present are separate, so that a case can promise more
// samples than it holds.
std::string dataChunk(std::uint32_t declared, std::size_t actual)
{
    return "data" + u32(declared) + std::string(actual, '\0');
}

WavFileCheck check(const std::string& bytes)
{
    return WavFileCheck::inspect(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

TEST(WavFileCheck, AcceptsPcmAndRefusesEverythingElseWithAReason)
{
    const std::string pcm16 = riff(fmtChunk(1, 2, 16) + dataChunk(16, 16));
    // The extensible form whose sub-format is PCM.
    std::string extensible = "fmt " + u32(40) + u16(0xFFFE) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16) +
                             u16(22) + u16(16) + u32(4) + u16(1) + std::string(14, 'g');
    // One input and its verdict; the name is printed on failure. In the padded case the LIST chunk
    // declares 3 bytes and a fourth follows uncounted, since RIFF chunks start at even offsets.
    // The size 0xFFFFFFF0 is there because adding it to a 32-bit offset would wrap round to a
    // small number.
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"PCM 16-bit stereo", pcm16, true},
        {"an odd-sized chunk before the data, padded", riff(fmtChunk(1, 1, 8) + "LIST" + u32(3) + "abc" +
                                                            std::string(1, '\0') + dataChunk(4, 4)), true},
        {"extensible PCM", riff(extensible + dataChunk(8, 8)), true},
        {"empty data", riff(fmtChunk(1, 1, 16) + dataChunk(0, 0)), true},
        {"a text file", "notes about the chime\n", false},
        {"RIFF but not WAVE", "RIFF" + u32(4) + "AVI " + fmtChunk(1, 1, 16), false},
        {"IEEE float samples", riff(fmtChunk(3, 1, 32) + dataChunk(8, 8)), false},
        {"no format chunk", riff(dataChunk(4, 4)), false},
        {"no data chunk", riff(fmtChunk(1, 1, 16)), false},
        {"data size past the end", riff(fmtChunk(1, 1, 16) + dataChunk(1000, 10)), false},
        {"data size near 4 GB", riff(fmtChunk(1, 1, 16) + dataChunk(0xFFFFFFF0u, 10)), false},
        {"format chunk cut short", riff("fmt " + u32(16) + u16(1) + u16(1)), false},
        {"no channels", riff(fmtChunk(1, 0, 16) + dataChunk(4, 4)), false},
        {"12-bit samples", riff(fmtChunk(1, 1, 12) + dataChunk(4, 4)), false},
        {"header only", "RIFF", false},
    };
    for (const Case& c : cases) {
        const WavFileCheck result = check(c.bytes);
        EXPECT_EQ(result.valid, c.valid) << c.name << ": " << result.reason;
        // A reason is given exactly when the file is refused, so an accepted file must leave it
        // empty.
        EXPECT_EQ(result.reason.empty(), c.valid) << c.name;
    }
    const WavFileCheck good = check(pcm16);
    EXPECT_EQ(good.channels, 2);
    EXPECT_EQ(good.sampleRate, 44100);
    EXPECT_EQ(good.bitsPerSample, 16);
    EXPECT_EQ(good.dataBytes, 16u);
}

TEST(WavFileCheck, ReadsFilesAndRefusesMissingOnes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file closes when the lambda returns, so the bytes are on disk before inspectFile opens
    // the path.
    const auto write = [&](const QString& name, const std::string& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        return file.fileName();
    };
    EXPECT_TRUE(WavFileCheck::inspectFile(write("ding.wav", riff(fmtChunk(1, 1, 16) + dataChunk(8, 8)))).valid);
    EXPECT_FALSE(WavFileCheck::inspectFile(write("fake.wav", "ID3 not a wave")).valid);
    const WavFileCheck missing = WavFileCheck::inspectFile(folder.filePath("gone.wav"));
    EXPECT_FALSE(missing.valid);
    EXPECT_EQ(missing.reason, "the file cannot be read");
}

class LogCacheTest : public ::testing::Test {
protected:
    // A file aged by minutes (0 is the newest).
    QString make(const QString& name, int minutesOld)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("line\n");
        // The line has to leave the buffer before the time is set: a write that came later would
        // make the file new again.
        file.flush();
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesOld),
                                     QFileDevice::FileModificationTime));
        return file.fileName();
    }
    // Sorted by name, so that the comparisons don't depend on the order in which the file system
    // lists the folder.
    QStringList left() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir folder;
};

TEST_F(LogCacheTest, RemovesOnlyTheOlderLogsOfTheLoggersName)
{
    make("Log_2026_12_20_10_00_00.txt", 30);
    make("Log_2026_12_21_10_00_00.txt", 20);
    make("Log_2026_12_22_10_00_00.txt", 0);
    // Older than every log, and named alike without being one.
    make("notes.txt", 60);
    make("Log_backup.txt", 60);
    // No running log is named here, so the newest one, 0 minutes old, is the one that stays and
    // the other two go.
    const LogCacheClearing done = LogCache::clear(folder.path(), QString());
    EXPECT_EQ(done.removed, 2);
    EXPECT_TRUE(done.failed.isEmpty());
    EXPECT_EQ(left(), QStringList({"Log_2026_12_22_10_00_00.txt", "Log_backup.txt", "notes.txt"}));
}

TEST_F(LogCacheTest, KeepsTheRunningInstancesLogEvenWhenANewerOneExists)
{
    make("Log_2026_12_20_10_00_00.txt", 30);
    const QString running = make("Log_2026_12_21_10_00_00.txt", 20);
    // Another instance started since.
    make("Log_2026_12_22_10_00_00.txt", 0);
    // Three logs, one removed: the 20-minute-old one stays because it is passed as the running
    // log, the newest one stays as well.
    EXPECT_EQ(LogCache::clear(folder.path(), running).removed, 1);
    EXPECT_EQ(left(), QStringList({"Log_2026_12_21_10_00_00.txt", "Log_2026_12_22_10_00_00.txt"}));
    // To QDir an empty path means the current directory; here it has to give an empty list
    // instead.
    EXPECT_TRUE(LogCache::oldLogFiles(QString(), QString()).isEmpty()) << "no folder, nothing";
}

TEST(LogCache, NameFollowsTheLoggersPattern)
{
    for (const char* name : {"Log_2026_01_02_03_04_05.txt"})
        EXPECT_TRUE(LogCache::isLogFileName(name)) << name;
    // Each name breaks the pattern in one way: a missing time field, a small first letter, text
    // after the extension, text before the prefix, a capitalised extension. The match is therefore
    // case-sensitive and covers the whole name.
    for (const char* name : {"Log_2026_01_02_03_04.txt", "log_2026_01_02_03_04_05.txt", "Log_2026_01_02_03_04_05.txt.bak",
                             "xLog_2026_01_02_03_04_05.txt", "Log_2026_01_02_03_04_05.TXT"})
        EXPECT_FALSE(LogCache::isLogFileName(name)) << name;
}
