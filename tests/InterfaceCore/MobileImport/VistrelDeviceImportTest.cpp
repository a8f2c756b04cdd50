// The mobile app's projects found on a fake phone and their photos copied:
// the metadata read strictly, the photo and 2-photo rules, the target
// names kept inside the chosen folder, truncated and unreadable photos
// failing the transfer, and version 1.0's scrambled photos restored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDir>

#include "InterfaceCore/MobileImport/FakePhone.h"
#include "InterfaceCore/MobileImport/VistrelDeviceImport.h"
#include "InterfaceCore/MobileImport/VistrelMetadataReader.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using namespace MobileImportTest;

namespace {

// The byte 0 check in the unscramble test counts on the first letter being K, and the wrong key
// used there has the same 23 characters in length, so the two keys differ in content alone.
const std::string kTestKey = "KeyOfTwentyThreeLetters";

// Reads in binary so that no line-end translation changes the photo bytes. A file that cannot be
// opened gives an empty string, so a missing photo shows up as a failed comparison, not as an
// exception.
std::string vistrelBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below the folder, relative to it.
QStringList filesBelow(const std::filesystem::path& folder)
{
    // Directories themselves are left out, so an empty subfolder does not show in the result. The
    // iterator throws if the folder does not exist.
    QStringList out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            out << QString::fromStdString(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no defined order; without the sort, comparing with a fixed list
    // would pass or fail by chance.
    out.sort();
    return out;
}

// The tree is shared between this struct and the managers made from it. Tests use this to change
// sizes, bytes and readability after a manager exists, or to open the same tree under another
// device name.
struct Phone {
    std::shared_ptr<PhoneTree> tree = std::make_shared<PhoneTree>();
    FakePhoneManager manager() const { return FakePhoneManager(tree, L"SM-T580 Galaxy Tab"); }
    // A project folder with its metadata and the named photos.
    std::wstring project(const std::string& metadata, const std::vector<std::wstring>& photos,
                         const std::wstring& metadataName = L"metadata.vtq")
    {
        // The object count goes into the folder name, and every project adds at least its folder
        // and metadata, so names stay distinct even when two projects carry the same metadata. The
        // value add returns serves as the parent of the files and is what tests later compare with
        // object.parent.
        const std::wstring folder = tree->add(L"DEVICE", L"Vistrel" + std::to_wstring(tree->objects.size()));
        tree->add(folder, metadataName, metadata);
        // Photo contents are numbered from 1 by position in the list, whatever the file name says.
        // The second name gets vistrelPhoto(2), which is how the transfer tests tell which photo
        // landed in which file.
        int n = 0;
        for (const std::wstring& name : photos)
            tree->add(folder, name, vistrelPhoto(++n));
        return folder;
    }
};

} // namespace

// Starts with a document that is accepted, goes on to one with a single field, and ends with a
// table of documents that must be refused, each for its own reason.
TEST(VistrelMetadata, ReadsTheFieldsAndRefusesBadDocuments)
{
    VistrelProjectInfo p;
    std::string error;
    // One flag is passed in lower case and one capitalised. The comparison is with the exact text
    // "false", so the capitalised "False" counts as true.
    ASSERT_TRUE(VistrelMetadataReader::read(vistrelMetadata("Roof", "1.0", "false", "False"), p, error)) << error;
    EXPECT_EQ(p.name, "Roof");
    EXPECT_EQ(p.overlap, "80%");
    EXPECT_TRUE(p.completed) << "only \"false\" is not completed";
    EXPECT_FALSE(p.synced);
    EXPECT_TRUE(p.photosScrambled());
    EXPECT_TRUE(p.showsSynced()) << "version 1.0 shows as synced";

    // A missing version is not an error and must not be taken for 1.0: the photos of such a
    // project are copied as they are, without asking for a key.
    VistrelProjectInfo noVersion;
    ASSERT_TRUE(VistrelMetadataReader::read("<p><mName>A</mName></p>", noVersion, error));
    EXPECT_FALSE(noVersion.hasAppVersion);
    EXPECT_FALSE(noVersion.photosScrambled());

    const std::string good = vistrelMetadata("Roof");
    // The third member is a piece of the expected message, so a document refused for another
    // reason fails the test too. The oversized case consists of blanks and is no XML either;
    // expecting "larger than" pins the size check before the parsing.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } refused[] = {
        {"truncated", good.substr(0, good.size() / 2), "not well-formed XML"},
        {"empty", "", "not well-formed XML"},
        {"two roots", "<a/><b/>", "not well-formed XML"},
        {"nested in a field", "<p><mName>A<b/></mName></p>", "not well-formed XML"},
        {"entity declarations", "<!DOCTYPE p [<!ENTITY e \"x\">]><p><mName>&e;</mName></p>", "document type"},
        {"version not a number", "<p><mName>A</mName><mWorkspaceVersion>one</mWorkspaceVersion></p>",
         "mWorkspaceVersion"},
        {"version not finite", "<p><mWorkspaceVersion>inf</mWorkspaceVersion></p>", "mWorkspaceVersion"},
        {"too big", std::string(VistrelMetadataReader::kMaxBytes + 1, ' '), "larger than"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        VistrelProjectInfo q;
        // Cleared for each case, otherwise a message left by the case before could satisfy the
        // search below.
        error.clear();
        EXPECT_FALSE(VistrelMetadataReader::read(c.bytes, q, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Some of these documents hold a complete mName ahead of the faulty part, for instance the
        // one whose version is "one". The name must stay empty there as well, so fields may be
        // handed over only once the whole document has passed.
        EXPECT_TRUE(q.name.isEmpty()) << "nothing is taken";
    }
}

// Seven projects go onto the phone: two are listed, four are skipped with a reason, and one is not
// noticed at all.
TEST(VistrelDeviceImport, ScanListsProjectsWithNamedPhotosOnly)
{
    Phone phone;
    // Of these four files, IMG_0001.jpg and IMG_0003.jpg count. That is exactly the minimum of
    // two, so the project would drop out if either were missed.
    phone.project(vistrelMetadata("Roof"), {L"IMG_0001.jpg", L"thumb_0001.jpg", L"IMG_0002.JPG", L"IMG_0003.jpg"});
    phone.project(vistrelMetadata("Single"), {L"IMG_0001.jpg"});
    phone.project(vistrelMetadata("Pair"), {L"a.jpg", L"b.jpg"});
    // The capital M is the only difference from a valid project. It ends up neither among the
    // projects nor among the skipped ones, because the metadata name is matched with its case.
    phone.project(vistrelMetadata("Cased"), {L"a.jpg", L"b.jpg"}, L"Metadata.vtq");
    const std::string truncated = vistrelMetadata("Cut");
    phone.project(truncated.substr(0, 40), {L"a.jpg", L"b.jpg"});
    phone.project(vistrelMetadata(""), {L"a.jpg", L"b.jpg"});
    phone.project(std::string(VistrelMetadataReader::kMaxBytes + 1, ' '), {L"a.jpg", L"b.jpg"});

    FakePhoneManager manager = phone.manager();
    // The capture has to exist before the scan, since the log checks further down look for
    // messages written during it.
    VeskTest::LogCapture log;
    const VistrelDeviceImport::ScanResult scan = VistrelDeviceImport::scanProjects(manager);
    ASSERT_TRUE(scan.deviceOpened);
    ASSERT_EQ(scan.projects.size(), 2u);
    EXPECT_EQ(scan.projects[0].name, "Roof");
    EXPECT_EQ(scan.projects[0].photoIds.size(), 2u) << "thumb_ and .JPG are not photos";
    EXPECT_EQ(scan.projects[0].date, QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)));
    EXPECT_EQ(scan.projects[1].name, "Pair");
    // The reasons are expected in the order the projects were added: Single with its one photo,
    // the cut metadata, the empty name, then the oversized file.
    ASSERT_EQ(scan.skipped.size(), 4u) << "the cased name is never found";
    EXPECT_NE(scan.skipped[0].find("fewer than 2 photos"), std::string::npos);
    EXPECT_NE(scan.skipped[1].find("not well-formed XML"), std::string::npos);
    EXPECT_NE(scan.skipped[2].find("mName"), std::string::npos);
    EXPECT_NE(scan.skipped[3].find("larger than"), std::string::npos);
    EXPECT_TRUE(log.contains("Found 2 project files "));

    // Uses the same tree with the same projects, so the device name is the one thing that can keep
    // this scan from opening it.
    FakePhoneManager other(phone.tree, L"iPhone");
    const VistrelDeviceImport::ScanResult none = VistrelDeviceImport::scanProjects(other);
    EXPECT_FALSE(none.deviceOpened);
    EXPECT_TRUE(none.projects.empty());
    EXPECT_TRUE(log.contains("Failed to Open the device"));
}

TEST(VistrelDeviceImport, TransferWritesNumberedPhotosInsideTheFolder)
{
    VeskTest::TempFolder dir("vistrel");
    // The target lies one level below the temporary folder. A name such as "../evil" that broke
    // out would still land inside the temporary folder, where the last check of the loop counts
    // it.
    const std::filesystem::path chosen = dir.dir() / "chosen";
    std::filesystem::create_directories(chosen);
    const QString folder = QString::fromStdString(chosen.string());
    // An empty list means the exact names are left open. For "../evil" the test fixes the number
    // of files and their depth, not how the name is cleaned.
    const struct {
        const char* name;
        bool createFolder;
        QStringList files;
    } cases[] = {
        {"Roof", true, {"Roof/Roof - 0001.jpg", "Roof/Roof - 0002.jpg"}},
        {"Roof", false, {"Roof - 0001.jpg", "Roof - 0002.jpg"}},
        {"../evil", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.createFolder ? " in its folder" : ""));
        // Emptied for each case, as files of the previous one would spoil the counts.
        std::filesystem::remove_all(chosen);
        std::filesystem::create_directories(chosen);
        Phone phone;
        phone.project(vistrelMetadata(c.name), {L"IMG_0001.jpg", L"IMG_0002.jpg"});
        FakePhoneManager manager = phone.manager();
        const auto scan = VistrelDeviceImport::scanProjects(manager);
        ASSERT_EQ(scan.projects.size(), 1u);
        VistrelDeviceImport::TransferOptions options{folder, c.createFolder, {}};
        const auto result = VistrelDeviceImport::transferPhotos(manager, scan.projects[0], options, nullptr);
        EXPECT_EQ(result.failed, 0);
        ASSERT_EQ(result.files.size(), 2);
        // Compares the second file with the second photo, which shows both that the bytes arrive
        // unchanged and that the numbering follows the order on the phone.
        EXPECT_EQ(vistrelBytes(result.files[1]), vistrelPhoto(2));
        const QStringList written = filesBelow(chosen);
        ASSERT_EQ(written.size(), 2);
        if (!c.files.isEmpty())
            EXPECT_EQ(written, c.files);
        // The number of slashes is the depth below the chosen folder: "Roof/Roof - 0001.jpg" has
        // one, "Roof - 0001.jpg" none. A project name that added a level of its own would give
        // more.
        for (const QString& file : written)
            EXPECT_EQ(file.count('/'), c.createFolder ? 1 : 0) << file.toStdString();
        EXPECT_EQ(filesBelow(dir.dir()).size(), 2) << "nothing outside the chosen folder";
    }
}

