// Model files imported from the Import menu of the program's window (under
// Xvfb, with its real progress window). Bad files: the progress ends before
// the one box that names the file and the reader's reason, the program
// keeps answering, the progress window's lines stay clean, the view it
// covered is drawn again once it closes, and the project is untouched. An
// import is one undo step. Several good clouds chosen together: all of them
// are shown, and their names read on the window's dark style. A textured
// model from File > Load model (OBJ, and the program's own FBX) is drawn
// with its texture.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDockWidget>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include "Commands/AddStereoMeshCommand.h"
#include "Commands/AddStereoPointCloudCommand.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/Export/FbxWorkspaceExporter.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Interface/Common/ProgressDialog.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/ImportExport/RedGrid.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/Viewport/Viewport.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/LogCapture.h"
#include "support/PixelChecks.h"
#include "support/Reproducers.h"
#include "support/ScreenGrabs.h"

namespace {

// The progress window's shows and hides, each with the number of prompt
// lines recorded by then and the view's frame count.
struct ProgressWatch : QObject {
    ProgressWatch(QWidget& dialog, const std::vector<std::string>& lines, const VeskTest::ViewFrames& frames)
        : dialog(dialog), lines(lines), frames(frames)
    {
        dialog.installEventFilter(this);
    }
    ~ProgressWatch() override { dialog.removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            seen.push_back({event->type() == QEvent::Show, lines.size(), frames.count()});
        return false;
    }
    struct Change {
        bool shown;
        std::size_t linesBefore;
        long frames;
    };
    QWidget& dialog;
    const std::vector<std::string>& lines;
    const VeskTest::ViewFrames& frames;
    std::vector<Change> seen;
};

class AppView3DImports : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        ASSERT_TRUE(startShown(QSize(1024, 700)));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }
    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    QString write(const QString& name, const std::string& bytes) const
    {
        const QString path = fixture->tempHome() + "/" + name;
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

    // The top menu from the menu bar, then its entry, with the mouse.
    void choose(QMenu* top, QAction* entry)
    {
        ASSERT_TRUE(openFromMenuBar(top));
        ASSERT_TRUE(VeskTest::clickEntry(top, entry));
    }

    std::unique_ptr<VeskTest::ViewFrames> frames;
};

std::string randomBytes(std::size_t n)
{
    std::mt19937 engine(93);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

} // namespace

