/*
 * Checks how projects are written to and read back from disk, using real files in a temporary
 * folder. Most tests fill a FakeDocument, write it through saveProject and then read raw bytes or
 * reopen the file with a WorkspaceAsyncLoader, and fromRoot turns a loaded root object back into a
 * document that can be saved again. Later tests break the process on purpose with truncated and
 * flipped bytes, a full disk, killed child processes and competing locks, and check what is left
 * under the project's name. An open input stream travels between loads and saves by pointer, and
 * whoever holds that pointer deletes it.
 */
#include "WorkspaceTestSupport.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Random.h"
#include "Workspace/ProjectLock.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectFileFormat.h"
#include "Workspace/internal/SavingFile.h"

#include <gtest/gtest.h>

#include <QImage>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

// checksums false writes the file as saves before checksums did.
SaveResult saveProject(FakeDocument& document, const std::string& path, std::ifstream*& stream, bool userRequested = true,
                 bool checksums = true)
{
    // The saver lives for this one call. The stream pointer is a reference to the caller's own, so
    // whatever it points to afterwards is the caller's to delete; a document that came from a file
    // needs its still open stream here, because descriptors may have to be read from it during the
    // save.
    WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), userRequested, false);
    saver.setWritesChecksums(checksums);
    return saver.save(stream);
}

// The document a loaded root object describes.
void fromRoot(WorkspaceSerializer& root, FakeDocument& document)
{
    // The file path is not part of what is copied, so a document filled here has none until a
    // user-requested save sets it. The reference system comes back through three output arguments
    // in one call, unlike the other values.
    document.cameras = root.cameras();
    document.clouds = root.pointClouds();
    document.points = root.controlPoints();
    document.distanceList = root.distances();
    document.drawings = root.drawingElements();
    document.setWorkspaceBox(root.getBoundingBox());
    root.getRenderingReferenceSystem(document.translation, document.scale, document.rotation);
    document.unit = root.unitOfMeasurement();
    document.projection = root.projectionMethod();
    document.keyPoints = root.cameraKeyPoints();
}

