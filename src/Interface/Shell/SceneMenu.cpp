/*
 * Builds the Scene menu, its toolbar and the view's context menu from one set of actions, and
 * carries their clicks to the render document, which may be absent or replaced. Most clicks travel
 * by triggered to the document; light and the two colourings also send toggled, which drives a
 * small state machine deciding their marks and enabling. Marks that mirror the document are set
 * with signals blocked, so they cause no echo. The workspace document's changes decide which
 * entries can act and give the disabled ones a reason.
 */
#include "Interface/Shell/SceneMenu.h"

#include "Interface/Shell/EntryReasons.h"

#include <QActionGroup>
#include <QPointer>
#include <QMessageBox>
#include <QToolBar>

#include "Interface/Common/JobRunner.h"
#include "Commands/BatchCommand.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Commands/SelectionManager.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Shell/SceneBoundingBox.h"
#include "Interface/Shell/ToolManager.h"
#include "Interface/Shell/ViewBoundingBox.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/Math/AABB.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// These numbers are written to the Rendering/CameraStyle setting and passed to the camera
// controller, so renumbering them would change the meaning of stored settings.
constexpr int kFreeLook = 0, kOrbit = 1, kPivot = 2;

// The check mark set without the action's signals.
void setCheckedQuietly(QAction* action, bool checked)
{
    // The earlier blocking state is put back rather than false, so an action already blocked by a
    // caller stays blocked.
    const bool blocked = action->blockSignals(true);
    action->setChecked(checked);
    action->blockSignals(blocked);
}

// Why a rendering entry waits: nothing to act on ("lacking", with its
// reason), else the rendering state it is in; empty when it can act.
void applyRenderingReason(QAction* action)
{
    // Lack of content outranks the state: an entry that is both lacking and disabled by its state
    // gives the lacking reason. A property not set yet reads as false, so an entry counts as not
    // lacking until updateColourings has run.
    QString why;
    if (action->property("lacking").toBool())
        why = action->property("lackingReason").toString();
    else if (!action->property("stateEnabled").toBool())
        why = action->property("stateReason").toString();
    EntryReasons::setEnabled(action, why);
}

// The rendering states' wish is kept: an entry with nothing to act on
// ("lacking") stays disabled whatever the state.
void setState(QAction* action, bool checked, bool enabled)
{
    // Emits toggled when the mark changes, which comes back to renderingToggled;
    // enterRenderingState has that queued while it sets its marks.
    action->setChecked(checked);
    action->setProperty("stateEnabled", enabled);
    applyRenderingReason(action);
}

} // namespace

// Resources of a static library are registered by hand, outside any namespace.
static void initSceneIcons() { Q_INIT_RESOURCE(SceneIcons); }