TEST_F(AppView3DImports, EachBadFileEndsItsProgressThenOneBoxNamesItAndTheReason)
{
    const std::string plyHeader = "ply\nformat binary_little_endian 1.0\nelement vertex 100\nproperty float x\n"
                                  "property float y\nproperty float z\nend_header\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } files[] = {
        {"garbage.ptx", "this is no scan header\n1 2 3\n", "does not begin with a PTX header"},
        {"truncated.ply", plyHeader + std::string(12, '\0'), ""},
        {"random.ply", randomBytes(4096), ""},
        {"novertex.obj", "# no vertex\no empty\n", "no vertex"},
        {"garbage.stl", "not a mesh at all", ""},
        {"short.las", "LASF" + std::string(96, '\0'), "ends inside its header (100 bytes"},
        {"garbage.e57", randomBytes(2048), ""},
        {"empty.xyz", "", "no line of at least three numbers"},
        // Files that took the model library down, read in its own process.
        {"self-parent.fbx", VeskTest::reproducerBytes("fbx", "fbx-model-parent-of-itself-stack-overflow"),
         "the model reader stopped on signal 11"},
        {"count-0.dae", VeskTest::reproducerBytes("collada", "collada-float-array-count-0-with-values-segv"),
         "holds 8 values where its count says 0"},
        {"csm.xml", VeskTest::reproducerBytes("collada_xml", "xml-csm-empty-points-null-write-segv"),
         "not a COLLADA document"},
    };
    QMenu* import = window->menu(MainWindow::ImportMenuId);
    QAction* entry = window->findChild<QAction*>("ImportMenu/PointCloud");
    ProgressDialog* progress = app->progressDialog();
    ASSERT_TRUE(import && entry && progress);
    RecordingPrompts& prompts = fixture->prompts;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const QString path = write(file.name, file.bytes);
        VeskTest::LogCapture log;
        prompts.take();
        prompts.files = {{path}};
        ProgressWatch watch(*progress, prompts.lines, *frames);
        choose(import, entry);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] {
            for (const std::string& line : prompts.lines)
                if (line.rfind("warning ", 0) == 0)
                    return true;
            return false;
        })) << "no box";
        std::vector<std::string> boxes;
        std::size_t boxAt = 0;
        for (std::size_t i = 0; i < prompts.lines.size(); ++i)
            if (prompts.lines[i].rfind("files ", 0) != 0) {
                boxes.push_back(prompts.lines[i]);
                boxAt = i;
            }
        ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
        const std::string& box = boxes.front();
        EXPECT_EQ(box.rfind("warning Unable to read " + path.toStdString() + ": ", 0), 0u) << box;
        EXPECT_NE(box.find(file.reason), std::string::npos) << box;
        EXPECT_EQ(box.find("could not be read"), std::string::npos) << "the reader's own reason: " << box;
        // The progress came and went before the box, and none follows it.
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_FALSE(watch.seen.back().shown);
        EXPECT_LE(watch.seen.back().linesBefore, boxAt);
        EXPECT_FALSE(progress->isVisible());
        EXPECT_FALSE(progress->isProcessing());
        EXPECT_FALSE(log.contains("Progress error")) << log.text();
        // The view it covered is drawn again, with nothing else asking.
        const long atHide = watch.seen.back().frames;
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return frames->count() > atHide; }))
            << "the view was not drawn after the progress window closed";
    }
    // The project is as it was.
    EXPECT_EQ(getNumberOfStereoPointClouds(*document, true) + getNumberOfStereoMeshes(*document, true) +
                  getNumberOfStereoTexturedMeshes(*document),
              0);
    EXPECT_FALSE(document->isChanged());
    // Still answering: the menu opens and the entry runs again.
    prompts.take();
    prompts.files = {QStringList()};
    choose(import, entry);
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return !prompts.lines.empty(); }));
}

// An import is one undo step: Edit > Undo takes back the imported clouds
// (both files of the selection) and leaves the dense cloud computed
// before; Redo brings them back.
TEST_F(AppView3DImports, UndoAfterAnImportTakesBackTheImportOnly)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> computed(new VeskBramor::StereoPointCloud);
    computed->positions().resize(3, 3);
    computed->colors().resize(3, 3);
    computed->positions() << 0, 1, 0, 0, 0, 1, 0, 0, 0;
    computed->colors().setConstant(200);
    WorkspaceStereoPointCloudPtr dense(new WorkspaceStereoPointCloud(computed));
    dense->setName("Computed");
    document->pushCommand(new AddStereoPointCloudCommand(document, dense));
    ASSERT_EQ(getNumberOfStereoPointClouds(*document, true), 1);

    const QString first = write("first.xyz", "0 0 0\n1 0 0\n0 1 0\n");
    const QString second = write("second.xyz", "0 0 1\n1 0 1\n0 1 1\n");
    QMenu* import = window->menu(MainWindow::ImportMenuId);
    QMenu* edit = window->menu(MainWindow::EditMenuId);
    QAction* entry = window->findChild<QAction*>("ImportMenu/PointCloud");
    QAction* undo = window->findChild<QAction*>("EditMenu/Undo");
    QAction* redo = window->findChild<QAction*>("EditMenu/Redo");
    ASSERT_TRUE(undo && redo);
    ProgressDialog* progress = app->progressDialog();
    fixture->prompts.files = {{first, second}};
    choose(import, entry);
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return getNumberOfStereoPointClouds(*document, true) == 3 && !progress->isProcessing(); }));
    auto names = [&] {
        std::vector<std::string> out;
        for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*document, true))
            out.push_back(cloud->getName());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"Computed", "first", "second"}));

    choose(edit, undo);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return getNumberOfStereoPointClouds(*document, true) != 3; }));
    EXPECT_EQ(names(), std::vector<std::string>{"Computed"});
    choose(edit, redo);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return getNumberOfStereoPointClouds(*document, true) == 3; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Computed", "first", "second"}));
}

