// The workspace navigator over a temporary folder of project files written
// by the document's saver: what it lists and how it names the rows, the
// contents of the open project and of a file read by Update, the watcher
// following files that come and go (and a file replaced by a save), Load,
// and a read that fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "Interface/Panels/WorkspaceNavigatorWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Nav = WorkspaceNavigatorWidget;

struct Navigator {
    explicit Navigator(PanelTest::Project& project) : p(project), widget(InterfaceServices(project.document))
    {
        p.context.setProgress(&progress);
        tree = widget.findChild<QTreeView*>();
        widget.resize(300, 400);
        widget.show();
    }
    ~Navigator() { p.context.setProgress(nullptr); }

    QAbstractItemModel& model() const { return *tree->model(); }
    QModelIndex folder() const { return model().index(0, 0); }
    // The texts of the rows under the index, in row order.
    QStringList texts(const QModelIndex& parent) const
    {
        QStringList list;
        for (int row = 0; row < model().rowCount(parent); ++row)
            list << model().index(row, 0, parent).data().toString();
        return list;
    }
    QStringList projects() const { return texts(folder()); }
    QStringList sortedProjects() const
    {
        QStringList list = projects();
        list.sort();
        return list;
    }
    // The project row of the file name; invalid without one.
    QModelIndex project(const QString& fileName) const
    {
        for (int row = 0; row < model().rowCount(folder()); ++row) {
            const QModelIndex index = model().index(row, 0, folder());
            if (QFileInfo(index.data(Nav::ProjectFilePathRole).toString()).fileName() == fileName)
                return index;
        }
        return {};
    }
    // "Group: name name | Group: ..." for the row's groups.
    std::string groups(const QString& fileName) const
    {
        const QModelIndex index = project(fileName);
        QStringList parts;
        for (int row = 0; row < model().rowCount(index); ++row) {
            const QModelIndex group = model().index(row, 0, index);
            parts << (QStringList{group.data().toString() + ":"} + texts(group)).join(" ");
        }
        return parts.join(" | ").toStdString();
    }
    bool pending(const QString& fileName) const { return project(fileName).data(Nav::ContentsPendingRole).toBool(); }

    // A right click on the row: the visible entries of the menu that opens,
    // the one of that name (if any) chosen, else the menu closed.
    QStringList rightClick(const QModelIndex& index, const QString& entry = {})
    {
        tree->setCurrentIndex(index);
        QStringList opened;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (!action->isVisible())
                    continue;
                opened << action->text();
                if (action->objectName() == "WorkspaceNavigatorWidget/" + entry)
                    chosen = action;
            }
            if (chosen)
                EXPECT_TRUE(VeskTest::clickEntry(menu, chosen));
            else
                menu->close();
        });
        emit tree->customContextMenuRequested(tree->visualRect(index).center());
        return opened;
    }

    PanelTest::Project& p;
    InterfaceTest::ProgressRecorder progress;
    WorkspaceNavigatorWidget widget;
    QTreeView* tree = nullptr;
};

QString copyTo(PanelTest::Project& p, const QString& from, const QString& name)
{
    const QString to = p.path(name.toStdString());
    EXPECT_TRUE(QFile::copy(from, to)) << name.toStdString();
    return to;
}

// Waits for the watcher's signals (delivered through the event loop).
bool settles(const std::function<bool()>& condition) { return VeskTest::processEventsUntil(condition); }

// A camera oriented through a point of the project's sparse cloud, so
// that it is oriented again once the file is loaded.
WorkspaceCameraPtr addOrientedCamera(PanelTest::Project& p, const std::string& name)
{
    const WorkspaceCameraPtr camera = p.addCamera(name, false);
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    auto* point = new DozuViD::Point;
    point->setPosition(0, 0, 0);
    cloud->addPoint(point);
    const Eigen::Vector2d uv(32, 24);
    camera->getCamera()->addPoint(point, uv);
    point->addObservation(camera->getCamera().get(), Eigen::MatrixXd(uv));
    point->addCamera(camera->getCamera().get());
    WorkspacePointCloudPtr sparse(new WorkspacePointCloud(cloud, {}));
    sparse->setName("Sparse");
    addPointCloud(p.document, sparse);
    return camera;
}