std::uint64_t u64At(const std::string& bytes, std::size_t at)
{
    // memcpy is used because the header's fields are not aligned, for example the offset at byte
    // 62. The value is read in the machine's own byte order, and the caller must make sure that at
    // + 8 does not pass the end of the text.
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// Offset of the first differing byte, npos when the texts are equal.
std::size_t firstDifference(const std::string& a, const std::string& b)
{
    // Comparing by offset keeps a failed check readable, since it prints one number instead of two
    // binary files. For example "abc" and "abd" give 2, and so do "ab" and "abc", where the
    // shorter text ends.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? std::string::npos : n;
}

// The files saves of path wrote beside it ("<path>.saving-<unique>", and
// "<path>.saving" of older versions).
std::vector<std::string> savingFiles(const std::string& path)
{
    std::vector<std::string> files;
    const fs::path target(path);
    // The search with rfind at position 0 is a test for a prefix. For "p.cvn" it accepts
    // "p.cvn.saving" and "p.cvn.saving-x" but not "q.cvn.saving". The folder of path must exist,
    // or the directory iterator throws.
    const std::string prefix = target.filename().string() + ".saving";
    for (const auto& entry : fs::directory_iterator(target.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            files.push_back(entry.path().string());
    return files;
}

// The fixture gives each test a folder of its own, settings that refer to it and one stream slot.
// The destructor deletes the stream, so a test that deletes it earlier must set it to nullptr to
// avoid a second delete.
class ProjectFile_ : public ::testing::Test {
protected:
    // The folder is declared before the settings because they are built from its path. The work
    // subfolder is made here since the photos are written into it, and QImage::save does not
    // create folders.
    ProjectFile_() : dir("project"), settings(dir.dir().string()) { fs::create_directories(dir.path("work")); }
    ~ProjectFile_() override
    {
        delete stream;
    }
    TempFolder dir;
    ScopedSettings settings;
    std::ifstream* stream = nullptr;
};

// Checks the exact layout of a file with one point block and a checksums block, then that a loaded
// project has the values that were saved, and last that repeated saving settles on identical
// bytes.
TEST_F(ProjectFile_, SaveLoadSaveGivesTheSameBytes)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 4, 4);
    // With "0" the photos are embedded in the file. The checks below rely on this when they
    // compare the loaded camera's image with the photo in the work folder.
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const std::string first = dir.path("first.cvn"), second = dir.path("second.cvn");
    ASSERT_TRUE(saveProject(document, first, stream));
    EXPECT_EQ(document.filePath.toStdString(), first);
    EXPECT_TRUE(savingFiles(first).empty());

    const std::string bytes = readFile(first);
    // Guards the fixed offsets below: the header takes 60 bytes and each table entry 18, so two
    // entries end at byte 96 and a shorter file would be read past its end.
    ASSERT_GT(bytes.size(), ProjectFile::kHeaderBytes + 2 * ProjectFile::kEntryBytes);
    EXPECT_EQ(bytes.substr(0, 4), std::string("CVN\0", 4));
    EXPECT_EQ(u64At(bytes, 4), 1u);
    EXPECT_EQ(u64At(bytes, 12), 2u); // one sparse cloud, no dense clouds, the checksums
    EXPECT_EQ(u64At(bytes, 28), 1u); // checksums of version 1
    const std::uint64_t length = u64At(bytes, 20);
    // The object stream follows the table directly, at 60 + 2 * 18 = 96, and begins with its
    // format tag.
    EXPECT_EQ(bytes.substr(96, 11), "Pelvar_0430");
    std::uint16_t kind = 9;
    std::memcpy(&kind, bytes.data() + 60, 2);
    EXPECT_EQ(kind, 1);
    // An entry is a two-byte kind, an eight-byte offset and an eight-byte length. The first
    // therefore has its kind at 60, offset at 62 and length at 70, and the second starts at 78
    // with its offset at 80 and length at 88.
    const std::uint64_t offset = u64At(bytes, 62);
    EXPECT_EQ(offset, 96 + length);
    // The length is passed to the string constructor so that the closing zero byte is compared as
    // well: 30 characters and the zero make 31.
    EXPECT_EQ(bytes.substr(offset, 31), std::string("Sparse Point Cloud Descriptors\0", 31));
    // The checksums block comes last and ends the file.
    std::memcpy(&kind, bytes.data() + 78, 2);
    EXPECT_EQ(kind, 2);
    const std::uint64_t sums = u64At(bytes, 80);
    // The first block's length must reach exactly to the start of the second, so there is no gap
    // or overlap between them.
    EXPECT_EQ(u64At(bytes, 70), sums - offset);
    EXPECT_EQ(bytes.substr(sums, 10), std::string("Checksums\0", 10));
    EXPECT_EQ(u64At(bytes, 88), bytes.size() - sums);

    WorkspaceAsyncLoader loader(QString::fromStdString(first), false, settings.context);
    // The stream left by the save is released before loading, and cleared so that neither the
    // loader nor the fixture sees a dangling pointer.
    delete stream;
    stream = nullptr;
    ASSERT_TRUE(loader.load(stream));
    ASSERT_NE(loader.serializer(), nullptr);
    EXPECT_TRUE(loader.isLatest());
    FakeDocument back{&settings.context};
    fromRoot(*loader.serializer(), back);
    ASSERT_EQ(back.cameras.size(), 4);
    EXPECT_EQ(back.cameras[1]->getName(), "photo_1");
    EXPECT_EQ(back.cameras[1]->getCamera()->getImagePath(), back.cameras[1]->embeddedImagePath());
    EXPECT_EQ(readFile(back.cameras[1]->embeddedImagePath()), readFile(dir.path("work/photo_1.png")));
    EXPECT_EQ(back.points[1]->getName(), "Bod B");
    EXPECT_TRUE(back.points[0]->relatedObject().isMeta());
    EXPECT_EQ(back.distanceList[0]->getName(), "Point A <-> photo_0");
    // Compares addresses, not contents: a polyline used twice by one drawing must come back as a
    // single shared object, not as two equal copies.
    EXPECT_EQ(back.drawings[0]->polylines()[0].get(), back.drawings[0]->polylines()[1].get());
    EXPECT_EQ(back.drawings[0]->color().alpha(), 200);
    EXPECT_EQ(back.keyPoints.size(), 1);
    EXPECT_EQ(back.scale, 2.5);

    // Loading points the cameras at their embedded copies; from there on
    // save, load and save give the same bytes.
    ASSERT_TRUE(saveProject(back, second, stream));
    // The second and third files are compared, not the first, because the first was saved while
    // the cameras still pointed at the original photos.
    const std::string secondBytes = readFile(second);
    WorkspaceAsyncLoader reloader(QString::fromStdString(second), false, settings.context);
    ASSERT_TRUE(reloader.load(stream));
    FakeDocument again{&settings.context};
    fromRoot(*reloader.serializer(), again);
    const std::string third = dir.path("third.cvn");
    ASSERT_TRUE(saveProject(again, third, stream));
    const std::string thirdBytes = readFile(third);
    // The size is checked apart from the bytes so that a failure shows at once whether data was
    // added or lost, or merely changed in place.
    EXPECT_EQ(thirdBytes.size(), secondBytes.size());
    EXPECT_EQ(firstDifference(thirdBytes, secondBytes), std::string::npos);
}

// Three cameras that all see three points, the cameras at addresses
// ascending with their index or descending: everything else equal.
void camerasSeeingAllPoints(FakeDocument& document, const std::string& folder, bool descendingAddresses)
{
    // All three cameras are allocated before any is set up, so they can be put in order of address
    // first and be given ids and names afterwards. That way camera i has the same contents in both
    // runs and only its place in memory differs.
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> engine;
    for (int i = 0; i < 3; ++i)
        engine.emplace_back(new DozuViD::Camera);
    // std::less is used because the plain < operator gives no guaranteed order for pointers to
    // unrelated objects.
    std::sort(engine.begin(), engine.end(),
              [](const auto& a, const auto& b) { return std::less<const void*>()(a.get(), b.get()); });
    if (descendingAddresses)
        std::reverse(engine.begin(), engine.end());
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // The image centre is (32, 24), the middle of the 64 by 48 pictures made below.
    K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
    calibration->setK(K);
    for (int i = 0; i < 3; ++i) {
        const std::string photo = folder + "/view_" + std::to_string(i) + ".png";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(60 * i, 90, 160));
        image.save(QString::fromStdString(photo));
        DozuViD::Camera& camera = *engine[std::size_t(i)];
        camera.setId(i + 1);
        camera.setName("view_" + std::to_string(i));
        camera.loadImage(photo);
        camera.setCalibration(calibration);
        camera.setRotation(Eigen::MatrixXd::Identity(3, 3));
        camera.setTranslation(Eigen::Vector3d(0.2 * i, 0, 5));
        // Must come after the calibration, rotation and translation are set and before
        // projectPoint is called further down, which needs the finished projection.
        camera.refreshProjection();
        document.cameras.append(WorkspaceCameraPtr(
            new WorkspaceCamera(engine[std::size_t(i)], nullptr, 0, 0, document.context().tempPath())));
    }
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    cloud->setName("Sparse Point Cloud");
    for (int j = 0; j < 3; ++j) {
        auto* point = new DozuViD::Point;
        point->setId(j);
        point->setPosition(0.1 * j, 0.05 * j, 0.0);
        cloud->addPoint(point);
        // Every point is linked to every camera in both directions, nine observations in total.
        // The cameras are visited in index order in both runs, so a difference between the files
        // can come from the addresses alone.
        for (auto& camera : engine) {
            Eigen::Vector2d uv;
            camera->projectPoint(Eigen::Vector3d(0.1 * j, 0.05 * j, 0.0), uv, false);
            camera->addPoint(point, uv);
            point->addObservation(camera.get(), Eigen::MatrixXd(uv));
            point->addCamera(camera.get());
        }
    }
    document.clouds.append(WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {{"MaxResolution", "4000"}})));
}

