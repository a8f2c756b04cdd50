/*
 * Builds the main window around one project document and wires its parts together. The constructor
 * makes the docks, then the menus, then the tool bars those menus create, and files each under an
 * id; later methods find them again by that id. Dialogs and wizards reach the window through
 * services(), a bundle of callbacks put together anew on each call. Message boxes can be asked for
 * from another thread and are then queued to the GUI thread. Closing passes the save question
 * first, and hiding or showing the window stops or restarts the viewport's rendering.
 */
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/EntryReasons.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFont>
#include <QPointer>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QToolBar>

#include "Interface/Common/DialogRunner.h"
#include "Commands/SelectionManager.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/ControlPoints/ControlPointsExportDialog.h"
#include "Interface/Shell/Application.h"
#include "Interface/Panels/CameraKeypointsDock.h"
#include "Interface/Panels/CameraKeypointsWidget.h"
#include "Interface/Capture/VideoRecordingOptionsDialog.h"
#include "Interface/ImportExport/ExtractFramesFromVideoDialog.h"
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"
#include "Interface/ImportExport/ExportEntries.h"
#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/CameraNavigatorDock.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Common/AngleMeasurementDialog.h"
#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Shell/DropHandler.h"
#include "Interface/Shell/EditMenu.h"
#include "Interface/Shell/ExportMenu.h"
#include "Interface/Shell/FileMenu.h"
#include "Interface/Shell/HelpMenu.h"
#include "Interface/Shell/HistoryDock.h"
#include "Interface/Shell/ImportMenu.h"
#include "Interface/ImportExport/ModelLoader.h"
#include "Interface/Shell/LogDock.h"
#include "Interface/Shell/ModelLoaderTarget.h"
#include "Interface/Shell/LogListenerQt.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Shell/PlaceholderDock.h"
#include "Interface/ControlPoints/ControlPointSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointsDistanceDialog.h"
#include "Interface/ControlPoints/ControlPointsDock.h"
#include "InterfaceCore/ControlPoints/ControlPointPicking.h"
#include "Commands/AddDistanceCommand.h"
#include "Interface/ControlPoints/AlignmentInfoDialog.h"
#include "Interface/ControlPoints/DistanceAlignmentDialog.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Tools/MeasurementsDock.h"
#include "Interface/Tools/TransformObjectsDialog.h"
#include "Interface/Tools/VolumePlaneProjectionDialog.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Panels/StereoMeshListDelegate.h"
#include "Interface/Panels/StereoPointCloudListDelegate.h"
#include "Interface/Common/ProgressDialog.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Shell/DslrTetheredCamera.h"
#include "Interface/Shell/ProjectsMenu.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/Splash.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Shell/UtilsMenu.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Interface/Shell/ViewMenu.h"
#include "Interface/Panels/WorkspaceNavigatorDock.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"

// Takes the document from the application, which therefore must not be null here. The constructor
// below accepts a null application.
MainWindow::MainWindow(Application* application) : MainWindow(application, *application->workspaceDocument()) {}

// Resources of a static library are registered by hand, outside any namespace.
static void initInterfaceIcons() { Q_INIT_RESOURCE(Icons); }

