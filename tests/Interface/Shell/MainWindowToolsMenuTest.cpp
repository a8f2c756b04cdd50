// The Tools menu as a user meets it: its entries and tool bar against the
// table, the entries the project's contents enable, the unit of
// measurement, the one editing tool window, the registration checks, the
// axis-definition steps and the confidence switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Panels/ElementListDelegate.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/ConfidenceDisplay.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ProjectDock.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Rendering/AlignWithAxisTool.h"
#include "Rendering/PickingView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UpAxis.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Starts with a shown window on an empty project; the add helpers put elements straight into the
// document. Tests then go through the mouse, the menu's slots or the static rules enabledStates()
// and registrationCounts(). setTarget(), setConsoleFactory() and setConfidenceDisplay() swap what
// an entry opens for something that records the call.
class ToolsMenu_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ToolsMenu_()
    {
        showWindow();
    }
    // The points are owned by this fixture because cameras take them as raw pointers. The window
    // goes first, then the document's elements, and the points last, so that neither window nor
    // document is still at work on deleted points.
    ~ToolsMenu_() override
    {
        window.reset();
        document.cleanup();
        for (DozuViD::Point* p : points)
            delete p;
    }
    ToolsMenu& tools() { return *static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId)); }
    // Tools, then the sub-menu, then the entry, with the mouse.
    void chooseFromSubMenu(const QString& subMenu, const QString& key)
    {
        auto* top = window->findChild<QMenu*>("ToolsMenu");
        auto* sub = window->findChild<QMenu*>(subMenu);
        QAction* entry = tools().action(key);
        // Checked on its own first, because the next line already dereferences the entry.
        ASSERT_TRUE(top && sub && entry);
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << key.toStdString();
        ASSERT_TRUE(VeskTest::openMenu(window->menuBar(), top));
        ASSERT_TRUE(VeskTest::openSubMenu(top, sub));
        // The sub-menu is drawn over the dark 3-D view: its entry's text is
        // light along the middle of its row.
        const QImage shot = InterfaceTest::screenGrab("ToolsMenu_" + key);
        // The row's rectangle in screen coordinates, which is how the grabbed picture is indexed.
        const QRect row(sub->mapToGlobal(sub->actionGeometry(entry).topLeft()), sub->actionGeometry(entry).size());
        if (QGuiApplication::platformName() == "xcb") {
            // A single pixel could fall between two letters, so the brightest one along the row
            // decides. right() of a QRect is its last column, hence the inclusive loop.
            int lightest = 0;
            for (int x = row.left(); x <= row.right(); ++x)
                lightest = std::max(lightest, qGray(shot.pixel(x, row.center().y())));
            EXPECT_GT(lightest, 150) << "the sub-menu is not on the screen";
        }
        ASSERT_TRUE(VeskTest::clickEntry(sub, entry));
    }

    // The first bubbleViews of the new cameras become bubble views, the rest photo cameras:
    // addCameras(2, 2) adds two bubble views and no photo camera. Every camera gets one point.
    void addCameras(int oriented, int bubbleViews = 0)
    {
        // Three bytes for each pixel of a 512 x 2 picture, 3072 bytes of mid grey.
        const std::vector<unsigned char> pixels(3 * 512 * 2, 128);
        for (int i = 0; i < oriented; ++i) {
            VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
            // The number comes from the vector's size before the camera is appended, so it runs on
            // over several calls, and also over document.cleanup(), which does not touch this
            // vector.
            camera->setName("camera " + std::to_string(cameras.size()));
            // The camera gets the bare pointer; the fixture's destructor deletes the point.
            points.push_back(new DozuViD::Point);
            camera->addPoint(points.back());
            // Being its own sibling is enough to make a camera a bubble view for the menu's rule.
            if (i < bubbleViews)
                camera->getBubbleViewSiblings().push_back(camera.get());
            cameras.push_back(camera);
            addCamera(document, 
                WorkspaceCameraPtr(new WorkspaceCamera(camera, pixels.data(), 512, 2, path("temp/").toStdString())));
        }
    }
    void addSparse()
    {
        // The cloud is empty: the rules and the confidence computation ask for a sparse cloud to
        // be there, not for its points.
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {})));
    }
    // A weight of 0: no confidence computed yet.
    WorkspaceStereoPointCloudPtr addDense(bool withVisibility, std::uint8_t weight = 255)
    {
        // With visibility the cloud counts as computed from the photos, without it as imported.
        // The returned pointer lets a test rename the element or keep hold of it.
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions() = Eigen::Matrix3Xd::Random(3, 4);
        if (withVisibility) {
            // Visibility has to refer to a camera. The first existing one is reused; otherwise a
            // bare camera is made that lives in the fixture's vector and is not added to the
            // document.
            if (cameras.empty())
                cameras.push_back(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera));
            cloud->cameras() = {cameras.front()};
            VeskBramor::StereoPointCloud::VisibilityEntry entry;
            entry.weight = weight;
            // One list per point, each with a single entry, so the 4 must stay equal to the number
            // of columns of positions().
            cloud->visibility().assign(4, {entry});
        }
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud, {}));
        addStereoPointCloud(document, element);
        return element;
    }
    void addMesh(bool withVisibility)
    {
        // Without visibility the mesh stays empty and counts as imported, which is all the rules
        // look at.
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
        if (withVisibility) {
            if (cameras.empty())
                cameras.push_back(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera));
            mesh->vertices() = Eigen::Matrix3Xd::Random(3, 3);
            // LinSpaced(3, 0, 2) is 0, 1, 2: one triangle over the three vertices.
            mesh->triangles() = VeskBramor::StereoMesh::IndexVector::LinSpaced(3, 0, 2);
            mesh->cameraList() = {cameras.front()};
            // One group index per vertex. All three point to group 0, and the line below makes
            // that group a list holding camera 0 of cameraList(), so the arrays have to change
            // together.
            mesh->vertexGroups() = {0, 0, 0};
            mesh->visibilityGroups() = {{0}};
        }
        addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
    }
    // The keys the rule enables, in the rule's (sorted) order.
    std::string enabled()
    {
        std::string out;
        // QMap iterates in key order, so the joined string is the same on every run and can be
        // compared whole. Searching it finds substrings: "ICP" also matches "MultiICP", and such
        // keys are better read from the map with value().
        const QMap<QString, bool> states = ToolsMenu::enabledStates(document);
        for (auto it = states.begin(); it != states.end(); ++it)
            if (it.value())
                out += (out.empty() ? "" : " ") + it.key().toStdString();
        return out;
    }

    // Owned here; deleted in the destructor after the window and the document's contents.
    std::vector<DozuViD::Point*> points;
    // Shared references that outlast document.cleanup(). addDense() and addMesh() take the first
    // one for their visibility.
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
};

