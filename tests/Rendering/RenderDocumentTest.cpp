#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// What the document asked of its view, in order.
struct RecordingActiveView : ActiveView {
    void setCameraTarget(const Eigen::Vector3d& p) override { targets.push_back(p); }
    void clearCurrentCamera() override
    {
        // The call is logged before the hook runs, so a hook can already see it in the list. The
        // hook is optional, and calling an empty std::function would throw.
        calls.push_back("clearCurrentCamera");
        if (onClear)
            onClear();
    }
    void resetView() override { calls.push_back("resetView"); }
    void createOverlays() override { calls.push_back("createOverlays"); }
    void setUnit(const std::string& unit) override { units.push_back(unit); }
    std::vector<Eigen::Vector3d> targets;
    std::vector<std::string> calls;
    std::vector<std::string> units;
    // Runs inside clearCurrentCamera, which lets a test look at the state of the scene at that
    // very moment rather than after the removal is finished.
    std::function<void()> onClear;
};

// Counts how often objects of a tag were deleted.
std::map<std::string, int>& documentTestDeletions()
{
    // Created on first use and shared by all tests in the process, so counts add up from one test
    // to the next until someone clears the map.
    static std::map<std::string, int> deletions;
    return deletions;
}

// A render object that draws nothing and reports its deletion. The kind is passed in, so the same
// class can stand for a camera, a ghost or an aligned cloud.
class DeletionCountedObject : public SingleManualObject {
public:
    DeletionCountedObject(int kind, const std::string& name) : SingleManualObject(kind, name) {}
    // The body of this destructor runs before the base class is destroyed, so name() still works
    // here. operator[] starts a missing entry at 0, so the first deletion gives 1 and a double
    // deletion would show as 2.
    ~DeletionCountedObject() override { ++documentTestDeletions()[name()]; }
    void update(bool) override {}
};

// The document, its render document installed as the viewport, OGRE up
// with a hidden window and the resources loaded.
struct DocumentScene {
    explicit DocumentScene(const std::string& pluginFolder = OgreScene::defaultPluginFolder())
    {
        // The order matters: the view and the signal connection must be in place before
        // initializeOgre, or the first initialized signal and the createOverlays call would go
        // unrecorded.
        context.setViewport(&render);
        render.viewport().setActiveView(&view);
        QObject::connect(&render, &RenderDocument::initialized, [this] { ++initialized; });
        // A failed start does not end the set-up. The window and the scene are still asked for, so
        // the failure test covers those two calls as well.
        available = render.initializeOgre(pluginFolder);
        window = render.viewport().createRenderWindow(0, RenderingTest::kGrabWidth, RenderingTest::kGrabHeight);
        render.initializeScene(RenderingTest::programFolder());
    }

    // Members are built in this order and destroyed in reverse. The context takes the addresses of
    // the settings and prompts, the document takes the context, and the render document takes the
    // document. The view stands before the render document, so it outlives the object that holds a
    // pointer to it.
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RecordingActiveView view;
    RenderDocument render{document};
    // Number of initialized signals received so far, not a flag.
    int initialized = 0;
    bool available = false;
    Ogre::RenderWindow* window = nullptr;
};

WorkspacePointCloudPtr documentSparseCloud(const std::string& name, const std::vector<Eigen::Vector3d>& points)
{
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (const Eigen::Vector3d& p : points) {
        auto* point = new DozuViD::Point;
        point->setPosition(p.x(), p.y(), p.z());
        // White points stand out in a grabbed frame, where the drawing tests look for lit blobs.
        point->setColor(255, 255, 255);
        cloud->addPoint(point);
    }
    WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
    element->setName(name);
    return element;
}