// Works with a null application too: the log feed, the update manager and the tool manager are
// then left out, so each use of mApplication is tested first. The order of the steps matters,
// because later ones use the docks and menus made earlier.
MainWindow::MainWindow(Application* application, WorkspaceDocument& document)
    : QMainWindow(nullptr), mApplication(application), mDocument(&document)
{
    initInterfaceIcons();
    // A queued invokeMethod finds an argument's type by its registered name; postOrCall passes a
    // QWidget* that way.
    qRegisterMetaType<QWidget*>("QWidget*");
    // The application's tracker is shared if it has one. Otherwise the window makes and owns its
    // own, so mKeyPointsTracker is set in both cases and only mOwnKeyPointsTracker tells who owns
    // it.
    mKeyPointsTracker = mApplication ? mApplication->cameraKeyPointsTracker() : nullptr;
    if (!mKeyPointsTracker) {
        mOwnKeyPointsTracker = std::make_unique<CameraKeyPointsTracker>();
        mKeyPointsTracker = mOwnKeyPointsTracker.get();
    }

    mCentralWidget = new CentralWidget(this);
    setCentralWidget(mCentralWidget);

    // Docks
    setDockOptions(AnimatedDocks | AllowTabbedDocks | ForceTabbedDocks);
    const Qt::DockWidgetAreas sides = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
    // Each dock passes through here once, which is what makes it findable in mDocks; two docks
    // under one id would leave only the second in the map.
    auto place = [this](int id, QDockWidget* dock, Qt::DockWidgetAreas allowed, Qt::DockWidgetArea area,
                        Qt::Orientation split) {
        dock->setAllowedAreas(allowed);
        // Our own title bar, drawn by Qt, following the dock's title (unless
        // the dock has its own).
        if (!dock->titleBarWidget()) {
            auto* titleBar = new DockWidgetTitleBar(dock->windowTitle(), dock);
            connect(dock, &QDockWidget::windowTitleChanged, titleBar, &DockWidgetTitleBar::setTitle);
            dock->setTitleBarWidget(titleBar);
        }
        addDockWidget(area, dock, split);
        mDocks.insert(id, dock);
    };
    auto* project = new ProjectDock(*mDocument, this);
    project->plugWindowActions(*this);
    // Transform of one unstructured dense cloud or mesh from its list.
    const auto transformTarget = [this](const WorkspaceObjectList& elements) {
        // Only the first element counts; an empty list opens the dialog with an empty name.
        TransformObjectsDialog::open(services(), elements.isEmpty() ? QString() : elements.first().displayName(), false);
    };
    project->tabWidget()->stereoMeshDelegate()->setTarget("Transform", transformTarget);
    project->tabWidget()->stereoPointCloudDelegate()->setTarget("Transform", transformTarget);
    place(ProjectDockId, project, sides, Qt::LeftDockWidgetArea, Qt::Vertical);
    auto* cameraNavigator = new CameraNavigatorDock(*mDocument, this);
    cameraNavigator->cameraNavigator()->setTarget(
        "ExportCamerasAndPoints", [this](WorkspaceCamera*) { ExportEntries::exportCamerasAndPoints(services()); });
    cameraNavigator->cameraNavigator()->setTarget("PickControlPoint", [this, cameraNavigator](WorkspaceCamera* camera) {
        // The marks are placed on the photos.
        if (services().warnIfPhotosMissing(true))
            return;
        ControlPointSelectionDialog dialog(*mDocument, cameraNavigator->cameraNavigator());
        const QVector<WorkspaceCameraPtr> oriented = mDocument->getCameras(false);
        // Stays 0 when the camera is not in the list, so the dialog then starts on the first
        // image.
        int index = 0;
        for (int i = 0; i < oriented.size(); ++i)
            if (oriented[i].get() == camera)
                index = i;
        dialog.changeImage(index);
        // makeCommand may give null even after an accepted dialog, so only a real command is
        // pushed to the document.
        if (DialogRunner::run(context(), dialog))
            if (UndoCommand* command = ControlPointPicking::makeCommand(dialog.pointName(), dialog.pickedPositions()))
                mDocument->pushCommand(command);
    });
    place(CameraNavigatorDockId, cameraNavigator, Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea, Qt::Vertical);
    auto* history = new HistoryDock(mDocument->undoStack(), this);
    place(HistoryDockId, history, sides, Qt::LeftDockWidgetArea, Qt::Vertical);
    auto* log = new LogDock(context().prompts(), this);
    place(LogDockId, log, Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea, Qt::Horizontal);
    // An automatic connection: a fragment emitted on another thread is queued to the dock's
    // thread, in the order of emission.
    if (mApplication && mApplication->logListener())
        connect(mApplication->logListener(), &LogListenerQt::messageLogged, log, &LogDock::messageLogged);
    auto* controlPoints = new ControlPointsDock(services(), this);
    place(ControlPointsDockId, controlPoints, sides, Qt::RightDockWidgetArea, Qt::Vertical);
    auto* measurements = new MeasurementsDock(services(), this);
    measurements->setTarget(MeasurementsDock::kAddControlDistance, [this](bool) {
        // Nothing is pushed if the dialog is cancelled or ends without a distance.
        ControlPointsDistanceDialog dialog(*mDocument, this);
        if (DialogRunner::run(context(), dialog) && dialog.distance())
            mDocument->pushCommand(new AddDistanceCommand(mDocument, dialog.distance()));
    });
    measurements->setTarget(MeasurementsDock::kScaleWithDistances, [this](bool) {
        DistanceAlignmentDialog dialog(services(), this);
        DialogRunner::run(context(), dialog);
    });
    measurements->setTarget(MeasurementsDock::kLastAlignmentInfo, [this](bool) {
        AlignmentInfoDialog dialog(services(), this);
        DialogRunner::run(context(), dialog);
    });
    measurements->setTarget(MeasurementsDock::kVolumeAfterProjection, [this](bool) {
        // The lambda keeps its own copy of the services, so it does not depend on this handler's
        // local variable.
        const InterfaceServices tools = services();
        tools.openToolWindow<VolumePlaneProjectionDialog>(
            [tools] { return new VolumePlaneProjectionDialog(tools, tools.window()); }, true, false, false);
    });
    measurements->setTarget(MeasurementsDock::kMeasureAngles, [this](bool) {
        // A null tool ends the active one, as the kEndActiveTool target does, before the angle
        // dialog runs.
        if (mApplication && mApplication->toolManager())
            mApplication->toolManager()->setTool(nullptr);
        AngleMeasurementDialog dialog(services().workspaceDocument(), this);
        DialogRunner::run(context(), dialog);
    });
    // Each pair ties an entry's key to the one DisplayOptions member it switches, so a single
    // lambda serves both: kShowDistancesText switched on calls
    // with(&DisplayOptions::distanceTexts, true). The capture field = field makes a copy, as a
    // structured binding cannot be captured by its plain name before C++20.
    for (const auto& [key, field] :
         {std::pair<const char*, std::optional<bool> DisplayOptions::*>{MeasurementsDock::kShowControlDistances,
                                                                        &DisplayOptions::controlDistances},
          {MeasurementsDock::kShowDistancesText, &DisplayOptions::distanceTexts}})
        measurements->setTarget(key, [central = mCentralWidget, field = field](bool on) {
            // Looked up at each switch, not captured, because setRenderDocument can set or replace
            // it after construction; with none the switch has no effect.
            if (RenderDocument* render = central->renderDocument())
                render->setDisplayOptions(DisplayOptions::with(field, on));
        });
    measurements->setTarget(MeasurementsDock::kEndActiveTool, [this](bool) {
        if (mApplication && mApplication->toolManager())
            mApplication->toolManager()->setTool(nullptr);
    });
    place(MeasurementsDockId, measurements, sides, Qt::RightDockWidgetArea, Qt::Vertical);
    auto* navigator = new WorkspaceNavigatorDock(services(), this);
    place(WorkspaceNavigatorDockId, navigator, sides, Qt::LeftDockWidgetArea, Qt::Vertical);
    CentralWidget* central = mCentralWidget;
    // The render document is passed as a getter for the same reason: it is not yet known while the
    // window is being built.
    auto* animator = new CameraKeypointsDock(services(), mKeyPointsTracker,
                                             [central] { return central ? central->renderDocument() : nullptr; }, this);
    if (central) {
        connect(central, &CentralWidget::cameraAnimationStarted, animator->keypointsWidget(),
                &CameraKeypointsWidget::onAnimationStarted);
        connect(central, &CentralWidget::cameraAnimationStopped, animator->keypointsWidget(),
                &CameraKeypointsWidget::onAnimationStopped);
    }
    // Record: the flight into a video file.
    animator->keypointsWidget()->setRecordTarget([this, central] {
        VideoRecordingOptionsDialog dialog(services(), central ? central->renderDocument() : nullptr, this);
        DialogRunner::run(context(), dialog);
    });
    // The new-project wizard's frames from a video.
    ProjectWizardAddPhotosPage::setFrameExtraction(&ExtractFramesFromVideoDialog::setUpGrabber);
    place(CameraKeypointsDockId, animator, sides, Qt::LeftDockWidgetArea, Qt::Vertical);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    // The default layout, until a saved one is restored: one tab group per
    // area.
    tabifyDockWidget(project, navigator);
    // Each call adds its second dock to the tab group of the first, so history ends up in one
    // group with the project dock and the navigator.
    tabifyDockWidget(navigator, history);
    tabifyDockWidget(cameraNavigator, log);
    // The dock was placed on the left above; adding it again moves it to the right, where it joins
    // the tabs of the control points and measurements.
    addDockWidget(Qt::RightDockWidgetArea, animator);
    tabifyDockWidget(controlPoints, measurements);
    tabifyDockWidget(measurements, animator);
    // Picks the tabs in front for the left and the bottom group; without it the front tab would be
    // whatever the tabbing left there.
    project->raise();
    log->raise();

    // Menus
    auto* fileMenu = new FileMenu(this);
    auto* editMenu = new EditMenu(this);
    auto* toolsMenu = new ToolsMenu(this);
    auto* sceneMenu = new SceneMenu(this);
    auto* utilsMenu = new UtilsMenu(this);
    // Tethered shooting with the cameras on USB; the pictures start a project.
    utilsMenu->setTetheredCamera(std::make_unique<DslrTetheredCamera>(services()));
    utilsMenu->setNewProjectTarget([this](const QStringList& photos) {
        // This wizard lives on the stack and is gone when the runner returns, unlike the wizards
        // for dropped photos further down, which delete themselves.
        ProjectWizard wizard(services(), false, photos);
        DialogRunner::run(context(), wizard);
    });
    auto* helpMenu = new HelpMenu(this);
    if (mApplication)
        helpMenu->setUpdateManager(mApplication->updateManager(),
                                   QString::fromStdString(mApplication->downloadPageUrl()));
    auto* viewMenu = new ViewMenu(this);
    auto* projectsMenu = new ProjectsMenu(this);
    auto* exportMenu = new ExportMenu(this);
    exportMenu->setTarget("ControlPoints", [this](int) {
        const InterfaceServices tools = services();
        ControlPointsExportDialog dialog(tools, this);
        DialogRunner::run(context(), dialog);
    });
    exportMenu->setTarget("ProcessingReport", [this](int) { openProcessingReport(); });
    auto* importMenu = new ImportMenu(this);
    // Other methods cast what they find here back to its class, for example FileMenuId to
    // FileMenu, without a check at run time. An id must therefore stay paired with the menu of its
    // own class.
    mMenus = {{FileMenuId, fileMenu},     {EditMenuId, editMenu},     {ToolsMenuId, toolsMenu},
              {SceneMenuId, sceneMenu},   {UtilsMenuId, utilsMenu},   {HelpMenuId, helpMenu},
              {ViewMenuId, viewMenu},     {ProjectsMenuId, projectsMenu}, {ExportMenuId, exportMenu},
              {ImportMenuId, importMenu}};
    // This list alone sets the order of the menus in the bar; the ids and the order of creation
    // play no part.
    for (QMenu* menu : {static_cast<QMenu*>(fileMenu), static_cast<QMenu*>(projectsMenu),
                        static_cast<QMenu*>(importMenu), static_cast<QMenu*>(exportMenu),
                        static_cast<QMenu*>(editMenu), static_cast<QMenu*>(sceneMenu),
                        static_cast<QMenu*>(toolsMenu), static_cast<QMenu*>(utilsMenu),
                        static_cast<QMenu*>(viewMenu), static_cast<QMenu*>(helpMenu)})
        menuBar()->addMenu(menu);

    // Tool bars, made by their menus
    QToolBar* fileBar = fileMenu->createToolBar();
    QToolBar* projectBar = projectsMenu->createToolBar();
    QToolBar* editBar = editMenu->createToolBar();
    // Needs the history dock's undo view, so the docks have to exist by now.
    editMenu->connectUndoStack(mDocument->undoStack(), history->undoView());
    // Has no parent, so no widget deletes it; the destructor does.
    mSelectionManager = new SelectionManager;
    editMenu->connectSelection(mSelectionManager, mDocument);
    QToolBar* toolsBar = toolsMenu->createToolBar();
    QToolBar* utilsBar = utilsMenu->createToolBar();
    QToolBar* sceneBar = sceneMenu->createToolBar();
    QToolBar* helpBar = helpMenu->createToolBar();
    QToolBar* exportBar = exportMenu->createToolBar();
    // addToolBar appends, so this list sets the order of the bars in the top area.
    for (QToolBar* bar : {fileBar, projectBar, exportBar, editBar, sceneBar, toolsBar, utilsBar, helpBar}) {
        bar->setAllowedAreas(Qt::TopToolBarArea);
        addToolBar(Qt::TopToolBarArea, bar);
    }
    mToolBars = {{FilesToolBarId, fileBar},   {EditToolBarId, editBar},       {ToolsToolBarId, toolsBar},
                 {HelpToolBarId, helpBar},    {ProjectToolBarId, projectBar}, {ExportToolBarId, exportBar},
                 {SceneToolBarId, sceneBar},  {UtilsToolBarId, utilsBar}};

    viewMenu->populate();

    // Without settings or without the key the size is 24. A stored size outside the accepted
    // range, say 200, is refused by setToolBarIconSize, and the bars keep the size Qt gave them.
    const VeskCore::Settings* settings = context().settings();
    setToolBarIconSize(settings && settings->contains("Application", "ToolbarIconSize")
                           ? settings->getInt("Application", "ToolbarIconSize")
                           : 24);

    statusBar()->showMessage(tr("Ready"));
    // Every menu shows its entries' tips, and a disabled entry why.
    for (QAction* entry : menuBar()->actions())
        EntryReasons::watch(entry->menu(), this);
    // How many items the current selection holds, shown while it holds any.
    auto* selected = new QLabel(statusBar());
    selected->setObjectName("SelectionCount");
    selected->hide();
    statusBar()->addPermanentWidget(selected);
    // The label is hidden again when the count falls to 0. %L1 groups the digits by locale, so
    // 12345 reads 12,345 in an English one. The captured label stays valid, because the destructor
    // deletes the manager before the window's remaining children go.
    mSelectionManager->addMaskObserver([this, selected] {
        const std::size_t count = mSelectionManager->selection()->count();
        selected->setText(tr("Selected: %L1").arg(qulonglong(count)));
        selected->setVisible(count > 0);
    });
    // A project emptied or replaced takes its selection with it.
    connect(mDocument, &WorkspaceDocument::aboutToBeCleaned, this, [this] { mSelectionManager->clearSelection(); });
    // The signal connected next tells only of later changes, so the first title is set by hand.
    updateWindowTitle();
    connect(mDocument, &WorkspaceDocument::changed, this, &MainWindow::updateWindowTitle);
    setMinimumSize(640, 480);
    mDropHandler = new DropHandler(*this);
    // Dropped photos: the wizards run without blocking the drop's handling;
    // modal, so the project stays as the wizard found it.
    mDropHandler->targets().newProject = [this](const QStringList& photos) {
        // show returns at once, so the wizard has to outlive this call: it is made on the heap and
        // WA_DeleteOnClose frees it when it closes. The next two targets work the same way.
        auto* wizard = new ProjectWizard(services(), false, photos);
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->setModal(true);
        wizard->show();
    };
    mDropHandler->targets().addPhotos = [this](const QStringList& photos) {
        auto* wizard = new AddNewImagesWizard(photos, services());
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->setModal(true);
        wizard->show();
    };
    mDropHandler->targets().mergeProject = [this](const QString& path) {
        auto* wizard = new ImportWorkspaceWizard(services(), path, this);
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->setModal(true);
        wizard->show();
    };
    mDropHandler->targets().modelLoader = [this]() -> std::unique_ptr<ModelLoading> { return makeModelLoader(*this); };
    setAcceptDrops(true);
    // Until a saved geometry is restored: maximised on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // Sets the state only; showMaximized would also show the window, and that is left to the
    // caller.
    setWindowState(Qt::WindowMaximized);
    // Comes last because it works on the children found at this moment; an action, bar or dock
    // made after this line would be missed.
    PendingActions::apply(findChildren<QAction*>(), findChildren<QToolBar*>(), findChildren<QDockWidget*>());
}

