#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceView.h"

#include <gtest/gtest.h>

#include "Workspace/UndoStack.h"

#include <string>
#include <vector>

namespace {

using namespace WorkspaceTest;
using VeskTest::TempFolder;

// Every signal of the document as one line, in arrival order; the element
// signals as "<signal> <kind> <name>" (an added control point also says
// whether its name is recorded yet).
struct SignalLog {
    // The handlers copy the two helper lambdas, and add holds this, so the log has to stay at one
    // address while connected. The document is held by reference and must outlive the log; in the
    // tests the log is a local and the document a fixture member.
    explicit SignalLog(WorkspaceDocument& d)
    {
        auto add = [this](const QString& s) { lines.push_back(s.toStdString()); };
        auto what = [](const WorkspaceObject& e) { return e.typeName() + " " + e.displayName(); };
        QObject::connect(&d, &WorkspaceDocument::elementAdded, &context, [=, &d](const WorkspaceObject& e) {
            // The lookup runs inside the handler, so it shows the name table as a listener sees it
            // during the signal. The bool prints as 0 or 1, for example "used=0" when the point is
            // announced before its name is entered.
            const QString used =
                e.isControlPoint() ? QString(" used=%1").arg(d.isNameUsed(e.displayName().toStdString())) : QString();
            add("elementAdded " + what(e) + used);
        });
        QObject::connect(&d, &WorkspaceDocument::elementAboutToBeRemoved, &context,
                         [=](const WorkspaceObject& e) { add("elementAboutToBeRemoved " + what(e)); });
        QObject::connect(&d, &WorkspaceDocument::elementRemoved, &context, [=, &d](const WorkspaceObject& e) {
            // Asked before the handler returns, so "used=1" here means that listeners still find
            // the name taken, even if it is free once the removal has finished.
            const QString used =
                e.isControlPoint() ? QString(" used=%1").arg(d.isNameUsed(e.displayName().toStdString())) : QString();
            add("elementRemoved " + what(e) + used);
        });
        QObject::connect(&d, &WorkspaceDocument::elementRenamed, &context,
                         [=](const WorkspaceObject& e, QString old) { add("elementRenamed " + what(e) + " <- " + old); });
        QObject::connect(&d, &WorkspaceDocument::elementChanged, &context,
                         [=](const WorkspaceObject& e, WorkspaceDocument::ElementChange c) {
                             // Any value other than Data or Replaced is written as "Rotated", so a
                             // further enumerator would need its own branch to be told apart.
                             const char* kind = c == WorkspaceDocument::ElementChange::Data       ? "Data"
                                                : c == WorkspaceDocument::ElementChange::Replaced ? "Replaced"
                                                                                                  : "Rotated";
                             add("elementChanged " + what(e) + " " + kind);
                         });
        // The flag becomes a digit: "changed 1" when the document turns dirty, "changed 0" when it
        // is marked unmodified.
        QObject::connect(&d, &WorkspaceDocument::changed, &context, [=](bool v) { add(QString("changed %1").arg(v)); });
        QObject::connect(&d, &WorkspaceDocument::aboutToBeCleaned, &context, [=] { add("aboutToBeCleaned"); });
        QObject::connect(&d, &WorkspaceDocument::cleaned, &context, [=] { add("cleaned"); });
        QObject::connect(&d, &WorkspaceDocument::objectsTransformed, &context, [=] { add("objectsTransformed"); });
        QObject::connect(&d, &WorkspaceDocument::renderingReferenceSystemChanged, &context,
                         [=] { add("renderingReferenceSystemChanged"); });
        QObject::connect(&d, &WorkspaceDocument::unitOfMeasurementChanged, &context,
                         [=](QString v) { add("unitOfMeasurementChanged " + v); });
        QObject::connect(&d, &WorkspaceDocument::projectionMethodChanged, &context,
                         [=](QString v) { add("projectionMethodChanged " + v); });
    }
    // Swapping leaves the log empty, so an expectation covers just the signals since the previous
    // call. A test that skips a drain finds the older lines at the front of its next comparison.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    // Declared before context and therefore destroyed after it: the connections are gone before
    // the vector the handlers write to.
    std::vector<std::string> lines;
    // Disconnects the recorders when the log goes.
    QObject context;
};

// Start and finish are kept and tick updates dropped, so expectations do not depend on how finely
// an operation reports its progress.
struct RecordingProgress : VeskCore::ProgressBar {
    void start(const char* title, bool, bool) override { calls.push_back(std::string("start ") + title); }
    void finish() override { calls.push_back("finish"); }
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    std::vector<std::string> calls;
};

// The fixture's temporary folder cleaner writes into this same list, which makes the order between
// view calls and folder cleaning visible.
struct RecordingEnvironment : WorkspaceView {
    void clearScene() override { calls.push_back("clearScene"); }
    void resetView() override { calls.push_back("resetView"); }
    std::vector<std::string> calls;
};

// The name is set before the element meets a document, so it is the requested name; adding may
// still append a suffix to it.
WorkspaceDrawingElementPtr drawing(const std::string& name)
{
    WorkspaceDrawingElementPtr d(new WorkspaceDrawingElement);
    d->setName(name);
    return d;
}

// The point gets no related object, which matters to the world transform: such a point is left
// where it is.
WorkspaceControlPointPtr controlPoint(const std::string& name)
{
    WorkspaceControlPointPtr p(new WorkspaceControlPoint);
    p->setName(name);
    return p;
}

class Document_ : public ::testing::Test {
protected:
    // This body runs after the document member has been built, so the document has to find the
    // progress bar, the view and the cleaner through the context when it needs them, not at
    // construction.
    Document_() : dir("document"), settings(dir.dir().string())
    {
        // Gives tests a known up axis; the reference system test overwrites it for its own cases.
        settings.store.setValue("Application", "UpAxis", std::string("Y"));
        settings.context.setProgress(&progress);
        settings.context.setViewport(&environment);
        settings.context.setTemporaryFolderCleaner([this] { environment.calls.push_back("cleanTemporaryFolder"); });
    }

