// Loading and saving through the document: the steps around the project
// file's reader and writer, photographs found again, the format notice and
// the failure boxes.
#include "WorkspaceTestSupport.h"

#include "support/TempFolder.h"

#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

struct QuietProgress : VeskCore::ProgressBar {
    void start(const char* title, bool, bool) override { calls.push_back(std::string("start ") + title); }
    void finish() override { calls.push_back("finish"); }
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    std::vector<std::string> calls;
};

// Message boxes, questions and the locate dialog as recorded lines (one
// shown while the view's frames are held says so); the dialog answers from
// a queue.
struct BoxEnvironment : UserPrompts, WorkspaceView {
    void showError(const QString& text) override { box("error " + text.toStdString()); }
    void showWarning(const QString& text) override { box("warning " + text.toStdString()); }
    bool askToSave(const QString& text, const QString&) override
    {
        box("question " + text.toStdString());
        return answerSave;
    }
    QString chooseFile(const QString& caption, const QString&, const QString& filter) override
    {
        box("locate " + caption.toStdString() + " " + filter.toStdString());
        if (located.empty())
            return {};
        const QString next = QString::fromStdString(located.front());
        located.erase(located.begin());
        return next;
    }
    void stopRendering() override { ++stops; }
    void startRendering() override { ++starts; }
    void holdFrames(bool hold) override
    {
        held += hold ? 1 : -1;
        holds += hold ? 1 : 0;
    }
    void box(const std::string& line) { boxes.push_back(held ? line + " (frames held)" : line); }
    std::vector<std::string> boxes;
    std::vector<std::string> located;
    bool answerSave = false;
    int stops = 0, starts = 0;
    int held = 0, holds = 0;
};

class DocumentFile_ : public ::testing::Test {
protected:
    DocumentFile_() : dir("docfile"), settings(dir.path("temp"))
    {
        fs::create_directories(dir.path("temp"));
        fs::create_directories(dir.path("photos"));
        fs::create_directories(dir.path("project"));
        settings.store.setValue("Application", "UpAxis", std::string("Y"));
        settings.context.setProgress(&progress);
        settings.context.setPrompts(&environment);
        settings.context.setViewport(&environment);
        QObject::connect(&document, &WorkspaceDocument::loaded, &context,
                         [this](QString p) {
                             emitted.push_back("loaded " + p.toStdString() +
                                               (environment.held ? " (frames held)" : ""));
                         });
        QObject::connect(&document, &WorkspaceDocument::saved, &context,
                         [this](QString p) { emitted.push_back("saved " + p.toStdString()); });
        QObject::connect(&document, &WorkspaceDocument::changed, &context,
                         [this](bool v) { emitted.push_back(v ? "changed 1" : "changed 0"); });
    }

    // Cameras with photographs in photos/, a sparse cloud, control points,
    // a distance and a drawing.
    void addScene(int cameras = 4)
    {
        FakeDocument scene{&settings.context};
        buildProject(scene, dir.path("photos"), cameras, 12);
        for (auto& c : scene.cameras)
            addCamera(document, c);
        for (auto& c : scene.clouds) {
            // As a load computes it.
            c->getPointCloud()->computeMeanPointRadius();
            addPointCloud(document, c);
        }
        for (auto& p : scene.points)
            addControlPoint(document, p);
        for (auto& d : scene.distanceList)
            addDistance(document, d);
        for (auto& d : scene.drawings)
            addDrawingElement(document, d);
        document.setUnitOfMeasurement("m");
        document.setProjectionMethod("EPSG:32633");
    }
    std::vector<std::string> imagePaths() const
    {
        std::vector<std::string> paths;
        for (const auto& c : document.getCameras(true))
            paths.push_back(c->getCamera()->getImagePath());
        return paths;
    }
    // Saves the scene with its photographs kept as paths, then empties the
    // document.
    std::string savedScene()
    {
        addScene();
        settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
        const std::string path = dir.path("project/p.cvn");
        EXPECT_TRUE(document.save(QString::fromStdString(path), true, false));
        document.cleanup();
        environment.boxes.clear();
        emitted.clear();
        return path;
    }

    TempFolder dir;
    ScopedSettings settings;
    QuietProgress progress;
    BoxEnvironment environment;
    WorkspaceDocument document{settings.context};
    QObject context;
    std::vector<std::string> emitted;
};

