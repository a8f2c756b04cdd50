// The main window's shell: the registries, the menus and tool bars against
// their tables, the entries that wait for their targets, the View menu, the
// icon size, the title, the saved layout and the close, minimise and
// restore handling.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMap>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QListView>

#include "Commands/SelectionManager.h"
#include "Commands/StereoPointCloudSelection.h"
#include "Interface/Shell/CentralWidget.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include <QLabel>
#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/CameraNavigatorDock.h"
#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Shell/HistoryDock.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Panels/ElementListDelegate.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include <QToolBox>
#include "Interface/Shell/ViewMenu.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Interface/Shell/MainWindowFixture.h"

namespace {

using InterfaceTest::WindowFixture;

// GoogleTest builds a new fixture object for each test. The tests reach makeWindow, document,
// settings, viewport and path through the WindowFixture base, so they use them as if they were
// their own members.
class MainWindow_ : public ::testing::Test, public WindowFixture {};

// One row of a menu or tool bar: "-" is a separator; a shortcut is a
// standard key or none; the icon a resource path or empty.
struct MenuEntry {
    // An empty name means the row's object name is not compared. The View menu uses this for the
    // entries that show and hide docks and tool bars.
    const char* objectName;
    const char* text;
    // Empty is an expectation too: the action must then have a null icon.
    const char* icon;
    // Rows name a standard key instead of the keys themselves, because the bindings differ between
    // platforms. expectEntries looks them up where the test runs.
    QKeySequence::StandardKey shortcut;
    // True expects an entry both invisible and disabled. False expects only a visible one: its
    // enabled state is not compared, since an entry such as Mesh is disabled while there is no
    // project.
    bool pending;
    // Where the platform has no keys for the standard key.
    QKeySequence fallback = QKeySequence();
};

// UnknownKey stands for an entry without a shortcut, and expectEntries then requires the action's
// shortcut list to be empty.
constexpr QKeySequence::StandardKey none = QKeySequence::UnknownKey;

// Rows are compared by position, so an entry added to the menu needs its row at the same place
// here. Save As and Exit carry a fallback, because Qt has no binding for these standard keys on
// some platforms.
const std::vector<MenuEntry> fileMenu = {
    {"FileMenu/Open", "&Open...", ":/Icons/Open.png", QKeySequence::Open, false},
    {"FileMenu/OpenRecent", "Open Recent", "", none, false},
    {"FileMenu/Clear", "&Clear...", ":/Icons/Clear.png", none, false},
    {"-", "", "", none, false},
    {"FileMenu/Save", "&Save", ":/Icons/Save.png", QKeySequence::Save, false},
    {"FileMenu/SaveAs", "&Save As...", ":/Icons/SaveAs.png", QKeySequence::SaveAs, false, QKeySequence("Ctrl+Shift+S")},
    {"-", "", "", none, false},
    {"FileMenu/LoadModel", "Load model...", ":/Icons/Import.png", none, false},
    {"FileMenu/LoadFromMiravel", "Load from Ovt Miravel...", ":/Icons/Import.png", none, false},
    {"FileMenu/LoadFromQVK", "Load from QVK file (SDK)...", ":/Icons/Import.png", none, false},
    {"FileMenu/LoadFromPSZ", "Load from PSZ file...", ":/Icons/Import.png", none, false},
    {"FileMenu/LoadPhotos", "Load Photos with known parameters...", ":/Icons/Import.png", none, false},
    {"-", "", "", none, false},
    {"FileMenu/Exit", "&Exit", ":/Icons/Quit.png", QKeySequence::Quit, false, QKeySequence("Ctrl+Q")},
};

// The first four rows also make up projectToolBar, so a row added or removed before the separator
// changes the expected tool bar as well.
const std::vector<MenuEntry> workflowMenu = {
    {"ProjectsMenu/NewProject", "&New Project", ":/Icons/SfMWizard.png", none, false},
    {"ProjectsMenu/DenseCloud", "Dense Point Cloud Generation", ":/Icons/StereoWizard.png", none, false},
    {"ProjectsMenu/Mesh", "Mesh Extraction", ":/Icons/MeshWizard.png", none, false},
    {"ProjectsMenu/TexturedMesh", "Textured Mesh Generation", ":/Icons/TexturedMeshWizard.png", none, false},
    {"-", "", "", none, false},
    {"ProjectsMenu/AddPhotos", "Add Photos", ":/Icons/AddPhotosToWS.png", none, false},
};

// The unnamed rows are the toggle actions of docks and tool bars. Qt gives such an action its
// widget's window title as text, so these texts must follow the titles listed in
// RegistriesHoldTheTablesAndNothingElse.
const std::vector<MenuEntry> viewMenu = {
    {"ViewMenu/Fullscreen", "Fullscreen", "", none, false},
    {"-", "", "", none, false},
    {"", "Project", "", none, false},
    {"", "Camera Navigator", "", none, false},
    {"", "History", "", none, false},
    {"", "Log", "", none, false},
    {"", "Animator", "", none, false},
    {"", "Control Points", "", none, false},
    {"", "Measurements", "", none, false},
    {"-", "", "", none, false},
    {"", "&File", "", none, false},
    {"", "&Workflow", "", none, false},
    {"", "&Export", "", none, false},
    {"", "&Edit", "", none, false},
    {"", "&Scene", "", none, false},
    {"", "&Tools", "", none, false},
    {"", "&Utilities", "", none, false},
    {"", "&Help", "", none, false},
};

// Select opens a submenu whose rows are in selectMenu. The first two rows are reused by
// editToolBar.
const std::vector<MenuEntry> editMenu = {
    {"EditMenu/Undo", "&Undo", ":/Icons/Undo.png", QKeySequence::Undo, false},
    {"EditMenu/Redo", "&Redo", ":/Icons/Redo.png", QKeySequence::Redo, false},
    {"EditMenu/Select", "Select", "", none, false},
};

// editToolBar picks rows from here by index, with the separator at 8 and the two New Object rows
// at 9 and 10. A row inserted in the middle shifts these numbers, so the indices there must be
// changed with it.
const std::vector<MenuEntry> selectMenu = {
    {"EditMenu/SelectAll", "Select All", "", none, false},
    {"EditMenu/InvertSelection", "Invert Selection", ":/Icons/InverseSelection.png", none, false},
    {"EditMenu/PointSelection", "Enable/Disable Point Selection Mode", ":/Icons/SelectPoints.png", none, false},
    {"EditMenu/PolySelection", "Enable/Disable Polygon Selection Mode", ":/Icons/SelectPoly.png", none, false},
    {"EditMenu/DeleteSelection", "Delete Selected Items", ":/Icons/DeleteSelectedPoints.png", none, false},
    {"EditMenu/SelectByColor", "Select by color", ":/Icons/ColorSelection.png", none, false},
    {"EditMenu/SelectByPlane", "Select by plane", ":/Icons/SelectByPlane.png", none, false},
    {"EditMenu/SelectByTriangle", "Select by triangle area", ":/Icons/SelectByTriangle.png", none, false},
    {"-", "", "", none, false},
    {"EditMenu/NewViaCopy", "New Object Via Copy", ":/Icons/LayerCopy.png", none, false},
    {"EditMenu/NewViaCut", "New Object Via Cut", ":/Icons/LayerCut.png", none, false},
};

// The bar has its own order: undo, redo, a separator, then points, polygons, colour, plane,
// triangle, delete, invert, copy and cut. The rows are copied while the file's globals are
// initialised, which runs from top to bottom, so editMenu and selectMenu must stay defined above.
const std::vector<MenuEntry> editToolBar = {
    editMenu[0], editMenu[1], {"-", "", "", none, false}, selectMenu[2], selectMenu[3], selectMenu[5],
    selectMenu[6], selectMenu[7], selectMenu[4], selectMenu[1], selectMenu[9], selectMenu[10],
};

// The web pages are hidden while their addresses are empty (the default).
const std::vector<MenuEntry> helpMenu = {
    {"HelpMenu/UserManual", "&User Manual", ":/Icons/Help.png", none, false},
    {"HelpMenu/Tutorials", "&Tutorials", "", none, true},
    {"HelpMenu/Forums", "Pelvar &Forums", "", none, true},
    {"HelpMenu/Newsletter", "Pelvar &Newsletter", "", none, true},
    {"-", "", "", none, false},
    {"HelpMenu/CheckForUpdates", "Check for Updates", "", none, false},
    {"-", "", "", none, false},
    {"HelpMenu/About", "&About", "", none, false},
};

// Copies the User Manual row, so helpMenu must be defined first and keep that row at its head.
const std::vector<MenuEntry> helpToolBar = {helpMenu[0]};

// These rows repeat the Open and Save rows of fileMenu instead of copying them by index, so a
// change to either entry has to be made in both tables.
const std::vector<MenuEntry> filesToolBar = {
    {"FileMenu/Open", "&Open...", ":/Icons/Open.png", QKeySequence::Open, false},
    {"FileMenu/Save", "&Save", ":/Icons/Save.png", QKeySequence::Save, false},
};

// The end iterator is one past the last row taken, so begin() + 4 copies rows 0 to 3, the four
// wizards, and stops before the separator at 4.
const std::vector<MenuEntry> projectToolBar = {workflowMenu.begin(), workflowMenu.begin() + 4};

// QIcon has no equality operator, and two icons made from one resource are still separate objects.
// Both are therefore drawn at 32 by 32 and compared pixel by pixel.
bool sameIcon(const QIcon& icon, const QString& resource)
{
    return icon.pixmap(32, 32).toImage() == QIcon(resource).pixmap(32, 32).toImage();
}

// Walks the actions and the rows side by side by index. The EXPECT checks let it go on after a
// mismatch, so one run reports each differing entry with its place.
void expectEntries(const QString& where, const QList<QAction*>& actions, const std::vector<MenuEntry>& table)
{
    // The loop indexes both lists with one counter, so unequal lengths must end it here. ASSERT
    // returns from this function only, and the caller goes on to its next table.
    ASSERT_EQ(actions.size(), int(table.size())) << where.toStdString();
    for (size_t i = 0; i < table.size(); ++i) {
        const MenuEntry& row = table[i];
        QAction* action = actions[int(i)];
        // Names the entry in a failure message: for the fifth File row it reads "File menu entry 4
        // &Save".
        const std::string at = where.toStdString() + " entry " + std::to_string(i) + " " + row.text;
        // A separator has no text, icon or shortcut to compare, so the row ends here.
        if (QString(row.objectName) == "-") {
            EXPECT_TRUE(action->isSeparator()) << at;
            continue;
        }
        // Tests the first character: for an empty string it is the terminating zero, which counts
        // as false.
        if (*row.objectName)
            EXPECT_EQ(action->objectName().toStdString(), row.objectName) << at;
        EXPECT_EQ(action->text().toStdString(), row.text) << at;
        if (*row.icon)
            EXPECT_TRUE(sameIcon(action->icon(), row.icon)) << at;
        else
            EXPECT_TRUE(action->icon().isNull()) << at;
        // A row marked none expects an empty list, so an action that gains a shortcut by accident
        // fails below. Other rows expect the whole list of the platform's bindings, in the
        // platform's order.
        QList<QKeySequence> keys =
            row.shortcut == none ? QList<QKeySequence>() : QKeySequence::keyBindings(row.shortcut);
        // The fallback counts only where the platform has no binding. Where Quit has keys of its
        // own those are expected, and Ctrl+Q from the table is ignored.
        if (keys.isEmpty() && !row.fallback.isEmpty())
            keys = {row.fallback};
        // Without this a standard key with neither a binding nor a fallback would expect an empty
        // list, and an action lacking its shortcut would pass.
        if (row.shortcut != none)
            EXPECT_FALSE(keys.isEmpty()) << at;
        EXPECT_EQ(action->shortcuts(), keys) << at;
        // For an action this is its own visible flag, not whether it is on screen, so the
        // comparison does not depend on the menu being open.
        EXPECT_EQ(action->isVisible(), !row.pending) << at;
        if (row.pending)
            EXPECT_FALSE(action->isEnabled()) << at;
    }
}

} // namespace

