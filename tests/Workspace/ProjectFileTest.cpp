#include "WorkspaceTestSupport.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "VeskCore/Random.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectFileFormat.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

bool saveProject(FakeDocument& document, const std::string& path, std::ifstream*& stream, bool userRequested = true)
{
    WorkspaceAsyncSaver saver(&document, QString::fromStdString(path), userRequested, false);
    return saver.save(stream);
}

// The document a loaded root object describes.
void fromRoot(WorkspaceSerializer& root, FakeDocument& document)
{
    document.cameras = root.cameras();
    document.clouds = root.pointClouds();
    document.points = root.controlPoints();
    document.distanceList = root.distances();
    document.drawings = root.drawingElements();
    document.setBoundingBox(root.getBoundingBox());
    root.getRenderingReferenceSystem(document.translation, document.scale, document.rotation);
    document.unit = root.unitOfMeasurement();
    document.projection = root.projectionMethod();
    document.keyPoints = root.cameraKeyPoints();
}

std::uint64_t u64At(const std::string& bytes, std::size_t at)
{
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// Offset of the first differing byte, npos when the texts are equal.
std::size_t firstDifference(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? std::string::npos : n;
}

class ProjectFile_ : public ::testing::Test {
protected:
    ProjectFile_() : dir("project"), settings(dir.dir().string()) { fs::create_directories(dir.path("work")); }
    ~ProjectFile_() override
    {
        delete stream;
    }
    TempFolder dir;
    ScopedSettings settings;
    std::ifstream* stream = nullptr;
};

TEST_F(ProjectFile_, SaveLoadSaveGivesTheSameBytes)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 4, 4);
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const std::string first = dir.path("first.cvn"), second = dir.path("second.cvn");
    ASSERT_TRUE(saveProject(document, first, stream));
    EXPECT_EQ(document.filePath.toStdString(), first);
    EXPECT_FALSE(fs::exists(first + ".saving"));

    const std::string bytes = readFile(first);
    ASSERT_GT(bytes.size(), ProjectFile::kHeaderBytes + ProjectFile::kEntryBytes);
    EXPECT_EQ(bytes.substr(0, 4), std::string("CVN\0", 4));
    EXPECT_EQ(u64At(bytes, 4), 1u);
    EXPECT_EQ(u64At(bytes, 12), 1u); // one sparse cloud, no dense clouds
    const std::uint64_t length = u64At(bytes, 20);
    EXPECT_EQ(bytes.substr(78, 11), "Pelvar_0430");
    std::uint16_t kind = 9;
    std::memcpy(&kind, bytes.data() + 60, 2);
    EXPECT_EQ(kind, 1);
    const std::uint64_t offset = u64At(bytes, 62);
    EXPECT_EQ(offset, 78 + length);
    EXPECT_EQ(bytes.substr(offset, 31), std::string("Sparse Point Cloud Descriptors\0", 31));
    EXPECT_EQ(u64At(bytes, 70), bytes.size() - offset);

    WorkspaceAsyncLoader loader(QString::fromStdString(first), false, settings.context);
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
    EXPECT_EQ(back.drawings[0]->polylines()[0].get(), back.drawings[0]->polylines()[1].get());
    EXPECT_EQ(back.drawings[0]->color().alpha(), 200);
    EXPECT_EQ(back.keyPoints.size(), 1);
    EXPECT_EQ(back.scale, 2.5);

    // Loading points the cameras at their embedded copies; from there on
    // save, load and save give the same bytes.
    ASSERT_TRUE(saveProject(back, second, stream));
    const std::string secondBytes = readFile(second);
    WorkspaceAsyncLoader reloader(QString::fromStdString(second), false, settings.context);
    ASSERT_TRUE(reloader.load(stream));
    FakeDocument again{&settings.context};
    fromRoot(*reloader.serializer(), again);
    const std::string third = dir.path("third.cvn");
    ASSERT_TRUE(saveProject(again, third, stream));
    const std::string thirdBytes = readFile(third);
    EXPECT_EQ(thirdBytes.size(), secondBytes.size());
    EXPECT_EQ(firstDifference(thirdBytes, secondBytes), std::string::npos);
}