SceneMenu::SceneMenu(MainWindow* parent) : Menu(parent), mWindow(parent), mDocument(parent->workspaceDocument())
{
    initSceneIcons();
    setIdentity(tr("&Scene"), "SceneMenu");
    const VeskCore::Settings* settings = mWindow->context().settings();
    // contains() is asked first so that a missing entry means orbit, whatever getInt would give
    // for it; without settings the style is orbit too.
    const int style = settings && settings->contains("Rendering", "CameraStyle")
                          ? settings->getInt("Rendering", "CameraStyle")
                          : kOrbit;

    // Camera
    mCameraMenu = addSubMenu("Camera", tr("Camera"));
    mOrbit = add(mCameraMenu, "OrbitStyle", tr("Enable Orbit Camera Style"), ":/Icons/Orbit.png", true);
    mPivot = add(mCameraMenu, "PivotStyle", tr("Enable Pivot Camera Style"), ":/Icons/Pivot.png", true);
    mFreeLook = add(mCameraMenu, "FreeLookStyle", tr("Enable Free Look Camera Style"), ":/Icons/Wasd.png", true);
    checkStyle(style);
    connect(mOrbit, &QAction::triggered, this, &SceneMenu::toggleOrbitalStyle);
    connect(mPivot, &QAction::triggered, this, &SceneMenu::togglePivotStyle);
    connect(mFreeLook, &QAction::triggered, this, &SceneMenu::toggleFreelookStyle);
    mCameraMenu->addSeparator();
    mOrthographic = add(mCameraMenu, "Orthographic", tr("Orthographic Projection"), QString(), true);
    connect(mOrthographic, &QAction::triggered, this, &SceneMenu::orthographicSwitchTriggered);
    const struct {
        const char* key;
        const char* text;
        void (SceneMenu::*slot)();
    } views[] = {{"UpView", QT_TR_NOOP("Move Up"), &SceneMenu::setUpView},
                 {"DownView", QT_TR_NOOP("Move Down"), &SceneMenu::setDownView},
                 {"LeftView", QT_TR_NOOP("Move Left"), &SceneMenu::setLeftView},
                 {"RightView", QT_TR_NOOP("Move Right"), &SceneMenu::setRightView},
                 {"FrontView", QT_TR_NOOP("Move Front"), &SceneMenu::setFrontView},
                 {"BackView", QT_TR_NOOP("Move Back"), &SceneMenu::setBackView}};
    for (const auto& view : views)
        connect(add(mCameraMenu, view.key, tr(view.text), QString(), false), &QAction::triggered, this, view.slot);
    mCameraMenu->addSeparator();
    connect(add(mCameraMenu, "ResetView", tr("Reset"), QString(), false), &QAction::triggered, this,
            &SceneMenu::resetView);

    // Rendering
    mRenderingMenu = addSubMenu("Rendering", tr("Rendering"));
    mLight = add(mRenderingMenu, "Light", tr("Turn Light On/Off"), ":/Icons/TurnLightOnOff.png", true);
    connect(mLight, &QAction::triggered, this, &SceneMenu::turnLightOnOffTriggered);
    const struct {
        const char* key;
        const char* text;
        const char* icon;
        int kind;
    } showOnly[] = {
        {"ShowSparse", QT_TR_NOOP("Show Only Sparse Point Cloud"), ":/Icons/ShowSparsePointCloud.png",
         RenderObjectType::PointCloud},
        {"ShowDense", QT_TR_NOOP("Show Only Dense Point Clouds"), ":/Icons/ShowDensePointCloud.png",
         RenderObjectType::StereoPointCloud},
        {"ShowMeshes", QT_TR_NOOP("Show Only Meshes"), ":/Icons/ShowMesh.png", RenderObjectType::StereoMesh},
        {"ShowTexturedMeshes", QT_TR_NOOP("Show Only Textured Meshes"), ":/Icons/ShowTexturedMesh.png",
         RenderObjectType::StereoTexturedMesh}};
    for (const auto& entry : showOnly) {
        // Copied out because the handler runs long after the constructor's table is gone.
        const int kind = entry.kind;
        connect(add(mRenderingMenu, entry.key, tr(entry.text), entry.icon, false), &QAction::triggered, this,
                [this, kind] {
                    if (mRenderDocument)
                        mRenderDocument->showOnlyKind(kind);
                });
    }
    mWireframe = add(mRenderingMenu, "Wireframe", tr("Enable/Disable Wireframe Rendering"),
                     ":/Icons/WireframeOnOff.png", true);
    connect(mWireframe, &QAction::triggered, this, &SceneMenu::wireframeOnOffTriggered);
    mMeshColor = add(mRenderingMenu, "MeshColor", tr("Enable/Disable Mesh/Stereo point cloud Coloring"),
                     ":/Icons/MeshColorOnOff.png", true);
    mMeshColor->setEnabled(false);
    connect(mMeshColor, &QAction::triggered, this, &SceneMenu::meshColorOnOffTriggered);
    mUniformColor = add(mRenderingMenu, "UniformColor", tr("Enable/Disable Mesh/Stereo point cloud Uniform Coloring"),
                        ":/Icons/UniformColorOnOff.png", true);
    connect(mUniformColor, &QAction::triggered, this, &SceneMenu::uniformColorOnOffTriggered);
    // The render document's flags, until it is set.
    mMeshColor->setChecked(true);
    mCulling = add(mRenderingMenu, "Culling", tr("Enable/Disable Face Culling"), ":/Icons/Culling.png", true);
    // Connected to toggled, as are Volume and Show/Hide Bounding Box, so a setChecked from code
    // takes effect like a click; workspaceChanged relies on this to switch off the volumes and the
    // box. Wireframe and the others on triggered react to clicks and activate() alone.
    connect(mCulling, &QAction::toggled, this, &SceneMenu::cullingToggled);
    mVolume = add(mRenderingMenu, "Volume", tr("Enable/Disable Volume"), ":/Icons/Volume.png", true);
    connect(mVolume, &QAction::toggled, this, &SceneMenu::switchVolumeToggled);

    // Bounding box
    mBoundingBoxMenu = addSubMenu("BoundingBox", tr("Bounding Box"));
    mBoxShow = add(mBoundingBoxMenu, "BBoxShow", tr("Show/Hide Bounding Box"), ":/Icons/BBShowHide.png", true);
    connect(mBoxShow, &QAction::toggled, this, &SceneMenu::showBBox);
    mBoxTools = new QActionGroup(this);
    mBoxTranslate =
        add(mBoundingBoxMenu, "BBoxTranslate", tr("Translate Bounding Box"), ":/Icons/BBTranslate.png", true);
    mBoxRotate = add(mBoundingBoxMenu, "BBoxRotate", tr("Rotate Bounding Box"), ":/Icons/BBRotate.png", true);
    mBoxScale = add(mBoundingBoxMenu, "BBoxScale", tr("Scale Bounding Box"), ":/Icons/BBScale.png", true);
    mBoxReset = add(mBoundingBoxMenu, "BBoxReset", tr("Reset Bounding Box"), ":/Icons/BBReset.png", false);
    // The group is exclusive by default, so one tool at most is checked. Reset is not checkable
    // but belongs to it: its click runs onResetBB and also setBBoxTool, which applies the checked
    // tool again.
    for (QAction* tool : {mBoxTranslate, mBoxRotate, mBoxScale, mBoxReset})
        mBoxTools->addAction(tool);
    connect(mBoxReset, &QAction::triggered, this, &SceneMenu::onResetBB);
    connect(mBoxTools, &QActionGroup::triggered, this, &SceneMenu::setBBoxTool);
    // Its tools follow Show/Hide (and updateBoxTools says why they wait).
    mBoxTools->setEnabled(false);

    // Has to follow the creation of the light and colouring actions, whose signals it connects and
    // whose marks it may set at once.
    setupRenderingButtonsStateMachine();
    // The view the actions act on.
    if (CentralWidget* central = mWindow->getCentralWidget())
        connect(central, &CentralWidget::renderDocumentSet, this, &SceneMenu::setRenderDocument);
}