// The records follow the cameras' ids, not where they sit in memory (a
// loaded project sits elsewhere than the one saved).
TEST_F(ProjectFile_, CameraRecordsDoNotDependOnTheirAddresses)
{
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    std::string bytes[2];
    // The first pass has addresses ascending with the ids, the second descending. Both write
    // identical photos to the same paths, so the image data cannot make the files differ.
    for (int descending = 0; descending < 2; ++descending) {
        FakeDocument document{&settings.context};
        camerasSeeingAllPoints(document, dir.path("work"), descending == 1);
        const std::string path = dir.path("order" + std::to_string(descending) + ".cvn");
        ASSERT_TRUE(saveProject(document, path, stream));
        // The next pass saves an unrelated document, so it must not be handed the stream of this
        // one.
        delete stream;
        stream = nullptr;
        bytes[descending] = readFile(path);
    }
    EXPECT_EQ(bytes[0].size(), bytes[1].size());
    EXPECT_EQ(firstDifference(bytes[0], bytes[1]), std::string::npos);
}

// Pins down the smallest file. Without checksums there is no table and the stream begins right
// after the header; with them there is one entry and the stream begins 18 bytes later.
TEST_F(ProjectFile_, EmptyProjectIsHeaderAndStream)
{
    FakeDocument document{&settings.context};
    const std::string path = dir.path("empty.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false, false));
    const std::string bytes = readFile(path);
    EXPECT_EQ(u64At(bytes, 12), 0u);
    // With no blocks, everything after the 60 header bytes is the stream.
    EXPECT_EQ(u64At(bytes, 20), bytes.size() - 60);
    EXPECT_EQ(bytes.substr(60, 11), "Pelvar_0430");
    EXPECT_TRUE(document.filePath.isEmpty()); // not user-requested
    // With checksums the one block is theirs, after the stream.
    ASSERT_TRUE(saveProject(document, path, stream, false));
    const std::string checked = readFile(path);
    EXPECT_EQ(u64At(checked, 12), 1u);
    EXPECT_EQ(checked.substr(78, 11), "Pelvar_0430");
    // One entry moves the start of the stream to 60 + 18 = 78. The checksums block must start
    // where the stream ends, and the next check has it end with the file.
    EXPECT_EQ(u64At(checked, 62), 78 + u64At(checked, 20));
    EXPECT_EQ(u64At(checked, 62) + u64At(checked, 70), checked.size());
}

TEST_F(ProjectFile_, BlockTableFixtures)
{
    // A written file whose table is replaced by three entries: the sparse
    // block and two dense blocks (names of 127 bytes and another) that no
    // element owns.
    FakeDocument document{&settings.context};
    const std::string path = dir.path("three.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false, false));
    std::string bytes = readFile(path);
    // This can be cut off at byte 60 because the file was saved without blocks and without
    // checksums, so no table stands between header and stream.
    const std::string streamPart = bytes.substr(60);
    std::ostringstream out;
    ProjectFile::Header header;
    header.blockCount = 3;
    header.streamLength = streamPart.size();
    ProjectFile::writeHeader(out, header);
    // The blocks start after the header, three entries of 18 bytes and the stream, which is 114
    // bytes plus the stream's length.
    const std::uint64_t blocks = 60 + 3 * 18 + streamPart.size();
    const std::string name127(127, 'n');
    // Each record takes 136 bytes. The second block also has four bytes of data, so its length is
    // 140 and the third block starts at 136 + 140 = 276 past the first.
    std::vector<ProjectFile::BlockEntry> entries = {
        {1, blocks, 136}, {0, blocks + 136, 136 + 4}, {0, blocks + 276, 136}};
    ProjectFile::writeEntries(out, entries);
    out << streamPart;
    EXPECT_TRUE(ProjectFile::writeRecord(out, {"Sparse Point Cloud Descriptors", 1}));
    EXPECT_TRUE(ProjectFile::writeRecord(out, {name127, 3}));
    // The four data bytes that the second entry counts. Leaving them out would shift the third
    // record away from the offset its entry gives.
    out.write("\0\0\0\0", 4);
    EXPECT_TRUE(ProjectFile::writeRecord(out, {"Dense", 3}));
    // The longest name a record accepts is 127 bytes. The refused one goes to a stream of its own
    // so that it cannot disturb the crafted file.
    std::ostringstream rejected;
    EXPECT_FALSE(ProjectFile::writeRecord(rejected, {std::string(128, 'n'), 3}));
    std::ofstream(dir.path("crafted.cvn"), std::ios::binary) << out.str();

    LogCapture log;
    WorkspaceAsyncLoader loader(QString::fromStdString(dir.path("crafted.cvn")), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    ASSERT_NE(loader.serializer(), nullptr);
    // Blocks without an owner do not fail the load. One message for each shows that the reader
    // went through the whole table and found every name at its offset.
    EXPECT_TRUE(log.contains("could not bind data for object Sparse Point Cloud Descriptors!"));
    EXPECT_TRUE(log.contains("could not bind data for object " + name127 + "!"));
    EXPECT_TRUE(log.contains("could not bind data for object Dense!"));

    // A block count that the file cannot hold is refused before anything
    // is allocated.
    std::string huge = out.str();
    // Multiplied by the entry size of 18 this count no longer fits 64 bits: the product wraps
    // around to 2 to the power of 61. A check of the count must not depend on that product being
    // exact.
    const std::uint64_t count = 1ull << 60;
    std::memcpy(&huge[12], &count, 8);
    std::ofstream(dir.path("huge.cvn"), std::ios::binary) << huge;
    WorkspaceAsyncLoader bad(QString::fromStdString(dir.path("huge.cvn")), false, settings.context);
    EXPECT_FALSE(bad.load(stream));
    EXPECT_TRUE(log.contains("WorkspaceAsyncLoader error. File can be corrupted."));
}

TEST_F(ProjectFile_, NewerTagAndOlderFormAndMissingFile)
{
    FakeDocument document{&settings.context};
    const std::string path = dir.path("p.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false, false));
    std::string bytes = readFile(path);
    // The tag starts at byte 60 and its last digit is its eleventh character, so changing this one
    // byte makes the tag a later one while the rest of the file stays intact.
    bytes[60 + 10] = '9'; // Pelvar_0439
    std::ofstream(dir.path("newer.cvn"), std::ios::binary) << bytes;
    LogCapture log;
    WorkspaceAsyncLoader newer(QString::fromStdString(dir.path("newer.cvn")), true, settings.context);
    EXPECT_FALSE(newer.load(stream));
    EXPECT_TRUE(log.contains("Problably a newer version!"));

    // The bare object stream of an older file; then an unreadable one.
    std::ofstream(dir.path("bare.cvn"), std::ios::binary) << readFile(path).substr(60);
    // The file starts directly with the tag instead of the header, and must still load.
    WorkspaceAsyncLoader bare(QString::fromStdString(dir.path("bare.cvn")), false, settings.context);
    ASSERT_TRUE(bare.load(stream));
    EXPECT_NE(bare.serializer(), nullptr);
    // A file that is neither fails with a message and no project, down to
    // one byte and none.
    for (const std::string& text : {std::string("not a project"), std::string("C"), std::string()}) {
        std::ofstream(dir.path("junk.cvn"), std::ios::binary | std::ios::trunc) << text;
        // Without this the message of the previous text could satisfy the check for the current
        // one.
        log.clear();
        WorkspaceAsyncLoader junk(QString::fromStdString(dir.path("junk.cvn")), false, settings.context);
        EXPECT_FALSE(junk.load(stream)) << text.size();
        EXPECT_EQ(junk.serializer(), nullptr);
        EXPECT_TRUE(log.contains(text.empty() ? "is empty." : "is neither a project file")) << text.size();
    }
    WorkspaceAsyncLoader missing(QString::fromStdString(dir.path("none.cvn")), false, settings.context);
    EXPECT_FALSE(missing.load(stream));
}

// Covers two ways a save can fail: while the new file is being written and when it is put in
// place. Either way, what stood under the target name must be untouched.
TEST_F(ProjectFile_, FailedSaveKeepsThePreviousFile)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 3, 8);
    const std::string path = dir.path("kept.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false));
    const std::string before = readFile(path);
    // The new file cannot grow past a few kilobytes: a full disk.
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    // The callback turns the save's outcome into 1 or 0, so a result of 0 means that the save
    // reported failure. Embedding the photos, switched on just above, makes the file outgrow the
    // 4096 bytes.
    const int result = VeskTest::runWithFileSizeLimit(4096, [&] {
        std::ifstream* s = nullptr;
        return saveProject(document, path, s) ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), before);
    EXPECT_TRUE(savingFiles(path).empty());
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    EXPECT_EQ(loader.serializer()->cameras().size(), 3);

    // A target that cannot be replaced (a folder) leaves it alone and says so.
    fs::create_directories(dir.path("folder.cvn/inside"));
    LogCapture log;
    std::ifstream* s = nullptr;
    const SaveResult failed = saveProject(document, dir.path("folder.cvn"), s);
    delete s;
    EXPECT_FALSE(failed.ok);
    // The file's name has a unique ending, so it has to be looked up before the expected messages
    // can be put together. Here the new file was written in full and just the rename failed, and
    // it is kept beside the target.
    const std::vector<std::string> left = savingFiles(dir.path("folder.cvn"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(log.contains("WorkspaceAsyncSaver warning: cannot put " + left[0] + " in place of " +
                             dir.path("folder.cvn") + ": Is a directory"));
    EXPECT_EQ(failed.reason, "cannot put " + left[0] + " in place of " + dir.path("folder.cvn") + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(dir.path("folder.cvn/inside")));
}

// A loaded cloud can leave its descriptors in the file until they are needed. Saving it then reads
// them from the old file, and if that fails the save must fail too instead of writing a project
// without them.
TEST_F(ProjectFile_, UnreadablePreviousDescriptorsFailTheSave)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 3, 8);
    const std::string path = dir.path("p.cvn");
    // A file without checksums, whose descriptors block ends the file.
    ASSERT_TRUE(saveProject(document, path, stream, false, false));
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false, settings.context);
    delete stream;
    stream = nullptr;
    ASSERT_TRUE(loader.load(stream));
    FakeDocument back{&settings.context};
    fromRoot(*loader.serializer(), back);
    // Proves that the descriptors have not been read yet. If they were already in memory,
    // shortening the file below would have no effect on the save.
    ASSERT_FALSE(back.clouds[0]->getPointCloud()->hasFeaturePointsForAllCameras());
    // The open file loses the end of its descriptors block.
    const std::string bytes = readFile(path);
    // Cuts the file while the loader's stream is still open on it. Since the descriptors block
    // comes last, the missing 16 bytes are taken from it.
    fs::resize_file(path, bytes.size() - 16);
    LogCapture log;
    const std::string next = dir.path("next.cvn");
    EXPECT_FALSE(saveProject(back, next, stream, false));
    EXPECT_TRUE(log.contains("WorkspaceAsyncSaver: could not write the points descriptors into " + next + ".saving-"));
    EXPECT_FALSE(fs::exists(next));
    EXPECT_TRUE(savingFiles(next).empty());
}

TEST_F(ProjectFile_, CraftedNamesStayInsideTheirFolders)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 2, 4);
    // Pasted unchanged onto the out folder, this name would lead to "escaped" beside the test
    // folder; pasted onto the test folder itself, it would lead one level higher. The two checks
    // for "escaped" below look in exactly these places.
    document.cameras[0]->setName("../../escaped");
    // Photos in the folder of temporary images are gathered next to the
    // project under a safe name.
    settings.store.setValue("Directories", "Temp", dir.path("work"));
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    fs::create_directories(dir.path("out"));
    const std::string path = dir.path("out/p.cvn");
    ASSERT_TRUE(saveProject(document, path, stream));
    EXPECT_FALSE(fs::exists(dir.dir().parent_path() / "escaped"));
    // One copy is named after photo_1 and the other still contains "escaped". The whole condition
    // is added as 0 or 1, so a name that matches both parts counts once, and the project file
    // matches neither.
    int copies = 0;
    for (const auto& entry : fs::directory_iterator(dir.path("out")))
        copies += entry.path().filename().string().rfind("photo_", 0) == 0 ||
                  entry.path().filename().string().find("escaped") != std::string::npos;
    EXPECT_EQ(copies, 2);

    // Embedded photographs of crafted names are written inside the
    // temporary folder.
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    settings.store.setValue("Directories", "Temp", std::string());
    ASSERT_TRUE(saveProject(document, path, stream));
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    const std::string written = loader.serializer()->cameras()[0]->getCamera()->getImagePath();
    EXPECT_EQ(fs::path(written).parent_path(), dir.dir());
    EXPECT_TRUE(fs::exists(written));
    EXPECT_FALSE(fs::exists(dir.dir().parent_path().parent_path() / "escaped"));

    // No unset folder of temporary images gathers anything.
    fs::remove_all(dir.path("out2"));
    fs::create_directories(dir.path("out2"));
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    ASSERT_TRUE(saveProject(document, dir.path("out2/p.cvn"), stream));
    // The single entry is the project file itself: no photo was copied beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("out2")), fs::directory_iterator()), 1);
}