// Deletes by hand what depends on an order; the other children go later, in the base class.
// Members such as mOwnKeyPointsTracker die after this body but before those children, so a dock
// that uses the tracker must be deleted here. take also removes the map entry, so no dangling
// pointer is left under the id.
MainWindow::~MainWindow()
{
    // The Edit menu observes the selection manager.
    delete mMenus.take(EditMenuId);
    delete mSelectionManager;
    delete mDropHandler;
    // The key-point panel before a tracker of the window's own.
    delete mDocks.take(CameraKeypointsDockId);
}

ApplicationContext& MainWindow::context() const { return mDocument->context(); }

// The result is a snapshot with callbacks in it: the Edit menu's tool context is read now, while
// the render document is looked up at each call. The save question, the tool window opener and the
// window finder hold a plain this, so they may be called only while the window exists.
InterfaceServices MainWindow::services()
{
    InterfaceServices services(*mDocument, this);
    services.setAskToSaveChanges([this] { return askToSaveChanges(); });
    services.setToolWindowOpener([this](const QMetaObject& type, const std::function<QDialog*()>& create,
                                        bool placeAtBottomRight, bool modal, bool closeOnWorkspaceChange) {
        return openToolWindow(type, create, placeAtBottomRight, modal, closeOnWorkspaceChange);
    });
    services.setShownWindowFinder([this](const QMetaObject& type) -> QWidget* {
        // Looks at direct children that are windows of their own. type.cast gives null for a
        // widget that is neither of the wanted class nor derived from it, so the first match is
        // returned, or null if there is none.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isWindow() && type.cast(child))
                return child;
        return nullptr;
    });
    // Autosave, the check for missing photos and the calibration exchange come from the
    // application; without one they are not set here.
    if (Application* application = mApplication) {
        services.setAutosave([application](bool onSeparateThread) { application->autosave(onSeparateThread); });
        services.setWarnIfPhotosMissing(
            [application](bool showMessage) { return application->warnIfPhotosMissing(showMessage); });
        services.setCalibrationExchange(application->cocManager());
    }
    // The view's tools, once the Edit menu has them.
    if (auto* edit = qobject_cast<EditMenu*>(menu(EditMenuId)))
        services.setViewTools(edit->toolContext());
    WorkspaceDocument* document = mDocument;
    // Null when the context's viewport is not a RenderDocument, so callers must test the result.
    services.setRenderDocument(
        [document]() -> RenderDocument* { return dynamic_cast<RenderDocument*>(&document->context().viewport()); });
    // A QPointer turns null when the window is destroyed; the lock and the dock enabler may be
    // called later than that and then do nothing.
    const QPointer<MainWindow> window(this);
    services.setShellLock([window](bool enabled, InterfaceServices::ShellLock scope) {
        if (window)
            window->setShellEnabled(enabled, scope);
    });
    services.setDockEnabler([window](InterfaceServices::Dock dock, bool enabled) {
        if (!window)
            return;
        // Every value other than ControlPoints leads to the measurements dock, so a new value in
        // the enum needs its own case here.
        const int id = dock == InterfaceServices::Dock::ControlPoints ? ControlPointsDockId : MeasurementsDockId;
        if (QDockWidget* widget = window->dockWidget(id))
            widget->setEnabled(enabled);
    });
    InterfaceServices::Style style;
    style.styleSheetFile = [](const QString& path) {
        // With the program's own Application the style sheet is applied and its result returned.
        // Under another application object nothing is applied, and the result only tells whether
        // the file can be opened for reading.
        auto* application = qobject_cast<Application*>(QCoreApplication::instance());
        if (application)
            return application->applyStyleSheetFile(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly);
    };
    style.font = [](const QFont& font) {
        QApplication::setFont(font);
        // A style sheet set again takes the new font into its rules.
        if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
            application->setStyleSheet(application->styleSheet());
    };
    services.setStyle(std::move(style));
    return services;
}