SceneMenu::~SceneMenu() = default;

QMenu* SceneMenu::addSubMenu(const QString& key, const QString& title)
{
    auto* menu = new QMenu(title, this);
    menu->setObjectName(objectName() + "/" + key + "Menu");
    menu->menuAction()->setObjectName(objectName() + "/" + key);
    addMenu(menu);
    return menu;
}

QAction* SceneMenu::add(QMenu* menu, const QString& key, const QString& text, const QString& icon, bool checkable)
{
    QAction* action = createAction(key, text, icon);
    action->setCheckable(checkable);
    menu->addAction(action);
    // The keys are what action("ShowSparse") and similar calls use, so one changed in the
    // constructor must be changed there too.
    mActions.insert(key, action);
    return action;
}

QToolBar* SceneMenu::createToolBar()
{
    QToolBar* bar = makeToolBar("SceneToolBar", {mOrbit, mPivot, mFreeLook, nullptr, mLight, mMeshColor,
                                                 mUniformColor, mWireframe, mVolume, nullptr, action("ShowSparse"),
                                                 action("ShowDense"), action("ShowMeshes"),
                                                 action("ShowTexturedMeshes"), nullptr, mBoxShow, mBoxTranslate,
                                                 mBoxRotate, mBoxScale, mBoxReset});
    // The separator before the box's buttons goes with them.
    const QList<QAction*> entries = bar->actions();
    const int box = entries.indexOf(mBoxShow);
    if (box > 0 && entries[box - 1]->isSeparator())
        entries[box - 1]->setObjectName("SceneToolBar/BoundingBoxSeparator");
    // The enabling follows the document from here on, so it starts with the toolbar and not in the
    // constructor. A second call would connect again and handle each change twice. The names are
    // matched at run time, so a renamed slot fails without a compile error.
    connect(&mDocument, SIGNAL(changed(bool)), this, SLOT(workspaceChanged(bool)));
    // The entries start as the project's contents allow.
    workspaceChanged(false);
    return bar;
}