// One expected entry. An empty icon string means that the entry has no icon. initiallyEnabled
// counts only for keys that enabledStates() does not list; for the others the rule decides.
struct Entry {
    const char* menu; // object name of the (sub-)menu
    const char* key;
    const char* text;
    const char* icon;
    bool initiallyEnabled;
};

// Within a sub-menu the rows must stand in the menu's own order, since the test collects them in
// sequence and compares the lists. Separators are not listed here; the test checks them by
// position.
const std::vector<Entry> entries = {
    {"ToolsMenu/WorkspaceMenu", "WorldTransform", "Scale/Rotate/Translate Objects", ":/Icons/WorldTransform.png", true},
    {"ToolsMenu/WorkspaceMenu", "UpVectorFrom2Points", "Define the up vector by selecting two points",
     ":/Icons/UpVectorFrom2Points.png", true},
    {"ToolsMenu/WorkspaceMenu", "UpVectorFromTriangle", "Define the up vector by selecting a plane",
     ":/Icons/UpVectorFromTriangle.png", true},
    {"ToolsMenu/WorkspaceMenu", "PlaneFrom3Points", "Define the plane vectors by selecting two axes",
     ":/Icons/OrientWithThreePoints.png", true},
    {"ToolsMenu/WorkspaceMenu", "ChangeImages", "Change Workspace Images", "", false},
    {"ToolsMenu/WorkspaceMenu", "ChangeMasks", "Change Masks", "", false},
    {"ToolsMenu/WorkspaceMenu", "CameraStats", "Camera Stats", "", true},
    {"ToolsMenu/WorkspaceMenu", "Confidence", "Enable/Disable Confidence", ":/Icons/ConfidenceOnOff.png", true},
    {"ToolsMenu/WorkspaceMenu", "BundleAdjustment", "Optimize Cameras Parameters", "", false},
    {"ToolsMenu/PointCloudFiltersMenu", "CloudDecimation", "Decimation", "", false},
    {"ToolsMenu/PointCloudFiltersMenu", "CloudDensification", "Densification", "", false},
    {"ToolsMenu/MeshFiltersMenu", "MeshDecimation", "Decimation", "", false},
    {"ToolsMenu/MeshFiltersMenu", "MeshDensification", "Densification", "", false},
    {"ToolsMenu/MeshFiltersMenu", "Laplacian", "Laplacian Smoother", "", false},
    {"ToolsMenu/MeshFiltersMenu", "Bilateral", "Bilateral Smoother", "", false},
    {"ToolsMenu/MeshFiltersMenu", "Photoconsistency", "Photoconsistency Based Optimization", "", false},
    {"ToolsMenu/MeshFiltersMenu", "Retopology", "Retopology", "", false},
    {"ToolsMenu/MeshFiltersMenu", "FillHolesWaterTight", "Fill Holes - WaterTight", "", false},
    {"ToolsMenu/MeshFiltersMenu", "FillHolesSelective", "Fill Holes - Selective", "", false},
    {"ToolsMenu/ControlPointsMenu", "AlignToControlPoints", "Align and Scale with Control Points", "", true},
    {"ToolsMenu/ControlPointsMenu", "ScaleWithDistances", "Scale with Control Distances", "", true},
    {"ToolsMenu/ControlPointsMenu", "AlignmentInfo", "Show Last Alignment Information", "", false},
    {"ToolsMenu/ControlPointsMenu", "UnitOfMeasurement", "Set Unit of Measurement", "", true},
    {"ToolsMenu/ControlPointsMenu", "ChangeReferenceSystem", "Change Coordinate Reference System", "", true},
    {"ToolsMenu/ControlPointsMenu", "GPSCoordinates", "GPS Coordinates", "", false},
    {"ToolsMenu/ControlPointsMenu", "PrintMarkers", "Print Markers", "", true},
    {"ToolsMenu/ControlPointsMenu", "DetectMarkers", "Detect Markers", "", false},
    {"ToolsMenu/RegistrationMenu", "ICP", "Point clouds registration (ICP)", "", true},
    {"ToolsMenu/RegistrationMenu", "MultiICP", "Multi-View point clouds bundle adjustment (Multi-ICP)", "", true},
    {"ToolsMenu/RegistrationMenu", "CloudCompare", "Point cloud comparison", "", true},
    {"ToolsMenu/RegistrationMenu", "MatchObjectsCenter", "Match objects center", "", true},
    {"ToolsMenu/RegistrationMenu", "ControlPointsRegistration", "Control points registration", "", true},
    {"ToolsMenu/OrthophotoMenu", "OrthoMosaic", "Generate Orthomosaic", "", true},
    {"ToolsMenu/OrthophotoMenu", "OrthoPhoto", "Generate Orthophoto", "", true},
    {"ToolsMenu", "SingleSection", "Sections", "", false},
    {"ToolsMenu", "Sections", "Track Sections", "", false},
    {"ToolsMenu", "LevelCurves", "Contour Lines", "", false},
    {"ToolsMenu", "ScriptingConsole", "Scripting Console", ":/Icons/Console.png", true},
    {"ToolsMenu", "Options", "Options", ":/Icons/Options.png", true},
};

// Flattens a menu or tool bar into object names, with "|" for a separator, so that order and
// grouping can be compared in one go.
std::vector<std::string> names(const QList<QAction*>& actions)
{
    std::vector<std::string> out;
    for (QAction* a : actions)
        out.push_back(a->isSeparator() ? "|" : a->objectName().toStdString());
    return out;
}

// A tool window of the test's own, counted.
class ProbeWindow : public QDialog {
    Q_OBJECT
public:
    // The tag shows that openToolWindow() hands extra arguments on to the constructor; left out,
    // it is 0.
    explicit ProbeWindow(QWidget* parent, int tag = 0) : QDialog(parent), tag(tag)
    {
        setObjectName("ProbeWindow");
        resize(200, 120);
        // Counts constructions, which tells a window brought to the front from one made anew.
        ++made;
    }
    int tag;
    // Shared by all tests of the program, so a test that relies on it sets it to 0 first.
    static int made;
};
int ProbeWindow::made = 0;

class OtherWindow : public QDialog {
    Q_OBJECT
public:
    // A second class whose only use is to be refused while a ProbeWindow is open. Both dialogs
    // declare Q_OBJECT in a source file, so the .moc include at the end is needed for them to
    // link.
    explicit OtherWindow(QWidget* parent) : QDialog(parent) { setObjectName("OtherWindow"); }
};