    // The scene of the project-file tests, added through the document.
    void addScene(int cameras = 6, int points = 30)
    {
        // The scene is a local that merely hands its elements over; they live on in the document
        // after it is gone.
        FakeDocument scene{&settings.context};
        buildProject(scene, dir.dir().string(), cameras, points);
        // Cameras enter first and so get first claim on their names; a later point, cloud or
        // drawing with the same name would receive the suffix.
        for (auto& c : scene.cameras)
            addCamera(document, c);
        for (auto& c : scene.clouds)
            addPointCloud(document, c);
        for (auto& p : scene.points)
            addControlPoint(document, p);
        for (auto& d : scene.distanceList)
            addDistance(document, d);
        for (auto& d : scene.drawings)
            addDrawingElement(document, d);
    }

    // Member order matters. The settings need the folder's path and the document needs the
    // settings' context, while destruction in reverse order lets the document go before the
    // progress bar and the view it can call.
    TempFolder dir;
    ScopedSettings settings;
    RecordingProgress progress;
    RecordingEnvironment environment;
    WorkspaceDocument document{settings.context};
};

// The given name is kept whole and a number appended, starting at 2. With "Mesh" and "Mesh (2)"
// present, "Mesh" becomes "Mesh (3)", but a requested "Mesh (2)" becomes "Mesh (2) (2)" because
// its own suffix is not parsed. Comparison is case sensitive, so "mesh" is free beside "Mesh".
TEST_F(Document_, UniqueNamesAppendTheCountToTheGivenName)
{
    struct Case {
        std::vector<std::string> present;
        std::string given, expected;
    } cases[] = {
        {{}, "Mesh", "Mesh"},
        {{"Mesh"}, "Mesh", "Mesh (2)"},
        {{"Mesh", "Mesh (2)"}, "Mesh", "Mesh (3)"},
        {{"Mesh", "Mesh (2)"}, "Mesh (2)", "Mesh (2) (2)"},
        {{"Mesh"}, "mesh", "mesh"},
    };
    for (const Case& c : cases) {
        // A new document per case, as names left from an earlier case would change the numbers.
        WorkspaceDocument d{settings.context};
        // The present names pass through the same renaming, so they are listed in an order where
        // each is still free on arrival and stays as written.
        for (const std::string& n : c.present)
            addDrawingElement(d, drawing(n));
        auto added = drawing(c.given);
        addDrawingElement(d, added);
        EXPECT_EQ(added->getName(), c.expected) << c.given;
    }
}

TEST_F(Document_, NamesAreSharedAcrossKindsButNotByDistances)
{
    addScene(2, 4);
    const auto cameras = document.getCameras(true);
    // Wraps a camera that already carries the name photo_0, so the collision comes from the
    // wrapped camera's name without a setName call.
    WorkspaceCameraPtr again(new WorkspaceCamera(cameras[0]->getCamera(), nullptr, 0, 0));
    addCamera(document, again);
    EXPECT_EQ(again->getName(), "photo_0 (2)");
    // The unique name has to reach the wrapped camera too, not just the element around it.
    EXPECT_EQ(again->getCamera()->getName(), "photo_0 (2)");

    // A control point collides with a camera: the name table is common to both kinds.
    auto point = controlPoint("photo_1");
    addControlPoint(document, point);
    EXPECT_EQ(point->getName(), "photo_1 (2)");

    // Distances stand outside the name table, so two of them may both be called "d" and neither
    // gets a suffix.
    WorkspaceDistancePtr a(new WorkspaceDistance), b(new WorkspaceDistance);
    a->setName("d");
    b->setName("d");
    addDistance(document, a);
    addDistance(document, b);
    EXPECT_EQ(b->getName(), "d");

    // A removed name is free again.
    auto mesh = drawing("Mesh");
    addDrawingElement(document, mesh);
    removeDrawingElement(document, mesh);
    auto next = drawing("Mesh");
    addDrawingElement(document, next);
    EXPECT_EQ(next->getName(), "Mesh");
}

TEST_F(Document_, ElementOperationsEmitTheirSignalsInOrder)
{
    // Connected before the first addition, so nothing the document emits from here on is missed.
    SignalLog log(document);
    FakeDocument scene{&settings.context};
    buildProject(scene, dir.dir().string(), 2, 4);

    addCamera(document, scene.cameras[0]);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Camera photo_0"}));
    // The point cloud is the exception to the order seen with the other kinds here: it is
    // announced first and "changed" follows.
    addPointCloud(document, scene.clouds[0]);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"elementAdded Point Cloud " + scene.clouds[0]->getName(), "changed 1"}));
    addControlPoint(document, scene.points[0]);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Control Point Point A used=0"}));
    // The signal reported used=0 and the same query is true now, so the name is recorded between
    // the announcement and the return of the call.
    EXPECT_TRUE(document.isNameUsed("Point A"));
    addDistance(document, scene.distanceList[0]);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Distance " + scene.distanceList[0]->getName()}));

    renameCamera(document, scene.cameras[0], "renamed");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementRenamed Camera renamed <- photo_0"}));
    EXPECT_EQ(scene.cameras[0]->getCamera()->getName(), "renamed");
    EXPECT_FALSE(document.isNameUsed("photo_0"));
    // Renaming an element to the name it already has does not count as a collision with itself: no
    // "(2)" appears, yet both signals are still sent.
    renameCamera(document, scene.cameras[0], "renamed");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementRenamed Camera renamed <- renamed"}));
    // The camera holds "renamed", so the point ends up as "renamed (2)". The signal carries the
    // final name, not the requested one, along with the old name.
    renameControlPoint(document, scene.points[0], "renamed");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"changed 1", "elementRenamed Control Point renamed (2) <- Point A"}));

    // Removal has three steps: the warning before, the dirty flag, then the removal signal.
    // Listeners still find the name in use during the last one.
    removeControlPoint(document, scene.points[0]);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"elementAboutToBeRemoved Control Point renamed (2)", "changed 1",
                                        "elementRemoved Control Point renamed (2) used=1"}));
    removeCamera(document, scene.cameras[0]);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"elementAboutToBeRemoved Camera renamed", "changed 1",
                                                    "elementRemoved Camera renamed"}));
    // The camera's name is released by the time the call returns, so a later element may take it.
    EXPECT_FALSE(document.isNameUsed("renamed"));

    // Blocking comes first so that clearing the flag leaves no line either. It silences "changed"
    // alone: the flag is still raised by the addition, and the element and unit signals still
    // arrive.
    document.setChangedSignalBlocked(true);
    document.setChanged(false);
    addDrawingElement(document, drawing("x"));
    EXPECT_TRUE(document.isChanged());
    document.setUnitOfMeasurement("m");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"elementAdded Drawing Element x", "unitOfMeasurementChanged m"}));
}