QMenu* SceneMenu::createContextMenu(QWidget* parent)
{
    // Made anew for each request, since the "Show only" list depends on the project's present
    // elements; the other entries are the Scene menu's own actions, so marks and enabling are
    // shared.
    auto* menu = new QMenu(parent);
    menu->setObjectName("SceneContextMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);

    QMenu* camera = menu->addMenu(tr("Camera"));
    camera->addActions(mCameraMenu->actions());

    QMenu* rendering = menu->addMenu(tr("Rendering"));
    rendering->addActions({mLight, mCulling, action("ShowSparse"), action("ShowDense"), action("ShowMeshes"),
                           action("ShowTexturedMeshes")});
    // The parent matters: addMenu does not take ownership, and rendering deletes this submenu when
    // the context menu goes.
    auto* only = new QMenu(tr("Show only"), rendering);
    only->setObjectName("SceneContextMenu/ShowOnly");
    // Each entry keeps its element alive while it exists.
    QPointer<RenderDocument> render = mRenderDocument;
    auto addEntries = [only, render](const QVector<WorkspaceObject>& elements) {
        for (const WorkspaceObject& element : elements) {
            auto* entry = new QAction(element.displayName(), only);
            connect(entry, &QAction::triggered, entry, [render, element] {
                if (render)
                    render->showOnly(render->scene().renderObject(element));
            });
            only->addAction(entry);
        }
    };
    auto wrap = [](const auto& list) {
        QVector<WorkspaceObject> out;
        for (const auto& element : list)
            out.push_back(WorkspaceObject(element));
        return out;
    };
    addEntries(wrap(mDocument.pointClouds()));
    // A kind without elements leaves separators side by side or at an end, which QMenu collapses
    // by default.
    only->addSeparator();
    addEntries(wrap(getStereoPointClouds(mDocument, true)));
    only->addSeparator();
    addEntries(wrap(getStereoMeshes(mDocument, true)));
    only->addSeparator();
    addEntries(wrap(mDocument.stereoTexturedMeshes()));
    rendering->addMenu(only);
    rendering->addActions({mWireframe, mMeshColor, mUniformColor});

    QMenu* box = menu->addMenu(tr("Bounding Box"));
    box->addActions(mBoundingBoxMenu->actions());
    // Hidden with the Scene menu's own box entries while they wait.
    box->menuAction()->setVisible(mBoundingBoxMenu->menuAction()->isVisible());
    return menu;
}

void SceneMenu::setRenderDocument(RenderDocument* document)
{
    for (const QMetaObject::Connection& connection : mDocumentConnections)
        disconnect(connection);
    mDocumentConnections.clear();
    mRenderDocument = document;
    // The view's own box, unless another one is installed.
    const bool ownBox = !mBoundingBox || mBoundingBox == mViewBox.get();
    // ownBox has to be settled before this reset: afterwards mBoundingBox would still hold the
    // deleted box's address and no longer equal mViewBox.get(), so it would pass for an installed
    // one. With a null document and no installed box, mBoundingBox becomes null and the box slots
    // skip their calls on it.
    mViewBox.reset(document ? new ViewBoundingBox(document) : nullptr);
    if (ownBox)
        mBoundingBox = mViewBox.get();
    if (!document)
        return;
    // Mirrors: the display's state as check marks, without effects.
    // Lighting switched elsewhere (the volume display) moves the buttons'
    // state as a click would, without calling the document back.
    mDocumentConnections << connect(document, &RenderDocument::displayOptionsChanged, this, [this, document] {
        const DisplayOptions display = document->displayOptions();
        setCheckedQuietly(mVolume, *display.meshVolumes);
        const bool lit = *display.lighting;
        // Equal marks end the exchange here, also when the change began with a click on the light.
        // Otherwise the mark is set with its signal blocked and renderingToggled is called by
        // hand, since the blocked signal cannot move the state.
        if (mLight->isChecked() == lit)
            return;
        setCheckedQuietly(mLight, lit);
        renderingToggled(mLight, lit);
    });
    setCheckedQuietly(mWireframe, *document->displayOptions().wireframe);
    setCheckedQuietly(mMeshColor, *document->displayOptions().meshColours);
    setCheckedQuietly(mUniformColor, *document->displayOptions().uniformColours);
}

RenderDocument* SceneMenu::renderDocument() const { return mRenderDocument.data(); }

void SceneMenu::setMeshColoring(bool on)
{
    // activate() acts as a click does: it flips the mark, sends toggled to the state machine and
    // then triggered to the slot that tells the document. setChecked would leave the document
    // untouched.
    if (mMeshColor->isChecked() != on)
        mMeshColor->activate(QAction::Trigger);
}

void SceneMenu::setLighting(bool on)
{
    if (mLight->isChecked() != on)
        mLight->activate(QAction::Trigger);
}

// ---- camera ----

void SceneMenu::checkStyle(int style)
{
    // A value outside 0 to 2, as a stored setting could hold, clears all three marks.
    setCheckedQuietly(mFreeLook, style == kFreeLook);
    setCheckedQuietly(mOrbit, style == kOrbit);
    setCheckedQuietly(mPivot, style == kPivot);
}

void SceneMenu::setCameraStyle(int style)
{
    OgreCameraController* controller = nullptr;
    if (mRenderDocument && mRenderDocument->viewport().activeViewport())
        controller = mRenderDocument->viewport().activeViewport()->cameraController();
    if (controller)
        controller->setCameraStyle(style);
    else if (VeskCore::Settings* settings = mWindow->context().settings())
        settings->setValue("Rendering", "CameraStyle", style);
    checkStyle(style);
}

void SceneMenu::toggleOrbitalStyle() { setCameraStyle(kOrbit); }

void SceneMenu::togglePivotStyle() { setCameraStyle(kPivot); }

void SceneMenu::toggleFreelookStyle() { setCameraStyle(kFreeLook); }

template <class Call>
void SceneMenu::onViewport(Call call)
{
    // The projection, view and reset slots share this path; without a render document or an active
    // viewport they change nothing in the view.
    if (mRenderDocument)
        if (Viewport* viewport = mRenderDocument->viewport().activeViewport())
            call(*viewport);
}

void SceneMenu::orthographicSwitchTriggered()
{
    const bool orthographic = mOrthographic->isChecked();
    onViewport([orthographic](Viewport& v) {
        if (orthographic)
            v.setOrthographicProjection();
        else
            v.setPerspectiveProjection();
    });
}

void SceneMenu::setUpView()
{
    onViewport([](Viewport& v) { v.setUpView(); });
}

void SceneMenu::setDownView()
{
    onViewport([](Viewport& v) { v.setDownView(); });
}

void SceneMenu::setLeftView()
{
    onViewport([](Viewport& v) { v.setLeftView(); });
}

void SceneMenu::setRightView()
{
    onViewport([](Viewport& v) { v.setRightView(); });
}

void SceneMenu::setFrontView()
{
    onViewport([](Viewport& v) { v.setFrontView(); });
}

void SceneMenu::setBackView()
{
    onViewport([](Viewport& v) { v.setBackView(); });
}

void SceneMenu::resetView()
{
    onViewport([](Viewport& v) { v.resetView(); });
}

// ---- rendering ----

void SceneMenu::turnLightOnOffTriggered()
{
    if (mRenderDocument)
        mRenderDocument->setLightingEnabled(mLight->isChecked());
}

void SceneMenu::meshColorOnOffTriggered()
{
    if (!mRenderDocument)
        return;
    // A click sends toggled first, so the state machine has set both marks by now; the marks it
    // moves send no triggered, so this one call must carry both flags. From state 4, a click on
    // this button enters state 2 with the uniform mark off, and then sends meshColours true,
    // uniformColours false.
    DisplayOptions colours;
    colours.uniformColours = false;
    colours.meshColours = mMeshColor->isChecked();
    mRenderDocument->setDisplayOptions(colours);
}

void SceneMenu::uniformColorOnOffTriggered()
{
    if (!mRenderDocument)
        return;
    DisplayOptions colours;
    colours.meshColours = false;
    colours.uniformColours = mUniformColor->isChecked();
    mRenderDocument->setDisplayOptions(colours);
}

void SceneMenu::wireframeOnOffTriggered()
{
    if (!mRenderDocument)
        return;
    mRenderDocument->setDisplayOptions(DisplayOptions::with(&DisplayOptions::wireframe, mWireframe->isChecked()));
}

void SceneMenu::cullingToggled(bool value)
{
    if (!mRenderDocument)
        return;
    // Culling is set on each render object in turn; a mesh with no render object is passed over.
    // The argument true takes in meshes that were not computed from the project's cameras as well.
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(mDocument, true))
        if (StereoMeshRenderObject* object = mRenderDocument->scene().stereoMeshRenderObject(mesh.get())) {
            object->setCullingEnabled(value);
            object->update(false);
        }
    for (const WorkspaceStereoTexturedMeshPtr& mesh : mDocument.stereoTexturedMeshes())
        if (auto* object =
                dynamic_cast<StereoTexturedMeshRenderObject*>(mRenderDocument->scene().renderObject(WorkspaceObject(mesh)))) {
            object->setCullingEnabled(value);
            object->update(false);
        }
}