// The confidence display, recorded.
struct FakeDisplay : ConfidenceDisplay {
    // Keeps the last state in shown and the order of the switches in calls.
    void setConfidenceVisualization(bool enabled) override
    {
        shown = enabled;
        calls.push_back(enabled ? "on" : "off");
    }
    // Opens a real tool window in the main window's single slot, so closing it, or changing the
    // project, has the same effects on the switch as with a real statistics window.
    QDialog* openStatistics(MainWindow& window) override
    {
        calls.push_back("open");
        return window.openToolWindow<ProbeWindow>(false, false, true);
    }
    // A null cloud means that no particular one was asked for and is logged as "fill first".
    bool setStereoPointCloud(QDialog*, WorkspaceStereoPointCloud* cloud) override
    {
        calls.push_back(cloud ? "fill " + cloud->getName() : "fill first");
        return true;
    }
    // With every cloud reported as shown, a recomputation has to refresh each of them.
    bool isShown(const WorkspaceStereoPointCloud&) const override { return true; }
    void refresh(const WorkspaceStereoPointCloud&) override { calls.push_back("refresh"); }
    bool shown = false;
    std::vector<std::string> calls;
};

} // namespace

TEST_F(ToolsMenu_, EveryEntryStandsInItsPlaceWithItsTextIconAndState)
{
    ToolsMenu& menu = tools();
    EXPECT_EQ(menu.title(), "&Tools");
    EXPECT_EQ(window->menu(MainWindow::ToolsMenuId), &menu);
    EXPECT_TRUE(menu.menuAction()->isVisible());

    // Collects the object names per menu in table order, to be compared with the real menus after
    // the loop.
    std::map<std::string, std::vector<std::string>> expected;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key);
        QAction* a = menu.action(e.key);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->objectName().toStdString(), std::string("ToolsMenu/") + e.key);
        EXPECT_EQ(a->text().toStdString(), e.text);
        EXPECT_EQ(a->icon().isNull(), std::string(e.icon).empty());
        // A QIcon made from a file name is not null even if the file is missing, so the resource
        // is checked by rendering a pixmap.
        if (*e.icon) {
            EXPECT_FALSE(QIcon(e.icon).pixmap(32).isNull()) << e.icon;
        }
        // From the start an entry the project decides follows the rule (on
        // the empty project), the others the table's states; an entry
        // waiting for its window is hidden and off, and listed.
        const bool pending = PendingActions::isPending(a->objectName());
        EXPECT_EQ(a->isVisible(), !pending);
        // value() falls back to the table only for keys the rule does not contain. On the empty
        // project "ChangeMasks" takes the rule's false, while "Options", which the rule leaves
        // out, takes the table's true.
        const bool byRule = ToolsMenu::enabledStates(document).value(e.key, e.initiallyEnabled);
        EXPECT_EQ(a->isEnabled(), byRule && !pending);
        expected[e.menu].push_back(a->objectName().toStdString());
    }
    // The opposite direction: starting from the window's real actions, this also finds a hidden
    // entry that has no row in the table.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->objectName().startsWith("ToolsMenu") && !a->isSeparator() && !a->isVisible()) {
            EXPECT_TRUE(PendingActions::isPending(a->objectName())) << a->objectName().toStdString();
        }

    // Order within each menu, separators included.
    const auto without = [](std::vector<std::string> list) {
        list.erase(std::remove(list.begin(), list.end(), "|"), list.end());
        return list;
    };
    for (const auto& [menuName, list] : expected) {
        // The top menu also holds the sub-menus and separators, which the table does not have, so
        // it is compared in full below.
        if (menuName == "ToolsMenu")
            continue;
        auto* sub = window->findChild<QMenu*>(QString::fromStdString(menuName));
        ASSERT_TRUE(sub) << menuName;
        EXPECT_EQ(without(names(sub->actions())), list) << menuName;
    }
    EXPECT_EQ(names(menu.actions()),
              (std::vector<std::string>{"ToolsMenu/Workspace", "ToolsMenu/PointCloudFilters", "ToolsMenu/MeshFilters",
                                        "ToolsMenu/ControlPoints", "ToolsMenu/Registration", "ToolsMenu/Orthophoto",
                                        "ToolsMenu/SingleSection", "ToolsMenu/Sections", "ToolsMenu/LevelCurves", "|",
                                        "ToolsMenu/ScriptingConsole", "|", "ToolsMenu/Options"}));
    auto* workspace = window->findChild<QMenu*>("ToolsMenu/WorkspaceMenu");
    // Positions count from 0: four transform and axis entries come first, then a separator at 4,
    // the two Change entries at 5 and 6, and the next separator at 7.
    EXPECT_EQ(names(workspace->actions())[4], "|");
    EXPECT_EQ(names(workspace->actions())[7], "|");
    EXPECT_EQ(names(window->findChild<QMenu*>("ToolsMenu/ControlPointsMenu")->actions())[6], "|");

    // Only the console has a shortcut; status tips on the console and the
    // options; the confidence entry is checkable and unchecked.
    for (const Entry& e : entries)
        EXPECT_EQ(menu.action(e.key)->shortcut().isEmpty(), std::string(e.key) != "ScriptingConsole") << e.key;
    EXPECT_EQ(menu.action("ScriptingConsole")->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_QuoteLeft));
    EXPECT_EQ(menu.action("ScriptingConsole")->statusTip(), "Open the scripting console");
    EXPECT_EQ(menu.action("Options")->statusTip(), "Show options");
    EXPECT_TRUE(menu.confidenceAction()->isCheckable());
    EXPECT_FALSE(menu.confidenceAction()->isChecked());

    // The tool bar holds the menu's own entries.
    QToolBar* bar = window->toolBar(MainWindow::ToolsToolBarId);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->objectName(), "ToolsToolBar");
    EXPECT_EQ(bar->windowTitle(), menu.title());
    EXPECT_EQ(names(bar->actions()),
              (std::vector<std::string>{"ToolsMenu/WorldTransform", "ToolsMenu/UpVectorFrom2Points",
                                        "ToolsMenu/UpVectorFromTriangle", "ToolsMenu/PlaneFrom3Points", "|",
                                        "ToolsMenu/Confidence", "|", "ToolsMenu/Options"}));
    // Not just the same name but the same QAction object, so menu and tool bar share one checked
    // state.
    EXPECT_EQ(bar->actions()[5], menu.confidenceAction());
    // The bar shows: its three axis tools work.
    EXPECT_FALSE(bar->isHidden());
    for (const char* key : {"UpVectorFrom2Points", "UpVectorFromTriangle", "PlaneFrom3Points"})
        EXPECT_TRUE(menu.action(key)->isVisible()) << key;
}