// The import shows what it brought alone; Edit > Undo takes the cloud back
// and gives back the mesh the import hid, ticked and drawn; Redo hides it
// again.
TEST_F(AppView3DImports, UndoOfAnImportGivesBackWhatTheImportHid)
{
    const WorkspaceStereoMeshPtr mesh = redGrid(60);
    document->pushCommand(new AddStereoMeshCommand(document, mesh));
    AbstractRenderObject* shownMesh = render->scene().stereoMeshRenderObject(mesh.get());
    ASSERT_TRUE(shownMesh);
    ASSERT_TRUE(RenderScene::isRenderObjectVisible(shownMesh));
    const auto lookAtTheGrid = [&] {
        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, -0.01, 3), Eigen::Vector3d::Zero(),
                                                    Eigen::Vector3d::UnitY());
    };
    lookAtTheGrid();
    const VeskTest::Picture before = frames->grab("import-undo-before");
    ASSERT_TRUE(before.usable());
    const int red = VeskTest::countPure(before, qRed);
    ASSERT_GT(red, 5000) << "the grid is drawn";

    std::string text;
    for (int i = 0; i < 20; ++i)
        text += std::to_string(0.05 * i) + " 0 0.5 0 255 0\n";
    fixture->prompts.files = {{write("green.xyz", text)}};
    QMenu* edit = window->menu(MainWindow::EditMenuId);
    ProgressDialog* progress = app->progressDialog();
    choose(window->menu(MainWindow::ImportMenuId), window->findChild<QAction*>("ImportMenu/PointCloud"));
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return getNumberOfStereoPointClouds(*document, true) == 1 && !progress->isProcessing(); }));
    EXPECT_FALSE(RenderScene::isRenderObjectVisible(shownMesh)) << "the import shows its cloud alone";

    choose(edit, window->findChild<QAction*>("EditMenu/Undo"));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return getNumberOfStereoPointClouds(*document, true) == 0; }));
    ASSERT_EQ(render->scene().stereoMeshRenderObject(mesh.get()), shownMesh);
    EXPECT_TRUE(RenderScene::isRenderObjectVisible(shownMesh)) << "the mesh the import hid is shown again";
    lookAtTheGrid();
    const VeskTest::Picture after = frames->grab("import-undo-after");
    ASSERT_TRUE(after.usable());
    EXPECT_GT(VeskTest::countPure(after, qRed), red * 9 / 10) << "the grid is drawn again";

    choose(edit, window->findChild<QAction*>("EditMenu/Redo"));
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return getNumberOfStereoPointClouds(*document, true) == 1; }));
    EXPECT_FALSE(RenderScene::isRenderObjectVisible(shownMesh)) << "redone, the import's view again";
}

