// The Scene menu as a user meets it without the 3-D view: its entries, tool
// bar and context menu against the table, the entries the project's
// contents enable, the camera style setting, the rendering buttons' states,
// the volume display's question and the workspace box's tools.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>

#include "support/ConditionWait.h"
#include "VeskBramor/CloudTestSupport.h"
#include "Interface/Shell/EntryReasons.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Shell/SceneBoundingBox.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

std::vector<std::string> names(const QList<QAction*>& actions)
{
    std::vector<std::string> out;
    for (QAction* a : actions)
        out.push_back(a->isSeparator() ? "|" : a->objectName().toStdString());
    return out;
}

std::vector<std::string> texts(const QList<QAction*>& actions)
{
    std::vector<std::string> out;
    for (QAction* a : actions)
        out.push_back(a->isSeparator() ? "|" : a->text().toStdString());
    return out;
}

// The box's tools and reset, recorded.
struct RecordingBox : SceneBoundingBox {
    void setEditMode(EditMode mode) override { calls.push_back("mode " + std::to_string(int(mode))); }
    void recomputeAndReset(const WorkspacePointCloudPtr& cloud) override
    {
        calls.push_back("reset " + cloud->getName());
    }
    void setBox(const Eigen::Vector3d& half, const Eigen::Vector3d& centre, const Eigen::Quaterniond& q) override
    {
        halfExtents = half;
        this->centre = centre;
        orientation = q;
        calls.push_back("set");
    }
    Eigen::Vector3d worldPosition() const override { return centre; }
    std::vector<std::string> calls;
    Eigen::Vector3d halfExtents = Eigen::Vector3d::Zero(), centre = Eigen::Vector3d::Zero();
    Eigen::Quaterniond orientation = Eigen::Quaterniond(0, 0, 0, 0);
};

class SceneMenu_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    ~SceneMenu_() override
    {
        window.reset();
        document.cleanup();
        context.setViewport(&viewport);
    }
    // The window over the document with a render document (no OGRE: the
    // view's notice) handed to the central widget as the application does.
    void open()
    {
        showWindow();
        render = std::make_unique<RenderDocument>(document);
        context.setViewport(render.get());
        window->getCentralWidget()->setRenderDocument(render.get());
    }
    SceneMenu& scene() { return *static_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId)); }
    QAction* a(const char* key) { return scene().action(key); }
    // A click on the entry, as the menu, tool bar and context menu do.
    void click(const char* key) { a(key)->activate(QAction::Trigger); }

    WorkspacePointCloudPtr addSparse(const std::string& name = "Sparse")
    {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (int i = 0; i < 3; ++i) {
            auto* point = new DozuViD::Point;
            point->setPosition(i, 0, 0);
            cloud->addPoint(point);
        }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud, {}));
        element->setName(name);
        addPointCloud(document, element);
        return element;
    }
    WorkspaceStereoPointCloudPtr addDense(const std::string& name, double offset = 0.0)
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions() = Eigen::Matrix3Xd::Zero(3, 4);
        cloud->positions().col(1) << 2, 0, 0;
        cloud->positions().col(2) << 0, 4, 0;
        cloud->positions().col(3) << 0, 0, 6;
        cloud->positions().array() += offset;
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud, {}));
        element->setName(name);
        addStereoPointCloud(document, element);
        return element;
    }
    // A closed tetrahedron, with per-vertex visibility (from the photos) or
    // without (imported).
    WorkspaceStereoMeshPtr addMesh(bool withVisibility, const std::string& name = "Mesh")
    {
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
        mesh->vertices() = Eigen::Matrix3Xd(3, 4);
        mesh->vertices() << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
        mesh->triangles() = VeskBramor::StereoMesh::IndexVector(12);
        mesh->triangles() << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
        if (withVisibility) {
            if (!camera)
                camera = VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera);
            mesh->cameraList() = {camera};
            mesh->vertexGroups() = {0, 0, 0, 0};
            mesh->visibilityGroups() = {{0}};
        }
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
        element->setName(name);
        addStereoMesh(document, element);
        return element;
    }
    // 200 vertices over the unit sphere seen from 14 cameras around it: a
    // mesh from the photos whose volume the engine computes.
    WorkspaceStereoMeshPtr addSeenSphere()
    {
        VeskBramor::StereoMesh::CameraList cameras;
        const Eigen::Matrix3Xd centres = CloudTest::spherePoints(14, 4.0);
        for (Eigen::Index c = 0; c < centres.cols(); ++c)
            cameras.push_back(CloudTest::lookAt(centres.col(c), Eigen::Vector3d::Zero()));
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh(
            Eigen::MatrixXd(CloudTest::spherePoints(200)), VeskBramor::StereoMesh::IndexVector(), cameras, nullptr,
            false, false, false, false));
        mesh->vertexGroups().assign(mesh->getNumVertices(), 0);
        for (std::uint32_t i = 0; i < mesh->getNumVertices(); ++i) {
            VeskBramor::StereoMesh::VisibilityGroup seen;
            const Eigen::Vector3d p = mesh->vertices().col(i);
            for (std::size_t c = 0; c < cameras.size(); ++c)
                if ((cameras[c]->getCenter().head<3>() - p).normalized().dot(p) > 0.3)
                    seen.push_back(static_cast<std::uint16_t>(c));
            mesh->visibilityGroups().push_back(seen);
            mesh->vertexGroups()[i] = static_cast<std::int32_t>(i);
        }
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
        element->setName("Sphere");
        addStereoMesh(document, element);
        return element;
    }
    WorkspaceStereoTexturedMeshPtr addTextured(const std::string& name = "Textured")
    {
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
        WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh));
        element->setName(name);
        addStereoTexturedMesh(document, element);
        return element;
    }

    std::unique_ptr<RenderDocument> render;
    VeskCore::Pointer0<DozuViD::Camera> camera;
};