TEST_F(ToolsMenu_, TheProjectsContentsEnableTheEntries)
{
    EXPECT_EQ(enabled(), "") << "empty project";

    // A mesh without visibility enables the mesh filters that need no photos, while photo-based
    // ones such as Photoconsistency and FillHolesWaterTight stay off.
    addMesh(false);
    EXPECT_EQ(enabled(), "Bilateral CloudCompare ControlPointsRegistration FillHolesSelective ICP Laplacian "
                         "LevelCurves MatchObjectsCenter MeshDecimation MeshDensification MultiICP Retopology "
                         "SingleSection")
        << "an imported mesh: the project counts as empty; the track sections wait for control points";

    // A loaded textured model alone: the section tools cut its triangles.
    document.cleanup();
    addStereoTexturedMesh(document, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(
                                        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(
                                            new VeskBramor::StereoTexturedMesh))));
    EXPECT_EQ(enabled(), "LevelCurves PlaneFrom3Points SingleSection UpVectorFrom2Points UpVectorFromTriangle "
                         "WorldTransform")
        << "a textured mesh";
    for (int i = 0; i < 2; ++i)
        addControlPoint(document, WorkspaceControlPointPtr(new WorkspaceControlPoint));
    EXPECT_TRUE(ToolsMenu::enabledStates(document).value("Sections"));

    // Empties the document so that each part starts from known contents; the cameras already in
    // the fixture's vector stay there.
    document.cleanup();
    addCameras(3);
    addSparse();
    EXPECT_EQ(enabled(), "AlignToControlPoints AlignmentInfo BundleAdjustment CameraStats ChangeImages ChangeMasks "
                         "DetectMarkers GPSCoordinates OrthoMosaic PlaneFrom3Points ScaleWithDistances "
                         "UpVectorFrom2Points UpVectorFromTriangle WorldTransform")
        << "a sparse cloud: no confidence";

    // Added to the cameras and the sparse cloud above, so what changes in the string is due to
    // this cloud.
    addDense(false);
    const std::string sparseAndImportedCloud = enabled();
    EXPECT_NE(sparseAndImportedCloud.find("CloudDecimation"), std::string::npos);
    EXPECT_EQ(sparseAndImportedCloud.find("CloudDensification"), std::string::npos);
    EXPECT_EQ(sparseAndImportedCloud.find("Confidence"), std::string::npos) << "imported cloud: no visibility";

    addDense(true);
    EXPECT_NE(enabled().find("CloudDensification"), std::string::npos);
    EXPECT_NE(enabled().find("Confidence"), std::string::npos);

    // Selective hole filling accepts any mesh; the watertight variant and the orthophoto need one
    // that knows its cameras.
    addMesh(false);
    EXPECT_EQ(enabled().find("FillHolesWaterTight"), std::string::npos) << "no mesh with visibility";
    EXPECT_EQ(enabled().find("OrthoPhoto"), std::string::npos);
    EXPECT_NE(enabled().find("FillHolesSelective"), std::string::npos);

    // Photoconsistency: a mesh from the photos and two photo cameras that
    // are not bubble views.
    document.cleanup();
    addSparse();
    addCameras(1);
    // Both of these are bubble views, so the project has three cameras but still only one that
    // counts for Photoconsistency.
    addCameras(2, 2);
    addMesh(true);
    EXPECT_NE(enabled().find("FillHolesWaterTight"), std::string::npos);
    EXPECT_NE(enabled().find("OrthoPhoto"), std::string::npos);
    EXPECT_EQ(enabled().find("Photoconsistency"), std::string::npos) << "one photo camera";
    addCameras(1);
    EXPECT_NE(enabled().find("Photoconsistency"), std::string::npos) << "two photo cameras";
    // Read from the map and not searched in the string, as "ICP" would also be found inside
    // "MultiICP".
    for (const char* key : {"CloudCompare", "ControlPointsRegistration", "ICP", "MatchObjectsCenter", "MultiICP",
                            "SingleSection", "LevelCurves"})
        EXPECT_TRUE(ToolsMenu::enabledStates(document).value(key)) << key;
    // The track sections follow two control points at least.
    EXPECT_FALSE(ToolsMenu::enabledStates(document).value("Sections"));
    // Checks with 0 and with 1 control point before adding the next, so the switch to enabled is
    // pinned at exactly two.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(ToolsMenu::enabledStates(document).value("Sections")) << i << " control points";
        addControlPoint(document, WorkspaceControlPointPtr(new WorkspaceControlPoint));
    }
    EXPECT_TRUE(ToolsMenu::enabledStates(document).value("Sections"));

    // The menu follows the rule on every change (live entries show it).
    QAction* images = tools().action("ChangeImages");
    // Up to here the static rule was asked directly; this looks at the real action, which has to
    // be updated when the document changes, without the menu being opened.
    EXPECT_TRUE(images->isEnabled());
    document.cleanup();
    EXPECT_FALSE(images->isEnabled());
    for (QAction* a : window->findChildren<QAction*>())
        if (a->objectName().startsWith("ToolsMenu/") && a->isEnabled()) {
            // What may stay enabled on an empty project are the entries outside the rule, and the
            // actions that merely open a sub-menu.
            EXPECT_TRUE(a->objectName().endsWith("/UnitOfMeasurement") ||
                        a->objectName().endsWith("/ChangeReferenceSystem") || a->objectName().endsWith("/PrintMarkers") ||
                        a->objectName().endsWith("/Options") || a->objectName().endsWith("/ScriptingConsole") ||
                        a->menu())
                << a->objectName().toStdString();
        }
}

TEST_F(ToolsMenu_, TheUnitOfMeasurementIsAskedAndNeverBecomesEmpty)
{
    // Set directly on the document, which makes no undo step. That is why the count after the loop
    // is 1, for "mm" alone, and why undo leads back to "m".
    document.setUnitOfMeasurement("m");
    struct Case {
        const char* typed;
        bool accept;
        const char* unit;
    };
    // In order: a new unit is taken; an empty text is accepted in the dialog but leaves "mm"; "ft"
    // is typed and cancelled, so "mm" stays again.
    for (const Case& c : std::vector<Case>{{"mm", true, "mm"}, {"", true, "mm"}, {"ft", false, "mm"}}) {
        QString initial, title, label;
        // Runs in place of the user while the dialog is up: it reads what the dialog shows, types
        // the text and returns whether the dialog is accepted. It refers to the locals of this
        // pass and so is set anew each time.
        dialogs.onExec = [&](QDialog& dialog) {
            // The cast relies on the entry opening a QInputDialog; the dialog's name is checked
            // from the log afterwards.
            auto& input = static_cast<QInputDialog&>(dialog);
            initial = input.textValue();
            title = input.windowTitle();
            label = input.labelText();
            input.setTextValue(c.typed);
            return c.accept;
        };
        chooseFromSubMenu("ToolsMenu/ControlPointsMenu", "UnitOfMeasurement");
        EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog Interface/UnitOfMeasurementDialog"}) << c.typed;
        EXPECT_EQ(title, "Set Unit of Measurement");
        EXPECT_EQ(label, "Unit of measurement: ");
        EXPECT_EQ(document.unitOfMeasurement().toStdString(), c.unit) << c.typed;
        // The dialog starts with the current unit, so it has text even after the empty answer of
        // the pass before.
        EXPECT_FALSE(initial.isEmpty());
    }
    // One undo step for the one change; undo and redo exchange the units.
    EXPECT_EQ(document.undoStack()->count(), 1);
    document.undoStack()->undo();
    EXPECT_EQ(document.unitOfMeasurement(), "m");
    document.undoStack()->redo();
    EXPECT_EQ(document.unitOfMeasurement(), "mm");
}

