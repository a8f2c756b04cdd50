// The project file's checksums: a flipped bit in any part of a project fails
// the load with the part's name, the rest opens without a part nobody else
// needs, and files without checksums load as before.
#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "VeskCore/Utils/Crc32c.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceSerializer.h"
#include "Workspace/internal/ProjectChecksums.h"
#include "Workspace/internal/ProjectFileFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;
using Kind = ProjectChecksums::Kind;

void writeBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // loader opens the file. Truncating matters because the tests write to the same name again and
    // again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Counts of the elements a loaded root holds, by kind.
std::map<Kind, int> countsOf(WorkspaceSerializer& root)
{
    // Frame, root and descriptors are no elements and have no entry. Two such maps compare as a
    // whole, so one check finds a missing element of a listed kind as well as one too many.
    return {{Kind::Camera, root.cameras().size()},
            {Kind::SparseCloud, root.pointClouds().size()},
            {Kind::DenseCloud, root.stereoPointClouds().size()},
            {Kind::Mesh, root.stereoMeshes().size()},
            {Kind::TexturedMesh, root.stereoTexturedMeshes().size()},
            {Kind::ControlPoint, root.controlPoints().size()},
            {Kind::Distance, root.distances().size()},
            {Kind::Drawing, root.drawingElements().size()}};
}

class Checksums_ : public ::testing::Test {
protected:
    // Builds a project that has every kind of part, saves it with checksums and keeps the file's
    // bytes in good. The tests damage copies of good under other names, so the file at path stays
    // intact for comparison.
    Checksums_() : dir("checksums"), settings(dir.dir().string())
    {
        fs::create_directories(dir.path("work"));
        // The project gets three photographs and six sparse points. Later checks count on both
        // numbers.
        buildProject(document, dir.path("work"), 3, 6);
        std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
        // The dense cloud refers to the same camera objects as the document. That lets a later
        // test show that the cameras stay when the cloud is left out.
        for (const auto& c : document.cameras)
            cameras.push_back(c->getCamera());
        document.dense.append(
            WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(makeDenseCloud("Dense 1", 12, 5, cameras))));
        Eigen::MatrixXd v(3, 4);
        v << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
        VeskBramor::StereoMesh::IndexVector t(12);
        t << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
            new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        mesh->setName("Mesh");
        document.meshes.append(WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
        textured->setName("Textured");
        // The coordinates may be arbitrary, since the tests compare counts and file bytes and not
        // positions.
        textured->mVertices = Eigen::MatrixXd::Random(3, 5);
        textured->mNormals = Eigen::MatrixXf::Zero(3, 5);
        document.textured.append(WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(textured)));
        // The photographs (and their thumbnails) go into the file.
        settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
        path = dir.path("project.cvn");
        save(path, true);
        good = readFile(path);
    }
    // The fixture owns the stream that its saves and some of the loads leave here. Tests that open
    // further files use a pointer of their own and delete it themselves.
    ~Checksums_() override { delete stream; }

    // ASSERT_TRUE returns from the function around it and so needs one that returns void. After a
    // failed save the caller still goes on.
    void save(const std::string& to, bool checksums)
    {
        WorkspaceAsyncSaver saver(&document, QString::fromStdString(to), true, false);
        saver.setWritesChecksums(checksums);
        ASSERT_TRUE(saver.save(stream));
    }
    // Reads the checksums table without the loader, so the tests can compare the loader with the
    // file itself. The order matters: the entries follow the header in the stream, and the header
    // gives their number.
    ProjectChecksums sumsOf(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        ProjectFile::Header header;
        bool magic = false;
        ProjectFile::readHeader(in, header, magic);
        std::vector<ProjectFile::BlockEntry> entries;
        ProjectFile::readEntries(in, header.blockCount, entries);
        ProjectChecksums sums;
        std::string why;
        // The checksums have to be the last entry of the table. This is an EXPECT because the
        // function returns a value, which an ASSERT does not allow.
        EXPECT_EQ(entries.back().kind, ProjectFile::kChecksumsBlock);
        EXPECT_TRUE(sums.read(in, entries.back(), fs::file_size(file), why)) << why;
        return sums;
    }

    TempFolder dir;
    ScopedSettings settings;
    // The document takes the address of the settings' context, so it must be declared after the
    // settings and is destroyed before them.
    FakeDocument document{&settings.context};
    std::ifstream* stream = nullptr;
    std::string path, good;
};