// Compares the window's live actions with the tables above, then spot-checks status tips and the
// tool tip of a disabled entry, none of which the tables hold.
TEST_F(MainWindow_, MenusAndToolBarsMatchTheirTables)
{
    MainWindow& w = makeWindow();
    struct Case {
        const char* where;
        QList<QAction*> actions;
        const std::vector<MenuEntry>* table;
    };
    // The Select submenu has no id in the window's menu registry, so it is found by object name.
    // The other rows go through menu() and toolBar().
    const Case cases[] = {
        {"File menu", w.menu(MainWindow::FileMenuId)->actions(), &fileMenu},
        {"Workflow menu", w.menu(MainWindow::ProjectsMenuId)->actions(), &workflowMenu},
        {"View menu", w.menu(MainWindow::ViewMenuId)->actions(), &viewMenu},
        {"Edit menu", w.menu(MainWindow::EditMenuId)->actions(), &editMenu},
        {"Select menu", w.findChild<QMenu*>("EditMenu/SelectMenu")->actions(), &selectMenu},
        {"EditToolBar", w.toolBar(MainWindow::EditToolBarId)->actions(), &editToolBar},
        {"Help menu", w.menu(MainWindow::HelpMenuId)->actions(), &helpMenu},
        {"HelpToolBar", w.toolBar(MainWindow::HelpToolBarId)->actions(), &helpToolBar},
        {"FilesToolBar", w.toolBar(MainWindow::FilesToolBarId)->actions(), &filesToolBar},
        {"ProjectToolBar", w.toolBar(MainWindow::ProjectToolBarId)->actions(), &projectToolBar},
    };
    for (const Case& c : cases)
        expectEntries(c.where, c.actions, *c.table);
    // The status tips of the File menu.
    EXPECT_EQ(findAction(&w, "FileMenu/Open")->statusTip(), "Open an existing project");
    EXPECT_EQ(findAction(&w, "FileMenu/Exit")->statusTip(), "Exit the application");
    // Clear list waits for a first recent project, and says so.
    QAction* clearRecent = findAction(&w, "FileMenu/ClearRecent");
    EXPECT_EQ(clearRecent->statusTip(), clearRecent->isEnabled() ? "Clear the recently opened projects list"
                                                                  : "No project has been opened or saved yet.");
    EXPECT_EQ(findAction(&w, "HelpMenu/UserManual")->statusTip(), "User manual");
    EXPECT_EQ(findAction(&w, "HelpMenu/About")->statusTip(), "About this software");
    // Disabled on the empty project, an entry's tip says why.
    EXPECT_TRUE(findAction(&w, "ProjectsMenu/Mesh")->toolTip().startsWith("There is no project"));
}

