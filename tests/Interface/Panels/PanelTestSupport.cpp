/*
 * Builds a project of cameras, clouds and meshes in memory, records what is asked of its
 * visibility, and turns documents and menus into strings that tests can compare. The add functions
 * of the project build an engine object, wrap it in a workspace element and add it to the
 * document; drawing is a separate step, so an element has no visibility entry until drawAll or
 * draw gives it one. Structured clouds and meshes take their camera from the document, so a camera
 * has to be added first. expectOneUndoStep saves the document around an action and compares the
 * results across undo and redo.
 */
#include "Interface/Panels/PanelTestSupport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QImage>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceAsyncSaver.h"
#include "support/ConditionWait.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace PanelTest {

bool RecordingVisibility::isDrawn(const WorkspaceObject& element) const
{
    return shown.count(element.getObject().get()) != 0;
}

bool RecordingVisibility::isVisible(const WorkspaceObject& element) const
{
    // A missing entry and a hidden one both read as false; isDrawn tells them apart. find is used
    // because operator[] would insert an entry.
    auto it = shown.find(element.getObject().get());
    return it != shown.end() && it->second;
}

void RecordingVisibility::setVisible(const WorkspaceObject& element, bool visible)
{
    // Recorded ahead of the early return, so a request for an undrawn element, or one already in
    // that state, still appears in calls although no signal follows.
    calls.push_back((visible ? "show " : "hide ") + element.getObject()->getName());
    auto it = shown.find(element.getObject().get());
    if (it == shown.end() || it->second == visible)
        return;
    it->second = visible;
    emit visibilityChanged(element.getType());
}

void RecordingVisibility::showOnly(const WorkspaceObject& element)
{
    calls.push_back("only " + element.getObject()->getName());
    // Relies on draw filling both maps under the same key. Cameras keep their state, and an
    // element without an entry leaves every other non-camera hidden with nothing shown instead.
    for (auto& [object, visible] : shown)
        if (!elements[object].isCamera())
            visible = object == element.getObject().get();
    emit visibilityChanged(WorkspaceObject::Null);
}

void RecordingVisibility::draw(const WorkspaceObject& element, bool visible)
{
    shown[element.getObject().get()] = visible;
    elements[element.getObject().get()] = element;
}

QStringList RecordingVisibility::shownOf(int elementKind) const
{
    QStringList names;
    for (const auto& [object, visible] : shown) {
        auto it = elements.find(object);
        if (visible && it != elements.end() && it->second.getType() == elementKind)
            names << QString::fromStdString(object->getName());
    }
    // The map is ordered by object address, which can differ between runs, so the names are sorted
    // to be comparable.
    names.sort();
    return names;
}

Project::Project() : folder("panel")
{
    InterfaceTest::ensureApplication();
    QDir().mkpath(path("temp"));
    settings.setValue("Workspace", "TempPath", (path("temp") + "/").toStdString());
}

Project::~Project()
{
    // Runs before the members are destroyed, so the undo commands go while the document and its
    // elements still exist.
    document.undoStack()->clear();
    document.cleanup();
}

WorkspaceCameraPtr Project::addCamera(const std::string& name, bool oriented)
{
    const QString photo = path(name + ".png");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    image.save(photo);
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    Eigen::MatrixXd K(3, 3);
    // Focal length 80 and principal point (32, 24), the centre of the 64 x 48 image. The origin, 5
    // units away on the optical axis, projects to 80 * 0 / 5 + 32 = 32 and likewise 24, the pixel
    // observed below.
    K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
    calibration->setK(K);
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(name);
    camera->loadImage(photo.toStdString());
    camera->setCalibration(calibration);
    camera->setRotation(Eigen::MatrixXd::Identity(3, 3));
    camera->setTranslation(Eigen::Vector3d(0, 0, 5));
    camera->refreshProjection();
    if (oriented) {
        auto* point = new DozuViD::Point;
        point->setPosition(0, 0, 0);
        camera->addPoint(point, Eigen::Vector2d(32, 24));
        point->addCamera(camera.get());
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        cloud->addPoint(point);
        // Held by the project and not added to the document, so the observed point stays available
        // without counting as a sparse cloud.
        mObservedClouds.push_back(cloud);
    }
    // The next call needs its leading :: because an unqualified addCamera would find this member
    // function instead.
    WorkspaceCameraPtr element(new WorkspaceCamera(camera, nullptr, 0, 0, context.tempPath()));
    ::addCamera(document, element);
    return element;
}

WorkspacePointCloudPtr Project::addSparseCloud(const std::string& name)
{
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (int i = 0; i < 4; ++i) {
        auto* point = new DozuViD::Point;
        point->setPosition(i, 0.5 * i, 0);
        cloud->addPoint(point);
    }
    WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud, {}));
    element->setName(name);
    addPointCloud(document, element);
    return element;
}

WorkspaceStereoPointCloudPtr Project::addDenseCloud(const std::string& name, bool structured)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->setName(name);
    const int n = 5;
    // Each cloud of the project apart from the others.
    const double row = getNumberOfStereoPointClouds(document, true);
    cloud->positions().resize(3, n);
    cloud->normals().resize(3, n);
    cloud->colors().resize(3, n);
    for (int i = 0; i < n; ++i) {
        // With row 0 the points lie at y = 1, with row 1 at y = 2, while x and z repeat from cloud
        // to cloud.
        cloud->positions().col(i) = Eigen::Vector3d(i, 1 + row, 0.1 * i);
        cloud->normals().col(i) = Eigen::Vector3f(0, 0, 1);
        cloud->colors().col(i) << 10, 200, 30;
    }
    if (structured) {
        const QVector<WorkspaceCameraPtr> cameras = document.getCameras(true);
        // Without a camera in the document the flag has no effect and the cloud stays without
        // visibility.
        if (!cameras.isEmpty()) {
            VeskBramor::StereoPointCloud::VisibilityList seen(1);
            // An index into the camera list passed to setCameras, which holds one camera; the same
            // list is repeated for all n points.
            seen[0].camera = 0;
            seen[0].weight = 255;
            cloud->setCameras({cameras[0]->getCamera()},
                              std::vector<VeskBramor::StereoPointCloud::VisibilityList>(n, seen));
        }
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud, {{"Stage", name}}));
    addStereoPointCloud(document, element);
    return element;
}