void SceneMenu::switchVolumeToggled(bool checked)
{
    // Runs on toggled, so it also serves the setChecked(false) of workspaceChanged; switching off
    // needs no question and no job.
    if (!checked) {
        if (mRenderDocument)
            mRenderDocument->setShowMeshVolume(false);
        return;
    }
    if (Application* application = mWindow->application())
        if (ToolManager* tools = application->toolManager())
            tools->requestToolFinish();
    mWindow->selectionManager().clearSelection();

    QVector<WorkspaceStereoMeshPtr> stale;
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(mDocument, false))
        if (!mesh->isVolumeCurrent())
            stale.push_back(mesh);
    if (!stale.isEmpty()) {
        const int answer = mWindow->showQuestionMessageBox(
            mWindow, tr("Calculation needed"),
            tr("The volume data of one or more meshes need to be updated \nDo you wish to continue?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes) {
            // Done quietly, as a toggled(false) would bring the call back into this slot; the
            // hiding is done directly below instead.
            setCheckedQuietly(mVolume, false);
            if (mRenderDocument)
                mRenderDocument->setShowMeshVolume(false);
            return;
        }
    }
    // The volumes are shown lit once every mesh has its own.
    const QPointer<SceneMenu> self(this);
    // Both the direct path and the job's end use this. The menu may be gone when a job ends, hence
    // the guarded pointer. The light is switched by activate(), so both the state machine and the
    // document learn of it before the volumes are shown.
    auto show = [self] {
        if (!self)
            return;
        if (!self->mLight->isChecked())
            self->mLight->activate(QAction::Trigger);
        if (self->mRenderDocument)
            self->mRenderDocument->setShowMeshVolume(true);
    };
    if (stale.isEmpty())
        show();
    else
        JobRunner(InterfaceServices(mDocument), tr("Computing Mesh Volume..."))
            .startEdit([stale, text = tr("Update Meshes Volume Data")] {
                // The meshes and the translated text are captured by value, so the job needs
                // nothing from the menu while it computes; the callback shows the volumes only on
                // success.
                return ComputeMeshVolumeCommand::computeEdit(stale, text);
            }, tr("The mesh volume was not computed"), [show](const VeskCore::JobResultBase& done) {
                if (done.succeeded())
                    show();
            });
}