// The menu bar and the file and project bars follow the flag in every scope; EditingBars adds the
// edit, utils, tools and scene bars, while the help and export bars are left alone. Unlock with
// the same scope as the lock: locking with EditingBars and unlocking with a smaller scope would
// leave four bars disabled.
void MainWindow::setShellEnabled(bool enabled, InterfaceServices::ShellLock scope)
{
    menuBar()->setEnabled(enabled);
    QList<int> bars = {FilesToolBarId, ProjectToolBarId};
    if (scope == InterfaceServices::ShellLock::EditingBars)
        bars << EditToolBarId << UtilsToolBarId << ToolsToolBarId << SceneToolBarId;
    for (int id : bars)
        if (QToolBar* bar = toolBar(id))
            bar->setEnabled(enabled);
}

// The key-points dock needs no call here, since it asks the central widget through its getter. The
// casts are static and rely on the constructor having put exactly these classes under these ids.
void MainWindow::setRenderDocument(RenderDocument* document)
{
    mCentralWidget->setRenderDocument(document);
    static_cast<ProjectDock*>(mDocks.value(ProjectDockId))->setRenderDocument(document);
    static_cast<CameraNavigatorDock*>(mDocks.value(CameraNavigatorDockId))->setRenderDocument(document);
}

void MainWindow::setCameraWorkflow(CameraWorkflow* workflow)
{
    static_cast<ProjectDock*>(mDocks.value(ProjectDockId))->setCameraWorkflow(workflow);
    static_cast<CameraNavigatorDock*>(mDocks.value(CameraNavigatorDockId))->setCameraWorkflow(workflow);
}