TEST_F(Document_, TheGenericOperationsCarryTheElementAndItsKind)
{
    // Both ways of adding are used in turn on one log, so a difference in signals or their order
    // between them would show up.
    SignalLog log(document);
    FakeDocument scene{&settings.context};
    buildProject(scene, dir.dir().string(), 2, 4);

    // The generic and the per-kind names are the same operation.
    document.addElement(WorkspaceObject(scene.cameras[0]));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Camera photo_0"}));
    addCamera(document, scene.cameras[1]);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Camera photo_1"}));
    document.addElement(WorkspaceObject(scene.clouds[0]));
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"elementAdded Point Cloud " + scene.clouds[0]->getName(), "changed 1"}));
    document.addElement(WorkspaceObject(scene.points[0]));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Control Point Point A used=0"}));
    WorkspaceStereoPointCloudPtr dense(new WorkspaceStereoPointCloud(makeDenseCloud("Dense", 4, 0)));
    document.addElement(WorkspaceObject(dense));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementAdded Stereo Point Cloud Dense"}));
    // Compares addresses: adding a dense cloud makes it use the context's own settings store
    // rather than a separate one.
    EXPECT_EQ(dense->getStereoPointCloud()->getSettings(), &settings.store);

    // The name belongs to a camera, so the dense cloud becomes "photo_0 (2)", both in the element
    // and in the cloud it wraps.
    document.renameElement(WorkspaceObject(dense), "photo_0");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementRenamed Stereo Point Cloud photo_0 (2) <- Dense"}));
    EXPECT_EQ(dense->getStereoPointCloud()->getName(), "photo_0 (2)");

    // A change in place: the element and what changed.
    document.setChanged(false);
    // Drops whatever resetting the flag has emitted, so the next comparison starts from an empty
    // log.
    log.take();
    document.changeElement(WorkspaceObject(dense), WorkspaceDocument::ElementChange::Replaced);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementChanged Stereo Point Cloud photo_0 (2) Replaced"}));
    EXPECT_TRUE(document.isChanged());
    // Without a second argument the change is reported as Data.
    document.changeElement(WorkspaceObject(scene.points[0]));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementChanged Control Point Point A Data"}));
    addDistance(document, scene.distanceList[0]);
    log.take();
    document.changeElement(WorkspaceObject(scene.distanceList[0]));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementChanged Distance " +
                                                                     scene.distanceList[0]->getName() + " Data"}));
    // Rotating a camera has no signal of its own; it arrives as a change of the element with the
    // kind Rotated.
    rotateCamera(document, scene.cameras[0], 0.5f);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "elementChanged Camera photo_0 Rotated"}));

    document.removeElement(WorkspaceObject(dense));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"elementAboutToBeRemoved Stereo Point Cloud photo_0 (2)", "changed 1",
                                                    "elementRemoved Stereo Point Cloud photo_0 (2)"}));
    EXPECT_FALSE(document.isNameUsed("photo_0 (2)"));
    document.removeElement(WorkspaceObject(scene.points[0]));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"elementAboutToBeRemoved Control Point Point A", "changed 1",
                                                    "elementRemoved Control Point Point A used=1"}));

    // Identity, not names: a copy of a handle names the same element; an
    // element of the same name that is not in the document is not removed.
    WorkspaceDrawingElementPtr sketch = drawing("Sketch"), other = drawing("Sketch");
    // Only sketch is added. The other one never meets the document, which is why it can keep the
    // identical name without a suffix.
    addDrawingElement(document, sketch);
    log.take();
    {
        VeskTest::LogCapture capture;
        document.removeElement(WorkspaceObject(other));
        document.renameElement(WorkspaceObject(other), "Other");
        EXPECT_TRUE(capture.contains("WorkspaceDocument: cannot remove Drawing Element \"Sketch\", it is not in the project."));
        // One message from the removal and one from the rename.
        EXPECT_EQ(capture.count("it is not in the project."), 2);
    }
    // A refused operation must leave no trace: no signal, no change in the count, the name still
    // taken by sketch, and the foreign element not renamed.
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(getNumberOfDrawingElements(document), 1);
    EXPECT_TRUE(document.isNameUsed("Sketch"));
    EXPECT_EQ(other->getName(), "Sketch");
    // Copying a handle keeps the identity, while a handle to an equally named element is a
    // different one. The removal below goes through the copy to prove the document compares the
    // same way.
    const WorkspaceObject handle(sketch), copy = handle;
    EXPECT_TRUE(copy.isSameElement(handle));
    EXPECT_FALSE(WorkspaceObject(other).isSameElement(handle));
    document.removeElement(copy);
    EXPECT_EQ(getNumberOfDrawingElements(document), 0);
}