// Loads many randomly damaged copies of one good file, first with checksums and then without. A
// copy may be refused or loaded, but a refusal must leave a message and a loaded project must
// withstand use.
TEST_F(ProjectFile_, DamagedCopiesFailOrLoad)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 3, 6);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (const auto& c : document.cameras)
        cameras.push_back(c->getCamera());
    // A dense cloud with its dense-data block, damaged with the rest.
    document.dense.append(
        WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(makeDenseCloud("Dense", 12, 5, cameras))));
    // With "1" the photos stay outside the file, so the damage falls on the project's own data and
    // not mostly on image bytes.
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
#if defined(__SANITIZE_ADDRESS__)
    // The macro is set when compiling with AddressSanitizer, where bad memory accesses are
    // reported even if they would not crash. That makes many more copies worthwhile.
    const int copies = 10000;
#else
    const int copies = 400;
#endif
    // The dense cloud's parallel loops on a dozen points would only wait for
    // threads; one thread keeps the many loads quick.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    // A file with checksums refuses every damaged copy; one without (as
    // saves before them wrote) loads some, and none crashes.
    for (const bool checksums : {true, false}) {
        SCOPED_TRACE(checksums ? "with checksums" : "without checksums");
        const std::string path = dir.path("good.cvn");
        ASSERT_TRUE(saveProject(document, path, stream, true, checksums));
        const std::string good = readFile(path);
        // A fixed seed, set again for both passes, makes the damage repeatable, so the copy number
        // in a failure message is enough to find the case again.
        VeskCore::Random random(7);
        const std::string damaged = dir.path("damaged.cvn");
        LogCapture quiet;
        int loaded = 0;
        for (int i = 0; i < copies; ++i) {
            std::string bytes = good;
            // Even copies are cut short at a random length, odd ones keep their length and get one
            // to four flipped bits.
            if (i % 2 == 0) {
                bytes.resize(static_cast<std::size_t>(random.nextUnit() * (good.size() - 1)));
            } else {
                const int flips = 1 + random.next() % 4;
                for (int f = 0; f < flips; ++f) {
                    const std::size_t at = static_cast<std::size_t>(random.nextUnit() * (good.size() - 1));
                    // Flips a single bit: 'C' is 0x43, and with bit 3 flipped it becomes 0x4B,
                    // which is 'K'.
                    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random.next() % 8)));
                }
            }
            std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
            WorkspaceAsyncLoader loader(QString::fromStdString(damaged), false, settings.context);
            std::ifstream* s = nullptr;
            if (loader.load(s) && loader.serializer()) {
                ++loaded;
                // A loaded project is usable: its descriptors can be asked for.
                WorkspaceSerializer* root = loader.serializer();
                // A file without checksums can load with parts missing, so the list, its first
                // entry and the cloud inside are each tested before use.
                if (!root->pointClouds().isEmpty() && root->pointClouds()[0] && root->pointClouds()[0]->getPointCloud())
                    WorkspaceAsyncLoader::loadSparseDescriptors(root->pointClouds()[0]->getPointCloud().get(), {}, s);
            } else {
                EXPECT_FALSE(quiet.text().empty()) << "a damaged copy failed without a message, copy " << i;
            }
            delete s;
            quiet.clear();
        }
        if (checksums) {
            EXPECT_EQ(loaded, 0);
        } else {
            // Both bounds matter. If no copy loaded, the use of damaged projects would go
            // untested; if all did, the damage would not be reaching anything that is checked.
            EXPECT_GT(loaded, 0);
            EXPECT_LT(loaded, copies);
        }
    }
    omp_set_num_threads(threads);
}