struct Entry {
    const char* menu;
    const char* key;
    const char* text;
    const char* icon;
    bool checkable;
};

const std::vector<Entry> entries = {
    {"Camera", "OrbitStyle", "Enable Orbit Camera Style", ":/Icons/Orbit.png", true},
    {"Camera", "PivotStyle", "Enable Pivot Camera Style", ":/Icons/Pivot.png", true},
    {"Camera", "FreeLookStyle", "Enable Free Look Camera Style", ":/Icons/Wasd.png", true},
    {"Camera", "Orthographic", "Orthographic Projection", "", true},
    {"Camera", "UpView", "Move Up", "", false},
    {"Camera", "DownView", "Move Down", "", false},
    {"Camera", "LeftView", "Move Left", "", false},
    {"Camera", "RightView", "Move Right", "", false},
    {"Camera", "FrontView", "Move Front", "", false},
    {"Camera", "BackView", "Move Back", "", false},
    {"Camera", "ResetView", "Reset", "", false},
    {"Rendering", "Light", "Turn Light On/Off", ":/Icons/TurnLightOnOff.png", true},
    {"Rendering", "ShowSparse", "Show Only Sparse Point Cloud", ":/Icons/ShowSparsePointCloud.png", false},
    {"Rendering", "ShowDense", "Show Only Dense Point Clouds", ":/Icons/ShowDensePointCloud.png", false},
    {"Rendering", "ShowMeshes", "Show Only Meshes", ":/Icons/ShowMesh.png", false},
    {"Rendering", "ShowTexturedMeshes", "Show Only Textured Meshes", ":/Icons/ShowTexturedMesh.png", false},
    {"Rendering", "Wireframe", "Enable/Disable Wireframe Rendering", ":/Icons/WireframeOnOff.png", true},
    {"Rendering", "MeshColor", "Enable/Disable Mesh/Stereo point cloud Coloring", ":/Icons/MeshColorOnOff.png", true},
    {"Rendering", "UniformColor", "Enable/Disable Mesh/Stereo point cloud Uniform Coloring",
     ":/Icons/UniformColorOnOff.png", true},
    {"Rendering", "Culling", "Enable/Disable Face Culling", ":/Icons/Culling.png", true},
    {"Rendering", "Volume", "Enable/Disable Volume", ":/Icons/Volume.png", true},
    {"BoundingBox", "BBoxShow", "Show/Hide Bounding Box", ":/Icons/BBShowHide.png", true},
    {"BoundingBox", "BBoxTranslate", "Translate Bounding Box", ":/Icons/BBTranslate.png", true},
    {"BoundingBox", "BBoxRotate", "Rotate Bounding Box", ":/Icons/BBRotate.png", true},
    {"BoundingBox", "BBoxScale", "Scale Bounding Box", ":/Icons/BBScale.png", true},
    {"BoundingBox", "BBoxReset", "Reset Bounding Box", ":/Icons/BBReset.png", false},
};