WorkspaceStereoMeshPtr documentMesh(const std::string& name)
{
    Eigen::MatrixXd corners(3, 3);
    // Eigen fills the matrix row by row, so the columns read (0,0,0), (1,0,0) and (0,1,0): one
    // small triangle beside the world origin.
    corners << 0, 1, 0, 0, 0, 1, 0, 0, 0;
    VeskBramor::StereoMesh::IndexVector triangle(3);
    triangle << 0, 1, 2;
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(corners, triangle, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
    element->setName(name);
    return element;
}

// Packs a colour as 0xRRGGBB and ignores alpha. Rounding matters because a byte stored as a float
// fraction may come back slightly low: 0x68 is 104, and 104/255 times 255 could be 103.99999,
// which truncation would turn into 103.
std::uint32_t rgbBytesOf(const Ogre::ColourValue& c)
{
    auto byte = [](float v) { return std::uint32_t(std::lround(v * 255.0f)); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

} // namespace

// Before OGRE nothing is drawn; initialized comes once per start; an added
// sparse cloud is drawn where its points project.
TEST(RenderDocument, DrawsTheDocumentsElements)
{
    // Has to come before the fixture, whose constructor starts OGRE and creates a window.
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    ASSERT_NE(s.window, nullptr);
    EXPECT_EQ(s.initialized, 1);
    EXPECT_TRUE(s.prompts.lines.empty());
    // Comparing the whole list also proves that set-up neither reset the view nor cleared a
    // camera.
    EXPECT_EQ(s.view.calls, std::vector<std::string>{"createOverlays"});

    std::vector<Eigen::Vector3d> points;
    // Gives a slanted row from (-1, -0.6, 0) to (1, 0.6, 0). Neighbours are about 0.58 apart,
    // which keeps their blobs separate in the image.
    for (int i = 0; i < 5; ++i)
        points.emplace_back(-1.0 + 0.5 * i, 0.3 * i - 0.6, 0.0);
    const WorkspacePointCloudPtr cloud = documentSparseCloud("Tie points", points);
    addPointCloud(s.document, cloud);
    PointCloudRenderObject* object = s.render.scene().pointCloudRenderObject(cloud.get());
    ASSERT_NE(object, nullptr);
    // The object's name is the element's name with a prefix. Lookup by raw pointer, by this name
    // and by element must all lead to the same object.
    EXPECT_EQ(object->name(), "Point Cloud Tie points");
    EXPECT_EQ(s.render.scene().renderObject("Point Cloud Tie points"), object);
    EXPECT_EQ(s.render.scene().renderObject(WorkspaceObject(cloud)), object);
    object->setPointSize(3.0);
    object->update(false);
    // Grid lines would be lit pixels too and would spoil the blob count.
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
    s.document.setUnitOfMeasurement("m");
    ASSERT_FALSE(s.view.units.empty());
    EXPECT_EQ(s.view.units.back(), "m");

    const Eigen::Vector3d eye(0.2, -2.0, 5.0);
    // The same view both renders the frame and predicts the pixels through project(), so the test
    // compares the renderer with an independent projection.
    const RenderingTest::GrabCamera view{eye, RenderingTest::grabLookAt(eye, Eigen::Vector3d::Zero(),
                                                                        Eigen::Vector3d::UnitZ())};
    const auto blobs = RenderingTest::litBlobCentres(RenderingTest::grabFrame(*s.render.ogreScene(), view));
    // The count is checked first because the nearest-blob search below would not notice stray
    // extra blobs.
    ASSERT_EQ(blobs.size(), points.size());
    for (const Eigen::Vector3d& p : points) {
        // Starts above any possible pixel distance, so the first blob always replaces it. Each
        // point must then have a blob less than one pixel away.
        double nearest = 1e9;
        for (const Eigen::Vector2d& b : blobs)
            nearest = std::min(nearest, (b - view.project(p)).norm());
        EXPECT_LT(nearest, 1.0);
    }
}

// Before OGRE starts there is no scene and elements get no render object.
TEST(RenderDocument, NothingIsDrawnBeforeOgreStarts)
{
    RecordingPrompts prompts;
    // Neither settings nor a display are needed here, because initializeOgre is never called.
    ApplicationContext context(nullptr, nullptr, &prompts);
    WorkspaceDocument document(context);
    RenderDocument render(document);
    EXPECT_EQ(render.ogreScene(), nullptr);
    EXPECT_FALSE(render.isSceneAvailable());
    EXPECT_EQ(render.viewport().createRenderWindow(0, 32, 32), nullptr);
    const WorkspacePointCloudPtr cloud = documentSparseCloud("Cloud", {Eigen::Vector3d::Zero()});
    addPointCloud(document, cloud);
    EXPECT_EQ(render.scene().pointCloudRenderObject(cloud.get()), nullptr);
    EXPECT_TRUE(render.scene().renderObjects().isEmpty());
    // Working before the start is a normal state and gives no warning, unlike a start that was
    // tried and failed.
    EXPECT_TRUE(prompts.lines.empty());
}

// OGRE that cannot start: the critical line, one notice however often it
// is tried, initialized all the same, no window, no scene set-up, and the
// document's work goes on.
TEST(RenderDocument, FailedOgreStartLeavesTheViewUnavailable)
{
    // No display check is needed, since the start is meant to fail. The constructor has already
    // made the first attempt and asked for a window and the scene.
    DocumentScene s("/nonexistent/ogre/plug-ins");
    EXPECT_FALSE(s.available);
    EXPECT_FALSE(s.render.isSceneAvailable());
    EXPECT_EQ(s.render.ogreScene(), nullptr);
    EXPECT_EQ(s.initialized, 1);
    EXPECT_EQ(s.window, nullptr);
    // The second attempt signals initialized again, taking the count from 1 to 2, while the number
    // of notices stays at one.
    EXPECT_FALSE(s.render.initializeOgre("/nonexistent/ogre/plug-ins"));
    EXPECT_EQ(s.initialized, 2);
    ASSERT_EQ(s.prompts.lines.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(s.prompts.lines[0].rfind("warning ", 0), 0u) << s.prompts.lines[0];
    EXPECT_TRUE(s.view.calls.empty()) << "no overlays without a scene";

    const WorkspacePointCloudPtr cloud = documentSparseCloud("Cloud", {Eigen::Vector3d::Zero()});
    addPointCloud(s.document, cloud);
    addStereoMesh(s.document, documentMesh("Mesh"));
    EXPECT_EQ(s.render.scene().pointCloudRenderObject(cloud.get()), nullptr);
    EXPECT_TRUE(s.render.scene().renderObjects().isEmpty());
    // These elements never got render objects, so renaming, changing and cleaning up must all cope
    // with finding none.
    s.document.renameElement(WorkspaceObject(cloud), "Renamed");
    s.document.changeElement(WorkspaceObject(cloud));
    s.document.cleanup();
    EXPECT_EQ(s.document.getNumberOfPointClouds(), 0);
}

// The uniform colour of a new mesh follows its position in the project's
// list: the third FF6800, the 21st FFB300 again; it stays off.
TEST(RenderDocument, MeshColoursCycleThroughThePalette)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    std::vector<WorkspaceStereoMeshPtr> meshes;
    // One mesh more than the 20 colours of the cycle, so that position 20 wraps round to the
    // colour of position 0.
    for (int i = 0; i < 21; ++i) {
        meshes.push_back(documentMesh("Mesh " + std::to_string(i)));
        addStereoMesh(s.document, meshes.back());
    }
    struct Case {
        int position;
        std::uint32_t rgb;
    };
    // Covers the first three positions, the last one before the wrap and the first one after it.
    for (const Case& c : {Case{0, 0xFFB300}, Case{1, 0x803E75}, Case{2, 0xFF6800}, Case{19, 0x232C16},
                          Case{20, 0xFFB300}}) {
        StereoMeshRenderObject* mesh = s.render.scene().stereoMeshRenderObject(meshes[std::size_t(c.position)].get());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(rgbBytesOf(mesh->uniformColour()), c.rgb) << "position " << c.position;
        // The palette colour is assigned even though uniform colouring is off, ready for when it
        // is switched on.
        EXPECT_FALSE(mesh->isUniformColorEnabled());
        EXPECT_TRUE(mesh->isMeshColorEnabled());
        EXPECT_FALSE(mesh->isWireframeEnabled());
    }
    // With false the list holds every mesh object, with true only the visible ones: 21 here, and
    // 20 once one is hidden.
    EXPECT_EQ(s.render.scene().stereoMeshRenderObjects(false).size(), 21);
    s.render.scene().stereoMeshRenderObject(meshes[3].get())->setVisible(false);
    EXPECT_EQ(s.render.scene().stereoMeshRenderObjects(true).size(), 20);
    EXPECT_FALSE(s.render.scene().isRenderObjectVisible(s.render.scene().stereoMeshRenderObject(meshes[3].get())));
    EXPECT_FALSE(s.render.scene().isRenderObjectVisible(nullptr));
}

// The document fits its box to the first sparse cloud: the drawn box
// follows and the camera target moves to it; the second cloud changes
// neither; when the last goes the box is the unit box again and the target
// goes to the origin.
TEST(RenderDocument, FirstSparseCloudFitsTheBox)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    ASSERT_NE(s.render.boxEditor().object(), nullptr);
    // The points span 1 to 3, 1 to 4 and 1 to 5 on the three axes, so the fitted box has a real
    // extent in each direction.
    const WorkspacePointCloudPtr first =
        documentSparseCloud("First", {Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(3, 2, 5), Eigen::Vector3d(2, 4, 3)});
    const WorkspacePointCloudPtr second = documentSparseCloud("Second", {Eigen::Vector3d(9, 9, 9)});
    addPointCloud(s.document, first);
    const WorkspaceBox fitted = s.document.workspaceBox();
    // Without this check the comparisons with the fitted box below could pass even if no fitting
    // took place.
    EXPECT_NE(fitted, WorkspaceBox());
    EXPECT_EQ(s.render.boxEditor().box(), fitted);
    ASSERT_EQ(s.view.targets.size(), 1u);
    EXPECT_LT((s.view.targets[0] - fitted.centre).norm(), 1e-6);
    // The second cloud lies at (9, 9, 9), outside the range of the first, so a new fit would
    // visibly change the box.
    addPointCloud(s.document, second);
    EXPECT_EQ(s.document.workspaceBox(), fitted);
    EXPECT_EQ(s.view.targets.size(), 1u);

    removePointCloud(s.document, second);
    EXPECT_EQ(s.document.workspaceBox(), fitted);
    EXPECT_EQ(s.view.targets.size(), 1u);
    // Only the removal of the last cloud resets the box and sends a second target to the view.
    removePointCloud(s.document, first);
    EXPECT_EQ(s.document.workspaceBox(), WorkspaceBox());
    EXPECT_EQ(s.render.boxEditor().box(), WorkspaceBox());
    ASSERT_EQ(s.view.targets.size(), 2u);
    EXPECT_EQ(s.view.targets[1], Eigen::Vector3d::Zero());
    EXPECT_TRUE(s.render.scene().pointCloudRenderObjects(false).isEmpty());
}

// The project's first geometry sets the render origin near its data, so
// that a cloud at georeferenced coordinates is drawn at its projected
// pixels; later elements leave it, and after the scene is cleared the next
// project's first geometry sets it again.
TEST(RenderDocument, FirstGeometrySetsTheRenderOriginNearTheData)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false));
    // Near 5,000,000 a single-precision float can only step by 0.5, so 5000000.37 would become
    // 5000000.5. Points spaced 0.3 apart in y would then land in the wrong pixels, which is what a
    // render origin close to the data prevents.
    const Eigen::Vector3d geo(5e6 + 0.37, 5e6 - 0.21, 300.13);
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < 5; ++i)
        points.push_back(geo + Eigen::Vector3d(-1.0 + 0.5 * i, 0.3 * i - 0.6, 0.05 * i));
    addPointCloud(s.document, documentSparseCloud("Georeferenced", points));
    // Kept as a copy, so that the later comparison is with the origin as it was after the first
    // element.
    const Eigen::Vector3d origin = s.render.scene().renderOrigin();
    EXPECT_LT((origin - geo).norm(), 2.0) << origin.transpose();

    const Eigen::Vector3d eye = geo + Eigen::Vector3d(0.2, -2.0, 5.0);
    const RenderingTest::GrabCamera view{eye, RenderingTest::grabLookAt(eye, geo, Eigen::Vector3d::UnitZ())};
    const auto blobs = RenderingTest::litBlobCentres(RenderingTest::grabFrame(*s.render.ogreScene(), view));
    ASSERT_EQ(blobs.size(), points.size());
    for (const Eigen::Vector3d& p : points) {
        double nearest = 1e9;
        for (const Eigen::Vector2d& b : blobs)
            nearest = std::min(nearest, (b - view.project(p)).norm());
        EXPECT_LT(nearest, 1.0) << p.transpose();
    }

    // This mesh lies at the world origin, about 7 million units from the cloud, so an origin that
    // followed it would differ clearly.
    addStereoMesh(s.document, documentMesh("Near the origin"));
    EXPECT_EQ(s.render.scene().renderOrigin(), origin) << "a later element keeps the origin";
    // Clears the render side only; the document still holds the cloud and the first mesh. If the
    // old origin survived, its length of about 7 million would fail the check below.
    s.render.clearScene();
    addStereoMesh(s.document, documentMesh("Next project"));
    EXPECT_LT(s.render.scene().renderOrigin().norm(), 2.0) << s.render.scene().renderOrigin().transpose();
}