TEST_F(ToolsMenu_, OneToolWindowAtATime)
{
    // The counter is static and may hold windows made by other tests.
    ProbeWindow::made = 0;
    // The second flag makes the window modal and the third closes it when the project changes. The
    // 7 goes on to the constructor as its tag.
    ProbeWindow* first = window->openToolWindow<ProbeWindow>(true, false, false, 7);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag, 7);
    EXPECT_TRUE(window->hasToolWindow());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    // The frame is known only once the window is on the screen, and frameGeometry() below depends
    // on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    // Placed over the lower right corner of the 3-D view.
    QWidget* view = window->getCentralWidget();
    const QPoint corner = view->mapToGlobal(QPoint(view->width(), view->height()));
    const QRect placed = first->frameGeometry();
    // The window has to end inside the view's corner, with up to 40 pixels of gap at the right and
    // 60 at the bottom.
    EXPECT_LE(placed.right(), corner.x());
    EXPECT_GE(placed.right(), corner.x() - 40);
    EXPECT_LE(placed.bottom(), corner.y());
    EXPECT_GE(placed.bottom(), corner.y() - 60);
    if (QGuiApplication::platformName() == "xcb") {
        const QImage shot = InterfaceTest::screenGrab("ToolsToolWindowPlaced");
        EXPECT_GT(qGray(shot.pixel(first->mapToGlobal(first->rect().center()))), 150) << "the window is not shown";
        EXPECT_LT(qGray(shot.pixel(view->mapToGlobal(QPoint(20, 20)))), 100) << "the 3-D view's area";
    }
    // Moved away from its first place, so that placing it a second time would be noticed.
    first->move(first->pos() + QPoint(30, 20));
    // Read back instead of computed, because a window manager may shift the requested position.
    const QPoint moved = first->pos();
    // The same class again: brought to the front, not made, not moved.
    EXPECT_EQ(window->openToolWindow<ProbeWindow>(true, false, false), first);
    EXPECT_EQ(ProbeWindow::made, 1);
    EXPECT_EQ(first->pos(), moved);
    // Another class: refused with the message, the open one untouched.
    EXPECT_EQ(window->openToolWindow<OtherWindow>(false, false, true), nullptr);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"info You can't use two editing tools at the same time."});
    EXPECT_EQ(window->currentToolWindow(), first);
    InterfaceTest::screenshot(*window, "ToolsToolWindow");
    // While it is open the axis entries start nothing.
    int started = 0;
    // Replaces the tool's start by a counter, so the refusal can be seen as a count that stays at
    // 0.
    tools().setTarget("UpVectorFrom2Points", [&](bool) { ++started; });
    tools().defineUpVectorFrom2Points();
    EXPECT_EQ(started, 0);
    // Closing by the title bar rejects it: the slot is free again.
    const QPointer<ProbeWindow> gone(first);
    // The slot is free as soon as close() returns, but WA_DeleteOnClose deletes the object later
    // from the event loop. The QPointer turns null when that has happened.
    first->close();
    EXPECT_FALSE(window->hasToolWindow());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return gone.isNull(); }));
    tools().defineUpVectorFrom2Points();
    EXPECT_EQ(started, 1);

    // Closed on the turn after a change of the project, never within it.
    ProbeWindow* closing = window->openToolWindow<ProbeWindow>(false, false, true);
    ProbeWindow* kept = nullptr;
    bool openDuringChange = false;
    // Slots run in the order they were connected. This one is connected after the window was
    // opened, so a window that closed itself straight from the signal would already be gone here.
    const auto probe = QObject::connect(&document, &WorkspaceDocument::changed, window.get(),
                                        [&] { openDuringChange = window->hasToolWindow(); });
    document.setUnitOfMeasurement("cm");
    EXPECT_TRUE(openDuringChange);
    EXPECT_TRUE(window->hasToolWindow());
    // Closing comes with a later turn of the event loop, so that the code making the change does
    // not lose the window under its hands.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !window->hasToolWindow(); }));
    // The probe writes to a local variable and must not outlive its use.
    QObject::disconnect(probe);
    (void)closing;
    // With the third flag false, the same kind of change leaves the window open.
    kept = window->openToolWindow<ProbeWindow>(false, false, false);
    document.setUnitOfMeasurement("dm");
    // A delayed close would happen during these events; without running them the next check would
    // prove nothing.
    VeskTest::processPendingEvents();
    EXPECT_EQ(window->currentToolWindow(), kept);
    kept->reject();
    EXPECT_FALSE(window->hasToolWindow());

    // A modal window runs through the prompts and is gone after it.
    dialogs.onExec = [](QDialog& dialog) {
        dialog.accept();
        return true;
    };
    // The call returns after the modal run is over and its window gone, so there is no pointer to
    // give back.
    EXPECT_EQ(window->openToolWindow<ProbeWindow>(true, true, true), nullptr);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ProbeWindow"});
    EXPECT_FALSE(window->hasToolWindow());
    // With no handler the dialog is neither accepted nor rejected; the slot must be freed in that
    // case as well.
    dialogs.onExec = nullptr;
    EXPECT_EQ(window->openToolWindow<ProbeWindow>(true, true, true), nullptr);
    EXPECT_FALSE(window->hasToolWindow()) << "a modal run that returns without an answer ends rejected";
}

TEST_F(ToolsMenu_, ToolWindowsOfTheMeshFiltersCloseOnChangeUnlessTheProjectHasOneMesh)
{
    // Records the flag each target receives, which tells whether its window should close when the
    // project changes.
    std::vector<bool> closes;
    tools().setTarget("Retopology", [&](bool close) { closes.push_back(close); });
    tools().setTarget("FillHolesSelective", [&](bool close) { closes.push_back(close); });
    tools().retopologyTriggered();
    addMesh(false);
    tools().retopologyTriggered();
    tools().fillHolesFastTriggered();
    addMesh(false);
    tools().fillHolesFastTriggered();
    // No mesh gives true, one mesh gives false for both filters, and a second mesh gives true
    // again.
    EXPECT_EQ(closes, (std::vector<bool>{true, false, false, true}));
}