std::vector<std::string> scoped(std::vector<std::string> keys)
{
    for (std::string& key : keys)
        if (key != "|")
            key = "SceneMenu/" + key;
    return keys;
}

} // namespace

// Every entry stands in its sub-menu and the tool bar in the table's order
// with its text, icon and kind; none has a shortcut, nor a status tip but a
// disabled entry's reason; the
// workspace box's entries wait, hidden, for the box of the 3-D view.
TEST_F(SceneMenu_, EveryEntryStandsInItsPlaceWithItsTextIconAndKind)
{
    open();
    SceneMenu& menu = scene();
    EXPECT_EQ(menu.title(), "&Scene");
    EXPECT_EQ(menu.objectName(), "SceneMenu");
    EXPECT_TRUE(menu.menuAction()->isVisible());
    EXPECT_EQ(texts(menu.actions()), (std::vector<std::string>{"Camera", "Rendering", "Bounding Box"}));
    EXPECT_EQ(names(menu.actions()), scoped({"Camera", "Rendering", "BoundingBox"}));

    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key);
        QAction* action = menu.action(e.key);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->objectName().toStdString(), std::string("SceneMenu/") + e.key);
        EXPECT_EQ(action->text().toStdString(), e.text);
        EXPECT_EQ(action->isCheckable(), e.checkable);
        EXPECT_TRUE(action->shortcut().isEmpty());
        EXPECT_EQ(action->statusTip(), EntryReasons::reason(action));
        EXPECT_EQ(action->icon().isNull(), std::string(e.icon).empty());
        if (*e.icon) {
            EXPECT_FALSE(QIcon(e.icon).pixmap(32).isNull()) << e.icon;
        }
        EXPECT_FALSE(PendingActions::isPending(action->objectName()));
        EXPECT_TRUE(action->isVisible());
    }
    EXPECT_TRUE(menu.boundingBoxMenu()->menuAction()->isVisible());

    EXPECT_EQ(names(menu.cameraMenu()->actions()),
              scoped({"OrbitStyle", "PivotStyle", "FreeLookStyle", "|", "Orthographic", "UpView", "DownView",
                      "LeftView", "RightView", "FrontView", "BackView", "|", "ResetView"}));
    EXPECT_EQ(names(menu.renderingMenu()->actions()),
              scoped({"Light", "ShowSparse", "ShowDense", "ShowMeshes", "ShowTexturedMeshes", "Wireframe", "MeshColor",
                      "UniformColor", "Culling", "Volume"}));
    EXPECT_EQ(names(menu.boundingBoxMenu()->actions()),
              scoped({"BBoxShow", "BBoxTranslate", "BBoxRotate", "BBoxScale", "BBoxReset"}));

    QToolBar* bar = window->toolBar(MainWindow::SceneToolBarId);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->objectName(), "SceneToolBar");
    EXPECT_EQ(bar->windowTitle(), "&Scene");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(names(bar->actions()),
              scoped({"OrbitStyle", "PivotStyle", "FreeLookStyle", "|", "Light", "MeshColor", "UniformColor",
                      "Wireframe", "Volume", "|", "ShowSparse", "ShowDense", "ShowMeshes", "ShowTexturedMeshes",
                      "|", "BBoxShow", "BBoxTranslate", "BBoxRotate", "BBoxScale", "BBoxReset"}));
    EXPECT_EQ(bar->actions()[14]->objectName(), "SceneToolBar/BoundingBoxSeparator");
    EXPECT_TRUE(bar->actions()[14]->isVisible());
    EXPECT_TRUE(bar->actions()[3]->isVisible());

    // The box tools are one exclusive group, Reset in it.
    QActionGroup* group = a("BBoxTranslate")->actionGroup();
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isExclusive());
    EXPECT_EQ(group->actions(), (QList<QAction*>{a("BBoxTranslate"), a("BBoxRotate"), a("BBoxScale"), a("BBoxReset")}));
}