// Removing a camera forgets the view's current camera while the camera's
// render object still exists, then deletes the object; a camera without
// one still clears it.
TEST(RenderDocument, RemovedCameraIsForgottenBeforeItsObjectGoes)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    documentTestDeletions().clear();
    std::set<const WorkspaceCamera*> drawn;
    // Replaces the way camera elements get their objects, so it must be set before any camera is
    // added. Returning null means the element has no render object. Both returns are cast because
    // a lambda without a stated return type needs them to agree.
    s.render.scene().setRenderObjectCreator(WorkspaceObject::Camera, [&](const WorkspaceObject& element) {
        const WorkspaceCameraPtr camera = element.toCamera();
        if (!drawn.count(camera.get()))
            return static_cast<AbstractRenderObject*>(nullptr);
        return static_cast<AbstractRenderObject*>(new DeletionCountedObject(RenderObjectType::Camera, camera->getName()));
    });
    const WorkspaceCameraPtr current(
        new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0));
    current->setName("Current");
    const WorkspaceCameraPtr undrawn(
        new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0));
    undrawn->setName("Undrawn");
    // Filled before the cameras are added, because the creator consults the set at that point.
    drawn.insert(current.get());
    addCamera(s.document, current);
    addCamera(s.document, undrawn);
    ASSERT_NE(s.render.scene().renderObject(WorkspaceObject(current)), nullptr);
    EXPECT_EQ(s.render.scene().renderObject(WorkspaceObject(undrawn)), nullptr);
    EXPECT_EQ(s.render.scene().elementRenderObjects(WorkspaceObject::Camera, false).size(), 1);

    bool objectAliveAtClear = false;
    // Reads the deletion count while the view is being told. With the order reversed the count
    // would already be 1 and the flag false; it also stays false if the view is never told.
    s.view.onClear = [&] { objectAliveAtClear = documentTestDeletions()["Current"] == 0; };
    removeCamera(s.document, current);
    EXPECT_TRUE(objectAliveAtClear);
    EXPECT_EQ(documentTestDeletions()["Current"], 1);
    EXPECT_EQ(s.render.scene().renderObject(WorkspaceObject(current)), nullptr);
    EXPECT_EQ(s.render.scene().renderObject("Current"), nullptr);

    // Drops the createOverlays entry and the first clear, so the exact comparison below sees only
    // the second removal.
    s.view.calls.clear();
    removeCamera(s.document, undrawn);
    EXPECT_EQ(s.view.calls, std::vector<std::string>{"clearCurrentCamera"});
}