// ---- bounding box ----

void SceneMenu::showBBox(bool show)
{
    // An open tool window turns a request to show into one to hide; the quiet check below then
    // corrects the mark the click has set.
    if (mWindow->hasToolWindow())
        show = false;
    if (mRenderDocument)
        mRenderDocument->setDisplayOptions(DisplayOptions::with(&DisplayOptions::boundingBox, show));
    mBoxTools->setEnabled(show);
    // The mark must be set before updateBoxTools, which reads it to choose the tools' reason.
    setCheckedQuietly(mBoxShow, show);
    updateBoxTools();
    if (!show) {
        // Clearing marks from code sends no triggered, so setBBoxTool does not run and the box is
        // told NoTool directly.
        for (QAction* tool : {mBoxTranslate, mBoxScale, mBoxRotate})
            tool->setChecked(false);
        if (mBoundingBox)
            mBoundingBox->setEditMode(SceneBoundingBox::NoTool);
    }
}

void SceneMenu::setBBoxTool(QAction*)
{
    if (!mBoundingBox)
        return;
    // The marks are read, not the action passed in, because Reset also arrives here and has no
    // mark of its own.
    if (mBoxTranslate->isChecked())
        mBoundingBox->setEditMode(SceneBoundingBox::Translation);
    else if (mBoxScale->isChecked())
        mBoundingBox->setEditMode(SceneBoundingBox::Scaling);
    else if (mBoxRotate->isChecked())
        mBoundingBox->setEditMode(SceneBoundingBox::Rotation);
    else
        mBoundingBox->setEditMode(SceneBoundingBox::NoTool);
}

void SceneMenu::onResetBB()
{
    if (!mBoundingBox)
        return;
    if (mDocument.getNumberOfPointClouds() > 0) {
        // With a sparse cloud the box makes the fit itself, as an undo step, and the first cloud
        // is the one used.
        mBoundingBox->recomputeAndReset(mDocument.pointClouds().front());
        return;
    }
    const VeskCore::AABB box = ::boundingBox(mDocument);
    // The fixed-size vectors below need exactly three components, so a box without them ends the
    // reset before the view is touched.
    if (box.min.size() != 3 || box.max.size() != 3)
        return;
    if (mRenderDocument) {
        mRenderDocument->showBestAvailableObjects(false);
        mRenderDocument->showOnlyKind(RenderObjectType::StereoPointCloud);
    }
    const Eigen::Vector3d low = box.min, high = box.max;
    // low = (-1, 0, 2) and high = (3, 2, 8) give half-extents (2, 1, 3) and centre (1, 1, 5), with
    // the axes unrotated.
    mBoundingBox->setBox((high - low) / 2.0, (high + low) / 2.0, Eigen::Quaterniond::Identity());
    // Read back from the box, as the rotation centre is wanted in world coordinates. It is applied
    // after resetView, so it holds whatever the reset did to the camera.
    const Eigen::Vector3d centre = mBoundingBox->worldPosition();
    resetView();
    if (mRenderDocument)
        if (OgreCameraController* controller = mRenderDocument->viewport().cameraController())
            controller->setRotationCenter(centre);
}

// ---- enabling ----