// The context menu holds the same action objects in its own arrangement and
// a "Show only" list of every element in document order, three separators
// between the kinds even when a kind is empty; it deletes itself on close
// and gives the elements back.
TEST_F(SceneMenu_, ContextMenuBorrowsTheActionsAndListsEveryElement)
{
    open();
    {
        QMenu* empty = scene().createContextMenu();
        auto* only = empty->findChild<QMenu*>("SceneContextMenu/ShowOnly");
        ASSERT_TRUE(only);
        EXPECT_EQ(texts(only->actions()), (std::vector<std::string>{"|", "|", "|"}));
        delete empty;
    }
    addSparse("Tie points");
    addDense("Dense B");
    addDense("Dense A");
    addMesh(false, "Imported mesh");
    addTextured("Textured");
    const WorkspaceStereoMeshPtr second = addMesh(true, "Città");

    QMenu* menu = scene().createContextMenu();
    EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(menu->parent(), nullptr);
    EXPECT_EQ(texts(menu->actions()), (std::vector<std::string>{"Camera", "Rendering", "Bounding Box"}));
    const QList<QAction*> top = menu->actions();
    EXPECT_EQ(top[0]->menu()->actions(), scene().cameraMenu()->actions());
    QMenu* rendering = top[1]->menu();
    auto* only = menu->findChild<QMenu*>("SceneContextMenu/ShowOnly");
    ASSERT_TRUE(only);
    EXPECT_EQ(rendering->actions(),
              (QList<QAction*>{a("Light"), a("Culling"), a("ShowSparse"), a("ShowDense"), a("ShowMeshes"),
                               a("ShowTexturedMeshes"), only->menuAction(), a("Wireframe"), a("MeshColor"),
                               a("UniformColor")}));
    EXPECT_EQ(only->title(), "Show only");
    // Element names are UTF-8.
    EXPECT_EQ(texts(only->actions()), (std::vector<std::string>{"Tie points", "|", "Dense B", "Dense A", "|",
                                                                "Imported mesh", "Città", "|", "Textured"}));
    EXPECT_EQ(top[2]->menu()->actions(), scene().boundingBoxMenu()->actions());
    EXPECT_TRUE(top[2]->isVisible());

    // Shared: a state changed here is the menu's and the tool bar's.
    rendering->actions()[0]->activate(QAction::Trigger);
    EXPECT_TRUE(a("Light")->isChecked());

    // The entries keep their element alive until the menu goes.
    removeStereoMesh(document, second);
    EXPECT_GT(second.useCount(), 1) << "the menu's entry still holds the removed mesh";
    QPointer<QMenu> guard(menu);
    menu->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(second.useCount(), 1);
    EXPECT_TRUE(a("Light")->isChecked()) << "the borrowed actions survive the context menu";
}