TEST_F(Checksums_, AFlipInAnyPartFailsTheLoadWithItsName)
{
    const ProjectChecksums sums = sumsOf(path);
    // Every byte of the file but the checksums block's own is in a range.
    std::uint64_t covered = 0;
    for (const ProjectChecksums::Range& r : sums.ranges)
        covered += r.length;
    // The checksums block takes one record in the entry table and its payload. If a save wrote,
    // say, a new four-byte field outside the ranges, the sum would be four short here.
    EXPECT_EQ(covered, good.size() - (ProjectFile::kRecordBytes + sums.payloadSize()));

    // The parts that can be left out: those nothing else refers to (the
    // distance refers to 'Point A', the points and the cameras to each
    // other).
    const std::map<Kind, bool> leftOut = {
        {Kind::Frame, false},       {Kind::Root, false},         {Kind::Camera, false},
        {Kind::SparseCloud, false}, {Kind::Descriptors, true},   {Kind::DenseCloud, true},
        {Kind::Mesh, true},         {Kind::TexturedMesh, true},  {Kind::ControlPoint, true},
        {Kind::Distance, true},     {Kind::Drawing, true}};
    std::set<Kind> seen;
    const std::string damaged = dir.path("damaged.cvn");
    LogCapture log;
    for (const ProjectChecksums::Range& range : sums.ranges) {
        const ProjectChecksums::Owner& owner = sums.owners[range.owner];
        // An empty range has no byte to flip, and its last byte would be worked out as the one
        // before its start.
        if (range.length == 0)
            continue;
        seen.insert(owner.kind);
        const std::string line = ProjectChecksums::damagedLine(owner);
        SCOPED_TRACE(line + " at " + std::to_string(range.offset));
        // at throws for a kind that is not in the table above, so a new kind of part fails here
        // until someone decides whether it can be left out. 'Point A' is the one control point
        // that must stay, because the distance needs it.
        EXPECT_EQ(owner.canBeLeftOut, leftOut.at(owner.kind) && owner.name != "Point A");
        const std::uint64_t last = range.offset + range.length - 1;
        // The first, middle and last byte are tried: for offset 100 and length 10 these are 100,
        // 105 and 109. The outer two matter most, since a border that is off by one would blame
        // the neighbouring part.
        for (const std::uint64_t at : {range.offset, range.offset + range.length / 2, last}) {
            if (at < 3)
                continue; // the magic: below
            std::string bytes = good;
            // One bit is flipped, and its place changes with the offset: byte 100 gets bit 4,
            // because 100 % 8 is 4. So the flips do not all hit the same bit.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (at % 8)));
            writeBytes(damaged, bytes);
            // The damaged file has the same name in each round, so a line left from the round
            // before could pass the check below.
            log.clear();
            WorkspaceAsyncLoader loader(QString::fromStdString(damaged), false, settings.context);
            std::ifstream* s = nullptr;
            EXPECT_FALSE(loader.load(s));
            delete s;
            EXPECT_EQ(loader.serializer(), nullptr);
            // The list has to be checked with an ASSERT, because front on an empty list is
            // undefined.
            ASSERT_FALSE(loader.damage().lines.isEmpty()) << log.text();
            EXPECT_EQ(loader.damage().lines.front().toStdString(), line);
            // Just one part is damaged, so whether the rest can open depends on that part alone.
            EXPECT_EQ(loader.damage().restCanOpen, owner.canBeLeftOut);
            EXPECT_TRUE(log.contains(damaged + ": " + line + ".")) << log.text();
        }
    }
    // Each kind of part of the project is among them, named as the user
    // knows it.
    EXPECT_EQ(seen.size(), leftOut.size());
    std::set<std::string> names;
    for (const ProjectChecksums::Owner& o : sums.owners)
        names.insert(ProjectChecksums::damagedLine(o));
    for (const char* name : {"the dense point cloud 'Dense 1' is damaged", "the camera 'photo_1' is damaged",
                             "the sparse point cloud 'Sparse Point Cloud' is damaged", "the mesh 'Mesh' is damaged",
                             "the textured mesh 'Textured' is damaged",
                             "the feature descriptors of the sparse point cloud 'Sparse Point Cloud' are damaged",
                             "the control point 'Bod B' is damaged", "the project file's header is damaged"})
        EXPECT_EQ(names.count(name), 1u) << name;

    // A file without the magic is no project at all.
    std::string bytes = good;
    // With its magic damaged the file is not recognised at all, so the load gives a general
    // message instead of the name of a part.
    bytes[1] ^= 0x02;
    writeBytes(damaged, bytes);
    log.clear();
    WorkspaceAsyncLoader magic(QString::fromStdString(damaged), false, settings.context);
    std::ifstream* m = nullptr;
    EXPECT_FALSE(magic.load(m));
    delete m;
    EXPECT_TRUE(log.contains("is neither a project file nor a readable older project"));

    // The checksums block itself.
    bytes = good;
    // The file ends with the checksums block, whose last four bytes are its own CRC. The ninth
    // byte from the end lies before that CRC, in the data it covers.
    bytes[good.size() - 9] ^= 0x10;
    writeBytes(damaged, bytes);
    WorkspaceAsyncLoader loader(QString::fromStdString(damaged), false, settings.context);
    std::ifstream* s = nullptr;
    EXPECT_FALSE(loader.load(s));
    delete s;
    EXPECT_EQ(loader.damage().lines, QStringList{"the project file's checksums are damaged"});
    // Without a valid table nothing tells the sound parts from the damaged ones, so the rest is
    // not offered.
    EXPECT_FALSE(loader.damage().restCanOpen);
}