// Every kind of element, with a camera that is not oriented and a name
// outside ASCII.
void addEveryKind(PanelTest::Project& p)
{
    const WorkspaceCameraPtr camera = addOrientedCamera(p, "Oriented");
    p.addCamera("Loose", false);
    p.addDenseCloud("Dense", true);
    p.addMesh("Mesh", true);
    p.addMesh("Fa\xC3\xA7" "ade", false);
    p.addTexturedMesh("Skin");
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName("Marker");
    point->setRelatedObject(WorkspaceObject::meta());
    addControlPoint(p.document, point);
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    distance->setFirstControlPoint(point);
    distance->setSecondCamera(camera);
    addDistance(p.document, distance);
    WorkspaceDrawingElementPtr drawing(new WorkspaceDrawingElement);
    drawing->setName("Outline");
    addDrawingElement(p.document, drawing);
}

const std::string openContents = "Cameras: Oriented | Point Clouds: Sparse | Stereo Point Clouds: Dense | "
                                 "Stereo Meshes: Mesh Fa\xC3\xA7" "ade | Stereo Textured Meshes: Skin | "
                                 "Drawing Elements: Outline | Control Points: Marker | "
                                 "Control Distances: Marker <-> Oriented";
const std::string fileContents = "Cameras: Oriented Loose | Point Clouds: Sparse | Stereo Point Clouds: Dense | "
                                 "Stereo Meshes: Mesh Fa\xC3\xA7" "ade | Stereo Textured Meshes: Skin | "
                                 "Drawing Elements: Outline | Control Points: Marker | "
                                 "Control Distances: Marker <-> Oriented";

} // namespace

TEST(WorkspaceNavigator, ListsTheProjectFilesOfTheFolderAndFillsTheOpenOne)
{
    PanelTest::Project p;
    addEveryKind(p);
    ASSERT_TRUE(p.document.save(p.path("b.cvn"), true, false));
    // Listed: any suffix holding the lower-case "cvn"; not: upper case, a
    // further suffix after it, other files, folders.
    for (const char* name : {"c.v2.cvn", "x.cvnz", "upper.CVN", "b.cvn.bak", "notes.txt"})
        copyTo(p, p.path("b.cvn"), name);
    QDir().mkpath(p.path("sub.cvn"));

    Navigator n(p);
    EXPECT_EQ(n.model().rowCount(), 0) << "nothing is shown before a load or save";
    ASSERT_TRUE(p.document.save(p.path("a.cvn"), true, false));

    ASSERT_EQ(n.model().rowCount(), 1);
    EXPECT_EQ(n.folder().data().toString(), QDir(p.path("")).absolutePath());
    // After a save every row shows its base name (up to the first dot).
    EXPECT_EQ(n.sortedProjects(), (QStringList{"a (current)", "b", "c", "x"}));
    EXPECT_EQ(n.project("a.cvn").data(Nav::ProjectFilePathRole).toString(), p.path("a.cvn"));
    EXPECT_FALSE(n.pending("a.cvn"));
    EXPECT_EQ(n.groups("a.cvn"), openContents) << "the open project: only oriented cameras";
    EXPECT_TRUE(n.pending("b.cvn"));
    EXPECT_EQ(n.model().rowCount(n.project("b.cvn")), 0);
    EXPECT_FALSE(n.model().flags(n.project("a.cvn")) & Qt::ItemIsEditable);

    // Update reads the file as it is: every camera.
    EXPECT_EQ(n.rightClick(n.project("b.cvn"), "Update"), (QStringList{"Load", "Update"}));
    EXPECT_EQ(n.groups("b.cvn"), fileContents);
    EXPECT_FALSE(n.pending("b.cvn"));
    EXPECT_EQ(p.document.filePath(), p.path("a.cvn")) << "the open project is left alone";
    EXPECT_EQ(n.progress.calls().front(), "start:Updating workspace...");
    EXPECT_EQ(n.progress.calls().back(), "finish");
    // Again: the groups are replaced, not added to.
    n.rightClick(n.project("b.cvn"), "Update");
    EXPECT_EQ(n.groups("b.cvn"), fileContents);

    // Load moves the mark; the other rows keep what they showed.
    n.rightClick(n.project("c.v2.cvn"), "Load");
    EXPECT_EQ(p.document.filePath(), p.path("c.v2.cvn"));
    EXPECT_EQ(n.sortedProjects(), (QStringList{"a", "b", "c (current)", "x"}));
    EXPECT_EQ(n.groups("c.v2.cvn"), openContents);
    EXPECT_EQ(n.groups("a.cvn"), openContents);
    EXPECT_EQ(n.groups("b.cvn"), fileContents);

    // Saved under a new name in another folder: that folder is shown.
    QDir().mkpath(p.path("elsewhere"));
    ASSERT_TRUE(p.document.save(p.path("elsewhere/d.cvn"), true, false));
    EXPECT_EQ(n.folder().data().toString(), QDir(p.path("elsewhere")).absolutePath());
    EXPECT_EQ(n.projects(), (QStringList{"d (current)"}));
}

