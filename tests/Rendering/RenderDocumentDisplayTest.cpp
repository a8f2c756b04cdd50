/*
 * Builds a whole render document over a workspace document, a settings store and a hidden OGRE
 * window, then checks what happens to the drawn objects when display options, settings or
 * workspace contents change. Workspace elements go in through the document, their render objects
 * are looked up in the render scene, and the results are read from the objects' getters, from
 * recorded visibility signals, or from pixels of a grabbed frame. Many steps start from the state
 * the step before left behind, so the order inside a test matters, and recorded signals are
 * cleared before a step whose signals are checked. The last tests partly use a bare scene with a
 * grid on the stack, which has to leave the scene before it is destroyed.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include <QImage>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "InterfaceSettings/SettingsQt.h"
#include "DozuViD/CameraCalibration.h"
#include "Rendering/AxisAlignRenderObject.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/CameraRenderObject.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/DistancesRenderObject.h"
#include "Rendering/GridRenderObject.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderingSettingsListener.h"
#include "Rendering/SceneTestSupport.h"
#include "support/PixelChecks.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// A view that ignores camera and unit requests and keeps a history of the overlay calls. A test
// can compare the whole list, so a repeated or unexpected call shows up as well as a missing one.
// The viewport stays null until DisplayScene has a window to take it from.
struct DisplayTestView : ActiveView {
    void setCameraTarget(const Eigen::Vector3d&) override {}
    void clearCurrentCamera() override {}
    void resetView() override {}
    void createOverlays() override {}
    void setUnit(const std::string&) override {}
    Ogre::Viewport* ogreViewport() const override { return viewport; }
    void setReferenceSystemOverlayVisible(bool visible) override { overlayVisible.push_back(visible); }
    void setReferenceSystemOverlayCorner(int corner) override { overlayCorners.push_back(corner); }
    Ogre::Viewport* viewport = nullptr;
    std::vector<bool> overlayVisible;
    std::vector<int> overlayCorners;
};

// A plain render object of a kind, for the kinds whose objects are made
// elsewhere (cameras, ghosts, textured meshes, drawing elements).
class DisplayTestObject : public SingleManualObject {
public:
    // The kind is a constructor argument, so one class can play a camera, a ghost or a fixed aid.
    // Since update does nothing, tests can check these objects for visibility, name and presence
    // in the scene, but not for anything drawn.
    DisplayTestObject(int kind, const std::string& name) : SingleManualObject(kind, name) {}
    void update(bool) override {}
};

// The render document over the application's settings store (defaults
// embedded), its listener subscribed to the store's watchers, OGRE up with
// a hidden window.
struct DisplayScene {
    // The order matters here. The view and the settings subscriber are handed over before OGRE and
    // the scene start, so they are in place for whatever the start-up does with them, and the
    // window comes before the scene is initialised. The two recorders are connected last, so the
    // lists hold no signal emitted during start-up.
    DisplayScene()
    {
        context.setViewport(&render);
        render.viewport().setActiveView(&view);
        render.setSettingsSubscriber([this](const QString& key, const QObject* receiver, std::function<void(const QVariant&)> onChange) {
            settings.connectValueChanged(key, receiver, std::move(onChange));
        });
        // Whether OGRE came up is kept as a flag because a constructor cannot use the fatal test
        // assertions. The tests assert it before they touch the scene.
        available = render.initializeOgre(OgreScene::defaultPluginFolder());
        // The window has the width and height of the grabbed frames. If none could be made, the
        // view's viewport stays null, and code that reads the viewport directly cannot run.
        window = render.viewport().createRenderWindow(0, RenderingTest::kGrabWidth, RenderingTest::kGrabHeight);
        if (window)
            view.viewport = window->getViewport(0);
        render.initializeScene(RenderingTest::programFolder());
        QObject::connect(&render, qOverload<AbstractRenderObject*, bool>(&RenderDocument::visibilityChanged),
                         [this](AbstractRenderObject* o, bool v) { objectSignals.emplace_back(o, v); });
        QObject::connect(&render, qOverload<VisibilityGroups>(&RenderDocument::visibilityChanged),
                         [this](VisibilityGroups g) { groupSignals.push_back(g); });
    }
    // Called just before the step under test. Adding elements or an earlier step can also leave
    // entries in the lists, and the exact comparisons that follow would count them.
    void clearSignals()
    {
        objectSignals.clear();
        groupSignals.clear();
    }
    // Adds a kind's object as a tool would, named and owned by the document.
    DisplayTestObject* addObject(int kind, const std::string& name)
    {
        // Ghosts are registered through a call of their own; the other kinds share the general
        // one. The returned pointer is for looking at the object, and the caller does not delete
        // it.
        auto* object = new DisplayTestObject(kind, name);
        if (kind == RenderObjectType::Ghost)
            render.scene().addGhost(object);
        else
            render.scene().addRenderObject(object);
        return object;
    }

    // The members are built from top to bottom, and the later ones take the earlier ones: the
    // context points to the settings and the prompts, the document takes the context, and the
    // render document takes the document. Destruction runs the other way, so the render document
    // goes while the document, the view and the settings still exist. Reordering these lines would
    // break both.
    RecordingPrompts prompts;
    SettingsQt settings{false, true};
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    DisplayTestView view;
    RenderDocument render{document};
    bool available = false;
    Ogre::RenderWindow* window = nullptr;
    std::vector<std::pair<AbstractRenderObject*, bool>> objectSignals;
    std::vector<VisibilityGroups> groupSignals;
};

WorkspacePointCloudPtr displaySparseCloud(const std::string& name, const Eigen::Vector3d& at)
{
    // One white point is enough for the element to count as a sparse cloud. Its position matters
    // where a test places the cloud under a camera or keeps two clouds apart.
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    auto* point = new DozuViD::Point;
    point->setPosition(at.x(), at.y(), at.z());
    point->setColor(255, 255, 255);
    cloud->addPoint(point);
    WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
    element->setName(name);
    return element;
}

WorkspaceStereoPointCloudPtr displayDenseCloud(const std::string& name)
{
    // Eigen's comma initialiser fills row by row, so the six numbers are the x values, then the y
    // values, then the z values. The two points are therefore (0, 0, 0) and (1, 0, 0), and both
    // normals point along +z.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, 2);
    cloud->colors().resize(3, 2);
    cloud->normals().resize(3, 2);
    cloud->positions() << 0, 1, 0, 0, 0, 0;
    cloud->colors().setConstant(200);
    cloud->normals() << 0, 0, 0, 0, 1, 1;
    // Two more points, (0.5, 0.1, 0) and (0.5, 0.2, 0), make up the densification, with one parent
    // index for each of them: 0 and 1, the two points above. The three arrays have to keep the
    // same number of entries. The point budget test needs this data, as it builds densification
    // chunks from it.
    cloud->densificationPositions().resize(3, 2);
    cloud->densificationColors().resize(3, 2);
    cloud->densificationPositions() = (Eigen::Matrix3Xd(3, cloud->densificationPositions().cols()) << 0.5, 0.5, 0.1, 0.2, 0, 0).finished();
    cloud->densificationColors().setConstant(100);
    cloud->densificationParents() = {0, 1};
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName(name);
    return element;
}

// A triangle of the colour, flat in z = 0, centre (0, 0.33).
WorkspaceStereoMeshPtr displayMesh(const std::string& name, std::uint8_t r = 0, std::uint8_t g = 255,
                                   std::uint8_t b = 0, const Eigen::Vector3d& at = Eigen::Vector3d::Zero())
{
    // Filled by rows, this gives the corners (-1, 0, 0), (1, 0, 0) and (0, 1, 0),
    // counter-clockwise as seen from +z, which agrees with the normals set below. The shift is
    // added to each column, so a mesh at map coordinates keeps its shape and size.
    Eigen::MatrixXd corners(3, 3);
    corners << -1, 1, 0, 0, 0, 1, 0, 0, 0;
    corners.colwise() += at;
    VeskBramor::StereoMesh::IndexVector triangle(3);
    triangle << 0, 1, 2;
    VeskBramor::StereoMesh::ByteMatrix colours(3, 3);
    // The three vertices share one colour, so the interpolated colour is the same over the whole
    // triangle and a pixel test may look at any inner point.
    for (int i = 0; i < 3; ++i)
        colours.col(i) << r, g, b;
    Eigen::MatrixXf normals(3, 3);
    normals.setZero();
    normals.row(2).setOnes();
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(corners, triangle, normals, colours))));
    element->setName(name);
    return element;
}

// A textured square of side 2 at the origin, one grey texel.
WorkspaceStereoTexturedMeshPtr displayTexturedMesh(const std::string& name)
{
    // The corners run (-1, 1), (1, 1), (1, -1), (-1, -1), and the two triangles share the diagonal
    // from corner 0 to corner 2. All texture coordinates are zero, which suffices because the
    // texture has a single texel. Its three colour bytes are equal, so the order of the channels
    // makes no difference.
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
    mesh->mVertices.resize(3, 4);
    mesh->mVertices << -1, 1, 1, -1, 1, 1, -1, -1, 0, 0, 0, 0;
    mesh->mTriangles.resize(6);
    mesh->mTriangles << 0, 1, 2, 0, 2, 3;
    mesh->mTexCoords = Eigen::MatrixXf::Zero(2, 4);
    mesh->mTexture = {0xFF808080u};
    mesh->mTextureWidth = 1;
    mesh->mTextureHeight = 1;
    WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh));
    element->setName(name);
    return element;
}

// A section that does not exist counts as 0 vertices. A test that expects lines or dots then fails
// on the number instead of asking the object for a section out of range.
std::size_t gridVertexCount(const Ogre::ManualObject* object, std::size_t section)
{
    if (section >= object->getNumSections())
        return 0;
    return object->getSection(unsigned(section))->getRenderOperation()->vertexData->vertexCount;
}

// Looks straight down the z axis with +y as the up direction, so larger y values lie higher in the
// picture. The up vector must not be parallel to the line of sight; z would be, and y is not. The
// height has to be positive for the camera to be above the target.
RenderingTest::GrabCamera displayCameraAbove(const Eigen::Vector3d& target, double height)
{
    const Eigen::Vector3d eye = target + Eigen::Vector3d(0.0, 0.0, height);
    return {eye, RenderingTest::grabLookAt(eye, target, Eigen::Vector3d::UnitY())};
}

// Whether a pixel within a pixel of p is of the colour (by its dominant
// channel), in a 3 x 3 neighbourhood.
bool displayColourNear(const QImage& image, const Eigen::Vector2d& p, const std::function<bool(QRgb)>& is)
{
    // A thin line may be rasterised one pixel beside its computed position, so the nine pixels
    // around it are tried. For x = 10.7 these are the columns 9, 10 and 11. The floor keeps -0.3
    // in column -1, where a plain conversion to int would give 0. Neighbours outside the image are
    // skipped, so a point well outside gives false.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = int(std::floor(p.x())) + dx, y = int(std::floor(p.y())) + dy;
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && is(image.pixel(x, y)))
                return true;
        }
    return false;
}

// Accepts darker greens as well as the full one, but neither white nor grey, whose red and blue
// are as high as their green. The gap between 120 and 60 leaves room for blending at edges.
bool displayIsGreen(QRgb c) { return qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 60; }

} // namespace

// The visibility signals: per object only on a change, the group always
// (0 for kinds no panel lists), nothing for null.
TEST(RenderDocumentDisplay, VisibilitySignals)
{
    // Stands before the scene is made, because the constructor of DisplayScene already starts OGRE
    // and creates a window. The same order is kept in the tests below.
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    const WorkspacePointCloudPtr cloud = displaySparseCloud("Tie points", Eigen::Vector3d::Zero());
    addPointCloud(s.document, cloud);
    AbstractRenderObject* object = s.render.scene().pointCloudRenderObject(cloud.get());
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isVisible());
    s.clearSignals();

    // The cloud is already visible, so this call changes nothing on the object. The group value is
    // still sent, and a listener can therefore not take a group signal as proof of a change.
    s.render.setRenderObjectVisible(object, true);
    EXPECT_TRUE(s.objectSignals.empty());
    EXPECT_EQ(s.groupSignals, std::vector<VisibilityGroups>{2});

    s.clearSignals();
    s.render.setRenderObjectVisible(object, false);
    ASSERT_EQ(s.objectSignals.size(), 1u);
    EXPECT_EQ(s.objectSignals[0], std::make_pair(object, false));
    EXPECT_FALSE(object->isVisible());

    s.clearSignals();
    ASSERT_NE(dynamic_cast<GridRenderObject*>(s.render.displayAid(RenderObjectType::Grid)), nullptr);
    // The grid goes from shown to hidden, so there is one object signal, although the group value
    // is 0. A listener that needs to hear about the grid has to use the object signal, since the
    // group value says nothing about which object it was.
    s.render.setRenderObjectVisible(dynamic_cast<GridRenderObject*>(s.render.displayAid(RenderObjectType::Grid)), false);
    EXPECT_EQ(s.groupSignals, std::vector<VisibilityGroups>{0});
    EXPECT_EQ(s.objectSignals.size(), 1u);

    s.clearSignals();
    s.render.setRenderObjectVisible(nullptr, true);
    EXPECT_TRUE(s.objectSignals.empty());
    EXPECT_TRUE(s.groupSignals.empty());

    // The kinds' bits.
    const std::vector<std::pair<int, unsigned>> bits = {
        {RenderObjectType::Grid, 0},        {RenderObjectType::BoundingBox, 0},       {RenderObjectType::Camera, 0},
        {RenderObjectType::PointCloud, 2},  {RenderObjectType::StereoPointCloud, 4},  {RenderObjectType::StereoMesh, 8},
        {RenderObjectType::StereoTexturedMesh, 16}, {RenderObjectType::KeyPointsTracker, 0},
        {RenderObjectType::ControlPoints, 0}, {RenderObjectType::Distances, 0},     {RenderObjectType::Ghost, 0},
        {RenderObjectType::DrawingElement, 32}, {RenderObjectType::PointCloudAlign, 0}};
    // The values are single bits, so they can be combined in one number. The show-only operations
    // tested below announce a kind's bit with 1 added, for example 2 + 1 = 3 for the sparse clouds
    // and 32 + 1 = 33 for the drawing elements.
    for (const auto& [kind, bit] : bits)
        EXPECT_EQ(VisibilityGroup::ofKind(kind), bit) << "kind " << kind;
}

// The show-only operations: what stays visible, which signals come, and
// the cameras shown whatever their flag says.
TEST(RenderDocumentDisplay, ShowOnlyKeepsCamerasAndGhosts)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    const WorkspacePointCloudPtr sparseA = displaySparseCloud("Sparse A", Eigen::Vector3d::Zero());
    const WorkspacePointCloudPtr sparseB = displaySparseCloud("Sparse B", Eigen::Vector3d::UnitX());
    addPointCloud(s.document, sparseA);
    addPointCloud(s.document, sparseB);
    const WorkspaceStereoMeshPtr mesh = displayMesh("Surface");
    addStereoMesh(s.document, mesh);
    const WorkspaceStereoPointCloudPtr dense = displayDenseCloud("Dense");
    addStereoPointCloud(s.document, dense);
    // Has to be registered before the camera is added to the document, since that is when its
    // render object is created. The cast in the lambda makes its return type the base class
    // pointer. The bare camera below has no calibration or points, and the plain object made here
    // reads no more than its name.
    s.render.scene().setRenderObjectCreator(WorkspaceObject::Camera, [](const WorkspaceObject& element) {
        return static_cast<AbstractRenderObject*>(
            new DisplayTestObject(RenderObjectType::Camera, element.toCamera()->getName()));
    });
    const WorkspaceCameraPtr camera(
        new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0));
    camera->setName("Camera 1");
    addCamera(s.document, camera);
    AbstractRenderObject* cameraObject = s.render.scene().renderObject(WorkspaceObject(camera));
    ASSERT_NE(cameraObject, nullptr);
    DisplayTestObject* ghost = s.addObject(RenderObjectType::Ghost, "Preview");
    DisplayTestObject* drawing = s.addObject(RenderObjectType::DrawingElement, "Drawing");
    AbstractRenderObject* meshObject = s.render.scene().stereoMeshRenderObject(mesh.get());
    AbstractRenderObject* denseObject = s.render.scene().stereoPointCloudRenderObject(dense.get());
    AbstractRenderObject* sparseObjectA = s.render.scene().pointCloudRenderObject(sparseA.get());
    AbstractRenderObject* sparseObjectB = s.render.scene().pointCloudRenderObject(sparseB.get());
    auto* grid = dynamic_cast<GridRenderObject*>(s.render.displayAid(RenderObjectType::Grid));
    ASSERT_TRUE(meshObject && denseObject && sparseObjectA && sparseObjectB && grid);
    // Collects the visible objects of the whole scene, so comparing with an expected set finds an
    // object wrongly left visible as well as one wrongly hidden. A set is used because the order
    // in which the scene lists its objects has no meaning here.
    auto visibleNow = [&] {
        std::set<AbstractRenderObject*> visible;
        for (AbstractRenderObject* o : s.render.scene().renderObjects())
            if (o->isVisible())
                visible.insert(o);
        return visible;
    };

    // Null: only cameras and ghosts, no extra group signal.
    s.clearSignals();
    // With no object to show, the call still goes through the scene's objects one by one, and each
    // gives one group signal whether or not it changed. That is why the number of signals equals
    // the number of objects.
    s.render.showOnly(nullptr);
    EXPECT_EQ(visibleNow(), (std::set<AbstractRenderObject*>{cameraObject, ghost}));
    EXPECT_EQ(s.groupSignals.size(), std::size_t(s.render.scene().renderObjects().size()));

    s.clearSignals();
    // The object to be shown is announced last, so the final group value is the mesh's own bit, 8.
    // Here it comes without the added 1 that the show-only operation for a whole kind sends.
    s.render.showOnly(meshObject);
    EXPECT_EQ(visibleNow(), (std::set<AbstractRenderObject*>{cameraObject, ghost, meshObject}));
    ASSERT_FALSE(s.groupSignals.empty());
    EXPECT_EQ(s.groupSignals.back(), 8u);

    // The sparse clouds through the per-object signals, one pair per
    // changed object, then 3.
    s.clearSignals();
    // The count of three relies on the step before, which left the mesh as the only visible object
    // apart from the camera and the ghost. Two clouds appear and one mesh disappears; everything
    // else keeps its state and sends no object signal. Another starting state would give another
    // number.
    s.render.showOnlyKind(RenderObjectType::PointCloud);
    EXPECT_EQ(visibleNow(), (std::set<AbstractRenderObject*>{cameraObject, ghost, sparseObjectA, sparseObjectB}));
    EXPECT_EQ(s.objectSignals.size(), 3u) << "the two clouds shown, the mesh hidden";
    EXPECT_EQ(s.groupSignals.back(), 3u);
    EXPECT_EQ(s.groupSignals.size(), std::size_t(s.render.scene().renderObjects().size()) + 1);

    // The other kinds: no per-object signals, one group value.
    const std::vector<std::tuple<int, AbstractRenderObject*, unsigned>> kinds = {
        {RenderObjectType::StereoPointCloud, denseObject, 5},
        {RenderObjectType::StereoMesh, meshObject, 9},
        {RenderObjectType::DrawingElement, drawing, 33},
        {RenderObjectType::StereoTexturedMesh, nullptr, 17},
    };
    // These kinds are switched without going through the signalling call for single objects, so a
    // listener gets one value for the whole operation. The textured meshes come last and have no
    // object in the document: the request still hides the rest and still announces 16 + 1 = 17.
    for (const auto& [kind, shown, value] : kinds) {
        s.clearSignals();
        s.render.showOnlyKind(kind);
        std::set<AbstractRenderObject*> expected{cameraObject, ghost};
        if (shown)
            expected.insert(shown);
        EXPECT_EQ(visibleNow(), expected) << "group " << value;
        EXPECT_TRUE(s.objectSignals.empty());
        EXPECT_EQ(s.groupSignals, std::vector<VisibilityGroups>{value});
    }

    // Hidden cameras come back with a kind, the flag stays.
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::cameras, false));
    // Switching the option off hides the camera at once. The show-only operation that follows
    // shows it again without touching the option, so the flag and the actual visibility may
    // disagree afterwards. Code that needs to know whether a camera is drawn has to ask the
    // object.
    EXPECT_FALSE(cameraObject->isVisible());
    EXPECT_FALSE(*s.render.displayOptions().cameras);
    s.render.showOnlyKind(RenderObjectType::StereoMesh);
    EXPECT_TRUE(cameraObject->isVisible());
    EXPECT_FALSE(*s.render.displayOptions().cameras);
    EXPECT_FALSE(grid->isVisible());

    // Best available: the mesh is the most processed kind here.
    s.render.showBestAvailableObjects(true);
    EXPECT_TRUE(meshObject->isVisible());
    EXPECT_FALSE(denseObject->isVisible());
}

// Clearing the project after a view of one object alone draws the grid of
// an empty start again; a grid switched off in the settings stays off.
TEST(RenderDocumentDisplay, ClearingTheProjectDrawsTheGridAsAtTheStart)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    for (const bool showGrid : {true, false}) {
        SCOPED_TRACE(showGrid ? "grid shown" : "grid switched off");
        DisplayScene s;
        ASSERT_TRUE(s.available);
        // Pure red makes the grid's lines countable in the picture. Both settings are changed
        // after the scene is up, so they reach the grid through the subscribed watchers and not
        // through the start-up.
        s.settings.setValue("Rendering", "GridColor", std::string("#FF0000"));
        s.settings.setValue("Rendering", "ShowGrid", showGrid);
        auto* grid = dynamic_cast<GridRenderObject*>(s.render.displayAid(RenderObjectType::Grid));
        ASSERT_NE(grid, nullptr);
        // Plain lines, away from the logo square at the centre.
        const RenderingTest::GrabCamera view = displayCameraAbove(Eigen::Vector3d(200.0, 200.0, 0.0), 60.0);
        // At the default size the grid reaches from -400 to 400 in both directions and the logo
        // square from -60 to 60. The point (200, 200) under the camera is thus on the grid but
        // well outside the square, and the count does not depend on the grid's style.
        auto gridPixels = [&] {
            const VeskTest::Picture shot =
                VeskTest::Picture::madeByTheAction(RenderingTest::grabFrame(*s.render.ogreScene(), view));
            return VeskTest::countNear(shot, shot.image().rect(), Qt::red);
        };
        EXPECT_EQ(grid->isVisible(), showGrid);
        const int atStart = showGrid ? gridPixels() : 0;
        if (showGrid)
            EXPECT_GT(atStart, 1000);

        // The cloud lies under the same camera, and showing it alone is what hides the grid.
        // Without this step, the check after the cleanup would pass even if the cleanup left the
        // grid's visibility alone.
        addPointCloud(s.document, displaySparseCloud("Tie points", Eigen::Vector3d(200.0, 200.0, 0.0)));
        s.render.showBestAvailableObjects(false);
        EXPECT_FALSE(grid->isVisible());
        s.document.cleanup();
        EXPECT_EQ(grid->isVisible(), showGrid);
        // The count after the cleanup may fall a little short of the first one: with 5000 red
        // pixels at the start, more than 4500 are required. A grid whose flag says visible but
        // whose lines are no longer drawn fails here.
        if (showGrid)
            EXPECT_GT(gridPixels(), atStart * 9 / 10);
    }
}

// With only sparse clouds the best available object is the last of them.
TEST(RenderDocumentDisplay, BestAvailableWithOnlySparseClouds)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    // Checked before any cloud exists. With nothing to choose from, the call must leave all
    // visibility alone, or an empty project would lose its grid.
    s.clearSignals();
    s.render.showBestAvailableObjects(false);
    EXPECT_TRUE(s.groupSignals.empty()) << "an empty project changes nothing";
    const WorkspacePointCloudPtr a = displaySparseCloud("A", Eigen::Vector3d::Zero());
    const WorkspacePointCloudPtr b = displaySparseCloud("B", Eigen::Vector3d::UnitY());
    addPointCloud(s.document, a);
    addPointCloud(s.document, b);
    // First and last refer to the order of this list. With false, the last cloud alone is shown;
    // the later call with true shows the other cloud too, so the argument decides between one
    // object and all of the chosen kind.
    const QList<PointCloudRenderObject*> clouds = s.render.scene().pointCloudRenderObjects(false);
    ASSERT_EQ(clouds.size(), 2);
    s.render.showBestAvailableObjects(false);
    EXPECT_FALSE(clouds.front()->isVisible());
    EXPECT_TRUE(clouds.back()->isVisible());
    s.render.showBestAvailableObjects(true);
    EXPECT_TRUE(clouds.front()->isVisible());
}

// The fixed aids' show state: read back as applied, the label switches
// through the aids' own, and applying the current state changes nothing.
TEST(RenderDocumentDisplay, ShowStateRoundTrips)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    // These two variables hold the state of the label switches. The render document writes them
    // through the first function of each pair and reads them back through the second, so the show
    // state has no copy of its own that could drift from the aid. The two aids below are given no
    // such pair.
    bool names = true, texts = true;
    s.render.setDisplayAid(RenderObjectType::ControlPoints,
                           new DisplayTestObject(RenderObjectType::ControlPoints, "Control Points"),
                           {[&](bool v) { names = v; }, [&] { return names; }});
    s.render.setDisplayAid(RenderObjectType::Distances, new DisplayTestObject(RenderObjectType::Distances, "Distances"),
                           {[&](bool v) { texts = v; }, [&] { return texts; }});
    s.render.setDisplayAid(RenderObjectType::KeyPointsTracker,
                           new DisplayTestObject(RenderObjectType::KeyPointsTracker, "Key Points"));
    s.render.setDisplayAid(RenderObjectType::BoundingBox,
                           new DisplayTestObject(RenderObjectType::BoundingBox, "Bounding Box"));

    const RenderDocumentShowState all = s.render.displayOptions().showState();
    EXPECT_EQ(all, RenderDocumentShowState());
    // The first two states are exact opposites, so each of the eight flags is seen both on and
    // off, and two flags mixed up with each other would be noticed. The last state switches
    // everything off, which is what the checks of the label variables after the loop rely on.
    const std::vector<RenderDocumentShowState> states = {
        {false, true, true, false, true, false, true, false},
        {true, false, false, true, false, true, false, true},
        {false, false, false, false, false, false, false, false},
    };
    for (const RenderDocumentShowState& state : states) {
        s.clearSignals();
        s.render.setDisplayOptions(DisplayOptions::showing(state));
        EXPECT_EQ(s.render.displayOptions().showState(), state);
        // Applying options is silent, unlike showing or hiding an object through the render
        // document. Code that has to follow visibility cannot rely on the visibility signals for
        // this path.
        EXPECT_TRUE(s.groupSignals.empty() && s.objectSignals.empty()) << "applying emits nothing";
        s.render.setDisplayOptions(DisplayOptions::showing(s.render.displayOptions().showState()));
        EXPECT_EQ(s.render.displayOptions().showState(), state);
    }
    EXPECT_FALSE(names);
    EXPECT_FALSE(texts);

    // The aids survive clearing the scene and stay reachable.
    s.render.clearScene();
    // The fixed aids belong to the render document and not to the project, so clearing must leave
    // them both registered as aids and findable in the scene by name. Dropping them would leave
    // the display options with nothing to act on.
    EXPECT_NE(s.render.displayAid(RenderObjectType::ControlPoints), nullptr);
    EXPECT_NE(s.render.scene().renderObject("Grid"), nullptr);
    EXPECT_NE(s.render.scene().renderObject("Key Points"), nullptr);
}

// Each display mode reaches every mesh, dense cloud and textured mesh (the
// uniform colours and the volume only meshes and clouds), new ones start in
// it, and the uniform palette numbers the objects by map order.
TEST(RenderDocumentDisplay, DisplayModesReachEveryObject)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    // One mesh more than the palette has colours, so the numbering has to wrap: the mesh with
    // index 20 gets colour 20 % 20 = 0 again. The dense clouds are counted separately and also
    // start at colour 0.
    for (int i = 0; i < 21; ++i)
        addStereoMesh(s.document, displayMesh("Mesh " + std::to_string(i)));
    addStereoPointCloud(s.document, displayDenseCloud("Dense 0"));
    addStereoPointCloud(s.document, displayDenseCloud("Dense 1"));
    addStereoTexturedMesh(s.document, displayTexturedMesh("Textured 0"));
    const auto meshes = s.render.scene().stereoMeshRenderObjects(false);
    const auto clouds = s.render.scene().stereoPointCloudRenderObjects(false);
    ASSERT_EQ(meshes.size(), 21);
    ASSERT_EQ(clouds.size(), 2);
    ASSERT_EQ(s.render.scene().stereoTexturedMeshRenderObjects(false).size(), 1);

    // An options value made this way carries one field, and the fields left unset keep their
    // current state. Callers can therefore change one mode without reading and writing back the
    // others.
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::uniformColours, true));
    EXPECT_TRUE(*s.render.displayOptions().uniformColours);
    for (int i = 0; i < meshes.size(); ++i) {
        EXPECT_TRUE(meshes[i]->isUniformColorEnabled());
        EXPECT_EQ(meshes[i]->uniformColour(), RenderScene::paletteColour(i % 20)) << "mesh " << i;
    }
    EXPECT_EQ(meshes[20]->uniformColour(), RenderScene::paletteColour(0));
    EXPECT_EQ(clouds[0]->uniformColour(), RenderScene::paletteColour(0));
    EXPECT_EQ(clouds[1]->uniformColour(), RenderScene::paletteColour(1));
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::uniformColours, false));
    for (auto* m : meshes)
        EXPECT_FALSE(m->isUniformColorEnabled());
    for (auto* c : clouds)
        EXPECT_FALSE(c->isUniformColorEnabled());

    // One row describes a mode: how to set it, how to read the document's flag, and how to ask an
    // object of each kind. The functions are separate because the flag and the objects could
    // disagree. A null function marks a kind that the mode is not checked on, and the loop tests
    // for it before calling.
    struct Mode {
        const char* name;
        std::function<void(bool)> set;
        std::function<bool()> flag;
        std::function<bool(StereoMeshRenderObject*)> mesh;
        std::function<bool(StereoPointCloudRenderObject*)> cloud; // null: clouds untouched
        // Null: textured meshes untouched.
        std::function<bool(StereoTexturedMeshRenderObject*)> textured;
    };
    const std::vector<Mode> modes = {
        {"colour", [&](bool v) { s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::meshColours, v)); },
         [&] { return *s.render.displayOptions().meshColours; }, [](auto* m) { return m->isMeshColorEnabled(); },
         [](auto* c) { return c->isColorEnabled(); }, [](auto* t) { return t->isColorEnabled(); }},
        {"wireframe", [&](bool v) { s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::wireframe, v)); },
         [&] { return *s.render.displayOptions().wireframe; }, [](auto* m) { return m->isWireframeEnabled(); }, nullptr,
         [](auto* t) { return t->isWireframeEnabled(); }},
        {"lighting", [&](bool v) { s.render.setLightingEnabled(v); }, [&] { return *s.render.displayOptions().lighting; },
         [](auto* m) { return m->isLightingEnabled(); }, [](auto* c) { return c->isLightingEnabled(); },
         [](auto* t) { return t->isLightingEnabled(); }},
        {"volume", [&](bool v) { s.render.setShowMeshVolume(v); }, [&] { return *s.render.displayOptions().meshVolumes; },
         [](auto* m) { return m->isVolumeVisible(); }, nullptr, nullptr},
    };
    for (const Mode& mode : modes) {
        // Going on, off and on again gives at least two real changes whatever the mode was at
        // first. It also ends with the mode on, which the mesh added afterwards depends on. The
        // earlier modes stay on while the later ones are tested.
        for (bool v : {true, false, true}) {
            mode.set(v);
            EXPECT_EQ(mode.flag(), v) << mode.name;
            // The list is fetched anew each time, because every mode but the volume adds one more
            // mesh at its end. Those meshes then have to follow the later modes as well.
            for (auto* m : s.render.scene().stereoMeshRenderObjects(false))
                EXPECT_EQ(mode.mesh(m), v) << mode.name << " on " << m->name();
            if (mode.cloud)
                for (auto* c : s.render.scene().stereoPointCloudRenderObjects(false))
                    EXPECT_EQ(mode.cloud(c), v) << mode.name << " on " << c->name();
            if (mode.textured)
                for (auto* t : s.render.scene().stereoTexturedMeshRenderObjects(false))
                    EXPECT_EQ(mode.textured(t), v) << mode.name << " on " << t->name();
        }
        // A mesh added now starts in the mode (the volume is not kept).
        if (std::string(mode.name) != "volume") {
            const WorkspaceStereoMeshPtr late = displayMesh(std::string("Late ") + mode.name);
            addStereoMesh(s.document, late);
            EXPECT_TRUE(mode.mesh(s.render.scene().stereoMeshRenderObject(late.get()))) << mode.name;
        }
    }
}

// The document's rendering reference system reaches the view whenever it
// changes, drawn relative to the one a new project starts with (for Z up a
// quarter turn about x), which draws the project as it is: a surface at map
// coordinates, fitted to the view as a loaded model is (ten times its size,
// its centre at the origin), is drawn there and not at its coordinates.
TEST(RenderDocumentDisplay, RenderingReferenceSystem)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
    OgreScene& scene = *s.render.ogreScene();
    // With no reference system set by the project, coordinates are drawn unchanged. This is the
    // base for the next check, in which the surface lies millions of units away from the camera.
    EXPECT_TRUE(scene.worldTransform().isApprox(Eigen::Matrix4d::Identity(), 1e-12)) << scene.worldTransform();

    const Eigen::Vector3d site(500000.25, 5000000.5, 300.0);
    addStereoMesh(s.document, displayMesh("Surface", 0, 255, 0, site));
    const RenderingTest::GrabCamera view = displayCameraAbove(Eigen::Vector3d(0.0, 4.0, 0.0), 40.0);
    // Looks at exactly one pixel, without a neighbourhood, so the points given to it have to lie
    // inside the picture and away from the surface's edges.
    auto greenAt = [&](const Eigen::Vector3d& p) {
        const QImage image = RenderingTest::grabFrame(scene, view);
        const Eigen::Vector2d pixel = view.project(p);
        return displayIsGreen(image.pixel(int(pixel.x()), int(pixel.y())));
    };
    EXPECT_FALSE(greenAt(Eigen::Vector3d(0.0, 3.0, 0.0))) << "at its map coordinates, far from the view";

    const double scale = 10.0, h = std::sqrt(0.5);
    // Eigen's constructor takes w first, while the document takes x, y, z, w, so the same rotation
    // of -90 degrees about x is written in two orders. Swapping them would give a different
    // rotation.
    const Eigen::Quaterniond start(h, -h, 0.0, 0.0); // the Z-up start: x, y, z, w = -h, 0, 0, h
    // The document maps p to R(s p) + t. With t = -R(s site), this becomes R(s (p - site)), so the
    // site lands on the origin. Drawing relative to the starting rotation R takes R away again and
    // leaves s (p - site): the point one unit above the site in y ends at (0, 10, 0).
    const Eigen::Vector3d t = start * (-scale * site);
    s.document.setRenderingReferenceSystem({t.x(), t.y(), t.z()}, scale, {-h, 0.0, 0.0, h});
    const Eigen::Affine3d world(scene.worldTransform());
    // The scaled coordinates reach 5e7, where neighbouring doubles are about 7e-9 apart. A limit
    // of 1e-6 allows for that rounding, while single precision, with steps of 4 at this size,
    // could not meet it.
    EXPECT_LT((world * site - Eigen::Vector3d::Zero()).norm(), 1e-6) << (world * site).transpose();
    EXPECT_LT((world * (site + Eigen::Vector3d(0.0, 1.0, 0.0)) - Eigen::Vector3d(0.0, scale, 0.0)).norm(), 1e-6);
    // After the fit the triangle has the corners (-10, 0), (10, 0) and (0, 10). The point (0, 3)
    // is well inside, and (0, 11) is just beyond the tip, so a wrong scale, a wrong rotation or a
    // missing shift makes one of the two checks fail.
    EXPECT_TRUE(greenAt(Eigen::Vector3d(0.0, 3.0, 0.0))) << "inside the fitted surface";
    EXPECT_FALSE(greenAt(Eigen::Vector3d(0.0, 11.0, 0.0))) << "beyond its tip";
}

// One announcement per call: a display mode whenever it is set (the
// WorkspaceView switches included), several fields at once together.
TEST(RenderDocumentDisplay, DisplayModesAnnounceOncePerCall)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    struct Seen {
        bool lighting, volume, confidence, wireframe;
    };
    std::vector<Seen> seen;
    // The options are read inside the handler, so each record shows what a listener would see at
    // that moment. If the announcement came before the options were stored, the records would lag
    // one step behind.
    QObject::connect(&s.render, &RenderDocument::displayOptionsChanged, [&] {
        const DisplayOptions d = s.render.displayOptions();
        seen.push_back({*d.lighting, *d.meshVolumes, d.confidenceColours->enabled, *d.wireframe});
    });
    s.render.setLightingEnabled(true);
    s.render.setShowMeshVolume(true);
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::confidenceColours, ConfidenceColours{true}));
    s.render.setLightingEnabled(true);
    // Two fields in one value give one announcement that already shows both changes. The volume
    // and the confidence colours are left unset and stay on, as the last record shows.
    DisplayOptions both;
    both.lighting = false;
    both.wireframe = true;
    s.render.setDisplayOptions(both);
    ASSERT_EQ(seen.size(), 5u);
    // Turns a record into a list of booleans that the test macros can compare and print, in the
    // order lighting, volume, confidence, wireframe.
    auto at = [&](std::size_t i) {
        return std::vector<bool>{seen[i].lighting, seen[i].volume, seen[i].confidence, seen[i].wireframe};
    };
    EXPECT_EQ(at(0), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(at(1), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(at(2), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(at(3), (std::vector<bool>{true, true, true, false})) << "set again: applied and announced";
    EXPECT_EQ(at(4), (std::vector<bool>{false, true, true, true}));
}

// Confidence colouring reaches every dense cloud with its range, switches
// to the dense clouds when all are hidden, and reaches clouds added later.
TEST(RenderDocumentDisplay, ConfidenceColouring)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    addStereoPointCloud(s.document, displayDenseCloud("Dense 0"));
    addStereoPointCloud(s.document, displayDenseCloud("Dense 1"));
    const WorkspaceStereoMeshPtr mesh = displayMesh("Surface");
    addStereoMesh(s.document, mesh);
    const auto clouds = s.render.scene().stereoPointCloudRenderObjects(false);
    ASSERT_EQ(clouds.size(), 2);

    // One visible: no visibility changes.
    clouds[0]->setVisible(false);
    // One dense cloud and the mesh are still visible here. The hidden cloud takes the mode and the
    // range too, so it looks right as soon as it is shown, but colouring alone does not bring it
    // back.
    s.clearSignals();
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::confidenceColours, ConfidenceColours{true, 0.25f, 0.75f}));
    EXPECT_TRUE(s.groupSignals.empty());
    EXPECT_FALSE(clouds[0]->isVisible());
    for (auto* c : clouds) {
        EXPECT_TRUE(c->colorMode());
        EXPECT_EQ(c->rangeLow(), 0.25f);
        EXPECT_EQ(c->rangeHigh(), 0.75f);
    }

    // All hidden: the dense clouds are shown alone.
    for (auto* c : clouds)
        c->setVisible(false);
    // With both dense clouds hidden, the new colouring would have nothing to show. The call
    // therefore acts like showing the dense clouds alone: the same group value, 4 + 1 = 5, and the
    // mesh is hidden. A range that is not given covers all finite float values, so no confidence
    // value is cut off.
    s.clearSignals();
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::confidenceColours, ConfidenceColours{true}));
    EXPECT_EQ(s.groupSignals, std::vector<VisibilityGroups>{5});
    for (auto* c : clouds) {
        EXPECT_TRUE(c->isVisible());
        EXPECT_EQ(c->rangeLow(), -std::numeric_limits<float>::max());
        EXPECT_EQ(c->rangeHigh(), std::numeric_limits<float>::max());
    }
    EXPECT_FALSE(s.render.scene().stereoMeshRenderObject(mesh.get())->isVisible());

    // The clouds are visible at this point, so this call changes the range and no visibility. The
    // cloud added next has to pick up both the mode and the limits from the document, not the open
    // default range.
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::confidenceColours, ConfidenceColours{true, 0.5f, 0.6f}));
    const WorkspaceStereoPointCloudPtr late = displayDenseCloud("Late");
    addStereoPointCloud(s.document, late);
    StereoPointCloudRenderObject* lateObject = s.render.scene().stereoPointCloudRenderObject(late.get());
    ASSERT_NE(lateObject, nullptr);
    EXPECT_TRUE(lateObject->colorMode());
    EXPECT_EQ(lateObject->rangeLow(), 0.5f);
    EXPECT_EQ(lateObject->rangeHigh(), 0.6f);

    s.render.clearScene();
    // Clearing the scene also ends the confidence colouring, so the next project does not start in
    // a mode chosen for this one's data.
    EXPECT_FALSE(s.render.displayOptions().confidenceColours->enabled);
}

// Drawn: the mesh's own colour, its uniform colour, and wireframe leaving
// the triangle's inside empty.
TEST(RenderDocumentDisplay, DisplayModesInPixels)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
    addStereoMesh(s.document, displayMesh("Surface", 0, 255, 0));
    const RenderingTest::GrabCamera view = displayCameraAbove(Eigen::Vector3d(0.0, 0.4, 0.0), 3.0);
    // At y = 0.3 the triangle reaches from x = -0.7 to 0.7, so the pixel is far from the edges.
    // That keeps the filled checks free of edge blending and the wireframe check free of the lines
    // themselves.
    const Eigen::Vector2d inside = view.project(Eigen::Vector3d(0.0, 0.3, 0.0));
    auto pixel = [&] {
        const QImage image = RenderingTest::grabFrame(*s.render.ogreScene(), view);
        return image.pixel(int(inside.x()), int(inside.y()));
    };
    EXPECT_TRUE(displayIsGreen(pixel())) << std::hex << pixel();
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::uniformColours, true));
    // The mesh is the first and only one, so it takes palette colour 0. Palette components run
    // from 0 to 1 and pixels from 0 to 255, and the tolerance of 3 covers the rounding between the
    // two.
    const QRgb uniform = pixel();
    const Ogre::ColourValue first = RenderScene::paletteColour(0);
    EXPECT_NEAR(qRed(uniform), first.r * 255, 3);
    EXPECT_NEAR(qGreen(uniform), first.g * 255, 3);
    EXPECT_NEAR(qBlue(uniform), first.b * 255, 3);
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::uniformColours, false));
    // The uniform colour is switched off first, so that a filled triangle would be bright green
    // here. A low green value then means that the inside is really not filled.
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::wireframe, true));
    EXPECT_LT(qGreen(pixel()), 60) << "inside a wireframe triangle is the background";
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::wireframe, false));
    EXPECT_TRUE(displayIsGreen(pixel()));
}

// A changed Rendering setting takes effect at once: point sizes (hidden
// clouds too), grid colour and visibility, the background with its fog,
// and the overlay switches.
TEST(RenderingSettings, ChangedSettingTakesEffect)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    const WorkspacePointCloudPtr cloud = displaySparseCloud("Tie points", Eigen::Vector3d::Zero());
    addPointCloud(s.document, cloud);
    addStereoPointCloud(s.document, displayDenseCloud("Dense"));
    PointCloudRenderObject* sparse = s.render.scene().pointCloudRenderObject(cloud.get());
    // Hidden before the size changes, so the next check fails if the setting is passed on to
    // visible clouds alone. Such a cloud would come back later with the old size.
    sparse->setVisible(false);

    s.settings.setValue("Rendering", "PointCloudPointSize", 4.0);
    EXPECT_EQ(sparse->pointSize(), 4.0);
    s.settings.setValue("Rendering", "StereoPointCloudPointSize", 3.0);
    EXPECT_EQ(s.render.scene().stereoPointCloudRenderObjects(false).front()->pointSize(), 3.0);

    // A new point budget rebuilds the densification chunks.
    StereoPointCloudRenderObject* dense = s.render.scene().stereoPointCloudRenderObjects(false).front();
    dense->setVisible(true);
    // Builds the first chunk so that it is clean. The assertion after it matters: without a clean
    // chunk, the dirty flag seen after the settings change would prove nothing.
    dense->updateDensification(true, true, 1);
    ASSERT_FALSE(dense->isChunkDirty(0));
    s.settings.setValue("Rendering", "MaxNumberOfPoints", 6e6);
    EXPECT_TRUE(dense->isChunkDirty(0));

    auto* grid = dynamic_cast<GridRenderObject*>(s.render.displayAid(RenderObjectType::Grid));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->colour(), RenderingSettingsListener::colourOf(QString("#666666")));
    // Colours are stored as text and may use capital or small letters. The two values differ in
    // every channel but blue and alpha, so the second check cannot pass on the first one's result.
    s.settings.setValue("Rendering", "GridColor", std::string("#FF0000"));
    EXPECT_EQ(grid->colour(), Ogre::ColourValue(1, 0, 0, 1));
    s.settings.setValue("Rendering", "GridColor", std::string("#00ff00"));
    EXPECT_EQ(grid->colour(), Ogre::ColourValue(0, 1, 0, 1));
    s.clearSignals();
    s.settings.setValue("Rendering", "ShowGrid", false);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_EQ(s.groupSignals, std::vector<VisibilityGroups>{0});

    // The fog follows the grid size read at that moment.
    s.settings.setValue("Rendering", "GridSize", 20.0);
    // The fog starts at 5 times the grid size and ends at 7.5 times: 100 and 150 for size 20, then
    // 250 and 375 for size 50. It is checked after the background colour is set, so the grid size
    // has to be stored first for its new value to be used.
    s.settings.setValue("Rendering", "ViewportBackgroundColor", std::string("#FF0000"));
    EXPECT_EQ(s.render.ogreScene()->sceneManager()->getFogStart(), 100.0f);
    EXPECT_EQ(s.render.ogreScene()->sceneManager()->getFogEnd(), 150.0f);
    s.settings.setValue("Rendering", "GridSize", 50.0);
    s.settings.setValue("Rendering", "ViewportBackgroundColor", std::string("#FFFFFF"));
    Ogre::SceneManager* manager = s.render.ogreScene()->sceneManager();
    EXPECT_EQ(manager->getFogMode(), Ogre::FOG_LINEAR);
    EXPECT_EQ(manager->getFogStart(), 250.0f);
    EXPECT_EQ(manager->getFogEnd(), 375.0f);
    EXPECT_EQ(manager->getFogColour(), Ogre::ColourValue::White);
    EXPECT_EQ(s.view.viewport->getBackgroundColour(), Ogre::ColourValue::White);
    // A project box larger than the grid (a survey kept in its map units)
    // takes the fog out with it, in the same colour; a small box gives the
    // grid's back.
    WorkspaceBox site;
    // The half extents give a diagonal of about 500.4, so the fog runs from about 2502 to 3753
    // instead of from 250 to 375. With the grid's distances, much of such a project would vanish
    // in the background colour. The small box set below has a diagonal of about 4.6, and the grid
    // decides again.
    site.centre = Eigen::Vector3d(6287613.0, 1839245.0, 3346.0);
    site.halfExtents = Eigen::Vector3d(200.0, 150.0, 10.0);
    s.document.setWorkspaceBox(site);
    const double diagonal = 2.0 * site.halfExtents.norm();
    EXPECT_FLOAT_EQ(manager->getFogStart(), float(5.0 * diagonal));
    EXPECT_FLOAT_EQ(manager->getFogEnd(), float(7.5 * diagonal));
    EXPECT_EQ(manager->getFogColour(), Ogre::ColourValue::White);
    site.halfExtents = Eigen::Vector3d(2.0, 1.0, 0.5);
    s.document.setWorkspaceBox(site);
    EXPECT_EQ(manager->getFogStart(), 250.0f);
    EXPECT_EQ(manager->getFogEnd(), 375.0f);

    // The position 7 reaches the view as corner 2, so the view is not given the stored number
    // unchanged. Both lists are compared from their beginning, which also shows that the view got
    // no overlay call before these settings were changed.
    s.settings.setValue("Rendering", "ShowRefSystemOverlay", false);
    s.settings.setValue("Rendering", "RefSystemOverlayPosition", 1);
    s.settings.setValue("Rendering", "RefSystemOverlayPosition", 7);
    EXPECT_EQ(s.view.overlayVisible, std::vector<bool>{false});
    EXPECT_EQ(s.view.overlayCorners, (std::vector<int>{1, 2}));
}

// The keys of the box, the cameras, the control points, the distances and
// the ghosts reach those objects at once, colours given as text.
TEST(RenderingSettings, ObjectKeysReachTheirObjects)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    // An oriented camera, drawn by the document.
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    // Both focal lengths are 100 and the principal point is (50, 40), the middle of the image of
    // 100 by 80 pixels set below. This camera gets the document's own render object, whose pyramid
    // the settings act on.
    Eigen::MatrixXd k(3, 3);
    k << 100, 0, 50, 0, 100, 40, 0, 0, 1;
    calibration->setK(k);
    VeskCore::Pointer0<DozuViD::Camera> engine(new DozuViD::Camera);
    engine->setImagePath("settings.jpg", 100, 80);
    engine->setCalibration(calibration);
    // Static, so the cloud lasts until the program ends and outlives the scene, whose camera
    // refers to the point added to it.
    static DozuViD::PointCloud seen;
    auto* point = new DozuViD::Point;
    seen.addPoint(point);
    engine->addPoint(point, Eigen::Vector2d::Zero());
    const WorkspaceCameraPtr camera(new WorkspaceCamera(engine, nullptr, 0, 0));
    addCamera(s.document, camera);
    CameraRenderObject* pyramid = s.render.scene().cameraRenderObject(camera.get());
    ASSERT_NE(pyramid, nullptr);
    EXPECT_NEAR(pyramid->pyramidScale(), 0.2, 1e-6) << "the default on creation";
    auto* ghost = new AxisAlignRenderObject("Axis ghost", s.render.ogreScene()->renderFrame(), &s.settings);
    s.render.scene().addGhost(ghost);
    // The box comes from the box editor, while the next two are the aids that the render document
    // installed itself. The test puts none of its own objects in their place, because the settings
    // have to reach the real ones.
    BoundingBoxRenderObject* box = s.render.boxEditor().object();
    auto* points = dynamic_cast<ControlPointsRenderObject*>(s.render.displayAid(RenderObjectType::ControlPoints));
    auto* distances = dynamic_cast<DistancesRenderObject*>(s.render.displayAid(RenderObjectType::Distances));
    ASSERT_TRUE(box && points && distances);

    const Ogre::ColourValue cyan(0, 1, 1, 1);
    // A row with an empty text stores its number, and the others store the text. The last function
    // asks the object itself, since the settings store would return the new value even if nobody
    // had listened.
    struct Case {
        const char* key;
        std::string text;
        double number;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        {"CameraPyramidColor", "#00FFFF", 0, [&] { return pyramid->pyramidColor() == cyan; }},
        {"CameraPyramidApha", "", 0.25, [&] { return pyramid->pyramidAlpha() == 0.25; }},
        {"CameraPyramidScale", "", 0.75, [&] { return pyramid->pyramidScale() == 0.75; }},
        {"BBColor", "#00FFFF", 0, [&] { return box->faceColour() == Ogre::ColourValue(0, 1, 1, 0.3f); }},
        {"BBBorderColor", "#00FFFF", 0, [&] { return box->borderColour() == cyan; }},
        {"ControlPointsColor", "#00FFFF", 0, [&] { return points->color() == cyan; }},
        {"UnstructuredControlPointsColor", "#00FFFF", 0, [&] { return points->unstructuredColor() == cyan; }},
        {"ControlPointsSize", "", 2.5, [&] { return points->size() == 2.5f; }},
        {"ControlPointsTextColor", "#00FFFF", 0, [&] { return points->textColor() == cyan; }},
        {"ControlPointsTextSize", "", 3.5, [&] { return points->textSize() == 3.5f; }},
        {"ControlDistancesColor", "#00FFFF", 0, [&] { return distances->lineColour() == cyan; }},
        {"ControlDistancesTextColor", "#00FFFF", 0, [&] { return distances->textColour() == cyan; }},
        {"ControlDistancesTextSize", "", 4.5, [&] { return distances->textSize() == 4.5f; }},
        {"GhostsAlpha", "", 0.4, [&] { return ghost->alpha() == 0.4; }},
    };
    for (const Case& c : cases) {
        // The object must not have the new value yet, or the check after the change would pass
        // without any effect. As the rows run one after another, this also catches a key that
        // changes the target of a later row too.
        EXPECT_FALSE(c.reached()) << c.key << " before";
        if (c.text.empty())
            s.settings.setValue("Rendering", c.key, c.number);
        else
            s.settings.setValue("Rendering", c.key, c.text);
        EXPECT_TRUE(c.reached()) << c.key;
    }
}

// Plain style with the defaults: 201 lines each way; the logo style opens
// the central square and dots it; other styles draw nothing.
TEST(GridRenderObject, LinesAndLogoSquare)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    // A bare scene without a render document, so nothing but the test itself sets the grid's size
    // and style.
    RenderingTest::StartedScene s;
    ASSERT_TRUE(s.initialised);
    GridRenderObject grid(s.scene);
    grid.setName("Grid");
    EXPECT_EQ(grid.size(), 50.0);
    EXPECT_EQ(grid.spacing(), 4.0);
    EXPECT_EQ(grid.style(), GridRenderObject::Logo);
    s.scene.addRenderObject(&grid);
    Ogre::ManualObject* object = grid.manualObject();
    // Logo: 31 lines of each family split in two, points on the lines
    // inside the square only.
    EXPECT_EQ(gridVertexCount(object, 0), std::size_t(2 * (201 * 2 + 31 * 2)));
    // The second section holds the dots. A line of one family has 3001 of them and a line of the
    // other 3001 - 31 = 2970, which is fewer by exactly the number of lines it crosses.
    EXPECT_EQ(gridVertexCount(object, 1), std::size_t(31 * 3001 + 31 * 2970));

    grid.setStyle(GridRenderObject::Plain);
    // A changed style is redrawn at once, without a call to update, and the section with the dots
    // is gone. What remains is 201 lines in two directions with two vertices each, 804 in all.
    EXPECT_EQ(object->getNumSections(), 1u);
    EXPECT_EQ(gridVertexCount(object, 0), std::size_t(2 * 201 * 2));

    // Equal style and a new size redraw nothing.
    grid.setSize(1.0);
    // A new size is only stored until the next redraw, and setting the style it already has does
    // not cause one, so the old 201 lines are still there. The forced update then draws a grid 16
    // units long with 16 / 4 + 1 = 5 lines each way.
    grid.setStyle(GridRenderObject::Plain);
    EXPECT_EQ(gridVertexCount(object, 0), std::size_t(2 * 201 * 2));
    grid.update(true);
    EXPECT_EQ(gridVertexCount(object, 0), std::size_t(2 * 5 * 2));

    // A number that matches no style is accepted and clears the object instead of keeping the old
    // lines.
    grid.setStyle(7);
    EXPECT_EQ(object->getNumSections(), 0u);

    // Sizes too small for a cell are drawn at the smallest size.
    grid.setStyle(GridRenderObject::Logo);
    grid.setSize(0.1);
    grid.update(true);
    // The limit is applied to the stored size as well, so the getter reports what is drawn and not
    // what was asked for. Two lines each way remain, 8 vertices in all, which still gives the
    // object a finite bounding box.
    EXPECT_EQ(grid.size(), GridRenderObject::kMinimumSize);
    EXPECT_EQ(gridVertexCount(object, 0), std::size_t(2 * 2 * 2));
    EXPECT_EQ(object->getNumSections(), 1u) << "no logo square without a cell";
    EXPECT_TRUE(object->getBoundingBox().isFinite());

    const QImage logo = GridRenderObject::logoImage();
    // The check for a null image is needed beside the next one, because a null image has width and
    // height 0 and would count as square.
    EXPECT_FALSE(logo.isNull());
    EXPECT_EQ(logo.width(), logo.height());
    // The grid lives on the stack and is destroyed before the scene, so it has to be taken out
    // first, or the scene would keep a pointer to a dead object.
    s.scene.removeRenderObject(&grid);
}

// The document's grid: logo style while the workspace is empty.
TEST(GridRenderObject, LogoWhileTheWorkspaceIsEmpty)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DisplayScene s;
    ASSERT_TRUE(s.available);
    auto* grid = dynamic_cast<GridRenderObject*>(s.render.displayAid(RenderObjectType::Grid));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->name(), "Grid");
    EXPECT_EQ(grid->style(), GridRenderObject::Logo);
    EXPECT_TRUE(grid->isVisible());
    const WorkspacePointCloudPtr cloud = displaySparseCloud("Tie points", Eigen::Vector3d::Zero());
    addPointCloud(s.document, cloud);
    // The style follows the contents of the document: the first element switches the logo off, and
    // removing the last one brings it back, without any call on the grid by the test.
    EXPECT_EQ(grid->style(), GridRenderObject::Plain);
    removePointCloud(s.document, cloud);
    EXPECT_EQ(grid->style(), GridRenderObject::Logo);

    // Still drawn after the scene was cleared, in the size of the moment.
    s.settings.setValue("Rendering", "GridSize", 2.0);
    DisplayOptions greenGrid;
    greenGrid.gridColour = Ogre::ColourValue(0, 1, 0, 1);
    s.render.setDisplayOptions(greenGrid);
    s.render.clearScene();
    // The clearing takes over the size stored in the settings above, and the green set through the
    // display options has to survive it. A grid of size 2 is 32 units long, so it is easily seen
    // from a height of 30.
    EXPECT_EQ(grid->size(), 2.0);
    grid->update(true);
    const QImage image = RenderingTest::grabFrame(*s.render.ogreScene(), displayCameraAbove(Eigen::Vector3d::Zero(), 30.0));
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += displayIsGreen(image.pixel(x, y)) ? 1 : 0;
    // Counts green anywhere in the picture: it shows that the grid is drawn, but not where. The
    // positions of the lines are checked in the next test.
    EXPECT_GT(green, 100);
}

// Drawn on its plane where the Eigen projection puts its lines, in the
// other ground plane after the up axis changed, and with the logo square
// open (the dots there in the logo's colours, not the grid's).
TEST(GridRenderObject, DrawnOnItsPlane)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::StartedScene s;
    ASSERT_TRUE(s.initialised);
    SettingsQt settings(false, true);
    // The grid reads the up axis from these settings. They are declared after the scene and so are
    // destroyed before it, which is why the pointer is set back to null at the end.
    s.context.setSettings(&settings);
    GridRenderObject grid(s.scene);
    grid.setName("Grid");
    grid.setColour(Ogre::ColourValue(0, 1, 0, 1));
    grid.setSize(1.0); // 16 long, lines at -8, -4, 0, 4, 8
    grid.setStyle(GridRenderObject::Plain);
    s.scene.addRenderObject(&grid);

    // The vectors u and v span the ground plane, and their cross product is the up axis: x with y
    // gives z, and -x with z gives y. With them, the same line and cell positions can be checked
    // in both planes.
    struct Plane {
        const char* upAxis;
        Eigen::Vector3d u, v, eyeOffset, up;
    };
    const std::vector<Plane> planes = {
        {"Z", Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d(0.3, 0.2, 22.0),
         Eigen::Vector3d::UnitY()},
        {"Y", -Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitZ(), Eigen::Vector3d(0.3, 22.0, 0.2),
         Eigen::Vector3d::UnitZ()},
    };
    for (const Plane& plane : planes) {
        // The axis is stored first and the forced update then rebuilds the lines with it. In the
        // other order, the picture would still show the previous plane.
        settings.setValue("Application", "UpAxis", std::string(plane.upAxis));
        grid.update(true);
        const RenderingTest::GrabCamera view{plane.eyeOffset, RenderingTest::grabLookAt(plane.eyeOffset,
                                                                                          Eigen::Vector3d::Zero(),
                                                                                          plane.up)};
        const QImage image = RenderingTest::grabFrame(s.scene, view);
        // The first numbers are the places of the five lines. The second ones lie between them, at
        // least 1 unit from a crossing, so the green found there belongs to the line being tested
        // and not to one that runs across it.
        for (double a : {-8.0, -4.0, 0.0, 4.0, 8.0})
            for (double t : {-6.0, -2.5, 1.5, 5.0}) {
                EXPECT_TRUE(displayColourNear(image, view.project(plane.u * a + plane.v * t), displayIsGreen))
                    << plane.upAxis << " line along v at " << a << ", " << t;
                EXPECT_TRUE(displayColourNear(image, view.project(plane.u * t + plane.v * a), displayIsGreen))
                    << plane.upAxis << " line along u at " << a << ", " << t;
            }
        // Between the lines: the background.
        const Eigen::Vector2d between = view.project(plane.u * 2.0 + plane.v * 2.0);
        // The point (2, 2) is the middle of a cell, 2 units from the nearest lines. Without this
        // check, a plane filled with green would pass all the others.
        EXPECT_FALSE(displayColourNear(image, between, displayIsGreen)) << plane.upAxis;
    }

    // The logo square (side 2.4 x 50 = 120 at the default size) is open.
    settings.setValue("Application", "UpAxis", std::string("Z"));
    // Setting the size draws nothing by itself; the change from the plain to the logo style does,
    // and it uses the new size and the up axis set just before. With the size set after the style,
    // the square would still have the old size until the next update.
    grid.setSize(50.0);
    grid.setStyle(GridRenderObject::Logo);
    const Eigen::Vector3d eye(0.5, 0.5, 150.0);
    const RenderingTest::GrabCamera view{eye, RenderingTest::grabLookAt(eye, Eigen::Vector3d::Zero(),
                                                                        Eigen::Vector3d::UnitY())};
    const QImage image = RenderingTest::grabFrame(s.scene, view);
    // The grid line x = 0 inside the square is dotted in the logo's
    // colours, outside in the grid's; the square's border is red.
    EXPECT_FALSE(displayColourNear(image, view.project(Eigen::Vector3d(0.0, 20.0, 0.0)), displayIsGreen));
    // The square reaches from -60 to 60, so on the line x = 0 the point at 20 is inside, the one
    // at 80 is outside and the one at 60 is on the border. Finding green at 80 also shows that the
    // line is still drawn and has only been opened in the middle.
    EXPECT_TRUE(displayColourNear(image, view.project(Eigen::Vector3d(0.0, 80.0, 0.0)), displayIsGreen));
    EXPECT_TRUE(displayColourNear(image, view.project(Eigen::Vector3d(0.0, 60.0, 0.0)),
                           [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60; }))
        << "the square's border";
    // The grid leaves the scene while the settings it reads are still attached, and then the
    // context lets go of the settings. Both happen before the local objects are destroyed, in the
    // reverse order of their declaration.
    s.scene.removeRenderObject(&grid);
    s.context.setSettings(nullptr);
}