TEST_F(ToolsMenu_, OneScriptingConsoleAtATime)
{
    int made = 0;
    // The factory gets the main window as parent and counts its calls, so reuse and re-creation
    // can be told apart.
    tools().setConsoleFactory([&made](QWidget* parent) {
        ++made;
        return new QDialog(parent);
    });
    tools().openDevConsole();
    QDialog* console = tools().console();
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(console->parentWidget(), window.get());
    // Hiding is not closing: the same console is shown again and the factory is not called.
    console->hide();
    tools().openDevConsole();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(tools().console(), console);
    EXPECT_TRUE(console->isVisible());
    console->close();
    // Closing makes the menu forget the console at once, so the next opening creates a second one.
    EXPECT_EQ(tools().console(), nullptr);
    tools().openDevConsole();
    EXPECT_EQ(made, 2);
    EXPECT_NE(tools().console(), nullptr);
    tools().console()->close();
}

TEST_F(ToolsMenu_, PhotoBasedToolsStopWhenThePhotosAreMissing)
{
    addCameras(2);
    addSparse();
    addMesh(true);
    std::vector<std::string> opened;
    // The key is captured by value because the loop variable changes; the list is shared by
    // reference.
    for (const char* key : {"Photoconsistency", "FillHolesWaterTight", "OrthoPhoto", "OrthoMosaic", "Retopology"})
        tools().setTarget(key, [&opened, key](bool) { opened.push_back(key); });
    // Clears the list first and empties the prompt log last, so each run counts its own windows
    // and messages.
    const auto runAll = [&] {
        opened.clear();
        tools().photoconsistencyTriggered();
        tools().fillHolesWaterTightTriggered();
        tools().generateOrthoPhoto();
        tools().generateOrthoMosaic();
        tools().retopologyTriggered();
        return prompts.take().size();
    };
    EXPECT_EQ(runAll(), 0u);
    EXPECT_EQ(opened.size(), 5u);
    // From here on the four tools that read the photos must stop with a notice, while Retopology
    // works on the mesh alone and still opens.
    document.setPhotosAvailable(false);
    EXPECT_EQ(runAll(), 4u) << "the missing-photos notice, once per photo-based tool";
    EXPECT_EQ(opened, std::vector<std::string>{"Retopology"});
}

TEST_F(ToolsMenu_, RegistrationNeedsEnoughObjects)
{
    // The text spells out what the project contains, so it belongs to the elements added below:
    // one dense cloud and one mesh with visibility, none imported.
    const std::string icpWarning =
        "warning You need at least two objects in the workspace to run the ICP algorithms.\n\nICP registers dense "
        "point clouds and meshes: those computed from the photos count as one object together, each imported point "
        "cloud or mesh as one more. This project has 1 dense point cloud and 1 mesh computed from the photos and "
        "no imported point cloud or mesh. Textured meshes are not registered.";
    const std::string cpWarning = "warning There are not enough elements in the workspace for this action.";
    const std::string matchWarning = "warning There are not enough elements in the workspace for this operation.";
    const std::string compareWarning = "warning At least two point clouds are needed for comparison.";
    std::vector<std::string> opened;
    for (const char* key : {"ICP", "MultiICP", "ControlPointsRegistration", "MatchObjectsCenter", "CloudCompare"})
        tools().setTarget(key, [&opened, key](bool) { opened.push_back(key); });
    const auto runAll = [&] {
        opened.clear();
        // This slot opens the "ICP" target and ICPActionTriggered() the "MultiICP" one, as the
        // order of the opened lists below shows.
        tools().reraRoraICPActionTriggered();
        tools().ICPActionTriggered();
        tools().controlPointsRegistrationActionTriggered();
        tools().matchObjectsCenterActionTriggered();
        tools().cloudCompareActionTriggered();
        return prompts.take();
    };

    // A dense cloud and a mesh from the photos count as one object; a
    // textured mesh counts for nothing.
    addDense(true);
    addMesh(true);
    addStereoTexturedMesh(document, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh));
    ToolsMenu::RegistrationCounts counts = ToolsMenu::registrationCounts(document);
    // Three elements but one object: the cloud and the mesh with visibility are taken together,
    // and the textured mesh adds nothing.
    EXPECT_EQ(counts.registrable, 1);
    EXPECT_EQ(runAll(), (std::vector<std::string>{icpWarning, icpWarning, cpWarning, matchWarning, compareWarning}));
    EXPECT_TRUE(opened.empty());

    // One from the photos and one imported cloud: everything opens.
    document.cleanup();
    addDense(true);
    addDense(false);
    // The cloud from the photos is one object and the imported cloud the second.
    EXPECT_EQ(ToolsMenu::registrationCounts(document).registrable, 2);
    EXPECT_TRUE(runAll().empty());
    EXPECT_EQ(opened, (std::vector<std::string>{"ICP", "MultiICP", "ControlPointsRegistration", "MatchObjectsCenter",
                                                "CloudCompare"}));

    // Two imported clouds: the ICP wizards, not the control points.
    document.cleanup();
    addDense(false);
    addDense(false);
    counts = ToolsMenu::registrationCounts(document);
    EXPECT_EQ(counts.registrable, 2);
    // With no object from the photos the count still reaches two, which is enough for both ICP
    // tools and the comparison. The control-point registration and the centre matching each refuse
    // with their own warning.
    EXPECT_EQ(counts.structured, 0);
    EXPECT_EQ(counts.unstructured, 2);
    EXPECT_EQ(runAll(), (std::vector<std::string>{cpWarning, matchWarning}));
    EXPECT_EQ(opened, (std::vector<std::string>{"ICP", "MultiICP", "CloudCompare"}));
}

TEST_F(ToolsMenu_, TheUpAxisIsYForYInAnyCaseElseZ)
{
    struct Case {
        const char* value; // null: no setting
        bool yUp;
    };
    for (const Case& c : std::vector<Case>{
             {nullptr, false}, {"Z", false}, {"X", false}, {"x", false}, {"Y", true}, {"y", true}, {"up", false}}) {
        // The null row writes nothing and so checks the default. "X" and "up" show that anything
        // but Y falls back to Z.
        SettingsQt store(false, false);
        if (c.value)
            store.setValue("Application", "UpAxis", c.value);
        EXPECT_EQ(isUpAxisY(&store), c.yUp) << (c.value ? c.value : "unset");
        // The yes/no answer and the vector come from two functions, which have to agree on each
        // value.
        EXPECT_EQ(upAxis(&store), c.yUp ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitZ());
    }
    // With no settings at all the axis is Z too.
    EXPECT_EQ(upAxis(nullptr), Eigen::Vector3d::UnitZ());
}