// Puts the window 8 pixels inside the central widget's bottom right corner, leaving room for its
// title bar. With the corner at (1000, 800), a window of 300 by 200 and a title bar of 24, the top
// left is x = 1000 - 300 - 8 = 692 and y = 800 - 22 - 200 - 8 = 570. adjustSize must come first,
// as the width and height enter the sum.
void MainWindow::placeAtBottomRight(QWidget* w) const
{
    w->adjustSize();
    const QPoint corner = mCentralWidget->geometry().bottomRight();
    const int titleBar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QPoint topLeft(corner.x() - w->width() - 8, corner.y() - (titleBar - 2) - w->height() - 8);
    // The central widget's geometry is in this window's coordinates, so this window does the
    // mapping to the screen.
    w->move(mapToGlobal(topLeft));
}

void MainWindow::setToolBarIconSize(int size)
{
    // Both limits are accepted; any other size is ignored and the bars keep the one they have.
    if (size < 16 || size > 128)
        return;
    for (QToolBar* bar : mToolBars)
        bar->setIconSize(QSize(size, size));
}

// A missing key reads as an empty array, which Qt's restore functions refuse without changing
// anything, so the layout made in the constructor stays.
void MainWindow::restoreWindowSettings()
{
    const VeskCore::Settings* settings = context().settings();
    if (!settings)
        return;
    auto read = [settings](const char* key) {
        if (!settings->contains("Interface", key))
            return QByteArray();
        return QByteArray::fromBase64(QByteArray::fromStdString(settings->getString("Interface", key)));
    };
    restoreGeometry(read("MainWindowGeometryPro"));
    // Docks and bars are matched by their object names, so renaming one loses its saved place. The
    // version 0 must equal the one given to saveState, or Qt rejects the data.
    restoreState(read("MainWindowStatePro"), 0);
    mCentralWidget->restoreGeometry(read("CentralWidgetGeometryPro"));
    // A saved layout may show what is still waiting.
    PendingActions::apply(findChildren<QAction*>(), findChildren<QToolBar*>(), findChildren<QDockWidget*>());
}