void SceneMenu::workspaceChanged(bool wsChangedFromLastSave)
{
    const bool empty = ::isEmpty(mDocument);
    // Clearing a checked mBoxShow sends toggled, so showBBox(false) runs and hides the box as
    // well.
    if (empty)
        for (QAction* action : {mBoxShow, mBoxTranslate, mBoxScale, mBoxRotate})
            action->setChecked(false);
    const auto unless = [](bool met, const QString& why) { return met ? QString() : why; };
    const QString noProject = tr("There is no project: start one with New Project or open one.");
    const bool meshes = getNumberOfStereoMeshes(mDocument, true) > 0;
    const bool textured = getNumberOfStereoTexturedMeshes(mDocument) > 0;
    EntryReasons::setEnabled(mWireframe, unless(!empty, noProject));
    EntryReasons::setEnabled(mCulling, unless(meshes || textured, tr("The project has no mesh.")));
    EntryReasons::setEnabled(mBoxShow, unless(!empty, noProject));
    updateBoxTools();
    EntryReasons::setEnabled(action("ShowSparse"), unless(mDocument.getNumberOfPointClouds() > 0,
                                                          tr("The project has no sparse point cloud.")));
    EntryReasons::setEnabled(action("ShowDense"), unless(getNumberOfStereoPointClouds(mDocument, true) > 0,
                                                         tr("The project has no dense point cloud.")));
    EntryReasons::setEnabled(action("ShowMeshes"), unless(meshes, tr("The project has no mesh.")));
    EntryReasons::setEnabled(action("ShowTexturedMeshes"), unless(textured, tr("The project has no textured mesh.")));
    EntryReasons::setEnabled(mVolume, unless(getNumberOfStereoMeshes(mDocument, false) > 0,
                                             tr("The project has no mesh computed from its cameras.")));
    // Unsaved changes may have altered the meshes, so the volumes are switched off; clearing the
    // mark runs switchVolumeToggled(false), which hides them.
    if (wsChangedFromLastSave || !mVolume->isEnabled())
        mVolume->setChecked(false);
}

void SceneMenu::updateBoxTools()
{
    const QString why = ::isEmpty(mDocument) ? tr("There is no project: start one with New Project or open one.")
                        : !mBoxShow->isChecked()
                            ? tr("Show the bounding box first (Scene > Bounding Box > Show/Hide Bounding Box).")
                            : QString();
    for (QAction* tool : {mBoxTranslate, mBoxRotate, mBoxScale, mBoxReset})
        EntryReasons::setEnabled(tool, why);
}

// ---- the rendering buttons' states ----

namespace {

enum class Sender { Light, Colour, Uniform };

// One row reads: in state from, when the sender's mark becomes value, go to state to.
struct RenderingTransition {
    int from;
    Sender sender;
    bool value;
    int to;
};

// State 1 is unlit, 2 lit with mesh colours, 3 lit without colouring, 4 lit with uniform colour.
// Light on, colour off, uniform on, uniform off goes 1, 2, 3, 4, 3. A toggle with no row is
// ignored. No row may answer the marks its own state sets: state 4 sets colour to false, and a row
// {4, Colour, false} could leave the state as soon as it was entered.
constexpr RenderingTransition kRenderingTransitions[] = {
    {1, Sender::Light, true, 2},    {2, Sender::Light, false, 1},  {2, Sender::Colour, false, 3},
    {2, Sender::Uniform, true, 4},  {3, Sender::Colour, true, 2},  {3, Sender::Uniform, true, 4},
    {4, Sender::Uniform, false, 3}, {4, Sender::Colour, true, 2},
};

} // namespace

void SceneMenu::setupRenderingButtonsStateMachine()
{
    connect(mLight, &QAction::toggled, this, [this](bool value) { renderingToggled(mLight, value); });
    connect(mMeshColor, &QAction::toggled, this, [this](bool value) { renderingToggled(mMeshColor, value); });
    connect(mUniformColor, &QAction::toggled, this, [this](bool value) { renderingToggled(mUniformColor, value); });
    connect(&mDocument, &WorkspaceDocument::cleaned, this, &SceneMenu::stopRenderingStates);
    connect(&mDocument, &WorkspaceDocument::changed, this, &SceneMenu::documentChangedForRenderingStates);
    enterRenderingState(1);
}

void SceneMenu::enterRenderingState(int state)
{
    mRenderingState = state;
    // Set again just for state 1 on an empty project; documentChangedForRenderingStates uses it to
    // enter state 1 anew when content arrives.
    mEnteredEmpty = false;
    // What a choice the state holds says.
    mLight->setProperty("stateReason", tr("The light stays on while no colouring is chosen: choose one first."));
    for (QAction* colouring : {mMeshColor, mUniformColor})
        colouring->setProperty("stateReason", tr("Turn the light on to change the colouring."));
    // An entry's own check marks are toggles the new state may answer: they
    // wait until the entry is done.
    mProcessingTransition = true;
    switch (state) {
    case 1:
        // With nothing to show yet the marks stay as they are, and only colourings already
        // disabled get the no-project reason.
        if (::isEmpty(mDocument)) {
            mEnteredEmpty = true;
            for (QAction* colouring : {mMeshColor, mUniformColor})
                if (!colouring->isEnabled())
                    EntryReasons::setEnabled(colouring, tr("There is no project: start one with New Project or "
                                                           "open one."));
            break;
        }
        setState(mLight, false, true);
        setState(mMeshColor, true, false);
        setState(mUniformColor, false, false);
        break;
    case 2:
        setState(mLight, true, true);
        setState(mMeshColor, true, true);
        setState(mUniformColor, false, true);
        break;
    case 3:
        setState(mLight, true, false);
        setState(mMeshColor, false, true);
        setState(mUniformColor, false, true);
        break;
    case 4:
        setState(mLight, true, false);
        setState(mMeshColor, false, true);
        setState(mUniformColor, true, true);
        break;
    default:
        break;
    }
    // Cleared before the queue is drained, or renderingToggled would put each toggle back and the
    // loop would not end.
    mProcessingTransition = false;
    while (!mPendingToggles.empty() && mRenderingState != 0) {
        // Going from state 2 to 4 clears the mesh colour mark, which queues (mMeshColor, false);
        // state 4 has no row for it, so it is dropped. The entry is popped before it is handled
        // because a transition calls enterRenderingState again, which drains the same queue.
        const auto [sender, value] = mPendingToggles.front();
        mPendingToggles.pop_front();
        renderingToggled(sender, value);
    }
    mPendingToggles.clear();
}