// Ties each registry id to its object, title and name, then checks the places on screen and
// finally that ids outside the tables give null. The ids are not positions: Workflow has menu id 5
// but stands second in the bar.
TEST_F(MainWindow_, RegistriesHoldTheTablesAndNothingElse)
{
    MainWindow& w = makeWindow();
    struct Menu {
        int id;
        const char* title;
        const char* name;
    };
    // In menu-bar order.
    const Menu menus[] = {{0, "&File", "FileMenu"},       {5, "&Workflow", "ProjectsMenu"},
                          {8, "&Import", "ImportMenu"},   {6, "&Export", "ExportMenu"},
                          {1, "&Edit", "EditMenu"},       {9, "&Scene", "SceneMenu"},
                          {3, "&Tools", "ToolsMenu"},     {10, "&Utilities", "UtilsMenu"},
                          {2, "&View", "ViewMenu"},       {4, "&Help", "HelpMenu"}};
    const QList<QAction*> bar = w.menuBar()->actions();
    // The loop reads bar[0] to bar[9], so a bar of another length must stop the test here.
    ASSERT_EQ(bar.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QMenu* menu = w.menu(menus[i].id);
        ASSERT_TRUE(menu) << menus[i].name;
        EXPECT_EQ(menu->title(), menus[i].title);
        EXPECT_EQ(menu->objectName(), menus[i].name);
        // Joins the two orders: for i = 1 the second entry of the bar must be the action of the
        // menu registered under id 5.
        EXPECT_EQ(bar[i], menu->menuAction()) << menus[i].name;
    }
    // Tool bars are numbered apart from the menus: Export is menu 6 but tool bar 5.
    struct Bar {
        int id;
        const char* name;
        const char* title;
    };
    // In tool-bar row order.
    const Bar bars[] = {{0, "FilesToolBar", "&File"},  {4, "ProjectToolBar", "&Workflow"},
                        {5, "ExportToolBar", "&Export"}, {1, "EditToolBar", "&Edit"},
                        {6, "SceneToolBar", "&Scene"},   {2, "ToolsToolBar", "&Tools"},
                        {7, "UtilsToolBar", "&Utilities"}, {3, "HelpToolBar", "&Help"}};
    // Every bar in one row, pending ones included, on the small screen of
    // the offscreen platform too: the smallest icons.
    w.setToolBarIconSize(16);
    w.resize(1800, 900);
    w.show();
    // The row's order shows with every bar shown (pending ones included),
    // with icons below the window's smallest so that all fit its width.
    for (const Bar& b : bars) {
        // Set on each bar directly, because setToolBarIconSize ignores sizes under 16, as the icon
        // size test below shows.
        w.toolBar(b.id)->setIconSize(QSize(8, 8));
        w.toolBar(b.id)->show();
    }
    // Lets the posted layout events run first; otherwise the positions read below could still be
    // those from before the bars were shown and their icons shrunk.
    QApplication::processEvents();
    // Starts below zero so that a first bar at x = 0 still passes the strict comparison.
    int previousX = -1;
    for (const Bar& b : bars) {
        QToolBar* t = w.toolBar(b.id);
        ASSERT_TRUE(t) << b.name;
        EXPECT_EQ(t->objectName(), b.name);
        EXPECT_EQ(t->windowTitle(), b.title);
        EXPECT_EQ(t->allowedAreas(), Qt::TopToolBarArea);
        EXPECT_EQ(w.toolBarArea(t), Qt::TopToolBarArea);
        // Rising x in table order together with one common y shows a single row: a bar wrapped to
        // a second row would differ in y.
        EXPECT_GT(t->x(), previousX) << b.name;
        EXPECT_EQ(t->y(), w.toolBar(0)->y()) << b.name;
        previousX = t->x();
    }
    struct Dock {
        int id;
        const char* title;
        const char* name;
        Qt::DockWidgetAreas allowed;
        Qt::DockWidgetArea area;
    };
    const auto sides = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    // No dock has id 7, hence the jump from 6 to 8. The checks at the end of the test expect null
    // for it.
    const Dock docks[] = {
        {0, "Project", "ProjectDock", sides, Qt::LeftDockWidgetArea},
        {1, "Camera Navigator", "CameraNavigatorDock", Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea},
        {2, "History", "HistoryDock", sides, Qt::LeftDockWidgetArea},
        {3, "Log", "LogDock", Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea},
        {4, "Animator", "Interface/CameraKeypointsDock", sides, Qt::RightDockWidgetArea},
        {5, "Control Points", "ControlPointsDock", sides, Qt::RightDockWidgetArea},
        {6, "Measurements", "MeasurementsDock", sides, Qt::RightDockWidgetArea},
        {8, "Navigator", "Interface/WorkspaceNavigatorDock", sides, Qt::LeftDockWidgetArea},
    };
    for (const Dock& d : docks) {
        QDockWidget* dock = w.dockWidget(d.id);
        ASSERT_TRUE(dock) << d.name;
        EXPECT_EQ(dock->windowTitle(), d.title);
        EXPECT_EQ(dock->objectName(), d.name);
        EXPECT_EQ(dock->allowedAreas(), d.allowed) << d.name;
        EXPECT_EQ(w.dockWidgetArea(dock), d.area) << d.name;
    }
    // The default layout: one tab group per area (the waiting docks shown
    // to see their places).
    for (int id : {1, 4, 5, 6, 8})
        w.dockWidget(id)->show();
    // tabifiedDockWidgets leaves out the dock it is asked about, so the list starts with that
    // dock's own name. Sorting makes the result independent of tab order: only membership of the
    // group is compared.
    auto group = [&w](int id) {
        QStringList names{w.dockWidget(id)->objectName()};
        for (QDockWidget* d : w.tabifiedDockWidgets(w.dockWidget(id)))
            names << d->objectName();
        names.sort();
        return names.join(" ");
    };
    EXPECT_EQ(group(MainWindow::ProjectDockId), "HistoryDock Interface/WorkspaceNavigatorDock ProjectDock");
    EXPECT_EQ(group(MainWindow::ControlPointsDockId),
              "ControlPointsDock Interface/CameraKeypointsDock MeasurementsDock");
    EXPECT_EQ(group(MainWindow::LogDockId), "CameraNavigatorDock LogDock");
    EXPECT_EQ(w.tabPosition(Qt::LeftDockWidgetArea), QTabWidget::North);
    EXPECT_EQ(w.tabPosition(Qt::BottomDockWidgetArea), QTabWidget::North);
    EXPECT_TRUE(w.dockOptions() & QMainWindow::ForceTabbedDocks);

    // Menu ids run from 0 to 10 without 7, tool bar ids from 0 to 7, dock ids from 0 to 8 without
    // 7. A gap and an id past the end must both give null, not another object.
    EXPECT_EQ(w.menu(7), nullptr);
    EXPECT_EQ(w.menu(11), nullptr);
    EXPECT_EQ(w.toolBar(8), nullptr);
    EXPECT_EQ(w.dockWidget(7), nullptr);
    EXPECT_EQ(w.getCentralWidget(), w.centralWidget());
    EXPECT_EQ(w.getCentralWidget()->objectName(), "Interface/CentralWidget");
    EXPECT_EQ(w.statusBar()->currentMessage(), "Ready");
    EXPECT_EQ(w.minimumSize(), QSize(640, 480));
    EXPECT_TRUE(w.acceptDrops());
}