WorkspaceStereoMeshPtr Project::addMesh(const std::string& name, bool structured)
{
    Eigen::MatrixXd v(3, 4);
    // Eigen fills row by row, so the vertices are the columns: (0,0,0), (1,0,0), (0,1,0) and
    // (0,0,1).
    v << 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1;
    VeskBramor::StereoMesh::IndexVector t(12);
    // Three indices per face of the tetrahedron, wound so that the normals point outwards: 0, 2, 1
    // gives (0, 0, -1).
    t << 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
    mesh->setName(name);
    if (structured) {
        const QVector<WorkspaceCameraPtr> cameras = document.getCameras(true);
        if (!cameras.isEmpty()) {
            mesh->cameraList() = {cameras[0]->getCamera()};
            // One group containing camera index 0; each of the four vertices then refers to group
            // 0.
            mesh->visibilityGroups() = {{0}};
            mesh->vertexGroups().assign(4, 0);
        }
    }
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh, {{"Stage", name}}));
    addStereoMesh(document, element);
    return element;
}

WorkspaceStereoTexturedMeshPtr Project::addTexturedMesh(const std::string& name)
{
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
    mesh->setName(name);
    WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh, {{"Stage", name}}));
    addStereoTexturedMesh(document, element);
    return element;
}

void Project::drawAll()
{
    for (const WorkspaceCameraPtr& camera : document.getCameras(true))
        if (camera->getCamera()->isOriented())
            visibility.draw(WorkspaceObject(camera), true);
    for (const auto& e : document.pointClouds())
        visibility.draw(WorkspaceObject(e), true);
    for (const auto& e : document.stereoPointClouds())
        visibility.draw(WorkspaceObject(e), true);
    for (const auto& e : document.stereoMeshes())
        visibility.draw(WorkspaceObject(e), true);
    for (const auto& e : document.stereoTexturedMeshes())
        visibility.draw(WorkspaceObject(e), true);
}

std::string Project::bytes() { return savedBytes(document, path("state.cvn")); }

std::string savedBytes(WorkspaceDocument& document, const QString& file)
{
    std::ifstream* stream = nullptr;
    WorkspaceAsyncSaver saver(&document, file, false, false);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. Any stream handed
    // back is deleted before the file is read again.
    EXPECT_TRUE(saver.save(stream));
    delete stream;
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string entries(const QMenu& menu)
{
    std::string text;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (!text.empty())
            text += " ";
        // The key is what follows the first slash of the object name. A disabled, checked action
        // named "a/Show" comes out as "Show-[x]".
        text += action->objectName().section('/', 1).toStdString();
        if (!action->isEnabled())
            text += "-";
        if (action->isCheckable())
            text += action->isChecked() ? "[x]" : "[ ]";
    }
    return text;
}

QAction* entry(const QMenu& menu, const QString& key)
{
    // Unlike entries, this also finds actions that are not visible.
    for (QAction* action : menu.actions())
        if (action->objectName().section('/', 1) == key)
            return action;
    return nullptr;
}

std::vector<std::string> elementNames(const WorkspaceDocument& document)
{
    std::vector<std::string> names;
    for (const WorkspaceObject& element : document.getAllWorkspaceObjects())
        names.push_back(element.typeName().toStdString() + " " + element.getObject()->getName());
    std::sort(names.begin(), names.end());
    return names;
}

void expectOneUndoStep(Project& project, const std::function<void()>& action, const std::string& text,
                       UndoCheck check)
{
    UndoStack& stack = *project.document.undoStack();
    const int steps = stack.index();
    const std::string before = project.bytes();
    const std::vector<std::string> namesBefore = elementNames(project.document);
    action();
    // An edit computed off the GUI thread is pushed once its job is done.
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return stack.index() != steps; })) << "no undo step";
    // The index shows that one step was pushed, the count that no other step lies beyond it. Both
    // must hold before command(steps) is read.
    ASSERT_EQ(stack.index(), steps + 1) << "one undo step";
    ASSERT_EQ(stack.count(), steps + 1) << "one undo step";
    EXPECT_EQ(stack.command(steps)->text().toStdString(), text);
    const std::string done = project.bytes();
    EXPECT_TRUE(done != before) << "the step changes the project";
    stack.undo();
    if (check == UndoCheck::Bytes)
        EXPECT_TRUE(project.bytes() == before) << "undo";
    else
        EXPECT_EQ(elementNames(project.document), namesBefore) << "undo";
    // Redo is compared byte for byte under either check; only the undo comparison can be relaxed
    // to the elements.
    stack.redo();
    EXPECT_TRUE(project.bytes() == done) << "redo";
}

std::vector<std::string> history(WorkspaceDocument& document)
{
    std::vector<std::string> texts;
    UndoStack& stack = *document.undoStack();
    // Runs to count and not to index, so steps that were undone are listed too.
    for (int i = 0; i < stack.count(); ++i)
        texts.push_back(stack.command(i)->text().toStdString());
    return texts;
}

} // namespace PanelTest
