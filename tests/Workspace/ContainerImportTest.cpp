// The dense engine's result container as a record, and its import into an
// emptied project through the document's import slots.
#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/PszFixture.h"
#include "support/TempFolder.h"

#include "DozuViD/MirvoContainer.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/ProjectImport.h"
#include "Workspace/UserPrompts.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <fstream>

// The application's progress dialog as an import sees it: the progress
// calls and an aborted() signal, pressed when the step text reaches `at`.
class AbortingProgressDialog : public QObject, public VeskCore::ProgressBar {
    Q_OBJECT
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char* t) override
    {
        // An exact match of the whole text. The signal goes out from inside update(), thus in the
        // middle of the import step that reported it.
        if (at == t)
            emit aborted();
    }
    void updateGlobal(const char*) override {}
    std::string at;
signals:
    // Its body is generated by moc, which is why the .moc file is included at the end.
    void aborted();
};

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;
using VeskBramor::BramorContainer;
namespace fs = std::filesystem;

// Writes a stream holding the one object, so a reader finds it at index 0. The default tag has to
// equal the one the round-trip test passes to loadFromFile. The stream state is looked at after
// save, so a failed write counts as failure too.
bool writeObjectFile(const std::string& path, VeskCore::Object* object, const std::string& tag = "Pelvar_0430")
{
    VeskCore::OutStream out(path);
    out.insert(object);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return out.save(file, tag, 2) && static_cast<bool>(file);
}

// Errors, warnings and file dialogs go into one list, which lets a test compare their order as
// well as their texts.
struct Boxes : UserPrompts {
    void showError(const QString& t) override { lines.push_back("error " + t.toStdString()); }
    void showWarning(const QString& t) override { lines.push_back("warning " + t.toStdString()); }
    QString chooseFile(const QString& caption, const QString&, const QString&) override
    {
        lines.push_back("locate " + caption.toStdString());
        // An empty name is what a cancelled dialog returns, so a test cancels by running out of
        // answers.
        if (answers.empty())
            return {};
        // Copied out before the erase, which shifts the remaining answers down.
        const QString a = QString::fromStdString(answers.front());
        answers.erase(answers.begin());
        return a;
    }
    std::vector<std::string> lines, answers;
};

// Keeps the texts of update() alone. They pile up over all imports of a test, so positions in
// steps count from the first one.
struct StepProgress : VeskCore::ProgressBar {
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned, const char*) override {}
    void resetGlobalTicks(unsigned, const char*) override {}
    void update(const char* t) override { steps.push_back(t); }
    void updateGlobal(const char*) override {}
    std::vector<std::string> steps;
};

class ContainerImport_ : public ::testing::Test {
protected:
    ContainerImport_() : dir("containerimport"), settings(dir.dir().string())
    {
        // Both folders must exist beforehand: the photographs are expected in photos/, and
        // renaming a file into moved/ does not create the folder.
        fs::create_directories(dir.path("photos"));
        fs::create_directories(dir.path("moved"));
        settings.context.setProgress(&progress);
        settings.context.setPrompts(&boxes);
        buildProject(scene, dir.path("photos"), 3, 8);
    }
    // A test may install a progress display of its own that is gone by the
    // time the document empties itself.
    ~ContainerImport_() override { settings.context.setProgress(nullptr); }