// Works in two directions. First it gathers object names from the window, the panel's and
// navigator's menus and the wizard, and looks for each pending row among them. Then it walks what
// the user can reach and asks a known reason for each hidden entry.
TEST_F(MainWindow_, EveryHiddenEntryIsPendingAndEveryPendingRowExists)
{
    MainWindow& w = makeWindow();
    w.show();
    // Only presence matters, so duplicates and empty names in this list do no harm.
    QStringList names;
    for (QAction* a : w.findChildren<QAction*>())
        names << a->objectName();
    for (QWidget* o : w.findChildren<QWidget*>())
        names << o->objectName();
    // The project panel's entries live in the menus its pages make on
    // request: one of each, on a project with an element of every kind.
    addSampleElements();
    // The smallest mesh: the identity matrix gives three vertices and the indices 0, 1, 2 join
    // them into one triangle.
    Eigen::MatrixXd v = Eigen::MatrixXd::Identity(3, 3);
    VeskBramor::StereoMesh::IndexVector t(3);
    t << 0, 1, 2;
    addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix())))));
    addStereoTexturedMesh(document, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(new VeskBramor::StereoTexturedMesh))));
    ProjectTabWidget* panel = static_cast<ProjectDock*>(w.dockWidget(MainWindow::ProjectDockId))->tabWidget();
    // Each page's first row is selected and its menu requested at that row's centre, which is why
    // the project must hold an element for each page.
    for (int page = 0; page < panel->count(); ++page) {
        QListView* view = panel->view(ProjectTabWidget::Page(page));
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
        auto* delegate = static_cast<ElementListDelegate*>(view->itemDelegate());
        // The caller owns the menu, which goes away at the end of each pass. Its names are copied
        // into the list before that.
        const std::unique_ptr<QMenu> menu =
            delegate->createContextMenu(view->visualRect(view->model()->index(0, 0)).center());
        ASSERT_TRUE(menu) << page;
        for (QAction* a : menu->actions())
            names << a->objectName();
    }
    // The camera navigator's menu, likewise.
    auto* navigator =
        static_cast<CameraNavigatorDock*>(w.dockWidget(MainWindow::CameraNavigatorDockId))->cameraNavigator();
    // first() must not be called on an empty list, so the test stops here if the sample elements
    // gave no labels.
    ASSERT_FALSE(navigator->labels().isEmpty());
    const std::unique_ptr<QMenu> navigatorMenu = navigator->createContextMenu(navigator->labels().first());
    for (QAction* a : navigatorMenu->actions())
        names << a->objectName();
    // The new-project wizard's pages.
    {
        // The wizard lives only in this block, so it is destroyed before the window's own menus,
        // tool bars and docks are checked.
        ProjectWizard wizard(w.services(), false);
        for (QWidget* o : wizard.findChildren<QWidget*>())
            if (PendingActions::isPending(o->objectName())) {
                names << o->objectName();
                EXPECT_TRUE(o->isHidden() && !o->isEnabled()) << o->objectName().toStdString();
            }
    }
    // Guards the table against stale rows: a row whose object was renamed or removed finds no
    // match among the gathered names.
    for (const PendingActions::Row& row : PendingActions::table())
        EXPECT_TRUE(names.contains(row.objectName)) << row.objectName;

    // What the user can reach in menus and tool bars: every hidden entry is
    // pending (or the View entry of a pending dock or tool bar).
    QList<QAction*> hiddenToggles;
    // A pending dock also hides its entry in the View menu. That action is remembered by pointer,
    // because it is the dock's name and not the action's that the pending table holds.
    for (QDockWidget* d : w.findChildren<QDockWidget*>())
        if (PendingActions::isPending(d->objectName()))
            hiddenToggles << d->toggleViewAction();
    for (QToolBar* t : w.findChildren<QToolBar*>())
        if (PendingActions::isPending(t->objectName()))
            hiddenToggles << t->toggleViewAction();
    // The Help menu's web pages, hidden while their addresses are empty, and
    // the masking program, hidden while none is installed.
    const QStringList webPages = {"HelpMenu/Tutorials", "HelpMenu/Forums", "HelpMenu/Newsletter",
                                  "UtilsMenu/Tivora"};
    // A lambda held in an auto variable cannot name itself in its own initialiser. The
    // std::function can, captured by reference, and so the walk descends into submenus.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (!a->isVisible()) {
                // A hidden action needs one of three reasons: its name is pending, it toggles a
                // pending dock or tool bar, or it is on the list of conditionally hidden entries.
                EXPECT_TRUE(PendingActions::isPending(a->objectName()) || hiddenToggles.contains(a) ||
                            webPages.contains(a->objectName()))
                    << menu->objectName().toStdString() << " " << a->text().toStdString();
                // A hidden action must be disabled as well, since being out of sight alone is not
                // enough to show that an entry is off.
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            }
            if (a->menu())
                walk(a->menu());
        }
    };
    for (QAction* a : w.menuBar()->actions()) {
        if (!a->isVisible())
            EXPECT_TRUE(PendingActions::isPending(a->objectName())) << a->text().toStdString();
        // The walk enters a hidden top-level menu too, so its entries are held to the same rule.
        walk(a->menu());
    }
    // An equality, so it fails both for a pending bar that shows and for a hidden bar that is not
    // pending. The docks below are held to the same.
    for (QToolBar* t : w.findChildren<QToolBar*>())
        EXPECT_EQ(t->isHidden(), PendingActions::isPending(t->objectName())) << t->objectName().toStdString();
    for (QDockWidget* d : w.findChildren<QDockWidget*>())
        EXPECT_EQ(d->isHidden(), PendingActions::isPending(d->objectName())) << d->objectName().toStdString();
}