// The number of cameras of the project a file holds; -1 when it does not
// load.
int camerasIn(const std::string& path)
{
    // Opening has a side effect that later tests build on: a complete file left by an interrupted
    // save is moved to a ".recovered" name. The stream can be deleted before the cameras are
    // counted because the loader holds the root object.
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false);
    std::ifstream* s = nullptr;
    const bool ok = loader.load(s) && loader.serializer();
    delete s;
    return ok ? loader.serializer()->cameras().size() : -1;
}

// Kills a process at random moments while it saves a six-camera project over a three-camera one.
// The camera count then tells which of the two the file holds.
TEST_F(ProjectFile_, KilledSaveNeverLeavesAPartialProject)
{
    FakeDocument before, after;
    buildProject(before, dir.path("work"), 3, 8);
    buildProject(after, dir.path("work"), 6, 60);
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const std::string path = dir.path("killed.cvn");
    ASSERT_TRUE(saveProject(before, path, stream, false));
    delete stream;
    stream = nullptr;
    // How long one save of the larger project takes, to spread the kills
    // over it.
    const auto start = std::chrono::steady_clock::now();
    {
        std::ifstream* s = nullptr;
        ASSERT_TRUE(saveProject(after, dir.path("timing.cvn"), s, false));
        delete s;
    }
    const auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    LogCapture quiet;
    VeskCore::Random random(11);
    for (int round = 0; round < 12; ++round) {
        // Empties the output buffers before the fork; otherwise the child would have its own copy
        // of pending text and it could be printed twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves the larger project over the file until killed.
            for (;;) {
                std::ifstream* s = nullptr;
                saveProject(after, path, s, false);
                delete s;
            }
        }
        // The wait is drawn from zero to twice the time of one save, so kills can fall in the
        // first save, between saves or during a later one. If one save takes 10 ms, the wait is up
        // to about 20 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(
            static_cast<long long>(random.nextUnit() * 2.0 * static_cast<double>(once.count()))));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child's loop has no exit, so ending by a signal is the one expected outcome. Waiting
        // for it first also ensures that nothing is still writing when the files are inspected.
        ASSERT_TRUE(WIFSIGNALED(status));
        // The project's name holds one whole project, the old or the new.
        EXPECT_TRUE(ProjectFile::isCompleteFile(path)) << "round " << round;
        // The completeness check above comes before this open, because opening may already move
        // left-over files. The check for remaining saving files comes after it for the same
        // reason.
        const int count = camerasIn(path);
        EXPECT_TRUE(count == 3 || count == 6) << "round " << round << ": " << count;
        // Whatever the killed save left is no project file: the open
        // above kept a complete one aside and left an incomplete one.
        for (const std::string& left : savingFiles(path))
            EXPECT_FALSE(ProjectFile::isCompleteFile(left)) << left;
        for (const auto& entry : fs::directory_iterator(dir.dir()))
            if (entry.path().filename().string().find(".recovered") != std::string::npos) {
                // The child saves nothing but the larger project, so a recovered file must have
                // six cameras. It is removed so that the next round does not find it again.
                EXPECT_EQ(camerasIn(entry.path().string()), 6);
                fs::remove(entry.path());
            }
    }
}

