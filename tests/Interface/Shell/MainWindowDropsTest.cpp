// Files dropped on the main window: which drags it takes, and which handler
// each drop reaches, through synthetic drag and drop events as the window
// system delivers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/ProjectSetup/AddNewImagesWizardAddPhotosPage.h"
#include "Interface/Common/DragAndDropWatcher.h"
#include "Interface/Shell/DropHandler.h"
#include "Interface/Common/ModelLoading.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/LogCapture.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Records what the drops ask of it; the files named in failing fail.
struct FakeLoader : ModelLoading {
    // The call list is held by reference, so what is recorded outlives this loader, which the
    // fixture makes anew whenever one is asked for. The failing names are copied, so a loader
    // keeps the list as it stood when it was made.
    explicit FakeLoader(std::vector<std::string>& calls, QStringList failing) : calls(calls), failing(failing) {}
    bool openModel(const QString& path) override
    {
        // Recorded before the result is known, so a failing file shows up in the list too. Only
        // the file name is kept, which leaves the expected lines free of the test directory.
        calls.push_back("open " + QFileInfo(path).fileName().toStdString());
        return !failing.contains(QFileInfo(path).fileName());
    }
    bool loadFile(const QString& path) override
    {
        calls.push_back("load " + QFileInfo(path).fileName().toStdString());
        return !failing.contains(QFileInfo(path).fileName());
    }
    void updateRenderOptions() override { calls.push_back("render options"); }
    std::vector<std::string>& calls;
    QStringList failing;
};