TEST(WorkspaceNavigator, FollowsFilesThatComeAndGoAndAProjectReplacedByItsSave)
{
    PanelTest::Project p;
    addOrientedCamera(p, "Oriented");
    ASSERT_TRUE(p.document.save(p.path("b.cvn"), true, false));
    Navigator n(p);
    ASSERT_TRUE(p.document.save(p.path("a.cvn"), true, false));
    ASSERT_EQ(n.sortedProjects(), (QStringList{"a (current)", "b"}));

    // Saved again: the saver writes beside the file and renames it over.
    // The watcher's own signals say when the navigator has seen a change.
    auto* watcher = n.widget.findChild<QFileSystemWatcher*>();
    ASSERT_NE(watcher, nullptr);
    QSignalSpy fileChanges(watcher, &QFileSystemWatcher::fileChanged);
    p.addDenseCloud("Later", false);
    ASSERT_TRUE(p.document.save(p.path("a.cvn"), true, false));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !fileChanges.isEmpty(); })) << "the replaced file's change";
    EXPECT_EQ(n.sortedProjects(), (QStringList{"a (current)", "b"}));
    EXPECT_EQ(n.groups("a.cvn"), "Cameras: Oriented | Point Clouds: Sparse | Stereo Point Clouds: | Stereo Meshes: | "
                                 "Stereo Textured Meshes: | Drawing Elements: | Control Points: | "
                                 "Control Distances:")
        << "a filled row is not filled again";

    // A copy comes in at the end, pending, by its complete base name.
    copyTo(p, p.path("b.cvn"), "e.v2.cvn");
    ASSERT_TRUE(settles([&] { return n.projects().size() == 3; }));
    EXPECT_EQ(n.projects().back(), "e.v2");
    EXPECT_TRUE(n.pending("e.v2.cvn"));

    // Written from outside: nothing changes.
    {
        QFile file(p.path("b.cvn"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        fileChanges.clear();
        file.write("more");
    }
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        for (const QList<QVariant>& change : fileChanges)
            if (QFileInfo(change.at(0).toString()).fileName() == "b.cvn")
                return true;
        return false;
    })) << "the outside write seen";
    EXPECT_EQ(n.sortedProjects(), (QStringList{"a (current)", "b", "e.v2"}));

    // Removed files go, the one the save replaced too.
    ASSERT_TRUE(QFile::remove(p.path("a.cvn")));
    ASSERT_TRUE(settles([&] { return !n.project("a.cvn").isValid(); })) << "the file the save replaced is watched";
    ASSERT_TRUE(QFile::remove(p.path("b.cvn")));
    ASSERT_TRUE(settles([&] { return n.projects() == QStringList{"e.v2"}; }));
}

