/*
 * Exercises reading and writing of ZIP archives against the zip and unzip command line tools.
 * Reading tests let zip build an archive, load its bytes into memory and extract members by index;
 * some first patch or damage those bytes to check that extraction refuses them. Writing tests save
 * archives and read them back. The tools run through the shell, so they must be installed.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "VeskCore/ZipArchive.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using VeskCore::ZipArchive;

namespace {

class ZipTest : public ::testing::Test {
protected:
    // Creates the one subfolder the tests use, since write() opens files without creating folders.
    void SetUp() override { fs::create_directories(mDir / "sub"); }

    std::string write(const std::string& relative, const std::string& content)
    {
        const fs::path p = mDir / relative;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // True only when the shell reports exit status 0; output is discarded, so a missing tool shows
    // up just as a false result.
    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    VeskTest::TempFolder mFolder{"vesk_zip"};
    // Initialised from mFolder, so it must stay declared after it: members are built in order of
    // declaration.
    const fs::path mDir = mFolder.dir();
};

// The caller owns the array that extractFile() returns and frees it with delete[]. The marker for
// null keeps a refused member apart from an empty one.
std::string extract(ZipArchive& zip, int index, std::string& name)
{
    std::size_t size = 99;
    unsigned char* bytes = zip.extractFile(index, name, size);
    if (!bytes)
        return "<null>";
    std::string s(reinterpret_cast<const char*>(bytes), size);
    delete[] bytes;
    return s;
}

} // namespace

TEST_F(ZipTest, ReadsAnArchiveMadeByZip)
{
    const std::string text(5000, 'a');
    write("sub/model.ply", text);
    write("sub/cam.xml", "<xml/>");
    // Changing into the folder first makes the stored names relative, as the checks on name
    // expect.
    ASSERT_TRUE(run("cd '" + mDir.string() + "' && zip -9 -q archive.zip sub/model.ply sub/cam.xml"));
    const std::string bytes = read(mDir / "archive.zip");

    ZipArchive zip(bytes.data(), bytes.size());
    ASSERT_EQ(zip.getNumFiles(), 2);
    EXPECT_EQ(zip.getFileCount(), 2);
    std::string name;
    EXPECT_EQ(extract(zip, 0, name), text);
    EXPECT_EQ(name, "sub/model.ply");
    EXPECT_EQ(extract(zip, 1, name), "<xml/>");
    EXPECT_EQ(name, "sub/cam.xml");

    // Both outputs hold old values here, so the checks show that a failed call resets them.
    std::size_t size = 7;
    EXPECT_EQ(zip.extractFile(2, name, size), nullptr);
    EXPECT_EQ(zip.extractFile(-1, name, size), nullptr);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(size, 0u);
}

// Looking a member up by name without regard to case would return the same bytes for both. The
// folder must be on a case-sensitive file system, or the second write replaces the first file.
TEST_F(ZipTest, MembersDifferingInCaseKeepTheirOwnBytes)
{
    write("a.txt", "lower");
    write("A.txt", "upper");
    ASSERT_TRUE(run("cd '" + mDir.string() + "' && zip -9 -q case.zip a.txt A.txt"));
    const std::string bytes = read(mDir / "case.zip");
    ZipArchive zip(bytes.data(), bytes.size());
    ASSERT_EQ(zip.getNumFiles(), 2);
    std::string name;
    EXPECT_EQ(extract(zip, 0, name), "lower");
    EXPECT_EQ(name, "a.txt");
    EXPECT_EQ(extract(zip, 1, name), "upper");
    EXPECT_EQ(name, "A.txt");
}

TEST_F(ZipTest, NotAnArchiveHasNoMembers)
{
    const std::string junk = "this is no zip archive at all";
    ZipArchive zip(junk.data(), junk.size());
    EXPECT_EQ(zip.getNumFiles(), 0);
    std::string name = "x";
    std::size_t size = 3;
    EXPECT_EQ(zip.extractFile(0, name, size), nullptr);
    EXPECT_TRUE(name.empty());
    ZipArchive none(nullptr, 0);
    EXPECT_EQ(none.getNumFiles(), 0);
}

// A directory that claims far more data than the member holds is refused
// before anything is allocated.
TEST_F(ZipTest, InflatedSizeClaimsAreRefused)
{
    write("small.txt", "12345");
    ASSERT_TRUE(run("cd '" + mDir.string() + "' && zip -0 -q stored.zip small.txt"));
    std::string bytes = read(mDir / "stored.zip");
    // Writes a 32-bit value in the little-endian order of ZIP: 100000000 is 0x05F5E100 and becomes
    // 00 E1 F5 05. The offset counts from the first match of the signature.
    auto patch = [&](const char* signature, std::size_t offset, std::uint32_t value) {
        const std::size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    for (std::uint32_t claim : {0xFFFFFFF0u, 100000000u}) {
        // The uncompressed size is stored twice, in the local header and in the directory. Both
        // get the same claim, so a mere comparison of the two would not notice.
        patch("PK\x03\x04", 22, claim);
        patch("PK\x01\x02", 24, claim);
        ZipArchive zip(bytes.data(), bytes.size());
        // The archive still opens and lists its member; the refusal comes at extraction.
        ASSERT_EQ(zip.getNumFiles(), 1);
        std::string name;
        std::size_t size = 1;
        EXPECT_EQ(zip.extractFile(0, name, size), nullptr) << claim;
        EXPECT_EQ(size, 0u);
    }
}

// Sizes are bounded by the bytes the archive really holds: a deflated
// member whose directory claims 3 MB of compressed data and 2.1 GB of output
// is refused, however the two claims agree with each other.
TEST_F(ZipTest, ClaimsBeyondTheArchiveBytesAreRefused)
{
    write("small.txt", std::string(300, 'x'));
    ASSERT_TRUE(run("cd '" + mDir.string() + "' && zip -9 -q deflated.zip small.txt"));
    std::string bytes = read(mDir / "deflated.zip");
    ASSERT_LT(bytes.size(), 600u);
    auto patch = [&](const char* signature, std::size_t offset, std::uint32_t value) {
        const std::size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string::npos);
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The claims give a ratio of 700 to 1, which deflate can reach, so checking the ratio alone
    // would let them through. Only the real length, under 600 bytes, exposes them.
    patch("PK\x03\x04", 18, 3000000u);
    patch("PK\x01\x02", 20, 3000000u);
    patch("PK\x03\x04", 22, 2100000000u);
    patch("PK\x01\x02", 24, 2100000000u);
    ZipArchive zip(bytes.data(), bytes.size());
    ASSERT_EQ(zip.getNumFiles(), 1);
    VeskTest::LogCapture log;
    std::string name;
    std::size_t size = 1;
    EXPECT_EQ(zip.extractFile(0, name, size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.contains("exceeds what its"));
    EXPECT_FALSE(zip.extractToFile(0, (mDir / "out.txt").string(), name));
    EXPECT_FALSE(fs::exists(mDir / "out.txt"));
}

// Large members stream to a file; what arrives must match the directory.
TEST_F(ZipTest, MembersStreamToFiles)
{
    std::string big(6u << 20, 'z');
    // Markers 4099 bytes apart do not line up with blocks of 4096, so a lost or swapped block
    // changes the content.
    for (std::size_t i = 0; i < big.size(); i += 4099)
        big[i] = static_cast<char>('a' + i % 26);
    write("big.bin", big);
    ASSERT_TRUE(run("cd '" + mDir.string() + "' && zip -9 -q big.zip big.bin"));
    const std::string bytes = read(mDir / "big.zip");
    ZipArchive zip(bytes.data(), bytes.size());
    ASSERT_EQ(zip.getNumFiles(), 1);
    std::string name;
    const fs::path out = mDir / "sub" / "big.out";
    ASSERT_TRUE(zip.extractToFile(0, out.string(), name));
    EXPECT_EQ(name, "big.bin");
    // Comparing inside EXPECT_TRUE keeps a failure from printing 6 MB of text.
    EXPECT_TRUE(read(out) == big);
    EXPECT_TRUE(extract(zip, 0, name) == big);

    // A corrupted member leaves the previous file as it was, and no part
    // of itself beside it.
    std::string cut = bytes;
    // The first match is the name in the local header. An extra field may follow it, and the 100
    // bytes added next step past that into the compressed data.
    const std::size_t data = cut.find("big.bin") + 7;
    cut[data + 100] = static_cast<char>(cut[data + 100] ^ 0x55);
    ZipArchive broken(cut.data(), cut.size());
    VeskTest::LogCapture log;
    if (broken.getNumFiles() == 1) {
        EXPECT_FALSE(broken.extractToFile(0, out.string(), name));
        EXPECT_TRUE(read(out) == big);
        // The output is the only entry in this folder, so a count of 1 means no temporary file
        // remained.
        EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1);
    }
}

// Needs no files: the result is a plain string, with dots and doubled slashes tidied up, or empty
// when the name is refused. "tex/../../x" is refused because it climbs above the folder, and "./"
// because it names no file.
TEST(ZipSafeMemberPath, NamesNeverLeaveTheFolder)
{
    EXPECT_EQ(ZipArchive::safeMemberPath("/out", "model.ply"), "/out/model.ply");
    EXPECT_EQ(ZipArchive::safeMemberPath("/out", "tex/a.png"), "/out/tex/a.png");
    EXPECT_EQ(ZipArchive::safeMemberPath("/out", "./tex//a.png"), "/out/tex/a.png");
    for (const char* bad : {"", "/etc/passwd", "../x", "tex/../../x", "C:/x", "a\\b", "..", "./"})
        EXPECT_EQ(ZipArchive::safeMemberPath("/out", bad), "") << bad;
}

TEST_F(ZipTest, ZipFilesWritesAnArchiveThatUnzipAccepts)
{
    std::vector<std::string> list;
    const std::string mesh(20000, 'm');
    EXPECT_TRUE(VeskCore::addFileIfExists(list, write("sub/mesh.obj", mesh)));
    EXPECT_TRUE(VeskCore::addFileIfExists(list, write("sub/mesh.mtl", "newmtl a")));
    EXPECT_FALSE(VeskCore::addFileIfExists(list, (mDir / "missing.png").string()));
    ASSERT_EQ(list.size(), 2u);

    const std::string zipPath = (mDir / "out.zip").string();
    ASSERT_TRUE(VeskCore::zipFiles(list, zipPath));
    // unzip -t unpacks each member and checks its CRC, which does not depend on our own reader.
    EXPECT_TRUE(run("unzip -t '" + zipPath + "'"));

    const std::string bytes = read(zipPath);
    // Level 9 deflate packs the repeated text into a few dozen bytes.
    EXPECT_LT(bytes.size(), 1000u);
    ZipArchive zip(bytes.data(), bytes.size());
    ASSERT_EQ(zip.getNumFiles(), 2);
    std::string name;
    EXPECT_EQ(extract(zip, 0, name), mesh);
    // Members are stored under their bare file name, so files of the same name from different
    // folders collide in one archive.
    EXPECT_EQ(name, "mesh.obj");
    EXPECT_EQ(extract(zip, 1, name), "newmtl a");
}

TEST_F(ZipTest, ZipFilesAppendsToAnExistingArchive)
{
    const std::string zipPath = (mDir / "out.zip").string();
    VeskCore::ZipWriter first;
    ASSERT_TRUE(first.addFile(write("one.txt", "1")));
    ASSERT_TRUE(first.save(zipPath));
    VeskCore::ZipWriter second;
    ASSERT_TRUE(second.addFile(write("two.txt", "2")));
    ASSERT_TRUE(second.addFile(write("sub/one.txt", "one again")));
    ASSERT_TRUE(second.save(zipPath));
    EXPECT_TRUE(run("unzip -t '" + zipPath + "'"));

    const std::string bytes = read(zipPath);
    ZipArchive zip(bytes.data(), bytes.size());
    // Three files were added but two members remain: the second one.txt replaced the first and
    // kept its position at index 0.
    ASSERT_EQ(zip.getNumFiles(), 2);
    std::string name;
    EXPECT_EQ(extract(zip, 0, name), "one again");
    EXPECT_EQ(name, "one.txt");
    EXPECT_EQ(extract(zip, 1, name), "2");
}

TEST_F(ZipTest, FailuresAreReported)
{
    VeskTest::LogCapture log;
    const std::string zipPath = (mDir / "out.zip").string();
    EXPECT_FALSE(VeskCore::zipFiles({}, zipPath));
    EXPECT_TRUE(log.contains("Cannot save " + zipPath + " to disk. Zip file would be empty."));
    EXPECT_FALSE(fs::exists(zipPath));

    // A path with backslashes gives a member name miniz-style readers refuse,
    // and a listed file may have gone since it was listed.
    log.clear();
    const std::string good = write("good.txt", "ok");
    // On Linux a backslash is an ordinary character, so this file really exists and it is the
    // member name that gets refused.
    const std::string windows = write("c:\\photos\\x.txt", "w");
    std::vector<std::string> list{good, windows, (mDir / "gone.txt").string()};
    // False means that not every file went in. The archive is still saved with the one that did.
    EXPECT_FALSE(VeskCore::zipFiles(list, zipPath));
    EXPECT_EQ(log.count("Cannot add "), 2);
    const std::string bytes = read(zipPath);
    ZipArchive zip(bytes.data(), bytes.size());
    ASSERT_EQ(zip.getNumFiles(), 1);

    // An existing file that is no archive is left alone.
    const std::string notZip = write("not.zip", "plain text");
    EXPECT_FALSE(VeskCore::zipFiles({good}, notZip));
    EXPECT_EQ(read(notZip), "plain text");
}

TEST_F(ZipTest, ReadOnlyFilesAreNotListed)
{
    // Root passes permission checks, so the file would be listed after all.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens read-only files for writing";
    const std::string path = write("ro.txt", "x");
    fs::permissions(path, fs::perms::owner_read);
    std::vector<std::string> list;
    EXPECT_FALSE(VeskCore::addFileIfExists(list, path));
    EXPECT_TRUE(list.empty());
}