// Photo a is sound, b is shorter than listed and c is unreadable, so one transfer meets a success
// and two kinds of failure.
TEST(VistrelDeviceImport, AnyFailedPhotoFailsTheTransfer)
{
    VeskTest::TempFolder dir("vistrel");
    const QString folder = QString::fromStdString(dir.dir().string());
    Phone phone;
    const std::wstring project = phone.project(vistrelMetadata("Site"), {L"a.jpg", L"b.jpg", L"c.jpg"});
    FakePhoneManager manager = phone.manager();
    const auto scan = VistrelDeviceImport::scanProjects(manager);
    ASSERT_EQ(scan.projects.size(), 1u);
    const VistrelProjectInfo& site = scan.projects[0];
    // The device then lists more bytes than photo b holds, and c cannot be read.
    for (auto& [id, object] : phone.tree->objects) {
        if (object.parent == project && object.name == L"b.jpg")
            object.listedSize = static_cast<long long>(object.bytes.size()) + 100;
        if (object.parent == project && object.name == L"c.jpg")
            object.unreadable = true;
    }
    // The scan ran before the sizes on the phone were changed, so its result still holds the old
    // ones. The copy raises the size of b, at index 1, by the same 100 bytes to agree with the
    // device.
    VistrelProjectInfo listed = site;
    listed.photoSizes[1] += 100;
    VeskTest::LogCapture log;
    const auto result = VistrelDeviceImport::transferPhotos(manager, listed, {folder, false, {}}, nullptr);
    // A failure does not stop the run: c is still tried after b fails, and both are counted.
    EXPECT_EQ(result.copied, 1);
    EXPECT_EQ(result.failed, 2);
    // Although a was copied and its file stays on disk, the list of files is empty. Callers must
    // not read an empty list as nothing written.
    EXPECT_TRUE(result.files.isEmpty()) << "the receiver hears of the failure";
    ASSERT_EQ(result.errors.size(), 2u);
    EXPECT_NE(result.errors[0].find("is truncated"), std::string::npos) << result.errors[0];
    EXPECT_NE(result.errors[1].find("could not be copied"), std::string::npos) << result.errors[1];
    EXPECT_EQ(filesBelow(dir.dir()), QStringList{"Site - 0001.jpg"}) << "no partial file stays";
    EXPECT_TRUE(log.contains("is truncated"));

    // A photo larger than the limit is not copied at all.
    listed.photoSizes[0] = VistrelDeviceImport::kMaxPhotoBytes + 1;
    // Only the listed size of a was raised, not its bytes, so the refusal rests on the size in the
    // project info.
    const auto huge = VistrelDeviceImport::transferPhotos(manager, listed, {folder, false, {}}, nullptr);
    EXPECT_NE(huge.errors[0].find("larger than"), std::string::npos);
}