TEST(WorkspaceNavigator, OnlyProjectRowsHaveAMenu)
{
    PanelTest::Project p;
    addEveryKind(p);
    Navigator n(p);
    ASSERT_TRUE(p.document.save(p.path("a.cvn"), true, false));
    const QModelIndex project = n.project("a.cvn");
    const QModelIndex group = n.model().index(0, 0, project);
    const struct {
        const char* row;
        QModelIndex index;
        QStringList menu;
    } rows[] = {
        {"folder", n.folder(), {}},
        {"group", group, {}},
        {"element", n.model().index(0, 0, group), {}},
        {"project", project, {"Load", "Update"}},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(r.index.isValid()) << r.row;
        EXPECT_EQ(n.rightClick(r.index), r.menu) << r.row;
    }
}

TEST(WorkspaceNavigator, AFileThatCannotBeReadLeavesItsRowAsItWas)
{
    PanelTest::Project p;
    addEveryKind(p);
    ASSERT_TRUE(p.document.save(p.path("b.cvn"), true, false));
    Navigator n(p);
    ASSERT_TRUE(p.document.save(p.path("a.cvn"), true, false));
    n.rightClick(n.project("b.cvn"), "Update");
    ASSERT_EQ(n.groups("b.cvn"), fileContents);
    p.folder.write("bad.cvn", "not a project");
    p.folder.write("empty.cvn", "");
    ASSERT_TRUE(settles([&] { return n.projects().size() == 4; }));
    // b damaged in place: listed as before, unreadable now.
    p.folder.write("b.cvn", std::string(64, '\x07'));

    for (const char* name : {"bad.cvn", "empty.cvn", "b.cvn"}) {
        SCOPED_TRACE(name);
        const std::string before = n.groups(name);
        p.prompts.take();
        const std::size_t calls = n.progress.calls().size();
        n.rightClick(n.project(name), "Update");
        EXPECT_EQ(p.prompts.take(), std::vector<std::string>{"error Failed to load the selected workspace"});
        EXPECT_EQ(n.groups(name), before);
        ASSERT_GT(n.progress.calls().size(), calls);
        EXPECT_EQ(n.progress.calls()[calls], "start:Updating workspace...");
        EXPECT_EQ(n.progress.calls().back(), "finish") << "the progress display is closed";
    }
    EXPECT_TRUE(n.pending("bad.cvn"));
    EXPECT_EQ(p.document.filePath(), p.path("a.cvn"));
}

TEST(WorkspaceNavigator, UpdateKeepsTheOpenProjectsEmbeddedImages)
{
    // Both projects carry their photographs inside the file, under the
    // camera's name; opening one puts its photo into the temporary folder.
    PanelTest::Project p;
    p.settings.setValue("Application", "SaveImagesAsPaths", false);
    addOrientedCamera(p, "Shot");
    ASSERT_TRUE(p.document.save(p.path("a.cvn"), true, false));
    QImage other(64, 48, QImage::Format_RGB32);
    other.fill(Qt::blue);
    ASSERT_TRUE(other.save(p.path("Shot.png")));
    p.settings.setValue("Application", "SaveImagesAsPaths", false);
    ASSERT_TRUE(p.document.save(p.path("b.cvn"), true, false));

    Navigator n(p);
    p.document.load(p.path("a.cvn"), true);
    ASSERT_EQ(p.document.getCameras(true).size(), 1);
    const QString photo = QString::fromStdString(p.document.getCameras(true)[0]->getCamera()->getImagePath());
    ASSERT_TRUE(photo.startsWith(p.path("temp/"))) << photo.toStdString();
    const std::string bytes = VeskTest::TempFolder::read(photo.toStdString());
    ASSERT_FALSE(bytes.empty());

    n.rightClick(n.project("b.cvn"), "Update");
    EXPECT_EQ(n.groups("b.cvn").substr(0, 14), "Cameras: Shot ");
    EXPECT_EQ(VeskTest::TempFolder::read(photo.toStdString()), bytes) << "the open project's photo was replaced";
    EXPECT_EQ(QDir(p.path("temp")).entryList({"navigator-*"}, QDir::AllEntries), QStringList())
        << "the read's own folder is removed";
}