// Three clouds chosen in one Import > Point Cloud: red, green and blue
// squares side by side. All three are shown (not only the last file's), and
// in the project panel each name stands out from its row's background.
TEST_F(AppView3DImports, CloudsImportedTogetherAreAllShownWithReadableNames)
{
    const struct {
        const char* name;
        double x;
        const char* rgb;
    } clouds[] = {{"red.xyz", -1.2, "255 0 0"}, {"green.xyz", 0.0, "0 255 0"}, {"blue.xyz", 1.2, "0 0 255"}};
    QStringList paths;
    for (const auto& cloud : clouds) {
        std::string text;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                text += std::to_string(cloud.x - 0.5 + i / 39.0) + " " + std::to_string(-0.5 + j / 39.0) + " 0 " +
                        cloud.rgb + "\n";
        paths << write(cloud.name, text);
    }
    QMenu* import = window->menu(MainWindow::ImportMenuId);
    QAction* entry = window->findChild<QAction*>("ImportMenu/PointCloud");
    ProgressDialog* progress = app->progressDialog();
    ASSERT_TRUE(import && entry && progress);
    fixture->prompts.files = {paths};
    choose(import, entry);
    ASSERT_TRUE(VeskTest::processEventsUntil(
        [&] { return getNumberOfStereoPointClouds(*document, true) == 3 && !progress->isProcessing(); }));
    EXPECT_EQ(fixture->prompts.take(), std::vector<std::string>{"files Select one or more point clouds to import"});

    int shown = 0;
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(*document, true))
        shown += RenderScene::isRenderObjectVisible(render->scene().stereoPointCloudRenderObject(cloud.get()));
    EXPECT_EQ(shown, 3) << "every cloud of the import is shown";
    render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, -0.01, 6), Eigen::Vector3d::Zero(),
                                                Eigen::Vector3d::UnitY());
    const VeskTest::Picture view = frames->grab("import-three-clouds");
    ASSERT_TRUE(view.usable());
    EXPECT_GT(VeskTest::countPure(view, qRed), 200) << "the red cloud";
    EXPECT_GT(VeskTest::countPure(view, qGreen), 200) << "the green cloud";
    EXPECT_GT(VeskTest::countPure(view, qBlue), 200) << "the blue cloud";

    // The names, imported clouds without visibility, on the program's
    // style: the darkest or lightest pixel of each row's text stands out
    // from the row's background by half the grey range at least.
    auto* tabs = window->dockWidget(MainWindow::ProjectDockId)->findChild<ProjectTabWidget*>();
    ASSERT_TRUE(tabs);
    window->dockWidget(MainWindow::ProjectDockId)->raise();
    tabs->setCurrentIndex(ProjectTabWidget::DensePage);
    QListView* list = tabs->view(ProjectTabWidget::DensePage);
    ASSERT_TRUE(VeskTest::processEventsUntil([list] { return list->isVisible() && list->model()->rowCount() == 3; }));
    list->clearSelection();
    const VeskTest::Picture rows = VeskTest::Picture::madeByTheAction(list->viewport()->grab().toImage());
    ASSERT_TRUE(rows.usable());
    rows.save("import-three-clouds-names");
    for (int row = 0; row < 3; ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0)).intersected(rows.image().rect());
        const int background = qGray(VeskTest::colourAt(rows, QPointF(rect.right() - 2, rect.center().y())));
        int contrast = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left() + 24; x <= rect.right() - 24; ++x)
                contrast = std::max(contrast, std::abs(qGray(rows.image().pixel(x, y)) - background));
        EXPECT_GE(contrast, 80) << "row " << row << ": " << list->model()->index(row, 0).data().toString().toStdString();
    }
}

namespace {

// A 64 x 64 texture in four quadrants, as a person looks at the image: red
// top left, green top right, blue bottom left, yellow bottom right.
const QColor kQuadrants[2][2] = {{QColor(230, 20, 20), QColor(20, 230, 20)},
                                 {QColor(20, 20, 230), QColor(230, 230, 20)}};

MobImage<unsigned char> quadrantTexture()
{
    const int side = 64;
    MobImage<unsigned char> image(side, side, 3, 1, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QColor& c = kQuadrants[y < side / 2 ? 0 : 1][x < side / 2 ? 0 : 1];
            const int at = y * side + x;
            image.mData[at] = static_cast<unsigned char>(c.red());
            image.mData[side * side + at] = static_cast<unsigned char>(c.green());
            image.mData[2 * side * side + at] = static_cast<unsigned char>(c.blue());
        }
    return image;
}

// The pixels near the colour in the picture: how many and their mean.
struct ColourPatch {
    int count = 0;
    QPointF centre;
};

// The pixels that pass: how many and their mean.
template <typename Pass>
ColourPatch patchWhere(const VeskTest::Picture& picture, Pass pass)
{
    ColourPatch patch;
    double x = 0, y = 0;
    const QImage& image = picture.image();
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column)
            if (pass(image.pixel(column, row))) {
                ++patch.count;
                x += column;
                y += row;
            }
    if (patch.count > 0)
        patch.centre = QPointF(x / patch.count, y / patch.count);
    return patch;
}