TEST_F(Checksums_, TheRestOpensWithoutAPartNothingElseNeeds)
{
    const ProjectChecksums sums = sumsOf(path);
    WorkspaceAsyncLoader intact(QString::fromStdString(path), false, settings.context);
    ASSERT_TRUE(intact.load(stream));
    EXPECT_TRUE(intact.hadChecksums());
    const std::map<Kind, int> all = countsOf(*intact.serializer());
    const std::string damaged = dir.path("damaged.cvn");
    // The ranges name their owner by its position in this list, so the loop needs the index.
    for (std::uint32_t o = 0; o < sums.owners.size(); ++o) {
        const ProjectChecksums::Owner& owner = sums.owners[o];
        if (!owner.canBeLeftOut)
            continue;
        SCOPED_TRACE(ProjectChecksums::describe(owner));
        // Every range of the part damaged.
        std::string bytes = good;
        // A part can have several ranges. All of them are hit, so the load cannot get by with a
        // half that is still intact, and the part must still be reported just once.
        for (const ProjectChecksums::Range& r : sums.ranges)
            if (r.owner == o && r.length > 0)
                bytes[r.offset + r.length / 2] ^= 0x01;
        writeBytes(damaged, bytes);
        WorkspaceAsyncLoader loader(QString::fromStdString(damaged), false, settings.context);
        // This has to be set before the load. Without it the same file fails to load, as the test
        // above shows.
        loader.setLeaveOutDamaged(true);
        std::ifstream* s = nullptr;
        ASSERT_TRUE(loader.load(s));
        ASSERT_NE(loader.serializer(), nullptr);
        EXPECT_EQ(loader.leftOut(), QStringList{QString::fromStdString(ProjectChecksums::damagedLine(owner))});
        std::map<Kind, int> expected = all;
        // Losing the descriptors leaves the sparse cloud in place, so no count changes. For
        // another part its kind drops by one: the dense clouds go from 1 to 0, and the entry stays
        // in both maps.
        if (owner.kind != Kind::Descriptors)
            expected[owner.kind] -= 1;
        EXPECT_EQ(countsOf(*loader.serializer()), expected);
        WorkspaceSerializer& root = *loader.serializer();
        if (owner.kind == Kind::DenseCloud) {
            // The photographs the dense cloud saw are still there.
            EXPECT_EQ(root.cameras().size(), 3);
            EXPECT_TRUE(root.cameras()[0]->getCamera());
        }
        if (owner.kind == Kind::Descriptors) {
            // The damaged descriptors are never read, and a save does not
            // bless them with new checksums.
            auto* cloud = root.pointClouds()[0]->getPointCloud().get();
            LogCapture log;
            EXPECT_FALSE(WorkspaceAsyncLoader::loadSparseDescriptors(cloud, {}, s));
            EXPECT_TRUE(log.contains(ProjectChecksums::damagedLine(owner))) << log.text();
        }
        // What was opened saves and loads clean.
        FakeDocument rest{&settings.context};
        // The new document shares the loaded elements, so the save below writes just what the
        // partial load produced.
        rest.cameras = root.cameras();
        rest.clouds = root.pointClouds();
        rest.dense = root.stereoPointClouds();
        rest.meshes = root.stereoMeshes();
        rest.textured = root.stereoTexturedMeshes();
        rest.points = root.controlPoints();
        rest.distanceList = root.distances();
        rest.drawings = root.drawingElements();
        const std::string again = dir.path("again.cvn");
        WorkspaceAsyncSaver saver(&rest, QString::fromStdString(again), false, false);
        // The stream of the damaged file is passed on to the save, so it may be deleted only after
        // it.
        ASSERT_TRUE(saver.save(s));
        delete s;
        // This loader is not told to leave out damaged parts, so a successful load means that the
        // new file has none.
        WorkspaceAsyncLoader reloaded(QString::fromStdString(again), false, settings.context);
        std::ifstream* r = nullptr;
        ASSERT_TRUE(reloaded.load(r));
        delete r;
        EXPECT_EQ(countsOf(*reloaded.serializer()), expected);
    }
}