TEST_F(DocumentFile_, SavedClosedAndLoadedProjectEqualsTheOriginal)
{
    addScene();
    emitted.clear();
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    const std::string first = dir.path("project/p.cvn");
    ASSERT_TRUE(document.save(QString::fromStdString(first), true, true));
    EXPECT_EQ(document.filePath().toStdString(), first);
    EXPECT_FALSE(document.isChanged());
    ASSERT_NE(document.projectFileStream(), nullptr);
    EXPECT_EQ(environment.stops, 1);
    EXPECT_EQ(environment.starts, 1);
    EXPECT_EQ(emitted, (std::vector<std::string>{"changed 0", "saved " + first}));
    const std::vector<std::string> paths = imagePaths();

    document.cleanup();
    emitted.clear();
    document.load(QString::fromStdString(first), true);
    EXPECT_TRUE(environment.boxes.empty());
    EXPECT_EQ(getNumberOfCameras(document, true), 4);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_EQ(getNumberOfControlPoints(document), 2);
    EXPECT_EQ(getNumberOfDistances(document), 1);
    EXPECT_EQ(getNumberOfDrawingElements(document), 1);
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    EXPECT_EQ(document.projectionMethod(), "EPSG:32633");
    EXPECT_EQ(imagePaths(), paths);
    EXPECT_TRUE(document.arePhotosAvailable());
    EXPECT_EQ(document.filePath().toStdString(), first);
    EXPECT_FALSE(document.isChanged());
    ASSERT_NE(document.projectFileStream(), nullptr);
    // The adds are silent about `changed`; loaded comes before the one
    // changed(false) of the end. The view drew nothing while the file was
    // read and the elements came in, and draws again after.
    EXPECT_EQ(emitted, (std::vector<std::string>{"changed 0", "loaded " + first + " (frames held)", "changed 0"}));
    EXPECT_EQ(environment.holds, 2);
    EXPECT_EQ(environment.held, 0);
    EXPECT_EQ(progress.calls.back(), "finish");

    // The same project written again gives the same bytes.
    const std::string second = dir.path("project/q.cvn");
    ASSERT_TRUE(document.save(QString::fromStdString(second), true, false));
    EXPECT_TRUE(readFile(first) == readFile(second));
}

// Without a 3-D view (the environment draws nothing) the document keeps a
// turned workspace box and the key points through save, cleanup and load,
// to the bit, and writes them back unchanged.
TEST_F(DocumentFile_, TurnedBoxAndKeyPointsComeBackWithoutAView)
{
    addScene();
    const WorkspaceBox fitted = document.workspaceBox();
    EXPECT_NE(fitted, WorkspaceBox()) << "the first sparse cloud fits the box";
    const WorkspaceBox turned{Eigen::Vector3d(0.25, -1.5, 3.1), Eigen::Vector3d(2.0, 0.3, 1.7),
                              Eigen::Quaterniond(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()))};
    document.setWorkspaceBox(turned);
    QVector<CameraKeyPoint> keys(3);
    for (int i = 0; i < 3; ++i) {
        keys[i].position = Eigen::Vector3d(0.1 * i, 1.0 / (i + 3), -2.0 * i);
        keys[i].orientation = Eigen::Quaterniond(Eigen::AngleAxisd(0.3 * (i + 1), Eigen::Vector3d::UnitY()));
        keys[i].time = 1.7f * float(i);
    }
    document.setCameraKeyPoints(keys);
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("1"));
    const std::string first = dir.path("project/p.cvn");
    ASSERT_TRUE(document.save(QString::fromStdString(first), true, false));

    document.cleanup();
    EXPECT_EQ(document.workspaceBox(), WorkspaceBox());
    EXPECT_TRUE(document.cameraKeyPoints().isEmpty());
    ASSERT_TRUE(document.load(QString::fromStdString(first), true));
    EXPECT_EQ(document.workspaceBox(), turned);
    EXPECT_EQ(document.cameraKeyPoints(), keys);

    const std::string second = dir.path("project/q.cvn");
    ASSERT_TRUE(document.save(QString::fromStdString(second), true, false));
    EXPECT_TRUE(readFile(first) == readFile(second));
}