// Imitates a killed save by renaming a finished project to the saving name, which gives a
// predictable state without timing. A complete left-over is kept under a new name, and an
// incomplete one is reported.
TEST_F(ProjectFile_, InterruptedCompleteSaveIsFoundOnOpen)
{
    FakeDocument first, second;
    buildProject(first, dir.path("work"), 3, 8);
    buildProject(second, dir.path("work"), 5, 8);
    const std::string path = dir.path("p.cvn");
    ASSERT_TRUE(saveProject(first, path, stream, false));
    std::ifstream* s = nullptr;
    ASSERT_TRUE(saveProject(second, dir.path("q.cvn"), s, false));
    delete s;
    s = nullptr;
    // A save killed after writing the whole file, before the rename.
    fs::rename(dir.path("q.cvn"), path + ".saving");
    LogCapture log;
    // The open must load the project under its own name, the older one with three cameras. The
    // newer one is set aside and does not replace it.
    EXPECT_EQ(camerasIn(path), 3);
    EXPECT_TRUE(log.contains("after it had written the whole project, but before it was put in place; that newer "
                             "project is kept as " + dir.path("p.recovered.cvn")));
    EXPECT_FALSE(fs::exists(path + ".saving"));
    EXPECT_EQ(camerasIn(dir.path("p.recovered.cvn")), 5);

    // An incomplete one is reported and left for the next save.
    const std::string bytes = readFile(dir.path("p.recovered.cvn"));
    // Half of a valid file stands for a save killed in the middle of writing.
    std::ofstream(path + ".saving", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    log.clear();
    EXPECT_EQ(camerasIn(path), 3);
    EXPECT_TRUE(log.contains("left the incomplete file " + path + ".saving"));
    EXPECT_TRUE(fs::exists(path + ".saving"));
    // A successful save also clears away the incomplete file, which the open before it had left
    // alone.
    ASSERT_TRUE(saveProject(second, path, s, false));
    delete s;
    s = nullptr;
    EXPECT_TRUE(savingFiles(path).empty());
    EXPECT_EQ(camerasIn(path), 5);

    // A second complete one gets a name of its own.
    ASSERT_TRUE(saveProject(first, dir.path("q.cvn"), s, false));
    delete s;
    s = nullptr;
    fs::rename(dir.path("q.cvn"), path + ".saving");
    EXPECT_EQ(camerasIn(path), 5);
    // "p.recovered.cvn" still exists from the first part, so the next recovered file is numbered
    // and the earlier one is not overwritten.
    EXPECT_EQ(camerasIn(dir.path("p.recovered-2.cvn")), 3);
}

// A small tmpfs mounted for one test (as root); mounted() false elsewhere.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* options) : mFolder(folder)
    {
        fs::create_directories(folder);
        // Mounting needs root, and even then it can be refused, so the result is recorded and the
        // test skips itself when it is false.
        mMounted = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH lets the unmount go through while a file on the disk is still open, as the
        // fixture's stream may be: it is deleted after this object is gone.
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mMounted; }

private:
    std::string mFolder;
    bool mMounted = false;
};