ColourPatch patchOf(const VeskTest::Picture& picture, const QColor& colour)
{
    return patchWhere(picture, [&colour](QRgb c) { return VeskTest::isNear(c, colour, 50); });
}

} // namespace

// File > Load model of a textured mesh draws its texture: the square
// carries the four quadrants of its image, each in its colour and in its
// place (the image's top on the square's top, its left on the left), for a
// textured OBJ and for the program's own FBX export of the same square.
TEST_F(AppView3DImports, ALoadedTexturedModelIsDrawnWithItsTexture)
{
    const MobImage<unsigned char> texture = quadrantTexture();
    ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(texture, (fixture->tempHome() + "/quadrants.png").toStdString()));
    write("square.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd quadrants.png\n");
    // A square of side 2 in the x-y plane; the file's v runs upwards.
    const QString obj = write("square.obj", "mtllib square.mtl\nusemtl skin\n"
                                            "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
    // The same square exported as FBX by the program's exporter (its v runs
    // downwards, as the image's rows do).
    const QString fbx = fixture->tempHome() + "/export/square.fbx";
    QDir().mkpath(fixture->tempHome() + "/export");
    {
        Eigen::MatrixXd vertices(3, 4);
        vertices << -1, 1, 1, -1, -1, -1, 1, 1, 0, 0, 0, 0;
        Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> triangles(6);
        triangles << 0, 1, 2, 0, 2, 3;
        Eigen::MatrixXf uv(2, 4);
        uv << 0, 1, 1, 0, 1, 1, 0, 0;
        Eigen::MatrixXf normals = Eigen::MatrixXf::Zero(3, 4);
        normals.row(2).setOnes();
        VeskBramor::StereoTexturedMesh square(vertices, triangles, uv, normals, texture);
        square.setName("square");
        FbxWorkspaceExporter exporter((fixture->tempHome() + "/export/").toStdString());
        exporter.addStereoTexturedMesh(&square);
        ASSERT_NO_THROW(exporter.write(fbx.toStdString()));
    }
    QMenu* files = window->menu(MainWindow::FileMenuId);
    QAction* entry = window->findChild<QAction*>("FileMenu/LoadModel");
    ProgressDialog* progress = app->progressDialog();
    ASSERT_TRUE(files && entry && progress);
    // Each after a mesh without colours, which the view shows lit and
    // uncoloured.
    const QString plain = write("plain.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n");
    for (const QString& model : {obj, fbx}) {
        SCOPED_TRACE(model.toStdString());
        // What was loaded before goes unsaved.
        fixture->prompts.buttons = {QMessageBox::No};
        fixture->prompts.files = {{plain}};
        choose(files, entry);
        ASSERT_TRUE(VeskTest::processEventsUntil(
            [&] { return getNumberOfStereoMeshes(*document, true) == 1 && !progress->isProcessing(); }));
        VeskTest::LogCapture log;
        fixture->prompts.take();
        fixture->prompts.buttons = {QMessageBox::No};
        fixture->prompts.files = {{model}};
        choose(files, entry);
        ASSERT_TRUE(VeskTest::processEventsUntil([&] {
            const auto& meshes = document->stereoTexturedMeshes();
            return meshes.size() == 1 && QFileInfo(model).baseName() == QString::fromStdString(meshes[0]->getName()) &&
                   !progress->isProcessing();
        })) << log.text();
        EXPECT_EQ(getNumberOfStereoMeshes(*document, true), 0);
        for (const std::string& line : fixture->prompts.take())
            EXPECT_EQ(line.rfind("warning", 0), std::string::npos) << line;
        EXPECT_FALSE(log.contains("not found")) << log.text();
        // Seen from the front, the square upright.
        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, 0, 5), Eigen::Vector3d::Zero(),
                                                    Eigen::Vector3d::UnitY());
        const VeskTest::Picture view = frames->grab("load-textured-" + QFileInfo(model).suffix());
        ASSERT_TRUE(view.usable());
        ColourPatch patches[2][2];
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column) {
                patches[row][column] = patchOf(view, kQuadrants[row][column]);
                EXPECT_GT(patches[row][column].count, 2000)
                    << "quadrant " << row << " " << column << " of the texture is not drawn in its colour";
            }
        EXPECT_LT(patches[0][0].centre.x(), patches[0][1].centre.x()) << "red left of green";
        EXPECT_LT(patches[1][0].centre.x(), patches[1][1].centre.x()) << "blue left of yellow";
        EXPECT_LT(patches[0][0].centre.y(), patches[1][0].centre.y()) << "red above blue";
        EXPECT_LT(patches[0][1].centre.y(), patches[1][1].centre.y()) << "green above yellow";
    }
}