// clearScene deletes every element object, object handed in and ghost
// exactly once, empties every list, and a later cleanup of the document
// deletes nothing again.
TEST(RenderDocument, ClearSceneDeletesEachObjectOnce)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    documentTestDeletions().clear();
    s.render.scene().setRenderObjectCreator(WorkspaceObject::Camera, [](const WorkspaceObject& element) {
        return new DeletionCountedObject(RenderObjectType::Camera, element.displayName().toStdString());
    });
    const WorkspacePointCloudPtr cloud = documentSparseCloud("Cloud", {Eigen::Vector3d::Zero()});
    const WorkspaceStereoMeshPtr mesh = documentMesh("Mesh");
    const WorkspaceCameraPtr camera(
        new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0));
    camera->setName("Camera");
    addPointCloud(s.document, cloud);
    addStereoMesh(s.document, mesh);
    addCamera(s.document, camera);
    auto* ghostA = new DeletionCountedObject(RenderObjectType::Ghost, "Ghost A");
    auto* ghostB = new DeletionCountedObject(RenderObjectType::Ghost, "Ghost B");
    auto* handedIn = new DeletionCountedObject(RenderObjectType::PointCloudAlign, "Handed in");
    // The scene takes over these raw pointers and deletes them. Three elements, two ghosts and one
    // object handed in make six, and the four aids bring the total to ten.
    s.render.scene().addGhost(ghostA);
    s.render.scene().addGhost(ghostB);
    s.render.scene().addRenderObject(handedIn);
    // And the four fixed aids: grid, box, control points, distances.
    EXPECT_EQ(s.render.scene().renderObjects().size(), 10);
    EXPECT_EQ(s.render.scene().ghosts().size(), 2);
    // A ghost removed as any render object leaves the ghost list too.
    s.render.scene().removeRenderObject(ghostB);
    EXPECT_EQ(documentTestDeletions()["Ghost B"], 1);
    EXPECT_EQ(s.render.scene().ghosts().size(), 1);
    EXPECT_EQ(s.render.scene().renderObjects().size(), 9);

    s.render.clearScene();
    // Ghost B was deleted before the clear, so its count of 1 shows that no list still held a
    // stale pointer to it.
    for (const char* name : {"Camera", "Ghost A", "Ghost B", "Handed in"})
        EXPECT_EQ(documentTestDeletions()[name], 1) << name;
    EXPECT_EQ(s.render.scene().pointCloudRenderObject(cloud.get()), nullptr);
    EXPECT_EQ(s.render.scene().stereoMeshRenderObject(mesh.get()), nullptr);
    EXPECT_EQ(s.render.scene().renderObject(WorkspaceObject(camera)), nullptr);
    // Only the fixed aids stay.
    ASSERT_EQ(s.render.scene().renderObjects().size(), 4);
    for (AbstractRenderObject* object : s.render.scene().renderObjects())
        EXPECT_TRUE(object->type() == RenderObjectType::Grid || object->type() == RenderObjectType::BoundingBox ||
                    object->type() == RenderObjectType::ControlPoints ||
                    object->type() == RenderObjectType::Distances)
            << object->name();
    EXPECT_TRUE(s.render.scene().ghosts().isEmpty());
    EXPECT_TRUE(s.render.scene().pointCloudRenderObjects(false).isEmpty());
    EXPECT_TRUE(s.render.scene().stereoMeshRenderObjects(false).isEmpty());
    // The box object survives the clear but is hidden.
    EXPECT_FALSE(s.render.boxEditor().object()->isVisible());

    // The document still lists its three elements, so the cleanup removes elements whose render
    // objects are already gone.
    s.document.cleanup();
    for (const char* name : {"Camera", "Ghost A", "Ghost B", "Handed in"})
        EXPECT_EQ(documentTestDeletions()[name], 1) << name;

    // Removing a ghost the document does not list still deletes it.
    auto* stray = new DeletionCountedObject(RenderObjectType::Ghost, "Stray");
    s.render.scene().removeGhost(stray);
    EXPECT_EQ(documentTestDeletions()["Stray"], 1);
    // Null is accepted by both removal methods and changes nothing.
    s.render.scene().removeGhost(nullptr);
    s.render.scene().removeRenderObject(nullptr);
}