    // Three cameras, two sparse clouds and a dense cloud in a result file
    // in moved/, the photographs left in photos/ unless moved.
    std::string writeResultFile(bool withSparse = true)
    {
        VeskCore::Pointer0<BramorContainer> container(new BramorContainer);
        std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
        for (const auto& c : scene.cameras) {
            container->addCamera(c->getCamera(), false);
            cameras.push_back(c->getCamera());
        }
        // The second cloud is empty. ResultFileBecomesTheProject expects a single sparse cloud
        // afterwards, so an empty one must not turn into a project element.
        if (withSparse) {
            container->addSparsePointCloud(scene.clouds[0]->getPointCloud());
            container->addSparsePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud));
        }
        container->addDensePointCloud(makeDenseCloud("dense", 10, 2, cameras));
        const std::string path = dir.path("moved/result.qvk");
        // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in
        // a function that returns a string.
        EXPECT_TRUE(writeObjectFile(path, container.get()));
        return path;
    }
    // Moves the first count photographs, numbered from 0. A different suffix changes the name
    // alone; the content remains what it was.
    void movePhotos(int count, const std::string& suffix = ".png")
    {
        for (int i = 0; i < count; ++i)
            fs::rename(dir.path("photos/photo_" + std::to_string(i) + ".png"),
                       dir.path("moved/photo_" + std::to_string(i) + suffix));
    }

    // The order of these members matters. The scene and the document use the context inside
    // settings, so settings is built before them and destroyed after them; progress and boxes
    // likewise outlive the document that may still call them.
    TempFolder dir;
    ScopedSettings settings;
    StepProgress progress;
    Boxes boxes;
    FakeDocument scene{&settings.context};
    WorkspaceDocument document{settings.context};
};

TEST_F(ContainerImport_, ContainerRecordRoundTripsAndRefusesOversizedThumbnails)
{
    VeskCore::Pointer0<BramorContainer> container(new BramorContainer);
    for (const auto& c : scene.cameras)
        container->addCamera(c->getCamera(), false);
    container->addSparsePointCloud(scene.clouds[0]->getPointCloud());
    scene.clouds[0]->getPointCloud()->computeMeanPointRadius(); // as a load does
    BramorContainer::Thumbnail t;
    t.width = 4;
    t.height = 2;
    // 4 x 2 pixels of 3 bytes each make 24 bytes.
    t.pixels = new unsigned char[24];
    // The values run from 0 to 161 without a repeat, so a shifted or swapped byte shows up, and
    // the sequence can be searched for in the file further down.
    for (int i = 0; i < 24; ++i)
        t.pixels[i] = static_cast<unsigned char>(i * 7);
    // The second camera, not the first, so that a link falling back to index 0 would be noticed.
    t.camera = scene.cameras[1]->getCamera();
    container->getThumbnails().push_back(t);
    const std::string first = dir.path("c1.qvk"), second = dir.path("c2.qvk");
    ASSERT_TRUE(writeObjectFile(first, container.get()));

    VeskCore::InStream in(first);
    ASSERT_TRUE(in.loadFromFile("Pelvar_0430", 1));
    auto* back = dynamic_cast<BramorContainer*>(in.getObjectAt(0));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getCameras().size(), 3u);
    ASSERT_EQ(back->getThumbnails().size(), 1u);
    // Compares addresses: the loaded thumbnail must refer to the very camera object in the loaded
    // list, not to a copy of it.
    EXPECT_EQ(back->getThumbnails()[0].camera.get(), back->getCameras()[1].get());
    EXPECT_EQ(std::memcmp(back->getThumbnails()[0].pixels, t.pixels, 24), 0);
    ASSERT_TRUE(writeObjectFile(second, back));
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(readFile(first) == readFile(second));

    // A thumbnail claiming more pixels than the file holds fails the load
    // before anything that large is allocated.
    std::string bytes = readFile(first);
    // 2^20 on each side claims 2^40 pixels. In unsigned 32-bit arithmetic that product wraps to 0,
    // so a size check has to calculate in a wider type to notice it.
    const std::int32_t huge = 1 << 20;
    // The width and the height, 4 bytes each, stand right before the pixels. If the pixels were
    // not found, npos - 8 would still be far beyond the file's size and the next check would stop
    // the test.
    const std::size_t at = bytes.find(std::string(reinterpret_cast<const char*>(t.pixels), 24)) - 8;
    ASSERT_LT(at, bytes.size());
    std::memcpy(&bytes[at], &huge, 4);
    std::memcpy(&bytes[at + 4], &huge, 4);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read.
    std::ofstream(dir.path("bad.qvk"), std::ios::binary) << bytes;
    VeskCore::InStream bad(dir.path("bad.qvk"));
    // Either outcome will do, a refused load or a load without a first object; getObjectAt is not
    // called after a refusal.
    EXPECT_FALSE(bad.loadFromFile("Pelvar_0430", 1) && bad.getObjectAt(0));
}