namespace {

// A closed box of the size with its low corner at the corner, as ASCII PLY
// with reddish vertex colours (varying, so the view colours the mesh).
std::string boxPly(const Eigen::Vector3d& corner, const Eigen::Vector3d& size)
{
    std::ostringstream text;
    text.precision(17);
    text << "ply\nformat ascii 1.0\nelement vertex 8\nproperty double x\nproperty double y\nproperty double z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 12\n"
            "property list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < 8; ++i) {
        const Eigen::Vector3d p = corner + Eigen::Vector3d(i & 1, (i >> 1) & 1, (i >> 2) & 1).cwiseProduct(size);
        text << p.x() << " " << p.y() << " " << p.z() << " " << 255 - 10 * (i % 2) << " 0 0\n";
    }
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces)
        text << "3 " << f[0] << " " << f[1] << " " << f[2] << "\n";
    return text.str();
}

// The pixels where red clearly leads (the box, lit from any side): how
// many and their mean.
ColourPatch reddish(const VeskTest::Picture& picture)
{
    return patchWhere(picture, [](QRgb c) { return qRed(c) > 60 && qRed(c) > 2 * std::max(qGreen(c), qBlue(c)); });
}

} // namespace

// A mesh at map coordinates imported into a project with no cameras and no
// sparse cloud is framed by the import, and Scene > Camera > Reset frames
// it again after the camera was turned away: a building, and a site wider
// than the view sees by the grid alone.
TEST_F(AppView3DImports, AMeshImportedAtMapCoordinatesIsFramedAndResetFramesItAgain)
{
    QMenu* import = window->menu(MainWindow::ImportMenuId);
    QAction* entry = window->findChild<QAction*>("ImportMenu/Mesh");
    QAction* reset = window->findChild<QAction*>("SceneMenu/ResetView");
    ProgressDialog* progress = app->progressDialog();
    ASSERT_TRUE(import && entry && reset && progress);
    // The box fills a fair part of the view, about its middle.
    auto expectFramed = [&](const VeskTest::Picture& view, const char* what) {
        ASSERT_TRUE(view.usable()) << what;
        const ColourPatch drawn = reddish(view);
        EXPECT_GT(drawn.count, widget->width() * widget->height() / 50) << what;
        EXPECT_LT(std::abs(drawn.centre.x() - widget->width() / 2.0), widget->width() / 10.0) << what;
        EXPECT_LT(std::abs(drawn.centre.y() - widget->height() / 2.0), widget->height() / 5.0) << what;
    };
    const struct {
        const char* name;
        Eigen::Vector3d size;
    } boxes[] = {{"building", {20.0, 30.0, 40.0}}, {"site", {1200.0, 900.0, 60.0}}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        document->cleanup();
        document->setChanged(false);
        fixture->prompts.files = {{write(QString(box.name) + ".ply", boxPly({634512.0, 5812345.0, 300.0}, box.size))}};
        choose(import, entry);
        ASSERT_TRUE(VeskTest::processEventsUntil(
            [&] { return getNumberOfStereoMeshes(*document, true) == 1 && !progress->isProcessing(); }));
        expectFramed(frames->grab(QString("import-map-") + box.name), "after the import");

        render->viewport().activeViewport()->lookAt(Eigen::Vector3d(0, -10, 0), Eigen::Vector3d(0, -20, 0),
                                                    Eigen::Vector3d::UnitZ());
        reset->trigger();
        expectFramed(frames->grab(QString("import-map-") + box.name + "-reset"), "after Reset");
    }
}