TEST_F(ProjectFile_, EmptyProjectIsHeaderAndStream)
{
    FakeDocument document{&settings.context};
    const std::string path = dir.path("empty.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false));
    const std::string bytes = readFile(path);
    EXPECT_EQ(u64At(bytes, 12), 0u);
    EXPECT_EQ(u64At(bytes, 20), bytes.size() - 60);
    EXPECT_EQ(bytes.substr(60, 11), "Pelvar_0430");
    EXPECT_TRUE(document.filePath.isEmpty()); // not user-requested
}

TEST_F(ProjectFile_, BlockTableFixtures)
{
    // A written file whose table is replaced by three entries: the sparse
    // block and two dense blocks (names of 127 bytes and another) that no
    // element owns.
    FakeDocument document{&settings.context};
    const std::string path = dir.path("three.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false));
    std::string bytes = readFile(path);
    const std::string streamPart = bytes.substr(60);
    std::ostringstream out;
    ProjectFile::Header header;
    header.blockCount = 3;
    header.streamLength = streamPart.size();
    ProjectFile::writeHeader(out, header);
    const std::uint64_t blocks = 60 + 3 * 18 + streamPart.size();
    const std::string name127(127, 'n');
    std::vector<ProjectFile::BlockEntry> entries = {
        {1, blocks, 136}, {0, blocks + 136, 136 + 4}, {0, blocks + 276, 136}};
    ProjectFile::writeEntries(out, entries);
    out << streamPart;
    EXPECT_TRUE(ProjectFile::writeRecord(out, {"Sparse Point Cloud Descriptors", 1}));
    EXPECT_TRUE(ProjectFile::writeRecord(out, {name127, 3}));
    out.write("\0\0\0\0", 4);
    EXPECT_TRUE(ProjectFile::writeRecord(out, {"Dense", 3}));
    std::ostringstream rejected;
    EXPECT_FALSE(ProjectFile::writeRecord(rejected, {std::string(128, 'n'), 3}));
    std::ofstream(dir.path("crafted.cvn"), std::ios::binary) << out.str();

    LogCapture log;
    WorkspaceAsyncLoader loader(QString::fromStdString(dir.path("crafted.cvn")), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    ASSERT_NE(loader.serializer(), nullptr);
    EXPECT_TRUE(log.contains("could not bind data for object Sparse Point Cloud Descriptors!"));
    EXPECT_TRUE(log.contains("could not bind data for object " + name127 + "!"));
    EXPECT_TRUE(log.contains("could not bind data for object Dense!"));

    // A block count that the file cannot hold is refused before anything
    // is allocated.
    std::string huge = out.str();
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
    ASSERT_TRUE(saveProject(document, path, stream, false));
    std::string bytes = readFile(path);
    bytes[60 + 10] = '9'; // Pelvar_0439
    std::ofstream(dir.path("newer.cvn"), std::ios::binary) << bytes;
    LogCapture log;
    WorkspaceAsyncLoader newer(QString::fromStdString(dir.path("newer.cvn")), true, settings.context);
    EXPECT_FALSE(newer.load(stream));
    EXPECT_TRUE(log.contains("Problably a newer version!"));

    // The bare object stream of an older file; then an unreadable one.
    std::ofstream(dir.path("bare.cvn"), std::ios::binary) << readFile(path).substr(60);
    WorkspaceAsyncLoader bare(QString::fromStdString(dir.path("bare.cvn")), false, settings.context);
    ASSERT_TRUE(bare.load(stream));
    EXPECT_NE(bare.serializer(), nullptr);
    std::ofstream(dir.path("junk.cvn"), std::ios::binary) << "not a project";
    WorkspaceAsyncLoader junk(QString::fromStdString(dir.path("junk.cvn")), false, settings.context);
    EXPECT_TRUE(junk.load(stream));
    EXPECT_EQ(junk.serializer(), nullptr);
    WorkspaceAsyncLoader missing(QString::fromStdString(dir.path("none.cvn")), false, settings.context);
    EXPECT_FALSE(missing.load(stream));
}

TEST_F(ProjectFile_, FailedSaveKeepsThePreviousFile)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 3, 8);
    const std::string path = dir.path("kept.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false));
    const std::string before = readFile(path);
    // The new file cannot grow past a few kilobytes: a full disk.
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const int result = VeskTest::runWithFileSizeLimit(4096, [&] {
        std::ifstream* s = nullptr;
        return saveProject(document, path, s) ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), before);
    EXPECT_FALSE(fs::exists(path + ".saving"));
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false, settings.context);
    ASSERT_TRUE(loader.load(stream));
    EXPECT_EQ(loader.serializer()->cameras().size(), 3);

    // A target that cannot be replaced (a folder) leaves it alone and says so.
    fs::create_directories(dir.path("folder.cvn/inside"));
    LogCapture log;
    std::ifstream* s = nullptr;
    EXPECT_FALSE(saveProject(document, dir.path("folder.cvn"), s));
    delete s;
    EXPECT_TRUE(log.contains("WorkspaceAsyncSaver warning: cannot overwrite file."));
    EXPECT_TRUE(fs::is_directory(dir.path("folder.cvn/inside")));
}

TEST_F(ProjectFile_, UnreadablePreviousDescriptorsFailTheSave)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 3, 8);
    const std::string path = dir.path("p.cvn");
    ASSERT_TRUE(saveProject(document, path, stream, false));
    WorkspaceAsyncLoader loader(QString::fromStdString(path), false, settings.context);
    delete stream;
    stream = nullptr;
    ASSERT_TRUE(loader.load(stream));
    FakeDocument back{&settings.context};
    fromRoot(*loader.serializer(), back);
    ASSERT_FALSE(back.clouds[0]->getPointCloud()->hasFeaturePointsForAllCameras());
    // The open file loses the end of its descriptors block.
    const std::string bytes = readFile(path);
    fs::resize_file(path, bytes.size() - 16);
    LogCapture log;
    const std::string next = dir.path("next.cvn");
    EXPECT_FALSE(saveProject(back, next, stream, false));
    EXPECT_TRUE(log.contains("could not points descriptors"));
    EXPECT_FALSE(fs::exists(next));
}