TEST_F(ContainerImport_, ResultFileBecomesTheProject)
{
    const std::string path = writeResultFile();
    // The container was written while the photographs were in photos/. They now lie beside the
    // result file, and the import has to find them there without asking.
    movePhotos(3);
    ProjectImport(document).fromQVK(QString::fromStdString(path));
    EXPECT_TRUE(boxes.lines.empty()) << ::testing::PrintToString(boxes.lines);
    const auto cameras = document.getCameras(true);
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[2]->getName(), "photo_2");
    EXPECT_EQ(cameras[2]->getCamera()->getImagePath(), dir.path("moved/photo_2.png"));
    ASSERT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_EQ(document.pointClouds()[0]->getName(), "Sparse Point Cloud");
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 1);
    EXPECT_EQ(getStereoPointClouds(document, true)[0]->getName(), "Dense Point Cloud 1");
    // The step before the camera loop is skipped. Cameras are counted from 0, so the last of three
    // reads "2 / 3".
    EXPECT_EQ(std::vector<std::string>(progress.steps.begin() + 1, progress.steps.begin() + 4),
              (std::vector<std::string>{"Loading camera 0 / 3 ...", "Loading camera 1 / 3 ...",
                                        "Loading camera 2 / 3 ..."}));
    EXPECT_TRUE(settings.store.getBool("Application", "SaveImagesAsPaths"));
}

TEST_F(ContainerImport_, FailuresEndWithImportFailedAndAnEmptyProject)
{
    const std::string path = writeResultFile();
    // Converted to another extension: one answer finds the others; then the
    // third camera's dialog is cancelled.
    movePhotos(2, ".img");
    // The third photograph now exists nowhere, so no answer for the first can lead to it.
    fs::remove(dir.path("photos/photo_2.png"));
    boxes.answers = {dir.path("moved/photo_0.img")};
    ProjectImport(document).fromQVK(QString::fromStdString(path));
    // photo_1 is missing from the list because the folder and extension answered for photo_0 also
    // locate it. For photo_2 the answers have run out, which cancels the dialog and ends the
    // import.
    EXPECT_EQ(boxes.lines, (std::vector<std::string>{"warning Failed to load photo_0", "locate Locate file photo_0.png",
                                                     "warning Failed to load photo_2", "locate Locate file photo_2.png",
                                                     "error Import failed"}));
    // The two cameras loaded before the cancelled dialog are gone as well, unlike after an abort,
    // where they stay.
    EXPECT_EQ(getNumberOfCameras(document, true), 0);

    // A file whose first object is no result container, and a container
    // without a sparse cloud.
    struct Case {
        const char* name;
        // A function rather than a path, so a file is written when its turn comes. The case
        // without a sparse cloud overwrites the result file written at the top of the test.
        std::function<std::string()> write;
    } cases[] = {
        {"other class",
         [&] {
             const std::string p = dir.path("other.qvk");
             EXPECT_TRUE(writeObjectFile(p, scene.clouds[0]->getPointCloud().get()));
             return p;
         }},
        {"no sparse cloud", [&] { return writeResultFile(false); }},
        {"missing file", [&] { return dir.path("none.qvk"); }},
    };
    // Supplies the third photograph, so the container without a sparse cloud fails for that reason
    // and not for a missing picture. The format is named because Qt cannot derive one from the
    // .img suffix.
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(dir.path("moved/photo_2.img")), "PNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = c.write();
        // Without this the "Import failed" of the previous import could satisfy the check below.
        boxes.lines.clear();
        boxes.answers = {dir.path("moved/photo_0.img")};
        ProjectImport(document).fromQVK(QString::fromStdString(p));
        // The last line alone is compared, since the photographs may have to be located before the
        // failure.
        EXPECT_EQ(boxes.lines.back(), "error Import failed");
        EXPECT_EQ(getNumberOfCameras(document, true), 0);
        EXPECT_EQ(document.getNumberOfPointClouds(), 0);
    }
}