// Handles without an element must be turned away before the document changes anything, whichever
// operation receives them.
TEST_F(Document_, NullAndMetaHandlesAreRefusedWithACheck)
{
    SignalLog log(document);
    VeskTest::LogCapture capture;
    document.addElement(WorkspaceObject());
    document.removeElement(WorkspaceObject::meta());
    document.renameElement(WorkspaceObject(), "x");
    document.changeElement(WorkspaceObject::meta());
    // The per-kind helper with a null pointer has to end in the same check as the generic calls.
    rotateCamera(document, WorkspaceCameraPtr(), 1.0f);
    EXPECT_TRUE(log.take().empty());
    EXPECT_FALSE(document.isChanged());
    // Five calls, five failed checks. The searched text stops at the opening parenthesis, so what
    // follows it in the message is not compared.
    EXPECT_EQ(capture.count("Warning: Assert failed at src/Workspace/WorkspaceDocument("), 5);
    EXPECT_TRUE(capture.contains("WorkspaceDocument: cannot add a Null handle without an element."));
    EXPECT_TRUE(capture.contains("WorkspaceDocument: cannot change a Meta handle without an element."));
}

TEST_F(Document_, QueriesFilterUnorientedCameras)
{
    addScene(3, 6);
    // A bare camera with no pose set, which the queries treat as unoriented.
    WorkspaceCameraPtr loose(new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera), nullptr, 0, 0));
    loose->setName("loose");
    addCamera(document, loose);
    // The flag asks for unoriented cameras as well: 3 from the scene plus the loose one make 4,
    // and without it 3 remain.
    EXPECT_EQ(getNumberOfCameras(document, true), 4);
    EXPECT_EQ(getNumberOfCameras(document, false), 3);
    // The lookup by name skips unoriented cameras, so a null handle does not prove that the name
    // is free.
    EXPECT_TRUE(findObjectByName(document, "loose").isNull());
    EXPECT_TRUE(findObjectByName(document, "photo_1").isCamera());
    EXPECT_TRUE(findObjectByName(document, "Bod B").isControlPoint());
    // 3 cameras, 1 cloud, 1 drawing, 2 control points, 1 distance.
    EXPECT_EQ(document.getAllWorkspaceObjects().size(), 8);
    EXPECT_FALSE(isEmpty(document));
    EXPECT_TRUE(document.arePhotosAvailable());

    // With nothing to enclose, the box must still give a usable diagonal of zero.
    WorkspaceDocument empty{settings.context};
    EXPECT_TRUE(isEmpty(empty));
    EXPECT_EQ(boundingBox(empty).getDiagonal(), 0.0);
    EXPECT_GT(boundingBox(document).getDiagonal(), 0.0);
}