TEST_F(ProjectFile_, FullDiskFailsTheSaveWithTheSystemsReason)
{
    // Declared before the documents and streams of this test so that it outlives them.
    const SmallDisk disk(dir.path("disk"), "size=4m");
    if (!disk.mounted())
        GTEST_SKIP() << "needs root to mount a tmpfs";
    FakeDocument small, large;
    buildProject(small, dir.path("work"), 2, 4);
    buildProject(large, dir.path("work"), 6, 200);
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const std::string path = dir.path("disk/p.cvn");
    ASSERT_TRUE(saveProject(small, path, stream, false));
    const std::string before = readFile(path);
    // All but a few kilobytes of the disk taken.
    struct statvfs space {};
    ASSERT_EQ(::statvfs(dir.path("disk").c_str(), &space), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    // The subtraction below is unsigned, so with less than 8192 bytes free it would wrap around to
    // an enormous size.
    ASSERT_GT(free, 8192u);
    // Leaves about 8 KB, too little for the larger project with its embedded photos. The temporary
    // stream closes at the end of the statement, so the space is taken before the save starts.
    std::ofstream(dir.path("disk/filler"), std::ios::binary) << std::string(free - 8192, 'x');
    LogCapture log;
    std::ifstream* s = nullptr;
    const SaveResult failed = saveProject(large, path, s, false);
    delete s;
    EXPECT_FALSE(failed.ok);
    // The system's own text must reach both the returned reason and the log, so that a user learns
    // why the save failed.
    EXPECT_NE(failed.reason.find("No space left on device"), std::string::npos) << failed.reason;
    EXPECT_TRUE(log.contains("No space left on device"));
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(fs::exists(path + ".saving"));
    EXPECT_EQ(camerasIn(path), 2);
}

TEST_F(ProjectFile_, SavesOfOneProjectAtOnceShareNoFile)
{
    FakeDocument small, large;
    buildProject(small, dir.path("work"), 3, 8);
    buildProject(large, dir.path("work"), 6, 60);
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const std::string path = dir.path("shared.cvn");
    ASSERT_TRUE(saveProject(small, path, stream, false));
    delete stream;
    stream = nullptr;
    LogCapture quiet;
    // Two processes save the project over and over at the same time; each
    // exits with the number of its saves that failed.
    std::vector<pid_t> children;
    for (FakeDocument* document : {&small, &large}) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < 15; ++i) {
                std::ifstream* s = nullptr;
                // Counts a refused or failed save. With 15 rounds the total fits the eight bits of
                // an exit status.
                failed += saveProject(*document, path, s, false).ok ? 0 : 1;
                delete s;
            }
            // Leaves without running destructors or returning to the test runner. Otherwise the
            // child would clean up the folder its parent and sibling still use.
            std::_Exit(failed);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Zero shows that saves do not shut each other out. Which project wins is left open, so
        // the count below may be 3 or 6.
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed saves";
    }
    EXPECT_TRUE(ProjectFile::isCompleteFile(path));
    const int count = camerasIn(path);
    EXPECT_TRUE(count == 3 || count == 6) << count;
    EXPECT_TRUE(savingFiles(path).empty());
    // Neither took the other's file for one a killed save left.
    for (const auto& entry : fs::directory_iterator(dir.dir()))
        EXPECT_EQ(entry.path().filename().string().find(".recovered"), std::string::npos) << entry.path();
}