TEST_F(ContainerImport_, OrientationContainerFileIsImported)
{
    VeskCore::Pointer0<DozuViD::MirvoContainer> mirvo(new DozuViD::MirvoContainer);
    for (const auto& c : scene.cameras)
        mirvo->addCamera(c->getCamera(), false);
    mirvo->addPointCloud(scene.clouds[0]->getPointCloud());
    // Written next to the photographs, which stay where they were, so no dialog is expected.
    const std::string path = dir.path("photos/scene.mqvk");
    ASSERT_TRUE(writeObjectFile(path, mirvo.get()));
    ProjectImport(document).fromMirvoQVK(QString::fromStdString(path));
    EXPECT_TRUE(boxes.lines.empty()) << ::testing::PrintToString(boxes.lines);
    EXPECT_EQ(getNumberOfCameras(document, true), 3);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);

    const std::string other = dir.path("photos/other.mqvk");
    ASSERT_TRUE(writeObjectFile(other, scene.clouds[0]->getPointCloud().get()));
    ProjectImport(document).fromMirvoQVK(QString::fromStdString(other));
    EXPECT_EQ(boxes.lines, (std::vector<std::string>{"error Import failed"}));
    // The three cameras of the first import are gone: a refused file still leaves the project
    // empty.
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
}

TEST_F(ContainerImport_, PszArchiveBecomesTheProject)
{
    fs::create_directories(dir.path("psz/img"));
    fs::create_directories(dir.path("psz/photos dir"));
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    ASSERT_TRUE(photo.save(QString::fromStdString(dir.path("psz/img/a.png"))));
    // Blanks in both the folder and the file name, to check that such a path is resolved too.
    ASSERT_TRUE(photo.save(QString::fromStdString(dir.path("psz/photos dir/b c.png"))));
    VeskTest::PszFixture fixture;
    ASSERT_TRUE(fixture.write(dir.path("psz/project.psz")));
    ProjectImport(document).fromPSZ(QString::fromStdString(dir.path("psz/project.psz")));
    EXPECT_TRUE(boxes.lines.empty()) << ::testing::PrintToString(boxes.lines);
    EXPECT_EQ(getNumberOfCameras(document, true), 2);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_EQ(getStereoPointClouds(document, true).size(), 1);
    EXPECT_EQ(getNumberOfStereoMeshes(document, true), 1);

    // Without sparse points the archive cannot be a project.
    fixture.withPoints = false;
    ASSERT_TRUE(fixture.write(dir.path("psz/second.psz")));
    ProjectImport(document).fromPSZ(QString::fromStdString(dir.path("psz/second.psz")));
    EXPECT_EQ(boxes.lines, (std::vector<std::string>{"error Import failed"}));
    // The project from the first archive is not kept when the second one is refused.
    EXPECT_TRUE(isEmpty(document));
}

TEST_F(ContainerImport_, AbortOfTheProgressDialogStopsBetweenCameras)
{
    const std::string path = writeResultFile();
    movePhotos(3);
    // Local to the test and therefore gone before the fixture is destroyed, which is why the
    // fixture's destructor takes the display out of the context.
    AbortingProgressDialog dialog;
    dialog.at = "Loading camera 1 / 3 ...";
    settings.context.setProgress(&dialog);
    ProjectImport(document).fromQVK(QString::fromStdString(path));
    EXPECT_EQ(boxes.lines, (std::vector<std::string>{"error Import failed"}));
    // The abort arrives while camera 1 is being announced. That camera is still completed, and the
    // loop stops before camera 2, so 0 and 1 remain and no cloud is loaded.
    EXPECT_EQ(getNumberOfCameras(document, true), 2) << "the cameras added before the abort stay";
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);

    // The link lasts as long as the import: an abort afterwards reaches
    // nothing, and the next import runs whole.
    dialog.at.clear();
    emit dialog.aborted();
    boxes.lines.clear();
    ProjectImport(document).fromQVK(QString::fromStdString(path));
    EXPECT_TRUE(boxes.lines.empty()) << ::testing::PrintToString(boxes.lines);
    // Three and not five: the two cameras left by the aborted import are removed before the new
    // ones come in.
    EXPECT_EQ(getNumberOfCameras(document, true), 3);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
}

} // namespace

#include "ContainerImportTest.moc"