// Without a sparse cloud the box is that of the most raw kind present:
// dense clouds, else meshes, else textured meshes.
TEST_F(Document_, TheBoxFallsBackFromDenseCloudsToMeshesToTexturedMeshes)
{
    // Builds two opposite corners and their midpoint, so the box runs from lo to hi on all three
    // axes. For corners(5, 6) the columns are filled with 5, 6 and 5.5.
    auto corners = [](double lo, double hi) {
        Eigen::Matrix3Xd v(3, 3);
        v.col(0) = Eigen::Vector3d::Constant(lo);
        v.col(1) = Eigen::Vector3d::Constant(hi);
        v.col(2) = Eigen::Vector3d::Constant((lo + hi) / 2.0);
        return v;
    };
    // Kinds are added from the last choice to the first, so each addition has to take the box over
    // from the one before.
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
    textured->mVertices = corners(5.0, 6.0);
    addStereoTexturedMesh(document, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(textured)));
    EXPECT_EQ(Eigen::Vector3d(boundingBox(document).min), Eigen::Vector3d::Constant(5.0));
    EXPECT_EQ(Eigen::Vector3d(boundingBox(document).max), Eigen::Vector3d::Constant(6.0));

    // The ranges tell replacing from merging: the mesh alone gives -1 to 2, while a union with the
    // textured mesh would reach 6.
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
    mesh->vertices() = corners(-1.0, 2.0);
    addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
    EXPECT_EQ(Eigen::Vector3d(boundingBox(document).min), Eigen::Vector3d::Constant(-1.0));
    EXPECT_EQ(Eigen::Vector3d(boundingBox(document).max), Eigen::Vector3d::Constant(2.0));

    // A dense cloud's box holds its densification points too; two regular
    // points and one densification point are enough for a box.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> dense(new VeskBramor::StereoPointCloud);
    // Drops the midpoint column, leaving (0, 0, 0) and (1, 1, 1) as the regular points.
    dense->positions() = corners(0.0, 1.0).leftCols(2);
    dense->densificationPositions() = Eigen::Vector3d(-3.0, 0.5, 8.0);
    addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(dense)));
    // The densification point (-3, 0.5, 8) stretches x downwards and z upwards; its y lies inside
    // 0 to 1. Hence the minimum (-3, 0, 0) and the maximum (1, 1, 8).
    EXPECT_EQ(Eigen::Vector3d(boundingBox(document).min), Eigen::Vector3d(-3.0, 0.0, 0.0));
    EXPECT_EQ(Eigen::Vector3d(boundingBox(document).max), Eigen::Vector3d(1.0, 1.0, 8.0));
}