TEST_F(MainWindow_, ViewMenuShowsAndHidesDocksAndSwitchesFullScreen)
{
    MainWindow& w = makeWindow();
    w.resize(1280, 800);
    w.show();
    // The mouse click further down goes to a real widget, so the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QMenu* view = w.menu(MainWindow::ViewMenuId);
    QDockWidget* log = w.dockWidget(MainWindow::LogDockId);
    QAction* logEntry = log->toggleViewAction();
    EXPECT_TRUE(logEntry->isChecked());
    // Every dock has our title bar with its title (the animator's and the
    // workspace navigator's their own longer ones). Its close button
    // unchecks the entry; the entry shows the dock again.
    const QMap<QDockWidget*, QString> ownTitles = {
        {w.dockWidget(MainWindow::CameraKeypointsDockId), "Keypoints animator"},
        {w.dockWidget(MainWindow::WorkspaceNavigatorDockId), "Workspace navigator"}};
    for (QDockWidget* dock : w.findChildren<QDockWidget*>()) {
        auto* bar = qobject_cast<DockWidgetTitleBar*>(dock->titleBarWidget());
        ASSERT_TRUE(bar) << dock->objectName().toStdString();
        // The two docks in the map are compared with their own titles; for the rest value() falls
        // back to the window title.
        EXPECT_EQ(bar->title(), ownTitles.value(dock, dock->windowTitle()));
    }
    QAbstractButton* close = static_cast<DockWidgetTitleBar*>(log->titleBarWidget())->closeButton();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(logEntry->isChecked());
    chooseFromMenu(view, logEntry);
    EXPECT_TRUE(logEntry->isChecked());
    EXPECT_FALSE(log->isHidden());
    // A tool bar alike, each with its entry (the Scene tool bar too).
    for (int id : {MainWindow::FilesToolBarId, MainWindow::SceneToolBarId}) {
        QAction* barEntry = w.toolBar(id)->toggleViewAction();
        // Both bars start shown, so the first choice of the entry hides the bar and the second
        // brings it back.
        ASSERT_TRUE(view->actions().contains(barEntry)) << id;
        chooseFromMenu(view, barEntry);
        EXPECT_TRUE(w.toolBar(id)->isHidden());
        chooseFromMenu(view, barEntry);
        EXPECT_FALSE(w.toolBar(id)->isHidden());
    }

    // Fullscreen on, then off: maximised, not the normal size it had.
    auto* fullscreen = static_cast<ViewMenu*>(view)->fullscreenAction();
    EXPECT_FALSE(fullscreen->isChecked());
    chooseFromMenu(view, fullscreen);
    // windowState is a set of flags, so single bits are tested: full screen may be combined with
    // maximised.
    EXPECT_TRUE(w.windowState() & Qt::WindowFullScreen);
    chooseFromMenu(view, fullscreen);
    EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindow_, IconSizesOutsideSixteenToOneHundredTwentyEightChangeNothing)
{
    // An applied size of -1 means the setting is refused and the bars keep the default size.
    struct Case {
        int setting, applied;
    };
    // The setting at construction, then a later call.
    for (const Case c : {Case{24, 24}, Case{8, -1}, Case{200, -1}, Case{16, 16}, Case{128, 128}}) {
        // Written before the window is made, because this loop tests the size the window picks up
        // while it is built.
        settings.setValue("Application", "ToolbarIconSize", c.setting);
        MainWindow& w = makeWindow();
        // A fresh tool bar gives the style's default size, so the test does not depend on the
        // platform. For a setting of 8 each bar must have this size; for 24 it must be 24 by 24.
        const QSize before = QToolBar().iconSize();
        for (int id = 0; id < 8; ++id)
            EXPECT_EQ(w.toolBar(id)->iconSize(), c.applied < 0 ? before : QSize(c.applied, c.applied))
                << c.setting;
    }
    MainWindow& w = makeWindow();
    w.setToolBarIconSize(32);
    // The nearest values outside the range of 16 to 128. Neither may disturb the 32 set just
    // before.
    for (int bad : {15, 129})
        w.setToolBarIconSize(bad);
    for (int id = 0; id < 8; ++id)
        EXPECT_EQ(w.toolBar(id)->iconSize(), QSize(32, 32));
}