// The keys and the base64 form have to match what restoreWindowSettings reads; base64 turns Qt's
// binary data into plain text for the settings.
void MainWindow::saveWindowSettings() const
{
    VeskCore::Settings* settings = context().settings();
    if (!settings)
        return;
    settings->setValue("Interface", "MainWindowGeometryPro", saveGeometry().toBase64().toStdString());
    settings->setValue("Interface", "MainWindowStatePro", saveState(0).toBase64().toStdString());
    settings->setValue("Interface", "CentralWidgetGeometryPro",
                       mCentralWidget->saveGeometry().toBase64().toStdString());
}

void MainWindow::removeAutosaveFile()
{
    if (mApplication) {
        mApplication->removeAutosave();
        return;
    }
    // The extension is appended as it is, with no dot added. A file that does not exist only makes
    // remove return false, which is ignored.
    const QString extension = static_cast<FileMenu*>(menu(FileMenuId))->projectExtension();
    QDir(QString::fromStdString(context().tempPath())).remove("autosave" + extension);
}

// False means that the caller must not go on: closeEvent then ignores the close and the project
// stays open.
bool MainWindow::askToSaveChanges()
{
    return static_cast<FileMenu*>(menu(FileMenuId))->askToSaveChanges(mDocument);
}

// Returns the button pressed, Save, Discard or Cancel; acting on it is left to the caller.
int MainWindow::askSaveModifiedWorkspace(QWidget* parent, const QString& path)
{
    return context().prompts().askQuestion(tr("The workspace has been modified."),
                                           tr("Do you want to save changes to %1?").arg(path),
                                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                           UserPrompts::Box::Question);
}