TEST_F(Document_, ResetReferenceSystemFollowsTheUpAxis)
{
    // Sine and cosine of 45 degrees. Read with the scalar last, (-h, 0, 0, h) is a turn of -90
    // degrees about x, which brings +Z onto +Y.
    const double h = std::sqrt(2.0) / 2.0;
    struct Case {
        // The letter y is accepted in either case and gives no rotation; anything else, even a
        // word that names no axis, is handled like Z.
        std::string up;
        Eigen::Vector4d q;
    } cases[] = {{"y", {0, 0, 0, 1}}, {"Y", {0, 0, 0, 1}}, {"Z", {-h, 0, 0, h}}, {"north", {-h, 0, 0, h}}};
    for (const Case& c : cases) {
        settings.store.setValue("Application", "UpAxis", c.up);
        document.setChanged(false);
        // Moves translation and scale away from their defaults so the reset has something to undo.
        // Setting the reference system is a matter of display and must not mark the project as
        // changed.
        document.setRenderingReferenceSystem({1, 2, 3}, 2.0, {0, 0, 0, 1});
        EXPECT_FALSE(document.isChanged());
        resetRenderingReferenceSystem(document);
        EXPECT_TRUE(document.renderingReferenceRotation().isApprox(c.q)) << c.up;
        EXPECT_EQ(document.renderingReferenceScale(), 1.0);
        EXPECT_TRUE(document.renderingReferenceTranslation().isZero());
    }
}