// Recovery must tell a save that is still running from one that was killed, even in the moment
// when the file is complete but not yet renamed.
TEST_F(ProjectFile_, ASaveKeepsItsFileLockedUntilItEnds)
{
    const std::string path = dir.path("locked.cvn");
    SavingFile saving(path);
    ASSERT_TRUE(saving.isOpen());
    // The writer closes its descriptor before the rename: the save still
    // runs, and its file is no killed save's.
    ASSERT_EQ(::close(saving.release()), 0);
    EXPECT_TRUE(SavingFile::interruptedSaves(path).empty());
    QString report;
    EXPECT_FALSE(WorkspaceAsyncLoader::recoverInterruptedSave(QString::fromStdString(path), &report, true))
        << report.toStdString();
    EXPECT_TRUE(fs::exists(saving.path()));
}

// Saves can share a project, while a job excludes other jobs and saves. A lock is held for as long
// as its object lives, so the inner blocks decide when each one is given up.
TEST_F(ProjectFile_, AJobsLockKeepsOutOtherJobsAndSaves)
{
    const QString path = QString::fromStdString(dir.path("job.cvn"));
    const std::string lockFile = ProjectLock::lockPath(path).toStdString();
    EXPECT_EQ(lockFile, dir.path(".job.cvn.lock"));
    {
        // Saves share the project, and leave no lock file.
        const ProjectLock save(path, ProjectLock::Save), other(path, ProjectLock::Save);
        EXPECT_TRUE(save.isHeld() && other.isHeld());
        EXPECT_FALSE(fs::exists(lockFile));
    }
    // A job held by a process that is then killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The job is held in a separate process so that it can be killed without releasing its
        // lock. The byte sent through the pipe tells the parent that the lock is taken, and pause
        // then keeps it held.
        const ProjectLock job(path, ProjectLock::Job);
        const char byte = job.isHeld() ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1)
            std::_Exit(1);
        ::pause();
        std::_Exit(0);
    }
    char byte = 0;
    // Blocks until the child has reported, so the attempts below cannot run before the job holds
    // its lock.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    // The message names the process that holds the lock, which here is the child's id as returned
    // by fork.
    const QString inUse = QString("the project %1 is in use: another job (process %2) is writing it").arg(path).arg(child);
    for (const ProjectLock::Mode mode : {ProjectLock::Job, ProjectLock::Save}) {
        const ProjectLock refused(path, mode);
        EXPECT_FALSE(refused.isHeld()) << mode;
        EXPECT_EQ(refused.reason(), inUse) << mode;
    }
    // A save while the job runs is refused and leaves the project as it was.
    FakeDocument document;
    buildProject(document, dir.path("work"), 2, 4);
    LogCapture log;
    const SaveResult saved = saveProject(document, path.toStdString(), stream, false);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.reason, "cannot save " + path.toStdString() + ": " + inUse.toStdString());
    // Nothing was ever saved under this name, so a refused save must leave neither a project nor a
    // saving file.
    EXPECT_FALSE(fs::exists(path.toStdString()));
    EXPECT_TRUE(savingFiles(path.toStdString()).empty());

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    // The dead job's lock is free: a save goes ahead, the next job takes
    // it over and removes it when it ends.
    {
        const ProjectLock save(path, ProjectLock::Save);
        EXPECT_TRUE(save.isHeld());
        // The reverse case: while a save is held, a job is refused, and the reason speaks of a
        // save instead of naming a job's process.
        const ProjectLock job(path, ProjectLock::Job);
        EXPECT_FALSE(job.isHeld());
        EXPECT_EQ(job.reason(), "the project " + path + " is in use: it is being saved");
    }
    {
        // Needs a block of its own after the one above, because the job can start only once the
        // save lock has been released. Its end removes the lock file, including what the killed
        // job left.
        const ProjectLock job(path, ProjectLock::Job);
        EXPECT_TRUE(job.isHeld()) << job.reason().toStdString();
    }
    EXPECT_FALSE(fs::exists(lockFile));
}

} // namespace