// Renaming an element to the name another render object bears keeps both
// objects reachable, by element and in the list; each is removed with its
// element.
TEST(RenderDocument, RenameToAnotherObjectsNameKeepsBoth)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    const WorkspacePointCloudPtr a = documentSparseCloud("A", {Eigen::Vector3d::Zero()});
    const WorkspacePointCloudPtr b = documentSparseCloud("B", {Eigen::Vector3d::Ones()});
    addPointCloud(s.document, a);
    addPointCloud(s.document, b);
    PointCloudRenderObject* objectA = s.render.scene().pointCloudRenderObject(a.get());
    PointCloudRenderObject* objectB = s.render.scene().pointCloudRenderObject(b.get());
    ASSERT_NE(objectA, nullptr);
    ASSERT_NE(objectB, nullptr);

    // Adding gives the object a prefixed name, but renaming gives it the element's new name as it
    // stands. Calling the element "Point Cloud B" therefore collides with the prefixed name of the
    // other cloud's object.
    renamePointCloud(s.document, a, "Point Cloud B");
    EXPECT_EQ(objectA->name(), "Point Cloud B");
    EXPECT_EQ(objectB->name(), "Point Cloud B");
    // Lookup by element must not go through the name, which no longer tells the two objects apart.
    EXPECT_EQ(s.render.scene().pointCloudRenderObject(a.get()), objectA);
    EXPECT_EQ(s.render.scene().pointCloudRenderObject(b.get()), objectB);
    EXPECT_EQ(s.render.scene().renderObjects().size(), 6) << "both clouds and the four fixed aids";
    EXPECT_EQ(s.render.scene().renderObject("Point Cloud A"), nullptr);

    removePointCloud(s.document, b);
    // The removal has to take away exactly the object of b. The shared name then finds the one
    // that remains, and the total drops from 6 to 5.
    EXPECT_EQ(s.render.scene().renderObject("Point Cloud B"), objectA);
    EXPECT_EQ(s.render.scene().renderObjects().size(), 5);

    // Two objects handed in under one name are both listed.
    s.render.scene().addRenderObject(new DeletionCountedObject(RenderObjectType::PointCloudAlign, "Twin"));
    s.render.scene().addRenderObject(new DeletionCountedObject(RenderObjectType::PointCloudAlign, "Twin"));
    EXPECT_EQ(s.render.scene().renderObjects().size(), 7);
}