TEST_F(Document_, CleanupEmptiesTheProjectWithEveryRemovalSignal)
{
    addScene(2, 4);
    // Unit and projection are both set beforehand because cleanup treats them differently: the
    // unit survives and the projection is emptied.
    document.setUnitOfMeasurement("ft");
    document.setProjectionMethod("UTM");
    // Gives the undo stack an entry, otherwise a count of zero afterwards would prove nothing.
    document.undoStack()->push(new UndoCommand("edit"));
    // Connected after the scene is in place, so the log starts with the cleanup itself.
    SignalLog log(document);
    document.cleanup();
    // Each element about to go and gone, kind by kind; the names are
    // released first, and "changed" only once, at the end.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"aboutToBeCleaned",
                                                    "elementAboutToBeRemoved Camera photo_0",
                                                    "elementRemoved Camera photo_0",
                                                    "elementAboutToBeRemoved Camera photo_1",
                                                    "elementRemoved Camera photo_1",
                                                    "elementAboutToBeRemoved Point Cloud Sparse Point Cloud",
                                                    "elementRemoved Point Cloud Sparse Point Cloud",
                                                    "elementAboutToBeRemoved Control Point Point A",
                                                    "elementRemoved Control Point Point A used=0",
                                                    "elementAboutToBeRemoved Control Point Bod B",
                                                    "elementRemoved Control Point Bod B used=0",
                                                    "elementAboutToBeRemoved Distance Point A <-> photo_0",
                                                    "elementRemoved Distance Point A <-> photo_0",
                                                    "elementAboutToBeRemoved Drawing Element Drawing Element",
                                                    "elementRemoved Drawing Element Drawing Element",
                                                    "projectionMethodChanged ",
                                                    "renderingReferenceSystemChanged",
                                                    "changed 0",
                                                    "cleaned"}));
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"start Cleaning Workspace...", "finish"}));
    // The view lets go of the scene before the temporary folder is cleaned, and is reset last.
    EXPECT_EQ(environment.calls, (std::vector<std::string>{"clearScene", "cleanTemporaryFolder", "resetView"}));
    EXPECT_EQ(getNumberOfCameras(document, true) + document.getNumberOfPointClouds() +
                  getNumberOfControlPoints(document) + getNumberOfDistances(document) +
                  getNumberOfDrawingElements(document),
              0);
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(document.unitOfMeasurement(), "ft");
    EXPECT_TRUE(document.projectionMethod().isEmpty());
    // Cleanup also writes this setting: it reads true afterwards, though the test never set it.
    EXPECT_TRUE(settings.store.getBool("Application", "SaveImagesAsPaths"));
    EXPECT_FALSE(document.isNameUsed("photo_0"));

    // An empty project shows no progress but announces itself all the same.
    progress.calls.clear();
    // With no elements there are no removal lines, but the projection, reference system, "changed"
    // and "cleaned" signals are repeated.
    document.cleanup();
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"aboutToBeCleaned", "projectionMethodChanged ",
                                                    "renderingReferenceSystemChanged", "changed 0", "cleaned"}));
}

// Coordinates of every element, in one vector.
std::vector<double> coordinates(const WorkspaceDocument& d)
{
    // Two calls on the same document give the same order as long as nothing is added or removed,
    // so equal indices mean the same number before and after a transform. Distances contribute
    // nothing.
    std::vector<double> out;
    // Passing true takes in unoriented cameras as well.
    for (const auto& c : d.getCameras(true)) {
        const auto& C = c->getCamera()->getCenter();
        const auto& R = c->getCamera()->getRotation();
        out.insert(out.end(), C.data(), C.data() + C.size());
        out.insert(out.end(), R.data(), R.data() + R.size());
    }
    for (const auto& cloud : d.pointClouds())
        for (const DozuViD::Point* p : cloud->getPointCloud()->getPoints())
            for (int i = 0; i < 3; ++i)
                out.push_back(p->getPosition()(i));
    for (const auto& p : d.controlPoints())
        out.insert(out.end(), p->position().data(), p->position().data() + p->position().size());
    for (const auto& e : d.drawingElements())
        for (const auto& line : e->polylines())
            for (const auto& p : line->points())
                out.insert(out.end(), p.data(), p.data() + 3);
    return out;
}