TEST_F(ToolsMenu_, AnAxisToolsResultIsOneAlignStepOnTheProject)
{
    addSampleElements();
    // Must be set before the alignment starts, since it decides which axis the measured direction
    // is turned onto.
    settings.setValue("Application", "UpAxis", "y");
    // Returns copies, so the list taken before the step is not altered by it.
    const auto positions = [this] {
        std::vector<Eigen::Vector3d> out;
        for (DozuViD::Point* p : document.pointClouds().front()->getPointCloud()->getPoints())
            out.push_back(Eigen::Vector3d(p->getPosition()(0), p->getPosition()(1), p->getPosition()(2)));
        return out;
    };
    const std::vector<Eigen::Vector3d> before = positions();
    UndoStack& stack = *document.undoStack();
    // Steps are counted relative to this, whatever the sample has put on the stack.
    const int steps = stack.count();
    tools().axisToolStarted("UpVectorFrom2Points");
    // The entry of a running tool is disabled and cannot start it a second time.
    EXPECT_FALSE(tools().action("UpVectorFrom2Points")->isEnabled());
    // The measured up direction is the project's x axis; with Y up it is
    // turned onto y.
    tools().alignWithAxis("UpVectorFrom2Points", Eigen::Vector3d::UnitX());
    // Decided off the GUI thread, then pushed.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return stack.count() != steps; }));
    EXPECT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.undoText(), "Align UCS");
    const std::vector<Eigen::Vector3d> after = positions();
    // The sizes are compared first because the lines below index both lists together.
    ASSERT_EQ(after.size(), before.size());
    // Differences along x before are along y after (rotation and scale
    // aside, a turn of x onto y).
    const Eigen::Vector3d d0 = before[1] - before[0], d1 = after[1] - after[0];
    // Two coinciding points would have no direction to normalise.
    ASSERT_GT(d0.norm(), 1e-6);
    // Taking a difference removes the translation, normalising removes the scale, and abs() leaves
    // the sign open. A difference (2, 0, 0) becomes (0, s, 0) for some s, and both sides are 1.
    EXPECT_NEAR(std::abs(d0.normalized().x()), std::abs(d1.normalized().y()), 1e-6);
    stack.undo();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_LT((positions()[i] - before[i]).norm(), 1e-9);
}

// The model under the 3-D view's pixels: a click at (x, y) hits (x, y, 0)
// inside 0..400, nothing outside.
class ToolsMenuModelView : public PickingView {
public:
    // Every ray starts 10 above the plane and points straight down, so the pixel position is also
    // the model position.
    PickingRay pickingRay(double x, double y) const override
    {
        PickingRay ray;
        ray.origin = Eigen::Vector3d(x, y, 10);
        ray.direction = Eigen::Vector3d(0, 0, -1);
        return ray;
    }
    bool pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const override
    {
        // The edges 0 and 400 still hit. On a miss the point is left untouched and false is
        // returned.
        if (ray.origin.x() < 0 || ray.origin.y() < 0 || ray.origin.x() > 400 || ray.origin.y() > 400)
            return false;
        // The ray is vertical, so its hit on the plane z = 0 lies right under its origin: a click
        // at (20, 80) gives (20, 80, 0).
        point = Eigen::Vector3d(ray.origin.x(), ray.origin.y(), 0);
        return true;
    }
};

// Each entry starts its tool on the 3-D view; clicks on the view place the
// points; a completed round is one "Align UCS" step, Escape after two
// triangle points leaves the project alone, and each tool's end gives the
// view back to the camera.
TEST_F(ToolsMenu_, TheAxisToolsRunOnTheViewAndEachResultIsOneStep)
{
    addSampleElements();
    RenderDocument render(document);
    ToolManager manager;
    QWidget* view = window->getCentralWidget()->renderWidget();
    ASSERT_TRUE(view);
    // The view is set before the tools are created; the clicks below are sent to this same widget.
    manager.setView(view);
    ToolsMenuModelView picking;
    tools().createAlignmentTools(render, manager, picking);
    UndoStack& stack = *document.undoStack();
    const int steps = stack.count();
    // Events are processed after each click so that the tool has taken the point before the next
    // one arrives.
    auto click = [view](int x, int y) {
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, y));
        QCoreApplication::processEvents();
    };

    struct Case {
        const char* name;
        // The slot that the menu entry calls, so one loop can run the different tools.
        void (ToolsMenu::*slot)();
        std::vector<QPoint> clicks;
        bool escape;
        int newSteps;
    };
    // The clicks lie inside the 0..400 model. The triangle (20, 20), (80, 20), (20, 90) has the
    // edges (60, 0, 0) and (0, 70, 0), whose cross product points along z, so it defines a plane.
    const std::vector<Case> cases = {
        {"two points", &ToolsMenu::defineUpVectorFrom2Points, {{20, 20}, {20, 80}}, false, 1},
        {"triangle, Escape after two", &ToolsMenu::defineUpVectorFromTriangle, {{20, 20}, {80, 20}}, true, 0},
        {"triangle", &ToolsMenu::defineUpVectorFromTriangle, {{20, 20}, {80, 20}, {20, 90}}, false, 1},
        {"plane from three points", &ToolsMenu::definePlaneFrom3Points, {{20, 20}, {90, 20}, {20, 70}}, false, 1},
    };
    // A running total over all cases, as the steps pile up on the same stack.
    int expected = steps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (tools().*c.slot)();
        ASSERT_TRUE(manager.activeTool()) << "the entry started its tool";
        for (const QPoint& at : c.clicks)
            click(at.x(), at.y());
        if (c.escape) {
            // Two of three points are placed, so the tool is still waiting when Escape arrives.
            EXPECT_TRUE(manager.activeTool());
            QTest::keyClick(view, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        // The tool ends with the last click or with Escape, before its result has necessarily
        // reached the undo stack.
        EXPECT_EQ(manager.activeTool(), nullptr);
        expected += c.newSteps;
        if (c.newSteps)
            EXPECT_TRUE(VeskTest::processEventsUntil([&] { return stack.count() >= expected; }));
        // The wait above accepts more steps than expected; this exact comparison catches a result
        // that was pushed twice.
        EXPECT_EQ(stack.count(), expected);
        if (c.newSteps)
            EXPECT_EQ(stack.undoText(), "Align UCS");
    }
    EXPECT_FALSE(tools().axisTool()->isRunning());
}