TEST_F(DocumentFile_, AutosaveAndUnrequestedLoadKeepPathAndMarkModified)
{
    const std::string path = savedScene();
    document.load(QString::fromStdString(path), false);
    EXPECT_TRUE(document.filePath().isEmpty());
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(getNumberOfCameras(document, true), 4);

    document.load(QString::fromStdString(path), true);
    document.setChanged(true);
    // Autosaves run on the pool thread, or directly when the caller waits.
    for (bool onThePool : {true, false}) {
        SCOPED_TRACE(onThePool ? "pool thread" : "calling thread");
        emitted.clear();
        const std::string autosave = dir.path(onThePool ? "temp/autosave.cvn" : "temp/direct.cvn");
        ASSERT_TRUE(document.save(QString::fromStdString(autosave), false, onThePool));
        EXPECT_EQ(emitted, (std::vector<std::string>{"saved " + path}));
        EXPECT_TRUE(document.isChanged());
        EXPECT_EQ(document.filePath().toStdString(), path);
        EXPECT_TRUE(fs::exists(autosave));
    }
}

TEST_F(DocumentFile_, MovedPhotosAreFoundAgain)
{
    const std::string path = savedScene();
    struct Case {
        const char* name;
        std::string moveTo;     // folder the photographs move to
        std::string suffix;     // their new extension
        bool dialogFinds;       // the locate dialog is given the first one
        std::vector<std::string> boxes;
        bool allFound;
    };
    const std::string elsewhere = dir.path("elsewhere");
    const std::vector<Case> cases = {
        {"into the project folder", dir.path("project"), ".png", false, {}, true},
        {"elsewhere with another extension",
         elsewhere,
         ".img",
         true,
         {"warning Failed to load photo_0", "locate Locate file photo_0.png *.png",
          "question The images path has changed."},
         true},
        {"dialog cancelled",
         elsewhere,
         ".img",
         false,
         {"warning Failed to load photo_0", "locate Locate file photo_0.png *.png",
          "warning Failed to load some images. The workspace will be opened without the original images. Any "
          "computation involving the original photos will not be possible."},
         false},
    };
    std::string current = dir.path("photos"), currentSuffix = ".png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.moveTo);
        for (int i = 0; i < 4; ++i) {
            const std::string from = current + "/photo_" + std::to_string(i) + currentSuffix;
            if (fs::exists(from))
                fs::rename(from, c.moveTo + "/photo_" + std::to_string(i) + c.suffix);
        }
        current = c.moveTo;
        currentSuffix = c.suffix;
        environment.boxes.clear();
        environment.located.clear();
        if (c.dialogFinds)
            environment.located.push_back(c.moveTo + "/photo_0" + c.suffix);
        document.load(QString::fromStdString(path), true);
        EXPECT_EQ(environment.boxes, c.boxes);
        EXPECT_EQ(document.arePhotosAvailable(), c.allFound);
        EXPECT_EQ(document.isChanged(), c.allFound);
        const std::vector<std::string> paths = imagePaths();
        ASSERT_EQ(paths.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const std::string expected = c.allFound ? c.moveTo + "/photo_" + std::to_string(i) + c.suffix
                                                    : dir.path("photos") + "/photo_" + std::to_string(i) + ".png";
            EXPECT_EQ(paths[i], expected) << i;
        }
        EXPECT_TRUE(settings.store.getBool("Application", "SaveImagesAsPaths"));
    }
}

TEST_F(DocumentFile_, FailuresShowTheirBoxAndKeepState)
{
    // A file that is no project: one error box, nothing loaded.
    std::ofstream(dir.path("project/junk.cvn"), std::ios::binary) << "CVN";
    EXPECT_FALSE(document.load(QString::fromStdString(dir.path("project/missing.cvn")), true));
    EXPECT_EQ(environment.boxes, (std::vector<std::string>{"error Unable to load the file missing.cvn: it cannot be "
                                                           "opened (No such file or directory)."}));
    // The open (empty) project is not closed: no cleanup.
    EXPECT_EQ(std::count(emitted.begin(), emitted.end(), "changed 0"), 0);
    EXPECT_EQ(std::count_if(emitted.begin(), emitted.end(), [](const std::string& s) { return s.rfind("loaded", 0) == 0; }), 0);
    EXPECT_TRUE(isEmpty(document));

    // A readable file that is no project fails the load as well (the loader
    // says why in the log), and the change signal is no longer blocked
    // afterwards.
    environment.boxes.clear();
    std::ofstream(dir.path("project/text.cvn"), std::ios::binary) << "not a project";
    EXPECT_FALSE(document.load(QString::fromStdString(dir.path("project/text.cvn")), true));
    EXPECT_EQ(environment.boxes,
              (std::vector<std::string>{"error Unable to load the file text.cvn: it is not a project file."}));
    EXPECT_FALSE(document.isChangedSignalBlocked());

    // A save that cannot be written keeps the flag and the path.
    const std::string path = savedScene();
    document.load(QString::fromStdString(path), true);
    document.setChanged(true);
    // Written here or on the pool thread, the save says why; the box gives
    // the same reason.
    const std::string reason = "cannot create a file beside " + dir.path("no/such/folder/p.cvn") + ": No such file or directory";
    for (bool onThePool : {false, true}) {
        SCOPED_TRACE(onThePool ? "pool thread" : "calling thread");
        environment.boxes.clear();
        const SaveResult saved = document.save(QString::fromStdString(dir.path("no/such/folder/p.cvn")), true, onThePool);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.reason, reason);
        ASSERT_EQ(environment.boxes.size(), 1u);
        EXPECT_EQ(environment.boxes[0], "error Unable to save the project (" + reason +
                                            "). Please try to save to a different location.");
        EXPECT_TRUE(document.isChanged());
        EXPECT_EQ(document.filePath().toStdString(), path);
    }
    // One that is written has no reason.
    const SaveResult written = document.save(QString::fromStdString(dir.path("project/again.cvn")), false, true);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.reason, "");
    EXPECT_EQ(environment.starts, environment.stops + 2); // direct saves restart rendering too
}