int MainWindow::askSaveUnsavedWorkspace(QWidget* parent)
{
    // The same question as for a saved project, for one without a file yet.
    return context().prompts().askQuestion(tr("The workspace has been modified."),
                                           tr("The workspace was never saved. Do you want to save it?"),
                                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                           UserPrompts::Box::Question);
}

int MainWindow::showQuestionMessageBox(QWidget* parent, const QString& text, const QString& informativeText,
                                       int buttons)
{
    return context().prompts().askQuestion(text, informativeText, buttons, UserPrompts::Box::Question);
}

// On the GUI thread the slot runs before this returns; from any other thread it is queued and this
// returns at once, before the user has seen the box. slot is a name resolved at run time, so it
// must be an invokable method of this class taking a QString and a QWidget*. A misspelt name still
// compiles, but then no box appears.
void MainWindow::postOrCall(const char* slot, const QString& text, QWidget* parent)
{
    if (!parent)
        parent = this;
    const bool onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    QMetaObject::invokeMethod(this, slot, onGuiThread ? Qt::DirectConnection : Qt::QueuedConnection,
                              Q_ARG(QString, text), Q_ARG(QWidget*, parent));
}

void MainWindow::showInfoMessageBox(const QString& text, QWidget* parent)
{
    postOrCall("_showInfoMessageBox", text, parent);
}

void MainWindow::showWarningMessageBox(const QString& text, QWidget* parent)
{
    postOrCall("_showWarningMessageBox", text, parent);
}