void SceneMenu::renderingToggled(QAction* sender, bool value)
{
    // State 0 means stopped: the buttons' toggles count for nothing until a document change enters
    // state 1.
    if (mRenderingState == 0)
        return;
    if (mProcessingTransition) {
        mPendingToggles.emplace_back(sender, value);
        return;
    }
    const Sender which = sender == mLight ? Sender::Light : sender == mMeshColor ? Sender::Colour : Sender::Uniform;
    for (const RenderingTransition& t : kRenderingTransitions)
        if (t.from == mRenderingState && t.sender == which && t.value == value) {
            // The return keeps to one transition per toggle: mRenderingState has changed, and
            // going on could match a later row for the new state.
            enterRenderingState(t.to);
            return;
        }
}

void SceneMenu::stopRenderingStates()
{
    // The marks are left alone; documentChangedForRenderingStates sees the 0 and enters state 1 at
    // the next change.
    mRenderingState = 0;
    mPendingToggles.clear();
    for (QAction* action : {mLight, mMeshColor, mUniformColor}) {
        action->setProperty("stateEnabled", false);
        action->setProperty("stateReason", tr("There is no project: start one with New Project or open one."));
        applyRenderingReason(action);
    }
}

void SceneMenu::updateColourings()
{
    // Both colour meshes and dense point clouds; the mesh colouring also
    // shows or hides a textured mesh's texture.
    const bool plain =
        getNumberOfStereoMeshes(mDocument, true) > 0 || getNumberOfStereoPointClouds(mDocument, true) > 0;
    const bool textured = getNumberOfStereoTexturedMeshes(mDocument) > 0;
    // A project holding just textured meshes leaves the mesh colouring able to act and the uniform
    // one not: plain is false, textured true.
    const std::pair<QAction*, bool> acts[] = {{mMeshColor, plain || textured}, {mUniformColor, plain}};
    for (const auto& [action, acting] : acts) {
        const QString none = action == mMeshColor
                                 ? tr("Colours meshes, dense point clouds and textured meshes: the project has none.")
                                 : tr("Colours meshes and dense point clouds: the project has none.");
        // Stored as properties so that later state changes, which call applyRenderingReason as
        // well, still see the lack.
        action->setProperty("lacking", !acting);
        action->setProperty("lackingReason", none);
        applyRenderingReason(action);
    }
}

void SceneMenu::documentChangedForRenderingStates()
{
    // Stopped by a clean: the next change starts again in state 1. State 1
    // entered on an empty workspace is entered again once it has content.
    updateColourings();
    // Otherwise a change leaves the state, and with it the marks, as it is. If the project is
    // still empty after a clean, state 1 is entered with mEnteredEmpty true and the view is left
    // alone until content comes.
    if (mRenderingState == 0 || (mRenderingState == 1 && mEnteredEmpty && !::isEmpty(mDocument))) {
        enterRenderingState(1);
        // The project's first content after a clean starts lit and
        // coloured as the buttons show, not as the earlier content was
        // left.
        if (!mEnteredEmpty)
            showRenderingButtonsInView();
    }
}

// The state machine moves marks by setChecked, which sends no triggered, so the document has not
// heard of them. All three go in one call; just after state 1 is entered that is lighting off,
// mesh colours on, uniform colours off.
void SceneMenu::showRenderingButtonsInView()
{
    if (!mRenderDocument)
        return;
    DisplayOptions options;
    options.lighting = mLight->isChecked();
    options.meshColours = mMeshColor->isChecked();
    options.uniformColours = mUniformColor->isChecked();
    mRenderDocument->setDisplayOptions(options);
}