// Follows the title through one document's life: empty, changed, saved, changed again and emptied.
// The star marks unsaved changes, and the name in brackets appears once there is a project file.
TEST_F(MainWindow_, TitleIsNameAndVersionWithTheProjectsBaseName)
{
    MainWindow& w = makeWindow();
    EXPECT_EQ(InterfaceTest::shownTitle(w), "Ovt Corvane 3.100");
    addSampleElements();
    EXPECT_EQ(InterfaceTest::shownTitle(w), "Ovt Corvane 3.100*");
    // Two dots tell the base names apart: the title takes the part before the first dot, "site",
    // and not "site.old".
    const QString file = path("site.old.cvn");
    ASSERT_TRUE(document.save(file, true, false));
    EXPECT_EQ(InterfaceTest::shownTitle(w), "Ovt Corvane 3.100 (site)");
    renamePointCloud(document, document.pointClouds().front(), "renamed");
    EXPECT_EQ(InterfaceTest::shownTitle(w), "Ovt Corvane 3.100 (site)*");
    document.cleanup();
    // The bare title needs both steps: the emptied document has no file name to show, and the
    // cleared change flag takes away the star.
    document.setChanged(false);
    EXPECT_EQ(InterfaceTest::shownTitle(w), "Ovt Corvane 3.100");
}