TEST_F(Checksums_, AFileWithoutChecksumsLoadsAsBeforeAndSaysSo)
{
    const std::string old = dir.path("old.cvn");
    save(old, false);
    const std::string bytes = readFile(old);
    // The file as saves before checksums wrote it: no block of kind 2,
    // the reserved header bytes zero.
    for (std::size_t i = 28; i < 60; ++i)
        ASSERT_EQ(bytes[i], 0);
    // The file is opened directly here, so the check for a checksums entry does not depend on what
    // the loader reports.
    std::ifstream in(old, std::ios::binary);
    ProjectFile::Header header;
    bool magic = false;
    ASSERT_TRUE(ProjectFile::readHeader(in, header, magic));
    std::vector<ProjectFile::BlockEntry> entries;
    ASSERT_TRUE(ProjectFile::readEntries(in, header.blockCount, entries));
    for (const ProjectFile::BlockEntry& e : entries)
        EXPECT_NE(e.kind, ProjectFile::kChecksumsBlock);

    LogCapture log;
    WorkspaceAsyncLoader loader(QString::fromStdString(old), false, settings.context);
    // The fixture's stream stays open on the old file, because the descriptors are read from it
    // further down.
    ASSERT_TRUE(loader.load(stream));
    EXPECT_FALSE(loader.hadChecksums());
    EXPECT_TRUE(log.contains(old + " has no checksums (it was saved before they were written)"));
    WorkspaceAsyncLoader checked(QString::fromStdString(path), false, settings.context);
    std::ifstream* s = nullptr;
    ASSERT_TRUE(checked.load(s));
    delete s;
    // Checksums must not change what a load returns, so both files have to give the same elements.
    EXPECT_EQ(countsOf(*loader.serializer()), countsOf(*checked.serializer()));
    EXPECT_EQ(loader.serializer()->stereoPointClouds()[0]->getStereoPointCloud()->getAllPositions().cols(),
              checked.serializer()->stereoPointClouds()[0]->getStereoPointCloud()->getAllPositions().cols());
    // Missing checksums alone do not make the file count as an older version.
    EXPECT_TRUE(loader.isLatest());
    // The descriptors of the old file are read on demand as those of the
    // new one.
    std::ifstream newStream(path, std::ios::binary);
    // The stream that came with the checked load is already deleted, so the new file was opened
    // again for this loop.
    for (WorkspaceAsyncLoader* l : {&loader, &checked}) {
        auto* cloud = l->serializer()->pointClouds()[0]->getPointCloud().get();
        std::vector<DozuViD::Camera*> cameras;
        for (const auto& c : l->serializer()->cameras())
            cameras.push_back(c->getCamera().get());
        log.clear();
        // Each cloud reads from the stream of the file it was loaded from. Exchanging the two
        // would read one file at the other's positions.
        WorkspaceAsyncLoader::loadSparseDescriptors(cloud, cameras, l == &loader ? stream : &newStream);
        EXPECT_FALSE(log.contains("damaged")) << log.text();
        EXPECT_EQ(cloud->getPoints().size(), 6u);
    }

    // A file whose header says it has checksums but whose table lost them
    // is not taken for an old one.
    std::string lost = good;
    const std::uint64_t count = header.blockCount; // the checked file has one entry more
    // The block count takes eight bytes at offset 12 of the header. With one entry fewer the last
    // one, the checksums, drops out of the table, while the header still says that there are some.
    std::memcpy(&lost[12], &count, 8);
    writeBytes(dir.path("lost.cvn"), lost);
    WorkspaceAsyncLoader stripped(QString::fromStdString(dir.path("lost.cvn")), false, settings.context);
    s = nullptr;
    EXPECT_FALSE(stripped.load(s));
    delete s;
    EXPECT_EQ(stripped.damage().lines, QStringList{"the project file's checksums are damaged"});

    // Whole checksums of a later version cannot be checked here: the file
    // loads, and the log says so.
    std::string later = good;
    std::uint64_t sumsAt = 0;
    // The entries start at byte 60 and take 18 bytes each, so entry number count is the last one.
    // Its offset starts two bytes in: for a count of 10 that is 60 + 180 + 2 = 242.
    std::memcpy(&sumsAt, &later[60 + 18 * count + 2], 8);
    // This byte of the block is its version, and the log line below quotes the 2.
    later[sumsAt + 128] = 2;
    // The CRC covers the block up to the four bytes it is stored in. It is worked out anew so that
    // only the version differs. With the old value the load would report damaged checksums instead
    // of a later version.
    const std::uint32_t crc = VeskCore::crc32c(later.data() + sumsAt, later.size() - 4 - sumsAt);
    std::memcpy(&later[later.size() - 4], &crc, 4);
    writeBytes(dir.path("later.cvn"), later);
    log.clear();
    WorkspaceAsyncLoader newer(QString::fromStdString(dir.path("later.cvn")), false, settings.context);
    s = nullptr;
    EXPECT_TRUE(newer.load(s));
    delete s;
    // The load succeeds, but as nothing was compared the file counts as one without checksums.
    EXPECT_FALSE(newer.hadChecksums());
    EXPECT_TRUE(log.contains("are not checked: they are of a later version (2).")) << log.text();
}