TEST_F(Document_, WorldTransformAndItsInverseRestoreEveryElement)
{
    addScene(8, 40);
    // A control point related to nothing stays where it is both ways.
    auto loose = controlPoint("loose");
    loose->position() = Eigen::Vector3d(1, 2, 3);
    addControlPoint(document, loose);
    // Taken after the loose point is added, so all snapshots have the same length.
    const std::vector<double> before = coordinates(document);

    SignalLog log(document);
    const std::vector<double> t{0.5, -2.0, 10.0}, angles{12.0, -40.0, 170.0};
    document.transformWorld(t, angles, 3.5, true);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"changed 1", "objectsTransformed"}));
    // The loose point has no related object, so the forward transform must skip it.
    EXPECT_TRUE(loose->position().isApprox(Eigen::Vector3d(1, 2, 3)));
    const std::vector<double> moved = coordinates(document);
    // The parameters are passed unchanged; the last argument asks for the inverse, so the caller
    // does not negate or reorder anything.
    document.transformWorld(t, angles, 3.5, true, true);
    const std::vector<double> after = coordinates(document);
    ASSERT_EQ(before.size(), after.size());
    // The first figure is the largest error after the round trip, the second the largest movement
    // on the way out. Without the second check a transform that did nothing would pass.
    double worst = 0.0, change = 0.0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        worst = std::max(worst, std::abs(before[i] - after[i]));
        change = std::max(change, std::abs(before[i] - moved[i]));
    }
    EXPECT_LT(worst, 1e-9);
    EXPECT_GT(change, 1.0);
}

// The case {90, 90, 0} fixes the rotation order: Ry takes (0, 0, 1) to (1, 0, 0) and Rx leaves it
// there, while Rx first would end at (0, -1, 0). A shift of 1e-13 is ignored but one of 1e-11 is
// applied, and a scale of 0 means no scaling instead of collapsing the point.
TEST_F(Document_, WorldTransformAppliesRxRyRzAfterTheScale)
{
    struct Case {
        std::vector<double> angles;
        double scale;
        std::vector<double> t;
        Eigen::Vector3d from, to;
    } cases[] = {
        {{0, 0, 90}, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{90, 90, 0}, 1.0, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, 2.0, {1e-13, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        {{0, 0, 0}, 0.0, {1e-11, 0, 0}, {1, 1, 1}, {1 + 1e-11, 1, 1}},
    };
    // A point without a related object would not be moved at all, so the points are tied to this
    // camera, which itself is in no document.
    const WorkspaceCameraPtr anchor(new WorkspaceCamera);
    for (const Case& c : cases) {
        WorkspaceDocument d{settings.context};
        auto p = controlPoint("p");
        p->position() = c.from;
        p->setRelatedObject(WorkspaceObject(anchor));
        addControlPoint(d, p);
        d.transformWorld(c.t, c.angles, c.scale, false);
        // The tolerance has to stay below 1e-13, or the case whose tiny translation is dropped
        // could no longer be told from one where it is added.
        EXPECT_LT((Eigen::Vector3d(p->position()) - c.to).norm(), 1e-15) << c.to.transpose();
    }
}

// The application's settings need not name a temporary folder (the batch
// host's do not): a camera's thumbnail is made without an assertion.
TEST(WorkspaceCameraThumbnail, MadeWhenTheSettingsNameNoTemporaryFolder)
{
    TempFolder dir("thumbnail");
    // Nothing is written to this store, so the context has no configured temporary folder to
    // report. That is also why the test does not use the fixture.
    VeskCore::SettingsXml store;
    const ApplicationContext context(&store);
    const std::string photo = dir.path("photo.png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    // The photo must exist on disk before the camera loads it below, so a failed save ends the
    // test here.
    ASSERT_TRUE(image.save(QString::fromStdString(photo)));
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // Filled row by row: a focal length of 80 pixels and the principal point (32, 24), the middle
    // of the 64 by 48 image.
    K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
    calibration->setK(K);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName("photo");
    ASSERT_TRUE(camera->loadImage(photo));
    camera->setCalibration(calibration);
    // Capture starts after the set-up, so the search covers messages from building the element and
    // making its thumbnail.
    VeskTest::LogCapture log;
    const WorkspaceCamera element(camera, nullptr, 0, 0, context.tempPath());
    EXPECT_FALSE(element.thumbnail().isNull());
    EXPECT_EQ(log.text().find("Assert failed"), std::string::npos) << log.text();
}

} // namespace