TEST(VistrelDeviceImport, VersionOnePhotosAreUnscrambled)
{
    std::string scrambled = vistrelPhoto(1);
    // The mask is applied by XOR, so the same call scrambles a plain photo and restores a
    // scrambled one. With K being 75, or 0x4B, byte 0 goes from 0xFF to 0xB4.
    VistrelDeviceImport::unscramble(scrambled, kTestKey);
    ASSERT_NE(scrambled, vistrelPhoto(1));
    // Byte 0 against key letter 0: 0xFF ^ ((0 + 'K') % 255).
    EXPECT_EQ(static_cast<unsigned char>(scrambled[0]), 0xFF ^ 'K');

    VeskTest::TempFolder dir("vistrel");
    const QString folder = QString::fromStdString(dir.dir().string());
    Phone phone;
    const std::wstring project = phone.project(vistrelMetadata("Old", "1.0"), {L"a.jpg", L"b.jpg"});
    // The metadata file is left out of the scrambling, because the scan has to read it as XML to
    // find the project and its version 1.0.
    for (auto& [id, object] : phone.tree->objects)
        if (object.parent == project && object.name != L"metadata.vtq")
            VistrelDeviceImport::unscramble(object.bytes, kTestKey);
    FakePhoneManager manager = phone.manager();
    const auto scan = VistrelDeviceImport::scanProjects(manager);
    ASSERT_EQ(scan.projects.size(), 1u);

    // Without a key the transfer is refused as a whole: one error for two photos, where the wrong
    // key below gives one failure per photo.
    const auto withoutKey = VistrelDeviceImport::transferPhotos(manager, scan.projects[0], {folder, false, {}}, nullptr);
    EXPECT_TRUE(withoutKey.files.isEmpty());
    ASSERT_EQ(withoutKey.errors.size(), 1u);
    EXPECT_NE(withoutKey.errors[0].find("key is not set"), std::string::npos);
    // This key has the right length, so it is the result that gives it away. Byte 0 becomes 0xB4 ^
    // 0x78 = 0xCC instead of the 0xFF a JPEG begins with.
    const auto wrongKey = VistrelDeviceImport::transferPhotos(manager, scan.projects[0],
                                                              {folder, false, std::string(23, 'x')}, nullptr);
    EXPECT_EQ(wrongKey.failed, 2);
    EXPECT_NE(wrongKey.errors[0].find("not a JPEG"), std::string::npos);
    // Neither failed run may leave a file, which also means the files checked after the next
    // transfer come from that transfer.
    EXPECT_TRUE(filesBelow(dir.dir()).isEmpty());

    const auto restored = VistrelDeviceImport::transferPhotos(manager, scan.projects[0], {folder, false, kTestKey},
                                                              nullptr);
    ASSERT_EQ(restored.files.size(), 2);
    EXPECT_EQ(vistrelBytes(restored.files[0]), vistrelPhoto(1));
    EXPECT_EQ(vistrelBytes(restored.files[1]), vistrelPhoto(2));
}