// The entries that the project's contents enable: wireframe for any
// project, culling with a mesh of either kind, each show-only entry with
// its kind, the volume with a mesh computed from the photos.
TEST_F(SceneMenu_, TheProjectsContentsEnableTheEntries)
{
    open();
    struct Case {
        const char* name;
        std::function<void()> fill;
        std::set<std::string> enabled;
    };
    const std::vector<Case> cases = {
        {"empty", [] {}, {}},
        {"sparse only", [this] { addSparse(); }, {"Wireframe", "ShowSparse"}},
        {"dense", [this] { addSparse(), addDense("Dense"); }, {"Wireframe", "ShowSparse", "ShowDense"}},
        {"imported mesh", [this] { addSparse(), addMesh(false); }, {"Wireframe", "ShowSparse", "ShowMeshes", "Culling"}},
        {"mesh from the photos",
         [this] { addSparse(), addMesh(true); },
         {"Wireframe", "ShowSparse", "ShowMeshes", "Culling", "Volume"}},
        {"textured mesh", [this] { addSparse(), addTextured(); },
         {"Wireframe", "ShowSparse", "ShowTexturedMeshes", "Culling"}},
    };
    const std::vector<std::string> ruled = {"Wireframe", "Culling",  "ShowSparse", "ShowDense",
                                            "ShowMeshes", "ShowTexturedMeshes", "Volume"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.cleanup();
        c.fill();
        document.setChanged(true);
        for (const std::string& key : ruled)
            EXPECT_EQ(a(key.c_str())->isEnabled(), c.enabled.count(key) == 1) << key;
        // The box entries: Show/Hide with any content; its tools only
        // while the box is shown.
        EXPECT_EQ(a("BBoxShow")->isEnabled(), !c.enabled.empty());
        for (const char* key : {"BBoxTranslate", "BBoxRotate", "BBoxScale", "BBoxReset"})
            EXPECT_FALSE(a(key)->isEnabled()) << key;
    }
}

// The stored camera style checks its entry (none for an unknown value); a
// click checks only its own, stores it, and a click on the checked style
// leaves it checked.
TEST_F(SceneMenu_, CameraStylesActAsOneChoiceKeptInTheSettings)
{
    const std::vector<std::pair<int, const char*>> stored = {
        {0, "FreeLookStyle"}, {1, "OrbitStyle"}, {2, "PivotStyle"}, {5, ""}};
    for (const auto& [value, checked] : stored) {
        settings.setValue("Rendering", "CameraStyle", value);
        makeWindow();
        for (const char* key : {"FreeLookStyle", "OrbitStyle", "PivotStyle"})
            EXPECT_EQ(a(key)->isChecked(), std::string(key) == checked) << value << " " << key;
    }
    for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{
             {"PivotStyle", 2}, {"PivotStyle", 2}, {"FreeLookStyle", 0}, {"OrbitStyle", 1}}) {
        click(key);
        EXPECT_EQ(settings.getInt("Rendering", "CameraStyle"), value) << key;
        for (const char* other : {"FreeLookStyle", "OrbitStyle", "PivotStyle"})
            EXPECT_EQ(a(other)->isChecked(), std::string(other) == key) << key << " " << other;
    }
}

// Light, Mesh colouring and Uniform colouring through the four states:
// each click moves on as the table says, the render document follows the
// clicks, a clean stops the states with the three off, and the next change
// starts again from the first.
TEST_F(SceneMenu_, RenderingButtonsMoveThroughTheirStates)
{
    open();
    // An empty project leaves the constructor's states: Light usable alone.
    EXPECT_TRUE(a("Light")->isEnabled());
    EXPECT_FALSE(a("Light")->isChecked());
    EXPECT_FALSE(a("MeshColor")->isEnabled());
    EXPECT_TRUE(a("MeshColor")->isChecked());
    addSparse();
    addDense("Dense");

    // checked and enabled of Light, Colour, Uniform: "Ll" is checked and
    // enabled, "L-" checked and disabled, "l" unchecked enabled, "." and
    // "-" unchecked disabled.
    auto states = [this] {
        std::string out;
        for (const char* key : {"Light", "MeshColor", "UniformColor"}) {
            QAction* action = a(key);
            out += action->isChecked() ? (action->isEnabled() ? "X" : "x") : (action->isEnabled() ? "o" : ".");
        }
        return out;
    };
    // State 1 of a project with content.
    EXPECT_EQ(states(), "ox.");
    struct Step {
        const char* click;
        const char* states;
        bool lighting, meshColour, uniform;
    };
    const std::vector<Step> steps = {
        {"Light", "XXo", true, true, false},       // 1 -> 2
        {"MeshColor", "xoo", true, false, false},  // 2 -> 3
        {"UniformColor", "xoX", true, false, true}, // 3 -> 4
        {"UniformColor", "xoo", true, false, false}, // 4 -> 3
        {"MeshColor", "XXo", true, true, false},   // 3 -> 2
        {"UniformColor", "xoX", true, false, true}, // 2 -> 4
        {"MeshColor", "XXo", true, true, false},   // 4 -> 2
        {"Light", "ox.", false, true, false},      // 2 -> 1
    };
    for (const Step& step : steps) {
        click(step.click);
        EXPECT_EQ(states(), step.states) << step.click;
        EXPECT_EQ(*render->displayOptions().lighting, step.lighting) << step.click;
        EXPECT_EQ(*render->displayOptions().meshColours, step.meshColour) << step.click;
        EXPECT_EQ(*render->displayOptions().uniformColours, step.uniform) << step.click;
    }
    // The model loader's setters act only on a difference.
    scene().setLighting(true);
    EXPECT_EQ(states(), "XXo");
    scene().setLighting(true);
    EXPECT_EQ(states(), "XXo");
    scene().setMeshColoring(false);
    EXPECT_EQ(states(), "xoo");

    document.cleanup();
    EXPECT_EQ(states(), "x..") << "stopped: the three off, the marks as they were";
    addSparse();
    addDense("Dense");
    EXPECT_EQ(states(), "ox.");
}