// Reads the viewport's start and stop counters. The first show makes one start, hiding one stop,
// and showing again the second start.
TEST_F(MainWindow_, MinimisingPausesRenderingUnlessItWasStoppedBefore)
{
    MainWindow& w = makeWindow();
    w.show();
    EXPECT_EQ(viewport.starts, 1);
    w.hide();
    EXPECT_EQ(viewport.stops, 1);
    w.show();
    EXPECT_EQ(viewport.starts, 2);
    // A long operation stopped rendering: hide and show leave it stopped.
    viewport.stopRendering();
    w.hide();
    w.show();
    EXPECT_TRUE(viewport.stopped);
    // Still 2: the window resumes only what it paused itself, so a stop that came from elsewhere
    // outlasts a hide and a show.
    EXPECT_EQ(viewport.starts, 2);
}

// Three windows share the same settings: the first writes its layout on closing, the second
// restores it, and the third meets a value that cannot be decoded.
TEST_F(MainWindow_, LayoutIsSavedOnCloseAndRestored)
{
    {
        MainWindow& w = makeWindow();
        w.resize(1000, 700);
        w.show();
        // Hiding Log gives the saved layout something that differs from the default, so a restore
        // that did nothing would be noticed.
        w.dockWidget(MainWindow::LogDockId)->hide();
        // The layout is written when the window closes, so a refused close would make the rest of
        // the test meaningless.
        ASSERT_TRUE(w.close());
    }
    for (const char* key : {"MainWindowGeometryPro", "MainWindowStatePro", "CentralWidgetGeometryPro"})
        EXPECT_FALSE(settings.getString("Interface", key).empty()) << key;
    MainWindow& w = makeWindow();
    w.restoreWindowSettings();
    w.show();
    EXPECT_TRUE(w.dockWidget(MainWindow::LogDockId)->isHidden());
    EXPECT_FALSE(w.dockWidget(MainWindow::ProjectDockId)->isHidden());
    // A live dock the layout placed comes back.
    EXPECT_FALSE(w.dockWidget(MainWindow::MeasurementsDockId)->isHidden());
    EXPECT_FALSE(w.toolBar(MainWindow::ToolsToolBarId)->isHidden());
    // Settings that do not decode leave Qt's defaults.
    settings.setValue("Interface", "MainWindowStatePro", std::string("not base64 !"));
    MainWindow& again = makeWindow();
    again.restoreWindowSettings();
    again.show();
    // Log was hidden in the layout saved earlier. It shows here because the broken state replaced
    // that layout and the window keeps its default.
    EXPECT_FALSE(again.dockWidget(MainWindow::LogDockId)->isHidden());
}

TEST_F(MainWindow_, PaintDropsTabBaseLinesAndKeepsToolBarsAtTheirSizeHints)
{
    MainWindow& w = makeWindow();
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // repaint() paints at once instead of queueing an update, so what the window adjusts while
    // painting is in place for the checks below.
    w.repaint();
    // QMainWindow creates the tab bars of grouped docks itself, so they are looked up among its
    // children.
    const QList<QTabBar*> tabs = w.findChildren<QTabBar*>();
    EXPECT_FALSE(tabs.isEmpty());
    for (QTabBar* bar : tabs)
        EXPECT_FALSE(bar->drawBase());
    for (int id = 0; id <= 5; ++id) {
        QToolBar* bar = w.toolBar(id);
        // With the minimum equal to the size hint and a fixed width policy, the layout can neither
        // squeeze nor stretch a bar.
        EXPECT_EQ(bar->minimumSize(), bar->sizeHint()) << id;
        EXPECT_EQ(bar->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed) << id;
    }
}

// The argument is a set of bits, and the lowest bit that has a page decides: 2 | 8 opens page 1
// and 4 | 16 opens page 2. The order of the cases matters, because 32 comes once after page 3 and
// once after page 4 and must leave each open.
TEST_F(MainWindow_, ProjectDockTurnsToTheShownKindAndHistoryStartsAtBegin)
{
    MainWindow& w = makeWindow();
    auto* project = static_cast<ProjectDock*>(w.dockWidget(MainWindow::ProjectDockId));
    struct Case {
        int groups, page;
    };
    // Drawings (32) have no page: the open one stays.
    for (const Case c : {Case{2 | 8, 1}, Case{8, 3}, Case{32, 3}, Case{4 | 16, 2}, Case{16, 4}, Case{32, 4}, Case{1, 0},
                         Case{0, 0}}) {
        project->onVisibilityChanged(c.groups);
        EXPECT_EQ(project->tabWidget()->currentIndex(), c.page) << c.groups;
    }
    auto* history = static_cast<HistoryDock*>(w.dockWidget(MainWindow::HistoryDockId));
    QAbstractItemModel* rows = history->undoView()->model();
    // Before any edit the list has one row, "Begin", which stands for the state before the first
    // command.
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->index(0, 0).data().toString(), "Begin");
}