TEST(VistrelDeviceImport, APhotoThatFailsMidWriteLeavesThePreviousFile)
{
    VeskTest::TempFolder dir("vistrel");
    const QString folder = QString::fromStdString(dir.dir().string());
    Phone phone;
    phone.project(vistrelMetadata("Site"), {L"a.jpg", L"b.jpg"});
    FakePhoneManager manager = phone.manager();
    const auto scan = VistrelDeviceImport::scanProjects(manager);
    ASSERT_EQ(scan.projects.size(), 1u);
    // The first transfer runs before the fault is set and must succeed, so that both target names
    // already exist when the second one replaces them.
    ASSERT_EQ(VistrelDeviceImport::transferPhotos(manager, scan.projects[0], {folder, false, {}}, nullptr).copied, 2);
    const QString second = folder + "/Site - 0002.jpg";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the transfer starts. It differs from any photo, which makes an overwrite visible.
    std::ofstream(second.toStdString(), std::ios::binary) << "the previous photo";
    VeskTest::LogCapture log;
    // The fault names the second file, so the first photo is still replaced normally and one
    // failure is expected. It stays in force until the end of the test.
    VeskCore::AtomicOutputFile::ScopedFault fault({"/Site - 0002.jpg", 10, false, false});
    const auto result = VistrelDeviceImport::transferPhotos(manager, scan.projects[0], {folder, false, {}}, nullptr);
    EXPECT_EQ(result.failed, 1);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors[0].find("No space left on device"), std::string::npos) << result.errors[0];
    // The old content survives because new bytes take the place of the target only after they were
    // written completely.
    EXPECT_EQ(vistrelBytes(second), "the previous photo");
    EXPECT_EQ(filesBelow(dir.dir()), QStringList({"Site - 0001.jpg", "Site - 0002.jpg"})) << "no temporary stays";
}