TEST_F(Checksums_, TheDocumentAsksBeforeOpeningTheRest)
{
    const ProjectChecksums sums = sumsOf(path);
    std::string bytes = good;
    // Only some of the dense cloud's bytes are hit, and the prompt must still name the cloud as a
    // whole.
    for (const ProjectChecksums::Range& r : sums.ranges)
        if (sums.owners[r.owner].kind == Kind::DenseCloud && r.firstId == 0)
            bytes[r.offset + r.length / 2] ^= 0x40; // the dense data block
    const std::string damaged = dir.path("damaged.cvn");
    writeBytes(damaged, bytes);
    RecordingPrompts prompts;
    // The context keeps a pointer to this local object and outlives it, so the pointer is reset at
    // the end of the test.
    settings.context.setPrompts(&prompts);
    {
        // The quiet answer (No; the batch host's and the tests' default)
        // opens nothing and names the damage.
        WorkspaceDocument refused(settings.context);
        // No answer is queued yet, so the question is answered with no. The user then sees two
        // messages with the same text, first the question and then the error, and the document
        // stays empty.
        refused.load(QString::fromStdString(damaged), true);
        EXPECT_EQ(getNumberOfCameras(refused, true), 0);
        const std::vector<std::string> lines = prompts.take();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "yesno The project file is damaged: the dense point cloud 'Dense 1' is damaged.");
        EXPECT_EQ(lines[1], "error The project file is damaged: the dense point cloud 'Dense 1' is damaged.");
    }
    // The queued answer goes to the next question, which is the one asked by the load below.
    prompts.answers.push_back(true);
    WorkspaceDocument opened(settings.context);
    opened.load(QString::fromStdString(damaged), true);
    EXPECT_EQ(getNumberOfCameras(opened, true), 3);
    EXPECT_EQ(getNumberOfStereoPointClouds(opened, true), 0);
    EXPECT_EQ(getNumberOfStereoMeshes(opened, true), 1);
    // What is open now lacks the dense cloud and so differs from the file. The document must count
    // as changed, although the user has edited nothing.
    EXPECT_TRUE(opened.isChanged());
    settings.context.setPrompts(nullptr);
}

} // namespace