TEST_F(ToolsMenu_, ConfidenceSwitchesTheDisplayAndComputesOnlyAfterYes)
{
    // The menu takes ownership on the next line. The raw pointer stays usable for reading the log
    // until the display is replaced.
    auto* display = new FakeDisplay;
    tools().setConfidenceDisplay(std::unique_ptr<ConfidenceDisplay>(display));
    QAction* confidence = tools().confidenceAction();

    // Imported clouds only: nothing to compute; on, window open, not filled.
    addCameras(2);
    addSparse();
    addDense(false);
    confidence->setChecked(true);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{});
    // The statistics window opens before the display is switched on, and without a "fill" as no
    // cloud has confidences.
    EXPECT_EQ(display->calls, (std::vector<std::string>{"open", "on"}));
    ASSERT_TRUE(window->hasToolWindow());
    // Closing the window switches it all off.
    static_cast<QDialog*>(window->currentToolWindow())->reject();
    EXPECT_FALSE(confidence->isChecked());
    EXPECT_EQ(display->calls.back(), "off");

    // A cloud from the photos without confidences: asked; No leaves the
    // window open, the entry unchecked and the display off.
    display->calls.clear();
    addDense(true);
    // Weight 0 means not yet computed. One such cloud is enough for the question, although the
    // cloud before it has its confidences.
    WorkspaceStereoPointCloudPtr computed = addDense(true, 0);
    prompts.buttons = {QMessageBox::No};
    // Returns with the entry unchecked again: the answer No takes the switch back within this
    // call.
    confidence->setChecked(true);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"question Calculation needed"});
    EXPECT_FALSE(confidence->isChecked());
    EXPECT_FALSE(display->shown);
    EXPECT_TRUE(window->hasToolWindow());
    // Frees the tool window slot, so that the next part opens a window of its own.
    static_cast<QDialog*>(window->currentToolWindow())->reject();

    // Yes: computed off the GUI thread, on a copy of the settings; then on.
    display->calls.clear();
    // A value of the test's own, read back below to see that the computation left these settings
    // alone.
    settings.setValue("Stereo", "WindowSize", 13);
    // Cleared so that the flag afterwards can only come from the computed confidences.
    document.setChanged(false);
    prompts.buttons = {QMessageBox::Yes};
    confidence->setChecked(true);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return display->shown; }));
    EXPECT_TRUE(document.isChanged());
    EXPECT_EQ(settings.getString("Stereo", "WindowSize"), "13") << "the application's settings are not written";
    // The window opens first; the display goes on and the statistics are filled after the
    // computation.
    EXPECT_EQ(display->calls, (std::vector<std::string>{"open", "on", "fill first"}));
    // The window shows the new confidences and closes on the next change.
    VeskTest::processPendingEvents();
    // Storing the confidences changes the project as well, but that change must not close the
    // window that has just been filled.
    EXPECT_TRUE(window->hasToolWindow());
    EXPECT_TRUE(confidence->isChecked());
    // Any later change does close it, and closing takes the switch and the display along.
    document.setUnitOfMeasurement("mm");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !window->hasToolWindow(); }));
    EXPECT_FALSE(confidence->isChecked());
    EXPECT_FALSE(display->shown);
    (void)computed;

    // Without a display (the 3-D view not there) the entry does nothing.
    tools().setConfidenceDisplay(nullptr);
    // The entry takes its check mark back at once and opens no window. The display pointer above
    // must not be used any more, since the menu has dropped its object.
    confidence->setChecked(true);
    EXPECT_FALSE(confidence->isChecked());
    EXPECT_FALSE(window->hasToolWindow());
}

TEST_F(ToolsMenu_, RecomputingTheShownCloudsNeedsCloudsAndTheSparseCloud)
{
    auto* display = new FakeDisplay;
    tools().setConfidenceDisplay(std::unique_ptr<ConfidenceDisplay>(display));
    tools().mobTriggered();
    EXPECT_TRUE(prompts.take().empty()) << "no dense cloud: nothing starts";
    addCameras(2);
    addDense(true);
    // A second cloud, without visibility; it is refreshed like the first one further down.
    addDense(false);
    tools().mobTriggered();
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>{"warning The confidence needs the sparse point cloud of the project."});
    // The sparse cloud was the one thing missing, so the same call now goes through.
    addSparse();
    document.setChanged(false);
    // Taken after the elements were added, so the difference is due to the computation.
    const int steps = document.undoStack()->count();
    tools().mobTriggered();
    // One refresh for each of the two clouds, because the display reports both as shown; the
    // computation runs in the background until then.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return display->calls.size() == 2; }));
    EXPECT_EQ(display->calls, (std::vector<std::string>{"refresh", "refresh"}));
    EXPECT_EQ(prompts.take(), std::vector<std::string>{});
    // Computed on copies, swapped in as one step.
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    EXPECT_EQ(document.undoStack()->undoText(), "Compute Confidence");
}

TEST_F(ToolsMenu_, ConfidenceInfoOfADenseCloudShowsThatCloudsStatistics)
{
    auto* display = new FakeDisplay;
    tools().setConfidenceDisplay(std::unique_ptr<ConfidenceDisplay>(display));
    addCameras(2);
    addSparse();
    // The weights 100 and 200 are not 0, so both clouds count as computed and no question comes
    // up.
    addDense(true, 100);
    const WorkspaceStereoPointCloudPtr second = addDense(true, 200);
    second->setName("Second");
    const WorkspaceStereoPointCloudPtr imported = addDense(false);

    ProjectTabWidget* panel = static_cast<ProjectDock*>(window->dockWidget(MainWindow::ProjectDockId))->tabWidget();
    QListView* view = panel->view(ProjectTabWidget::DensePage);
    auto* delegate = static_cast<ElementListDelegate*>(view->itemDelegate());
    // Does what a right click on the row does: select it, make it current, and build the menu for
    // a point inside it. The menu is returned along with the entry because it owns the entry,
    // which would be deleted with it.
    const auto entryOfRow = [&](int row) {
        const QModelIndex index = view->model()->index(row, 0);
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        view->setCurrentIndex(index);
        std::unique_ptr<QMenu> menu = delegate->createContextMenu(view->visualRect(index).center());
        QAction* entry = menu ? findAction(menu.get(), "StereoPointCloudListDelegate/ConfidenceInfo") : nullptr;
        return std::make_pair(std::move(menu), entry);
    };
    // A cloud without visibility has no confidences to show.
    const auto [importedMenu, importedEntry] = entryOfRow(2);
    // Rows follow the order of adding: 0 is the first cloud, 1 is "Second" and 2 the imported one.
    // The entry exists for an imported cloud but is disabled.
    ASSERT_TRUE(importedEntry);
    EXPECT_FALSE(importedEntry->isEnabled());

    const auto [menu, entry] = entryOfRow(1);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
    EXPECT_EQ(entry->text(), "Confidence Info");
    // Goes through the same switch as the Tools entry, but asks for the row's cloud, so the log
    // ends with its name and not with "fill first".
    entry->trigger();
    // The display switches on with the switch checked once, showing the
    // row's cloud.
    EXPECT_EQ(display->calls, (std::vector<std::string>{"open", "on", "fill Second"}));
    EXPECT_TRUE(tools().confidenceAction()->isChecked());
    EXPECT_TRUE(window->hasToolWindow());
    (void)imported;
}

#include "MainWindowToolsMenuTest.moc"