// A changed element redraws its object; a replaced engine object rebuilds
// it; a dense cloud without visibility hangs under a node of its own.
TEST(RenderDocument, ChangedElementsRedraw)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    DocumentScene s;
    ASSERT_TRUE(s.available);
    const WorkspacePointCloudPtr cloud = documentSparseCloud("Cloud", {Eigen::Vector3d::Zero()});
    addPointCloud(s.document, cloud);
    auto* point = new DozuViD::Point;
    point->setPosition(1, 1, 1);
    // The point goes straight into the engine cloud, so the document has to be told through
    // changeElement before anything is redrawn.
    cloud->getPointCloud()->addPoint(point);
    s.document.changeElement(WorkspaceObject(cloud));
    // Counts the vertices of the first section only. An object that has drawn nothing has no
    // section, which counts as 0.
    auto vertices = [](const Ogre::ManualObject* object) {
        return object->getSections().empty() ? 0u : object->getSections()[0]->getRenderOperation()->vertexData->vertexCount;
    };
    EXPECT_EQ(vertices(s.render.scene().pointCloudRenderObject(cloud.get())->manualObject()), 2u);

    VeskCore::Pointer0<VeskBramor::StereoPointCloud> engine(new VeskBramor::StereoPointCloud);
    // One column per point. All positions are zero because only the number of points is checked;
    // the colours need the same number of columns.
    engine->positions() = Eigen::Matrix3Xd::Zero(3, 4);
    engine->colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Zero(3, 4);
    const WorkspaceStereoPointCloudPtr dense(new WorkspaceStereoPointCloud(engine));
    dense->setName("Dense");
    addStereoPointCloud(s.document, dense);
    StereoPointCloudRenderObject* denseObject = s.render.scene().stereoPointCloudRenderObject(dense.get());
    ASSERT_NE(denseObject, nullptr);
    EXPECT_NE(denseObject->sceneNode()->getParentSceneNode(), s.render.ogreScene()->objectsNode());
    EXPECT_EQ(vertices(denseObject->manualObject()), 4u);
    // Seven points instead of four, so a stale buffer would show up in the vertex count.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> replacement(new VeskBramor::StereoPointCloud);
    replacement->positions() = Eigen::Matrix3Xd::Zero(3, 7);
    replacement->colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Zero(3, 7);
    dense->setStereoPointCloud(replacement);
    s.document.changeElement(WorkspaceObject(dense), WorkspaceDocument::ElementChange::Replaced);
    // Looked up again because a rebuild may delete the old object, which leaves the earlier
    // pointer unusable. The list size of 1 below shows that the old object did not stay beside the
    // new one.
    denseObject = s.render.scene().stereoPointCloudRenderObject(dense.get());
    ASSERT_NE(denseObject, nullptr);
    EXPECT_EQ(vertices(denseObject->manualObject()), 7u);
    EXPECT_EQ(s.render.scene().stereoPointCloudRenderObjects(false).size(), 1);
    EXPECT_EQ(s.render.scene().renderObjects().size(), 6) << "both clouds and the four fixed aids";
}