TEST_F(ProjectFile_, CraftedNamesStayInsideTheirFolders)
{
    FakeDocument document{&settings.context};
    buildProject(document, dir.path("work"), 2, 4);
    document.cameras[0]->setName("../../escaped");
    // Photos in the folder of temporary images are gathered next to the
    // project under a safe name.
    settings.store.setValue("Directories", "Temp", dir.path("work"));
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    fs::create_directories(dir.path("out"));
    const std::string path = dir.path("out/p.cvn");
    ASSERT_TRUE(saveProject(document, path, stream));
    EXPECT_FALSE(fs::exists(dir.dir().parent_path() / "escaped"));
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("out2")), fs::directory_iterator()), 1);
}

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
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    const std::string path = dir.path("good.cvn");
    ASSERT_TRUE(saveProject(document, path, stream));
    const std::string good = readFile(path);
#if defined(__SANITIZE_ADDRESS__)
    const int copies = 10000;
#else
    const int copies = 400;
#endif
    VeskCore::Random random(7);
    const std::string damaged = dir.path("damaged.cvn");
    // The dense cloud's parallel loops on a dozen points would only wait for
    // threads; one thread keeps the many loads quick.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    LogCapture quiet;
    int loaded = 0;
    for (int i = 0; i < copies; ++i) {
        std::string bytes = good;
        if (i % 2 == 0) {
            bytes.resize(static_cast<std::size_t>(random.nextUnit() * (good.size() - 1)));
        } else {
            const int flips = 1 + random.next() % 4;
            for (int f = 0; f < flips; ++f) {
                const std::size_t at = static_cast<std::size_t>(random.nextUnit() * (good.size() - 1));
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
            if (!root->pointClouds().isEmpty() && root->pointClouds()[0] && root->pointClouds()[0]->getPointCloud())
                WorkspaceAsyncLoader::loadSparseDescriptors(root->pointClouds()[0]->getPointCloud().get(), {}, s);
        }
        delete s;
        quiet.clear();
    }
    omp_set_num_threads(threads);
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, copies);
}

} // namespace