void MainWindow::showErrorMessageBox(const QString& text, QWidget* parent)
{
    postOrCall("_showErrorMessageBox", text, parent);
}

// Called from another thread, this returns while the program is still running; the box and the
// quit follow later in the GUI thread's event loop.
void MainWindow::showFatalErrorMessageBoxAndQuit(const QString& text, QWidget* parent)
{
    postOrCall("_showFatalErrorMessageBoxAndQuit", text, parent);
}

// Reached by name through postOrCall, as are the three methods below, so a new name here must also
// be changed in the string there.
void MainWindow::_showInfoMessageBox(QString text, QWidget* parent)
{
    context().prompts().showBox(UserPrompts::Box::Information, text);
}

void MainWindow::_showWarningMessageBox(QString text, QWidget* parent)
{
    context().prompts().showBox(UserPrompts::Box::Warning, text);
}

void MainWindow::_showErrorMessageBox(QString text, QWidget* parent)
{
    context().prompts().showBox(UserPrompts::Box::Error, text);
}

// close() delivers closeEvent at once and returns false if that ignored the event, which is how a
// refused close keeps quit from being called.
void MainWindow::_showFatalErrorMessageBoxAndQuit(QString text, QWidget* parent)
{
    context().prompts().showBox(UserPrompts::Box::FatalError, text);
    // The save question of the close still runs; a cancelled close keeps
    // the project open and the program running.
    if (close())
        QCoreApplication::quit();
}

// Leaving full screen gives a maximised window, whatever its size was before.
void MainWindow::toggleFullScreen(bool fullScreen)
{
    if (fullScreen)
        showFullScreen();
    else
        showMaximized();
}

void MainWindow::updateWindowTitle()
{
    QString title = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
    // Empty for a project without a file, which then gets no brackets. baseName cuts at the first
    // dot, so house.old.abc shows as (house).
    const QString path = mDocument->filePath();
    if (!path.isEmpty())
        title += " (" + QFileInfo(path).baseName() + ")";
    // Qt shows "*" in place of the mark while the project has unsaved changes.
    setWindowTitle(title + "[*]");
    // Acts on the [*] mark, so the title that holds it is set first.
    setWindowModified(mDocument->isChanged());
}

// QMainWindow creates tab bars by itself whenever docks are tabbed, so the constructor cannot
// reach them all; looking for them at each paint also catches the new ones.
void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    for (QTabBar* bar : findChildren<QTabBar*>())
        if (bar->drawBase())
            bar->setDrawBase(false);
    // Relies on the ids from FilesToolBarId to ExportToolBarId being consecutive and each having a
    // bar, as the pointer is used directly.
    for (int id = FilesToolBarId; id <= ExportToolBarId; ++id) {
        QToolBar* bar = toolBar(id);
        // Only changes: each one asks for a new layout (and paint).
        const QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (bar->sizePolicy() != fixed)
            bar->setSizePolicy(fixed);
        // The size hint changes with the icon size, so after setToolBarIconSize the minimum
        // follows at the next paint.
        if (bar->minimumSize() != bar->sizeHint())
            bar->setMinimumSize(bar->sizeHint());
    }
}

// The question comes before everything else, so a refused close leaves the project, the settings
// and the autosave file untouched. The layout is saved before the project is cleaned up, and the
// autosave file goes last, when the changes have been saved or given up.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!askToSaveChanges()) {
        event->ignore();
        return;
    }
    event->accept();
    saveWindowSettings();
    mDocument->cleanupFast();
    removeAutosaveFile();
}

// Rendering starts again only if it was running when the window was hidden; if something else had
// stopped it before that, it stays stopped.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (mApplication && mApplication->splash() && mApplication->splash()->isVisible())
        mApplication->splash()->hide();
    if (!mRenderingWasStopped)
        context().viewport().startRendering();
    if (mApplication && mApplication->progressDialog() && mApplication->progressDialog()->isProcessing())
        mApplication->progressDialog()->show();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // Must be read before stopRendering. Read afterwards, it would be true after every hide, and
    // showEvent would not start the rendering again.
    mRenderingWasStopped = context().viewport().isRenderingStopped();
    if (!mRenderingWasStopped)
        context().viewport().stopRendering();
    // A progress dialog that is at work disappears with the window; showEvent brings it back if
    // the work is still going on.
    if (mApplication && mApplication->progressDialog() && mApplication->progressDialog()->isProcessing())
        mApplication->progressDialog()->hide();
}