// The colourings stay disabled, saying why, while the project has nothing
// they colour: a sparse cloud has its own colours, a textured mesh only
// loses or gets back its texture.
TEST_F(SceneMenu_, TheColouringsWaitForWhatTheyColour)
{
    open();
    struct Case {
        const char* name;
        std::function<void()> fill;
        bool meshColour, uniform;
    };
    const std::vector<Case> cases = {
        {"sparse only", [this] { addSparse(); }, false, false},
        {"textured mesh", [this] { addSparse(), addTextured(); }, true, false},
        {"dense", [this] { addSparse(), addDense("Dense"); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.cleanup();
        c.fill();
        if (!a("Light")->isChecked())
            click("Light");
        EXPECT_EQ(a("MeshColor")->isEnabled(), c.meshColour);
        EXPECT_EQ(a("UniformColor")->isEnabled(), c.uniform);
        EXPECT_EQ(a("UniformColor")->toolTip().contains("the project has none"), !c.uniform);
    }
    // The next dense cloud enables them at once.
    document.cleanup();
    addSparse();
    click("Light");
    EXPECT_FALSE(a("UniformColor")->isEnabled());
    addDense("Dense");
    EXPECT_TRUE(a("UniformColor")->isEnabled());
}

// A project that starts empty (photos not yet oriented) gets usable
// rendering buttons once it has content, not only after the next clean.
TEST_F(SceneMenu_, RenderingButtonsWakeUpWhenAnEmptyProjectGetsContent)
{
    open();
    document.cleanup();
    EXPECT_FALSE(a("Light")->isEnabled());
    addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(
        VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0)));
    ASSERT_TRUE(isEmpty(document));
    EXPECT_FALSE(a("Light")->isEnabled());
    addSparse();
    EXPECT_TRUE(a("Light")->isEnabled());
    EXPECT_FALSE(a("Light")->isChecked());
    EXPECT_FALSE(a("UniformColor")->isEnabled());
}