// A drop can end in two places: a handler, recorded in calls, or something shown to the user,
// recorded in prompts. The tests compare both after each drop, so a drop that goes the wrong way
// shows up as a missing line in one and often an extra line in the other.
class Drops_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    Drops_()
    {
        makeWindow();
        window->resize(900, 600);
        window->show();
        // EXPECT because gtest's ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Puts recorders in place of the window's own handlers; a test that leaves this out drops onto
    // the real ones. The loader's lambda reads failing when it is called, so a test can change
    // that list between drops.
    void installTargets()
    {
        DropHandler::Targets& targets = window->dropHandler().targets();
        targets.newProject = [this](const QStringList& paths) { record("new project", paths); };
        targets.addPhotos = [this](const QStringList& paths) { record("add photos", paths); };
        targets.mergeProject = [this](const QString& path) { record("merge", {path}); };
        targets.modelLoader = [this] { return std::make_unique<FakeLoader>(calls, failing); };
    }
    // Joins the handler's name and the file names with spaces: "add photos" with b.jpg and b.bim
    // becomes "add photos b.jpg b.bim".
    void record(const std::string& what, const QStringList& paths)
    {
        std::string line = what;
        for (const QString& p : paths)
            line += " " + QFileInfo(p).fileName().toStdString();
        calls.push_back(line);
    }

    QList<QUrl> urls(const QStringList& names) const
    {
        QList<QUrl> list;
        for (const QString& name : names)
            list << (name.contains("://") ? QUrl(name) : QUrl::fromLocalFile(path(name)));
        return list;
    }
    bool dragEnter(const QStringList& names)
    {
        QMimeData data;
        data.setUrls(urls(names));
        QDragEnterEvent event(QPoint(300, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        // Starts out refused, so that an accepted event afterwards is the window's doing.
        event.ignore();
        QApplication::sendEvent(window.get(), &event);
        // Acceptance alone is not enough: of the copy and link actions on offer, the window must
        // have settled on link.
        return event.isAccepted() && event.dropAction() == Qt::LinkAction;
    }
    // As the window system delivers it: the drag enters (Qt sends the drop
    // to the widget that took the drag), then the drop, which returns at
    // once; its handling runs from the event loop.
    void drop(const QStringList& names)
    {
        // A refused drag ends only this helper, not the calling test, which goes on to its own
        // comparisons.
        ASSERT_TRUE(dragEnter(names));
        QMimeData data;
        data.setUrls(urls(names));
        QDropEvent event(QPointF(300, 300), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
        // Handler calls and prompts are summed, so either kind of early handling changes the
        // number.
        const std::size_t before = calls.size() + prompts.lines.size();
        QApplication::sendEvent(window.get(), &event);
        EXPECT_EQ(calls.size() + prompts.lines.size(), before) << "handled inside the drop event";
        // Runs the postponed handling, so calls and prompts are complete when this returns.
        QApplication::processEvents();
    }
    // The sample elements stay in the document after saving; a test that needs an empty workspace
    // has to clean it up first.
    QString savedProject(const QString& name)
    {
        addSampleElements();
        const QString file = path(name);
        EXPECT_TRUE(document.save(file, true, false));
        return file;
    }

    std::vector<std::string> calls;
    QStringList failing;
};

using Lines = std::vector<std::string>;

TEST_F(Drops_, DragsAreTakenBySuffix)
{
    // Checked before the recorders go in, so this drag meets the window's own targets.
    EXPECT_TRUE(dragEnter({"site.cvn"}));
    installTargets();
    // One suitable name is enough, wherever it stands: a.bim is refused alone but taken along with
    // b.jpg. Capitals are accepted for JPG, CVN and XML but not for PLY, and a remote URL is
    // refused in spite of its jpg suffix. The test creates none of these files, so the names alone
    // decide.
    struct Case {
        QStringList names;
        bool accepted;
    } cases[] = {
        {{"a.bim"}, false},
        {{"a.bim", "b.jpg"}, true},
        {{"B.JPG"}, true},
        {{"scan.PLY"}, false},
        {{"scan.ply"}, true},
        {{"site.CVN"}, true},
        {{"list.XML"}, true},
        {{"core.mqvk"}, true},
        {{"notes.doc"}, false},
        {{"https://example.org/b.jpg"}, false},
        {{"notes.doc", "scan.obj"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragEnter(c.names), c.accepted) << c.names.join(",").toStdString();
}

TEST_F(Drops_, TheFirstFileDecidesTheHandler)
{
    installTargets();
    // Taking the drag and handling the drop follow different rules: notes.doc with b.jpg passes
    // the drag because of the photo, yet the drop is refused because notes.doc comes first. For
    // models, the first is opened, the others are loaded into it, and the render options are
    // updated once at the end.
    struct Case {
        QStringList names;
        Lines calls;
        Lines prompts;
    } cases[] = {
        {{"a.bim", "b.jpg"}, {"new project a.bim b.jpg"}, {}},
        {{"scan.ply", "hull.obj"}, {"open scan.ply", "load hull.obj", "render options"}, {}},
        // The URL's local file, decoded: spaces, "#" and "%" stay in the name.
        {{"my scan #1 100%.ply"}, {"open my scan #1 100%.ply", "render options"}, {}},
        // The batch dialog checks the file itself.
        {{"list.xml"}, {}, {"warning ", "dialog BatchDialog"}},
        {{"core.mqvk"}, {}, {"error Import failed"}},
        {{"notes.doc", "b.jpg"}, {}, {"error This file format is not supported"}},
    };
    // Leaves an empty file behind, closed when the temporary QFile goes away, so the import meets
    // a file that exists but holds nothing.
    QFile(path("core.mqvk")).open(QIODevice::WriteOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        calls.clear();
        prompts.take();
        // Has to exist before the drop to catch what the drop logs; a new one per case keeps the
        // cases apart.
        VeskTest::LogCapture log;
        drop(c.names);
        EXPECT_EQ(calls, c.calls);
        Lines shown = prompts.take();
        // The warning's text is not compared, only its kind: everything after the first space is
        // cut, leaving "warning ". The size check keeps the index valid and lets a wrong number of
        // prompts fail in the comparison below.
        if (c.names.first() == "list.xml" && shown.size() == 2)
            shown[0] = shown[0].substr(0, shown[0].find(' ') + 1);
        EXPECT_EQ(shown, c.prompts);
        if (c.names.first() == "notes.doc")
            EXPECT_TRUE(log.contains("MainWindow::dropEvent: format doc is not supported"));
    }
}

TEST_F(Drops_, AProjectOpensAloneAndWithoutAQuestionOnAnEmptyWorkspace)
{
    installTargets();
    const QString file = savedProject("site.cvn");
    // Saving left the sample elements in the document, so it is emptied and marked unchanged for
    // the drop to find an empty workspace.
    document.cleanup();
    document.setChanged(false);
    prompts.take();
    drop({"site.cvn", "b.jpg"});
    EXPECT_EQ(document.filePath(), file);
    // Loading a project goes through none of the recorders, so the cameras in the document are the
    // proof that it happened.
    EXPECT_EQ(getNumberOfCameras(document, true), 4);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(prompts.take(), Lines{});

    // On an open project: Merge hands the file to the merge wizard, Cleanup
    // loads it, Cancel does nothing.
    struct Case {
        int button;
        Lines calls;
    } cases[] = {{QMessageBox::Yes, {"merge site.cvn"}}, {QMessageBox::Cancel, {}}, {QMessageBox::No, {}}};
    for (const Case& c : cases) {
        calls.clear();
        // The answer has to be set before the drop, since the question comes up while drop() runs
        // the event loop.
        prompts.buttons = {c.button};
        drop({"site.cvn"});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(prompts.take(), Lines{"question Action required"});
    }
    EXPECT_EQ(document.filePath(), file);
}

TEST_F(Drops_, PhotosOnAnOpenProjectNeedItsSparseCloudWithFeaturePoints)
{
    installTargets();
    addSampleElements();
    // Rules out missing photos as the reason for a refusal, leaving the cloud to decide.
    document.setPhotosAvailable(true);
    const std::string oldVersion = "error This workspace has been created with an old version and images cannot be "
                                   "added. Please start a new project with a newer version.";
    // The sample's cloud has observations without feature points.
    drop({"b.jpg"});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(prompts.take(), Lines{oldVersion});

    // A copy, not a reference into the document's list, which the removal changes.
    const auto sample = document.pointClouds().front();
    removePointCloud(document, sample);
    drop({"b.jpg"});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(prompts.take(), Lines{"error This workspace is unstructured and images cannot be added."});

    // An empty cloud has no observation that could lack a feature point, so it passes where the
    // sample's cloud did not.
    addPointCloud(document, WorkspacePointCloudPtr(
        new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {})));
    drop({"b.jpg", "b.bim"});
    EXPECT_EQ(calls, Lines{"add photos b.jpg b.bim"});
    EXPECT_EQ(prompts.take(), Lines{});

    // Photos missing from the open project: nothing is added.
    calls.clear();
    document.setPhotosAvailable(false);
    drop({"b.jpg"});
    EXPECT_TRUE(calls.empty());
}

TEST_F(Drops_, PhotosOnAProjectOpenedFromItsFileReadItsDescriptorsFirst)
{
    installTargets();
    const QString file = savedProject("opened.cvn");
    document.load(file, true);
    // The open project stream is what sets this case apart from a project built in memory.
    ASSERT_TRUE(document.projectFileStream());
    prompts.take();
    drop({"b.jpg"});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(prompts.take(), Lines{"error This workspace has been created with an old version and images cannot "
                                    "be added. Please start a new project with a newer version."});
}

// The window's own targets: photos on an empty workspace start a new
// project over them, photos on a project that takes new ones the add-photos
// wizard; both modal, shown without blocking and gone when closed.
TEST_F(Drops_, PhotosOpenTheNewProjectWizardOrTheAddPhotosWizard)
{
    // Writes a real image and returns its full path, to compare with the paths the wizard lists.
    auto photo = [this](const QString& name) {
        QImage(64, 48, QImage::Format_RGB32).save(path(name));
        return path(name);
    };
    // Finds a visible top-level widget by class name; null when there is none.
    auto shown = [](const char* className) -> QWizard* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits(className) && widget->isVisible())
                return qobject_cast<QWizard*>(widget);
        return nullptr;
    };
    auto closeAndCheckGone = [](QWizard* wizard) {
        EXPECT_TRUE(wizard->isModal());
        QPointer<QWizard> watched(wizard);
        wizard->close();
        // Deferred deletions are not run by a plain processEvents() call, so they are sent
        // explicitly. The caller's wizard pointer dangles afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watched.isNull());
    };
    const QStringList photos = {photo("a.png"), photo("b.png"), photo("c.png")};
    drop({"a.png", "b.png", "c.png"});
    auto* project = static_cast<ProjectWizard*>(shown("ProjectWizard"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->photos(), photos);
    EXPECT_EQ(project->currentId(), project->pageIds().welcome);
    closeAndCheckGone(project);

    // A project whose sparse cloud lacks no feature points: its points
    // list no camera.
    addSampleElements();
    for (DozuViD::Point* point : document.pointClouds().front()->getPointCloud()->getPoints())
        point->getCameras().clear();
    prompts.take();
    const QString added = photo("n.png");
    drop({"n.png"});
    auto* addPhotos = static_cast<AddNewImagesWizard*>(shown("AddNewImagesWizard"));
    ASSERT_NE(addPhotos, nullptr);
    EXPECT_EQ(addPhotos->photosPage()->photoPaths(), QStringList{added});
    EXPECT_EQ(shown("ProjectWizard"), nullptr);
    EXPECT_EQ(prompts.take(), Lines{});
    closeAndCheckGone(addPhotos);
}

TEST_F(Drops_, ModelsLoadOrMergeAndAFailureWarnsOnce)
{
    installTargets();
    addSampleElements();
    const std::string warning = "warning One or more models were not loaded because there was an error while "
                                "importing them.";
    // The two answers treat failure differently. With No, each model is loaded into the open
    // project, and b.ply and c.ply are still tried after a.ply fails. With Yes, a.ply is opened
    // first and the failure of b.ply stops the run, so c.ply is never tried. The render options
    // are updated only when all went well.
    struct Case {
        const char* name;
        int button;
        QStringList failing;
        Lines calls;
        Lines prompts;
    } cases[] = {
        {"merge, first fails", QMessageBox::No, {"a.ply"}, {"load a.ply", "load b.ply", "load c.ply"},
         {"question Action required", warning}},
        {"load, second fails", QMessageBox::Yes, {"b.ply"}, {"open a.ply", "load b.ply"},
         {"question Action required", warning}},
        {"load, all good", QMessageBox::Yes, {}, {"open a.ply", "load b.ply", "load c.ply", "render options"},
         {"question Action required"}},
        {"cancel", QMessageBox::Cancel, {}, {}, {"question Action required"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Set before the drop, because the loader copies the list when it is made.
        failing = c.failing;
        prompts.buttons = {c.button};
        drop({"a.ply", "b.ply", "c.ply"});
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(prompts.take(), c.prompts);
    }
}

// Calls the filter directly with hand-made events. Enter, leave and drop on the watched widget are
// consumed and each gives one signal; a move is passed on. The same drop on another widget is
// passed on too and gives no signal, so "drop" is seen once.
TEST(DragAndDropWatcher, TurnsTheWatchedWidgetsDropEventsIntoSignals)
{
    InterfaceTest::WindowFixture fixture;
    QWidget watched, other;
    watched.setAcceptDrops(true);
    DragAndDropWatcher watcher(&watched);
    other.installEventFilter(&watcher);
    Lines seen;
    QObject::connect(&watcher, &DragAndDropWatcher::dragEntered, [&](QDragEnterEvent* e) {
        seen.push_back("enter");
        // Accepting here reaches the sender's event, which shows that the signal carries the event
        // itself and is delivered before eventFilter() returns.
        e->acceptProposedAction();
    });
    QObject::connect(&watcher, &DragAndDropWatcher::dragLeft, [&](QDragLeaveEvent*) { seen.push_back("leave"); });
    QObject::connect(&watcher, &DragAndDropWatcher::dropped, [&](QDropEvent*) { seen.push_back("drop"); });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.jpg")});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, {});
    QDragMoveEvent move(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    QDragLeaveEvent leave;
    QDropEvent dropEvent(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, {});
    EXPECT_TRUE(watcher.eventFilter(&watched, &enter));
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_FALSE(watcher.eventFilter(&watched, &move));
    EXPECT_TRUE(watcher.eventFilter(&watched, &leave));
    EXPECT_TRUE(watcher.eventFilter(&watched, &dropEvent));
    EXPECT_FALSE(watcher.eventFilter(&other, &dropEvent));
    EXPECT_EQ(seen, (Lines{"enter", "leave", "drop"}));
}

} // namespace