// The status bar counts the selection while it holds any; a project
// emptied (or another opened, which empties it first) takes it away.
TEST_F(MainWindow_, TheSelectionCountGoesWithItsProject)
{
    MainWindow& w = makeWindow();
    auto* count = w.statusBar()->findChild<QLabel*>("SelectionCount");
    ASSERT_TRUE(count);
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> points(new VeskBramor::StereoPointCloud);
    // Three points, each with a colour, to match the selection's three flags: 1, 1, 0 selects two
    // of them, hence "Selected: 2".
    points->positions() = Eigen::MatrixXd::Random(3, 3);
    points->colors().setConstant(3, 3, 100);
    WorkspaceStereoPointCloudPtr cloud(new WorkspaceStereoPointCloud(points));
    addStereoPointCloud(document, cloud);
    w.selectionManager().setSelection(
        VeskCore::Pointer0<Selection>(new StereoPointCloudSelection(cloud, std::vector<std::uint8_t>{1, 1, 0})));
    EXPECT_FALSE(count->isHidden());
    EXPECT_EQ(count->text(), "Selected: 2");
    document.cleanup();
    EXPECT_TRUE(count->isHidden()) << count->text().toStdString();
    // The label could be hidden while the old selection lived on, so the selection itself must be
    // empty too. It is read through the returned pointer, so emptying leaves an object with a
    // count of zero.
    EXPECT_EQ(w.selectionManager().selection()->count(), 0u);
}

TEST_F(MainWindow_, HistoryListsTheDocumentsEditsAndAClickNotTheKeysReturnsToAState)
{
    // Holds a reference to the test's string, so it must not be undone or redone once that string
    // is gone. The old value is copied on construction, before redo changes it, so each command
    // must be created just before it is pushed.
    struct Rename : UndoCommand {
        Rename(QString& name, QString to) : UndoCommand("Rename to " + to), name(name), from(name), to(to) {}
        void redo() override { name = to; }
        void undo() override { name = from; }
        QString& name;
        QString from, to;
    };
    MainWindow& w = makeWindow();
    w.show();
    QString name = "a";
    // Pushing also runs redo, which is how the name becomes "b" here and "c" on the next line.
    document.undoStack()->push(new Rename(name, "b"));
    document.undoStack()->push(new Rename(name, "c"));
    QListView* list = static_cast<HistoryDock*>(w.dockWidget(MainWindow::HistoryDockId))->undoView();
    // "Begin" plus two commands make three rows, so a row's number equals the stack index it
    // stands for and row 2 is the present state.
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(list->model()->index(2, 0).data().toString(), "Rename to c");
    EXPECT_EQ(list->currentIndex().row(), 2);
    // Moving the current row alone (the keyboard) leaves the stack.
    list->setCurrentIndex(list->model()->index(1, 0));
    // The highlighted row is now 1 while the stack stays at 2: the list acts on clicks, not on a
    // change of its current row.
    EXPECT_EQ(name, "c");
    EXPECT_EQ(document.undoStack()->index(), 2);
    // A click on "Begin" returns to it; a click on the current row does nothing.
    w.dockWidget(MainWindow::HistoryDockId)->show();
    // The dock shares a tab group with Project, so it has to be brought to the front before its
    // list can take a click.
    w.dockWidget(MainWindow::HistoryDockId)->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The first click undoes both commands. The second lands on a row that is already current, and
    // the checks below must hold after it as well.
    for (int twice = 0; twice < 2; ++twice)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(name, "a");
    EXPECT_EQ(document.undoStack()->index(), 0);
    EXPECT_TRUE(list->isEnabled());
    document.undoStack()->redo();
    // The list follows the stack too: one redo from "Begin" moves the current row to 1 without a
    // click.
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(name, "b");
}

TEST_F(MainWindow_, AMenuTakesItsToolBarWithItAndAMenuWithoutOneGoesQuietly)
{
    MainWindow& w = makeWindow();
    // A QPointer turns null when its object is destroyed, so the deletion can be observed without
    // touching a dangling pointer.
    QPointer<QToolBar> files = w.toolBar(MainWindow::FilesToolBarId);
    ASSERT_TRUE(files);
    // The bar's parent is the window and not the menu, so Qt's ownership would not delete it
    // together with the menu; the menu has to see to that.
    EXPECT_EQ(files->parent(), &w);
    delete w.menu(MainWindow::FileMenuId);
    EXPECT_TRUE(files.isNull());
    // Import and View have no tool bar of their own, so deleting them must cope with having none
    // to take along.
    delete w.menu(MainWindow::ImportMenuId);
    delete w.menu(MainWindow::ViewMenuId);
    // Three of the ten menus are gone, and a deleted menu takes its entry out of the menu bar,
    // which leaves seven.
    EXPECT_EQ(w.menuBar()->actions().size(), 7);
}