TEST_F(DocumentFile_, CarriedPhotographsOpenInTheTemporaryFolderAndABadFileLeavesThem)
{
    addScene();
    settings.store.setValue("Application", "SaveImagesAsPaths", std::string("0"));
    const std::string project = dir.path("project/carried.cvn");
    ASSERT_TRUE(document.save(QString::fromStdString(project), true, false));
    document.cleanup();
    ASSERT_TRUE(document.load(QString::fromStdString(project), true));
    const auto carried = [this] {
        std::vector<std::string> bytes;
        for (const std::string& photo : imagePaths()) {
            EXPECT_EQ(fs::path(photo).parent_path(), fs::path(dir.path("temp"))) << photo;
            std::ifstream in(photo, std::ios::binary);
            bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            EXPECT_FALSE(bytes.back().empty()) << photo;
        }
        return bytes;
    };
    const std::vector<std::string> before = carried();
    ASSERT_EQ(before.size(), 4u);
    // The read's own folder is gone.
    for (const auto& entry : fs::directory_iterator(dir.path("temp")))
        EXPECT_FALSE(entry.is_directory()) << entry.path();

    // A file that does not read: the photographs stay where they are.
    document.setChanged(true);
    std::ofstream(dir.path("project/notes.txt")) << "notes";
    EXPECT_FALSE(document.load(QString::fromStdString(dir.path("project/notes.txt")), true));
    EXPECT_EQ(carried(), before);
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(document.filePath().toStdString(), project);
}

TEST_F(DocumentFile_, OlderFormatAsksToSaveAndSaveRewritesIt)
{
    // An empty project's bare object stream under the previous tag: an
    // older file.
    const std::string path = dir.path("project/empty.cvn");
    document.setUnitOfMeasurement("ft");
    ASSERT_TRUE(document.save(QString::fromStdString(path), true, false));
    std::string bytes = readFile(path);
    const std::size_t tag = bytes.find("Pelvar_0430");
    ASSERT_NE(tag, std::string::npos);
    std::uint64_t length = 0;
    std::memcpy(&length, bytes.data() + 20, 8);
    std::string old = bytes.substr(tag, length);
    old.replace(0, 11, "Pelvar_0429");
    const std::string older = dir.path("project/older.cvn");
    std::ofstream(older, std::ios::binary) << old;

    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        environment.answerSave = answer;
        environment.boxes.clear();
        progress.calls.clear();
        document.load(QString::fromStdString(older), true);
        EXPECT_EQ(document.unitOfMeasurement(), "ft");
        EXPECT_EQ(environment.boxes, (std::vector<std::string>{"question A new project format is available."}));
        EXPECT_EQ(environment.held, 0);
        EXPECT_EQ(document.isChanged(), !answer);
        // The reader's, the notice's, then the save's or (after Cancel) the
        // end's: a save is not finished a second time.
        EXPECT_EQ(std::count(progress.calls.begin(), progress.calls.end(), "finish"), 3);
    }
    // Saved in the current form: the file now loads without a question.
    environment.boxes.clear();
    document.load(QString::fromStdString(older), true);
    EXPECT_TRUE(environment.boxes.empty());
    EXPECT_FALSE(document.isChanged());
}

} // namespace