// The volume display: stale volume data is computed after a Yes, as one
// step; No and Cancel leave it off with nothing pushed; current data asks
// nothing; any change of the project turns it off.
TEST_F(SceneMenu_, VolumeAsksBeforeComputingAndFollowsTheDisplay)
{
    open();
    addSparse();
    const WorkspaceStereoMeshPtr mesh = addSeenSphere();
    addMesh(false, "Imported");
    document.setChanged(false);
    ASSERT_TRUE(a("Volume")->isEnabled());
    const int steps = document.undoStack()->count();

    for (int answer : {int(QMessageBox::No), int(QMessageBox::Cancel)}) {
        prompts.buttons.push_back(answer);
        click("Volume");
        EXPECT_EQ(prompts.take(), (std::vector<std::string>{"question Calculation needed"}));
        EXPECT_FALSE(a("Volume")->isChecked());
        EXPECT_FALSE(*render->displayOptions().meshVolumes);
        EXPECT_EQ(document.undoStack()->count(), steps);
        EXPECT_FALSE(mesh->isVolumeCurrent());
    }

    prompts.buttons.push_back(QMessageBox::Yes);
    click("Volume");
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"question Calculation needed"}));
    // Computed off the GUI thread, then pushed and shown.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return document.undoStack()->count() != steps; }));
    EXPECT_TRUE(mesh->isVolumeCurrent());
    ASSERT_EQ(document.undoStack()->count(), steps + 1);
    EXPECT_TRUE(document.isChanged());
    EXPECT_TRUE(a("Volume")->isChecked());
    EXPECT_TRUE(*render->displayOptions().meshVolumes);
    EXPECT_TRUE(a("Light")->isChecked()) << "lighting comes on with the volume";
    EXPECT_TRUE(*render->displayOptions().lighting);
    EXPECT_TRUE(a("UniformColor")->isEnabled()) << "and the rendering buttons follow it";

    document.setChanged(true);
    EXPECT_FALSE(a("Volume")->isChecked());
    EXPECT_FALSE(*render->displayOptions().meshVolumes);

    // Current data: no question, no step.
    document.setChanged(false);
    click("Volume");
    EXPECT_TRUE(prompts.take().empty());
    EXPECT_EQ(document.undoStack()->count(), steps + 1);
    EXPECT_TRUE(a("Volume")->isChecked());
    EXPECT_TRUE(*render->displayOptions().meshVolumes);
}

// The menu acts on the render document's box unless another is installed.
// Show/Hide drives the box and its tools; the tools go to the box's edit
// mode by the first checked of Translate, Scale and Rotate; an open editing
// tool window keeps the box hidden; Reset fits the box to the first sparse
// cloud, and without one puts an axis-aligned box around the dense clouds
// and turns the camera onto it.
TEST_F(SceneMenu_, TheBoxToolsAndReset)
{
    open();
    EXPECT_NE(scene().boundingBox(), nullptr) << "the render document's own box";
    RecordingBox box;
    scene().setBoundingBox(&box);
    window->getCentralWidget()->setRenderDocument(render.get());
    EXPECT_EQ(scene().boundingBox(), &box) << "an installed box stays";
    addDense("Low", 0.0);
    addDense("High", 10.0);
    scene().showBBox(true);
    EXPECT_TRUE(a("BBoxShow")->isChecked());
    EXPECT_TRUE(a("BBoxTranslate")->actionGroup()->isEnabled());
    for (const auto& [key, mode] : std::vector<std::pair<const char*, std::string>>{
             {"BBoxTranslate", "mode 0"}, {"BBoxScale", "mode 1"}, {"BBoxRotate", "mode 2"}}) {
        click(key);
        EXPECT_EQ(box.calls.back(), mode) << key;
    }
    scene().showBBox(false);
    EXPECT_FALSE(a("BBoxShow")->isChecked());
    EXPECT_FALSE(a("BBoxRotate")->isChecked());
    EXPECT_FALSE(a("BBoxTranslate")->actionGroup()->isEnabled());
    EXPECT_EQ(box.calls.back(), "mode 3");

    // Reset without a sparse cloud: around both dense clouds.
    box.calls.clear();
    scene().onResetBB();
    EXPECT_EQ(box.calls, (std::vector<std::string>{"set"}));
    EXPECT_TRUE(box.halfExtents.isApprox(Eigen::Vector3d(6, 7, 8)));
    EXPECT_TRUE(box.centre.isApprox(Eigen::Vector3d(6, 7, 8)));
    EXPECT_TRUE(box.orientation.isApprox(Eigen::Quaterniond::Identity()));
    addSparse("First");
    addSparse("Second");
    scene().onResetBB();
    EXPECT_EQ(box.calls.back(), "reset First");

    // An open editing tool window refuses the box.
    auto* toolWindow = window->openToolWindow(
        QDialog::staticMetaObject, [this] { return new QDialog(window.get()); }, false, false, false);
    ASSERT_TRUE(toolWindow);
    a("BBoxShow")->setChecked(true);
    EXPECT_FALSE(a("BBoxShow")->isChecked());
    EXPECT_FALSE(a("BBoxTranslate")->actionGroup()->isEnabled());
    toolWindow->close();
    scene().setBoundingBox(nullptr);
}
