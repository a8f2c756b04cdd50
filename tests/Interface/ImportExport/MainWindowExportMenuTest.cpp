// The Export and Import menus in the main window, used from the menu bar:
// the entries enabled for what the project holds, the project leaving as
// plain files and as a Quintarc project, one error box for a folder that
// takes no files, the textured mesh as FBX with its cameras and from its
// panel entry as Obj/Mtl (both read by Assimp's tool), the view's PDF page,
// the model import over a loader, and the import-and-texture dialog's
// refusals and settings.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <tuple>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>

#include "Interface/ImportExport/ImportAndTextureMeshDialog.h"
#include "Interface/ImportExport/ViewPdfPage.h"
#include "Interface/Panels/ElementListDelegate.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/DropHandler.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Common/ModelLoading.h"
#include "Interface/Shell/ProjectDock.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/ConditionWait.h"
#include "support/ExternalTools.h"
#include "support/PixelChecks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::WindowFixture;

// Works the window's export and import menus, the PDF page writer, the import-and-texture dialog
// and the Sketchfab upload on small quads built here. Answers are queued in the prompts and in
// dialogs.onExec before a menu entry is chosen, because the action asks for them while it runs.
// Results are then judged from outside: by the files on disk, by what assimp, pdfinfo, pdftotext
// and Python print, and by the prompt log. That log grows until it is taken or cleared, so an
// error count covers every step since then.
WorkspaceStereoMeshPtr quadMesh()
{
    Eigen::MatrixXd v(3, 4);
    // One vertex per column: a unit square on the ground whose last corner (0, 1, 0.5) is raised.
    // The upload test later relies on this height being half the side length.
    v << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0.5;
    VeskBramor::StereoMesh::IndexVector t(6);
    t << 0, 1, 2, 0, 2, 3;
    return WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()))));
}

// Puts a UV map and a small picture on the geometry of quadMesh; the name is what the dialogs'
// element list shows.
WorkspaceStereoTexturedMeshPtr texturedQuad(const std::string& name)
{
    const WorkspaceStereoMeshPtr mesh = quadMesh();
    Eigen::MatrixXf uv(2, 4);
    // The first row is u and the second v, one column per vertex: (0, 0.25), (1, 0.25), (1, 1) and
    // (0, 1). A quarter of the picture is left unused.
    uv << 0, 1, 1, 0, 0.25f, 0.25f, 1, 1;
    MobImage<unsigned char> image(8, 8, 3, 1, 0);
    // 8 * 8 * 3 = 192 bytes. The product passes 255 and the cast wraps it modulo 256: i = 85 gives
    // 255, i = 86 gives 258 and so 2.
    for (int i = 0; i < 8 * 8 * 3; ++i)
        image.data()[i] = static_cast<unsigned char>(3 * i);
    // This is a reference into the mesh held by the local pointer above, which therefore has to
    // live until the textured mesh is built.
    const auto& m = *mesh->getStereoMesh();
    const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> engine(
        new VeskBramor::StereoTexturedMesh(m.vertices(), m.triangles(), uv, Eigen::MatrixXf(), image));
    WorkspaceStereoTexturedMeshPtr out(new WorkspaceStereoTexturedMesh(engine));
    out->setName(name);
    return out;
}

// "Meshes: 1" and the like from Assimp's command-line tool; -1 when absent.
int assimpCount(const std::string& info, const std::string& what)
{
    std::smatch match;
    // The label becomes part of the pattern, so special characters in it must be escaped by the
    // caller, as in "Textures \\(embed\\.\\)". The \\s+ takes up the padding of the tool's
    // columns.
    if (std::regex_search(info, match, std::regex(what + ":\\s+(\\d+)")))
        return std::stoi(match[1]);
    // Kept apart from 0, which is a valid count: the Collada case expects a line that reports 0
    // embedded textures.
    return -1;
}

// Only the window is shown at the start. The project is empty, so each test adds just the elements
// whose effect it looks at.
class ExportMenu_ : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override { showWindow(); }

    // Oriented by a point of a cloud the project does not hold.
    WorkspaceCameraPtr orientedCamera()
    {
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
        Eigen::MatrixXd K(3, 3);
        // A focal length of 80 pixels and the centre (32, 24), half of the 64 x 48 image size
        // given below.
        K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
        calibration->setK(K);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName("outside");
        // No picture lies at this path, so the size is handed over as numbers.
        camera->setImagePath("/nonexistent/outside.png", 64, 48);
        camera->setCalibration(calibration);
        camera->setRotation(Eigen::Matrix3d::Identity());
        camera->setTranslation(Eigen::Vector3d(0, 0, 5));
        // The projection depends on calibration, rotation and translation, so it is refreshed
        // after all three are set.
        camera->refreshProjection();
        auto* point = new DozuViD::Point;
        // The cloud is a fixture member, so it lasts through the test body while the camera refers
        // to its point. It is not added to the document, which is the case the menu test needs.
        mOutsideCloud->addPoint(point);
        camera->addPoint(point, Eigen::Vector2d(1, 2));
        return WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0));
    }

    // The sample's dense cloud with points of its own.
    void fillDenseCloud()
    {
        VeskBramor::StereoPointCloud& cloud = *getStereoPointClouds(document, true).front()->getStereoPointCloud();
        // All three matrices get 40 columns, so that every point has its position, colour and
        // normal.
        cloud.positions() = Eigen::MatrixXd::Random(3, 40);
        cloud.colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, 40, 200);
        cloud.normals() = Eigen::Matrix3Xf::Zero(3, 40);
    }

    QStringList enabledEntries(const char* menu)
    {
        QStringList out;
        // A menu with this object name has to exist in the window; separators and hidden or
        // disabled entries are left out.
        for (QAction* a : window->findChild<QMenu*>(menu)->actions())
            if (!a->isSeparator() && a->isEnabled() && a->isVisible())
                out << a->objectName().section('/', 1);
        // Sorted by name, so the expected lists are alphabetical and do not depend on the order in
        // the menu. An entry "ExportMenu/Mesh" is listed as "Mesh".
        out.sort();
        return out;
    }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const std::string& line : prompts.lines)
            if (line.rfind("error ", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The dialog shown and drawn, set up, and its OK button pressed.
    void answerDialog(const char* shot, const std::function<void(QDialog&)>& setUp)
    {
        // Stays installed for every later dialog of the test until it is replaced; setUp is copied
        // because it runs only when a menu entry opens the dialog.
        dialogs.onExec = [this, shot, setUp](QDialog& dialog) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QImage image = InterfaceTest::screenshot(dialog, shot);
            EXPECT_GT(VeskTest::distinctColours(VeskTest::Picture::madeByTheAction(image), image.rect()), 8) << shot;
            setUp(dialog);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            ++dialogsShown;
            return dialog.result() == QDialog::Accepted;
        };
    }

    // Counts every run of the callback, accepted or not, so that an entry which opens no dialog is
    // noticed.
    int dialogsShown = 0;
    VeskCore::Pointer0<DozuViD::PointCloud> mOutsideCloud{new DozuViD::PointCloud};
};

} // namespace

TEST_F(ExportMenu_, TheEnabledEntriesFollowTheProject)
{
    // Shown in the menu bar, with its tool bar.
    EXPECT_TRUE(window->findChild<QMenu*>("ExportMenu")->menuAction()->isVisible());
    EXPECT_TRUE(window->findChild<QToolBar*>("ExportToolBar")->isVisible());
    // The empty project, from the start: the screenshot only.
    EXPECT_EQ(enabledEntries("ExportMenu"), QStringList({"Screenshot"}));

    // A mesh alone: its export and the screenshot.
    addStereoMesh(document, quadMesh());
    EXPECT_EQ(enabledEntries("ExportMenu"), QStringList({"Mesh", "Screenshot"}));
    // Takes the project back to no mesh, so that the next list shows the effect of the camera
    // alone.
    removeStereoMesh(document, getStereoMeshes(document, true).front());

    // An oriented camera without a sparse cloud in the project: not ready.
    addCamera(document, orientedCamera());
    // Makes sure that the camera has arrived; otherwise the unchanged list below would say
    // nothing.
    ASSERT_GT(getNumberOfCameras(document, false), 0);
    EXPECT_EQ(enabledEntries("ExportMenu"), QStringList({"Screenshot"}));

    // The whole sample with meshes: everything but the control points (none).
    addSampleElements();
    addStereoMesh(document, quadMesh());
    addStereoTexturedMesh(document, texturedQuad("skin"));
    EXPECT_EQ(enabledEntries("ExportMenu"),
              QStringList({"CamerasAndPoints", "CurrentViewPdf", "DensePointCloud", "Mesh", "ProcessingReport",
                           "Screenshot", "TexturedMesh", "Workspace"}));

    // A control point: its export opens the control points' dialog.
    addControlPoint(document, WorkspaceControlPointPtr(new WorkspaceControlPoint));
    EXPECT_TRUE(enabledEntries("ExportMenu").contains("ControlPoints"));
    // Drops what was logged so far, so that the next take() holds only what the control point
    // entry causes.
    prompts.take();
    // No callback is installed in this test, so the runner's record of the dialog's name is the
    // whole result.
    chooseFromMenu("ExportMenu", "ExportMenu/ControlPoints");
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog ControlPointsExportDialog"});
}

TEST_F(ExportMenu_, TheProjectLeavesAsPlainFilesAndAsAQuintarcProject)
{
    addSampleElements();
    fillDenseCloud();
    addStereoMesh(document, quadMesh());
    getStereoMeshes(document, true).front()->setName("surface");
    QDir().mkpath(path("out"));
    // The suffix of the chosen name is dropped and the rest becomes a prefix: "survey.old" gives
    // "survey_sfm.ply", "survey_3dpts.txt" and so on.
    prompts.files.push_back({path("out/survey.old")});
    chooseFromMenu("ExportMenu", "ExportMenu/Workspace");
    EXPECT_TRUE(errors().empty()) << errors().front();
    for (const char* file : {"survey_photo_0.ppm", "survey_photo_3.ppm", "survey_visibility.txt", "survey_sfm.ply",
                             "survey_surface.ply", "survey_polylines.dxf", "survey_3dpts.txt"})
        EXPECT_TRUE(QFile::exists(path("out/") + file)) << file;
    EXPECT_EQ(settings.getString("Directories", "Exports"), QDir(path("out")).absolutePath().toStdString() + "/");

    QDir().mkpath(path("q"));
    // The second string is the file filter picked in the file dialog. It selects the Quintarc
    // format, and "project" without a suffix becomes "project.qtcprj".
    prompts.files.push_back({path("q/project"), "Quintarc (*.qtcprj)"});
    chooseFromMenu("ExportMenu", "ExportMenu/Workspace");
    // The log was not cleared in between, so this covers both exports.
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_TRUE(QFile::exists(path("q/project.qtcprj")));
}

TEST_F(ExportMenu_, AFolderThatTakesNoFilesGivesOneErrorBox)
{
    addSampleElements();
    // A path through a plain file: no file can be made below it, even as root.
    std::ofstream(path("plain").toStdString()) << "x";
    prompts.files.push_back({path("plain/survey")});
    chooseFromMenu("ExportMenu", "ExportMenu/Workspace");
    ASSERT_EQ(errors().size(), 1u);
    // Only the beginning is compared, so the message may go on after this sentence.
    EXPECT_EQ(errors().front().rfind("error Failed to export workspace. Please check write permission.", 0), 0u)
        << errors().front();
}

TEST_F(ExportMenu_, TheTexturedMeshLeavesAsFbxOrColladaWithItsCameras)
{
    addSampleElements();
    addStereoTexturedMesh(document, texturedQuad("skin"));
    // (format, chosen file, written file, embedded textures)
    const std::tuple<QString, QString, QString, int> cases[] = {{"FBX", "scene", "scene.fbx", 1},
                                                                {"Collada", "scene.dae", "scene.dae", 0}};
    // The two chosen names differ on purpose: "scene" gets the suffix ".fbx" added, while
    // "scene.dae" keeps its own and does not become "scene.dae.dae".
    for (const auto& [format, chosen, written, embedded] : cases) {
        prompts.files.push_back({path(chosen)});
        // A lambda cannot capture a structured binding in C++17, so the format is copied into a
        // plain variable first.
        const QString name = format;
        answerDialog("export-textured-mesh-dialog", [name](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Textured Mesh Export");
            auto* formats = dialog.findChild<QComboBox*>("Formats");
            formats->setCurrentIndex(formats->findText(name));
            auto* cameras = dialog.findChild<QCheckBox*>("Cameras");
            EXPECT_TRUE(cameras->isEnabled() && cameras->isChecked()) << name.toStdString();
        });
        // The counter runs on through both passes, so each pass is measured against its value just
        // before the menu call.
        const int shown = dialogsShown;
        chooseFromMenu("ExportMenu", "ExportMenu/TexturedMesh");
        EXPECT_EQ(dialogsShown, shown + 1);
        EXPECT_TRUE(errors().empty()) << errors().front();
        int status = 0;
        const std::string info = VeskTest::runCommand("assimp info '" + path(written).toStdString() + "'", status);
        // The output is only worth parsing when the tool accepted the file.
        ASSERT_EQ(status, 0) << info;
        EXPECT_EQ(assimpCount(info, "Meshes"), 1) << info;
        // The sample project has four cameras, and each of them has to be in the scene.
        EXPECT_EQ(assimpCount(info, "Cameras"), 4) << info;
        // FBX carries the picture inside the file, so one is reported; the Collada file has none
        // embedded, yet the line must be present, as a missing one would read -1.
        EXPECT_EQ(assimpCount(info, "Textures \\(embed\\.\\)"), embedded) << info;
    }
}

TEST_F(ExportMenu_, TheTexturedMeshPanelEntryWritesObjMtlThatOpens)
{
    addSampleElements();
    addStereoTexturedMesh(document, texturedQuad("first"));
    // Two meshes are needed: with one, the preselected row could not be told from the list's first
    // entry.
    addStereoTexturedMesh(document, texturedQuad("second"));
    QDir().mkpath(path("out"));
    // Everything from the first dot on is dropped, not just the last suffix: "my.mesh.obj" is
    // written as my.obj, my.mtl and my.png.
    prompts.files.push_back({path("out/my.mesh.obj")});
    answerDialog("export-textured-mesh-entry", [](QDialog& dialog) {
        // The panel's row is preselected.
        EXPECT_EQ(dialog.findChild<QComboBox*>("Elements")->currentText(), "second");
        auto* formats = dialog.findChild<QComboBox*>("Formats");
        formats->setCurrentIndex(formats->findText("Obj/Mtl"));
        auto* rescale = dialog.findChild<QComboBox*>("Rescale");
        // The texture is 8 x 8, so a picture of 1024 x 1024 proves that the choice was applied.
        rescale->setCurrentIndex(rescale->findText("1024"));
    });
    ProjectTabWidget* panel = static_cast<ProjectDock*>(window->dockWidget(MainWindow::ProjectDockId))->tabWidget();
    QListView* view = panel->view(ProjectTabWidget::TexturedMeshesPage);
    // Row 1 is the mesh added last, "second"; the dialog's callback expects this name.
    const QModelIndex row = view->model()->index(1, 0);
    view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    view->setCurrentIndex(row);
    auto* delegate = static_cast<ElementListDelegate*>(view->itemDelegate());
    const std::unique_ptr<QMenu> menu = delegate->createContextMenu(view->visualRect(row).center());
    ASSERT_TRUE(menu);
    QAction* entry = findAction(menu.get(), "StereoTexturedMeshListDelegate/Export");
    ASSERT_TRUE(entry && entry->isVisible() && entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(errors().empty()) << errors().front();
    EXPECT_TRUE(QFile::exists(path("out/my.mtl")));
    // A file that is missing or unreadable gives a null image of size 0 x 0, so this also checks
    // that the picture exists.
    EXPECT_EQ(QImage(path("out/my.png")).size(), QSize(1024, 1024));
    int status = 0;
    const std::string info = VeskTest::runCommand("assimp info '" + path("out/my.obj").toStdString() + "'", status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_EQ(assimpCount(info, "Meshes"), 1) << info;
    EXPECT_EQ(assimpCount(info, "Faces"), 2) << info;
}

TEST_F(ExportMenu_, TheViewPageIsALandscapeA4Pdf)
{
    // At 16:9 the view is wider than an A4 page (842 / 595 is about 1.42), so the page size
    // checked below cannot simply come from the image.
    QImage view(1920, 1080, QImage::Format_RGB32);
    view.fill(QColor(30, 120, 200));
    const QString pdf = path("view.pdf");
    // The day 28 cannot be a month, so the "12-28-2026" expected in the text settles that the
    // month is printed first.
    ASSERT_TRUE(ViewPdfPage::write(view, pdf, "Ovt Corvane", QDate(2026, 12, 28)));
    int status = 0;
    const std::string info = VeskTest::runCommand("pdfinfo '" + pdf.toStdString() + "'", status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+842 x 595 pts \\(A4\\)"))) << info;
    // The closing dash makes pdftotext write to standard output, where the text can be caught.
    const std::string text = VeskTest::runCommand("pdftotext '" + pdf.toStdString() + "' -", status);
    EXPECT_NE(text.find("Ovt Corvane - 12-28-2026"), std::string::npos) << text;

    // A write that fails half way (the disk full) keeps the previous page
    // and leaves nothing beside it, and says why.
    const std::size_t size = static_cast<std::size_t>(QFileInfo(pdf).size());
    {
        // The fault is armed only inside this block and strikes after half the bytes of the first
        // page, so writing has begun when it fails.
        VeskCore::AtomicOutputFile::ScopedFault full({"/view.pdf", size / 2, false, false});
        QString reason;
        // Title and date differ from the first page, so the text read below shows which of the two
        // pages is in the file.
        EXPECT_FALSE(ViewPdfPage::write(QImage(view), pdf, "Other", QDate(2027, 1, 2), &reason));
        EXPECT_EQ(reason.toStdString(), "No space left on device");
    }
    EXPECT_EQ(static_cast<std::size_t>(QFileInfo(pdf).size()), size);
    EXPECT_NE(VeskTest::runCommand("pdftotext '" + pdf.toStdString() + "' -", status).find("Ovt Corvane - 12-28-2026"),
              std::string::npos);
    // Files with a leading dot are left out of a listing unless QDir::Hidden is given, and the
    // pattern looks for just such names.
    EXPECT_TRUE(QDir(QFileInfo(pdf).absolutePath()).entryList({".view*"}, QDir::Files | QDir::Hidden).isEmpty());

    // From the menu without a 3-D view: the error box and no file question.
    addSampleElements();
    chooseFromMenu("ExportMenu", "ExportMenu/CurrentViewPdf");
    // Exactly one: the direct calls of ViewPdfPage::write above, even the failed one, reported
    // through their return value and reason and put no error box in the log.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors().front(), "error Unable to Generate current pdf File");
    for (const std::string& line : prompts.lines)
        EXPECT_NE(line.rfind("savefile", 0), 0u) << line;
}

namespace {

// Loads what its list says; records the calls.
struct ScriptedLoader : ModelLoading {
    // Members and parameters share their names; in the initialiser list the outer name is the
    // member and the inner one the parameter.
    ScriptedLoader(std::vector<std::string>& calls, QStringList failing) : calls(calls), failing(std::move(failing)) {}
    bool openModel(const QString& path) override { return loadFile(path); }
    bool loadFile(const QString& path) override
    {
        // Recorded before the result is known, so a file that fails is in the list too. Only the
        // file name is kept, as the temporary folder's path varies.
        calls.push_back("load " + QFileInfo(path).fileName().toStdString());
        return !failing.contains(QFileInfo(path).fileName());
    }
    void updateRenderOptions() override { calls.push_back("render options"); }
    // A reference to the test's own list: the loader is made anew by the factory and may be gone
    // when the calls are compared, so the list must outlive it.
    std::vector<std::string>& calls;
    QStringList failing;
};

} // namespace

TEST_F(ExportMenu_, TheImportMenuFollowsTheProjectAndLoadsUntilAFileFails)
{
    QMenu* import = window->findChild<QMenu*>("ImportMenu");
    EXPECT_TRUE(import->menuAction()->isVisible());
    // The window installs the program's loader.
    EXPECT_TRUE(window->dropHandler().targets().modelLoader);
    // Without a loader the model entries wait.
    window->dropHandler().targets().modelLoader = nullptr;
    addStereoMesh(document, quadMesh());
    // The mesh in the project makes no difference here; the phone import is the one entry that
    // needs no loader.
    EXPECT_EQ(enabledEntries("ImportMenu"), QStringList{"VistrelApp"});
    std::vector<std::string> calls;
    // The menu asks this factory for a loader, and each one it makes refuses "b.ply" and accepts
    // every other name.
    window->dropHandler().targets().modelLoader = [&calls] {
        return std::unique_ptr<ModelLoading>(new ScriptedLoader(calls, {"b.ply"}));
    };
    // A dense cloud without a sparse one: no mesh with UV map.
    addSampleElements();
    // Takes away the sample's sparse cloud and leaves its dense one, which separates the UV map
    // entry from the other imports. The second sample below brings a sparse cloud back.
    removePointCloud(document, document.pointClouds().front());
    EXPECT_EQ(enabledEntries("ImportMenu"), QStringList({"Mesh", "PointCloud", "VistrelApp", "Workspace"}));
    addSampleElements();
    EXPECT_EQ(enabledEntries("ImportMenu"),
              QStringList({"Mesh", "MeshWithUVMap", "PointCloud", "VistrelApp", "Workspace"}));
    EXPECT_TRUE(window->findChild<QMenu*>("ImportMenu")->actions().back()->isVisible()); // the merge

    QDir().mkpath(path("first"));
    // One answer with three files, as from a file dialog with multiple selection.
    prompts.files.push_back({path("first/a.ply"), path("b.ply"), path("c.ply")});
    chooseFromMenu("ImportMenu", "ImportMenu/Mesh");
    // The list ends at the refused b.ply: c.ply is not tried, and the render options are not
    // updated.
    EXPECT_EQ(calls, (std::vector<std::string>{"load a.ply", "load b.ply"}));
    int warnings = 0;
    // Comparing adds 0 or 1 per line, so the sum is the number of warnings: one for the whole
    // import.
    for (const std::string& line : prompts.lines)
        warnings += line.rfind("warning One or more models were not loaded", 0) == 0;
    EXPECT_EQ(warnings, 1);
    // The folder comes from the first file, as b.ply and c.ply lie one level higher. Unlike the
    // export folder it is stored without a closing slash.
    EXPECT_EQ(settings.getString("Directories", "Imports"), QDir(path("first")).absolutePath().toStdString());

    calls.clear();
    prompts.files.push_back({path("a.ply"), path("c.ply")});
    chooseFromMenu("ImportMenu", "ImportMenu/PointCloud");
    // Both files load, so the render options are updated once, after the last one.
    EXPECT_EQ(calls, (std::vector<std::string>{"load a.ply", "load c.ply", "render options"}));
}

TEST_F(ExportMenu_, ImportAndTextureRefusesPerCornerUVsAndClampsItsSettings)
{
    addSampleElements();
    // Per-corner texture coordinates whose corners of vertex 0 disagree.
    const QString perCorner = path("corners.ply");
    // Each face line holds three indices and then six numbers, a u and v per corner. Vertex 0 is
    // (0, 0) in the first face but (0.5, 0.5) in the second, so no single coordinate per vertex
    // fits.
    std::ofstream(perCorner.toStdString()) << "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                                              "property float y\nproperty float z\nelement face 2\n"
                                              "property list uchar int vertex_indices\n"
                                              "property list uchar float texcoord\nend_header\n"
                                              "0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                                              "3 0 1 2 6 0 0 1 0 1 1\n3 0 2 3 6 0.5 0.5 1 1 0 1\n";
    const QString noUVs = path("bare.obj");
    std::ofstream(noUVs.toStdString()) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
    // Upper case suffix; the OBJ reader gives every corner its vertex.
    const QString perVertex = path("vertices.OBJ");
    // Every corner names the same number for position and texture coordinate, such as 3/3, so each
    // of the four vertices has exactly one coordinate in all three faces.
    std::ofstream(perVertex.toStdString()) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                              "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 2/2 3/3 4/4\n";
    // A stored texture size and the size the dialog makes of it: 0 becomes 4096, 100000 is cut to
    // 32384, and 1000 is within range and stays.
    struct Case {
        int storedSize;
        int shownSize;
    };
    for (const Case& c : {Case{0, 4096}, Case{100000, 32384}, Case{1000, 1000}}) {
        // The settings are written before the dialog is built, because its fields already show
        // them after construction.
        settings.setValue("Texture", "MaxTextureSize", c.storedSize);
        settings.setValue("Texture", "ImageResolutionPercent", 0.005);
        settings.setValue("Texture", "MaxCamerasPerTriangle", 1);
        ImportAndTextureMeshDialog dialog(window->services(), window.get());
        EXPECT_EQ(dialog.findChild<QSpinBox*>("TextureSize")->value(), c.shownSize);
        // Opening the dialog is enough to write the corrected size back; nothing has been clicked
        // yet.
        EXPECT_EQ(settings.getInt("Texture", "MaxTextureSize"), c.shownSize);
        // The slider shows 1 % and leaves the setting until it moves.
        EXPECT_DOUBLE_EQ(settings.getDouble("Texture", "ImageResolutionPercent"), 0.005);
        // Within the options, which wait for a mesh.
        auto* blending = dialog.findChild<QComboBox*>("BlendingMethod");
        // isEnabledTo leaves out the state of the parent itself. A plain isEnabled would be false
        // both before and after the change, because the surrounding options are locked without a
        // mesh. Blending is off as long as one camera colours each triangle.
        EXPECT_FALSE(blending->isEnabledTo(blending->parentWidget()));
        dialog.findChild<QSpinBox*>("MaxCamerasPerTriangle")->setValue(2);
        EXPECT_TRUE(blending->isEnabledTo(blending->parentWidget()));
        EXPECT_EQ(settings.getInt("Texture", "MaxCamerasPerTriangle"), 2);
    }

    ImportAndTextureMeshDialog dialog(window->services(), window.get());
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Both files go through the same dialog, so a refusal must leave the select button usable for
    // the next try.
    for (const QString& refused : {perCorner, noUVs}) {
        prompts.files.push_back({refused});
        QTest::mouseClick(dialog.findChild<QPushButton*>("SelectMeshFile"), Qt::LeftButton);
        EXPECT_EQ(prompts.lines.back(), "info Failed to import file.") << refused.toStdString();
        EXPECT_FALSE(ok->isEnabled());
    }
    // The message counts triangles, then vertices.
    prompts.files.push_back({perVertex});
    QTest::mouseClick(dialog.findChild<QPushButton*>("SelectMeshFile"), Qt::LeftButton);
    EXPECT_EQ(prompts.lines.back(), "info Imported mesh with 3 triangles and 4 vertices with texture coordinates.");
    EXPECT_TRUE(ok->isEnabled());
    // One mesh per dialog: after a successful import the button is locked and shows the file's
    // name instead.
    EXPECT_FALSE(dialog.findChild<QPushButton*>("SelectMeshFile")->isEnabled());
    EXPECT_EQ(dialog.findChild<QPushButton*>("SelectMeshFile")->text(), "Imported: vertices.OBJ");
}

TEST_F(ExportMenu_, TheTexturedMeshUploadSendsOneArchiveAndLeavesNoTemporaryFiles)
{
    // This is the stub's answer for every path without a route of its own, so a question about the
    // model's state is told at once that processing has succeeded.
    InterfaceTest::HttpStub stub(InterfaceTest::httpOk(R"({"status":{"processing":"SUCCEEDED"}})"));
    stub.setRoute("/v3/models", InterfaceTest::httpOk(R"({"uid":"abc123"})"));
    // The upload goes to the local stub, which keeps the requests for the checks below.
    settings.setValue("Sketchfab", "ApiUrl", stub.urlOf(""));
    settings.setValue("Sketchfab", "WebUrl", std::string("https://models.example"));
    const QString temp = path("temp/");
    QDir().mkpath(temp);
    // A folder of the test's own, so that it can be expected to be empty at the end.
    settings.setQString("Workspace", "TempPath", temp);
    addStereoTexturedMesh(document, texturedQuad("skin"));

    QStringList shown;
    // Both dialogs pass through this one callback, first the export dialog and then the one with
    // the upload settings; the object name decides which fields are filled in.
    dialogs.onExec = [&](QDialog& dialog) {
        shown << dialog.objectName();
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        if (dialog.objectName() == "ExportSketchfabDialog") {
            const QImage image = InterfaceTest::screenshot(dialog, "sketchfab-upload-settings");
            EXPECT_GT(VeskTest::distinctColours(VeskTest::Picture::madeByTheAction(image), image.rect()), 8);
            dialog.findChild<QLineEdit*>("APIkey")->setText("0123456789abcdef0123456789abcdef");
            dialog.findChild<QLineEdit*>("ModelName")->setText("Skin");
        } else {
            auto* formats = dialog.findChild<QComboBox*>("Formats");
            formats->setCurrentIndex(formats->findText("Upload to Sketchfab"));
            auto* rescale = dialog.findChild<QComboBox*>("Rescale");
            // Choosing the upload fixes the rescaling and the texture type, so the user can see
            // but not change them.
            EXPECT_FALSE(rescale->isEnabled());
            EXPECT_EQ(rescale->currentText(), "Nearest Power of Two");
            EXPECT_FALSE(dialog.findChild<QComboBox*>("TextureType")->isEnabled());
        }
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    };
    chooseFromMenu("ExportMenu", "ExportMenu/TexturedMesh");
    EXPECT_EQ(shown, (QStringList{"ExportTexturedMeshDialog", "ExportSketchfabDialog"}));
    EXPECT_TRUE(errors().empty()) << errors().front();
    ASSERT_GE(stub.requests(), 1);

    // The archive the service received, read by Python's zipfile.
    const QByteArray post = stub.requestLog().at(0);
    EXPECT_NE(post.indexOf("name=\"name\"\r\n\r\nSkin\r\n"), -1);
    const QByteArray head = "sketchfabTemp.zip\"\r\n\r\n";
    // The archive starts right after the blank line that ends its part's headers. If the text is
    // not found, indexOf gives -1 and begin is 22 - 1 = 21, below the 22 that the next check asks
    // it to exceed.
    const int begin = post.indexOf(head) + head.size();
    ASSERT_GT(begin, head.size());
    const QByteArray form = post.mid(post.indexOf("\r\n\r\n") + 4);
    // The boundary is taken from the first line of the form itself, with its leading dashes, so
    // the random part need not be known.
    const QByteArray boundary = form.left(form.indexOf("\r\n"));
    QFile zip(path("received.zip"));
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    // The search starts at the archive and so passes over earlier boundaries. The line break
    // before the boundary belongs to the boundary and is not written to the file.
    zip.write(post.mid(begin, post.indexOf("\r\n" + boundary, begin) - begin));
    // Closing flushes the data, which has to be on disk before Python opens it.
    zip.close();
    int status = 0;
    const std::string names = VeskTest::runCommand(
        "python3 -c 'import sys, zipfile; print(\" \".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' '" +
            zip.fileName().toStdString() + "'",
        status);
    ASSERT_EQ(status, 0) << names;
    EXPECT_EQ(QString::fromStdString(names).trimmed(), "sketchfabTemp.jpg sketchfabTemp.mtl sketchfabTemp.obj");

    // The viewer reads y as up: the quad's rise along z (half its other
    // sides) is along y in the package, and the ground sides along x and z.
    const QString unpacked = path("unpacked");
    const std::string extract = VeskTest::runCommand(
        "python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' '" +
            zip.fileName().toStdString() + "' '" + unpacked.toStdString() + "'",
        status);
    ASSERT_EQ(status, 0) << extract;
    const std::string info =
        VeskTest::runCommand("assimp info '" + (unpacked + "/sketchfabTemp.obj").toStdString() + "'", status);
    ASSERT_EQ(status, 0) << info;
    // The matches point into the text of info, so that string must stay alive and unchanged until
    // the numbers are read.
    std::smatch low, high;
    const std::string number = "\\(([-0-9.e+]+) ([-0-9.e+]+) ([-0-9.e+]+)\\)";
    ASSERT_TRUE(std::regex_search(info, low, std::regex("Minimum point\\s+" + number))) << info;
    ASSERT_TRUE(std::regex_search(info, high, std::regex("Maximum point\\s+" + number))) << info;
    Eigen::Vector3d extent;
    // Group 0 is the whole match, so the coordinates x, y and z are groups 1 to 3.
    for (int k = 0; k < 3; ++k)
        extent(k) = std::stod(high[k + 1]) - std::stod(low[k + 1]);
    // The quad measures 1 x 1 x 0.5 in the project and 1 x 0.5 x 1 in the package. Ratios are
    // compared instead of lengths, so a uniform scale would make no difference.
    EXPECT_NEAR(extent(1) / extent(0), 0.5, 1e-3) << info;
    EXPECT_NEAR(extent(2) / extent(0), 1.0, 1e-3) << info;

    // The model is processed; nothing is left in the temporary folder.
    ASSERT_TRUE(VeskTest::processEventsUntil([this] {
        for (const std::string& line : prompts.lines)
            if (line.find("Your model is now ready on sketchfab!") != std::string::npos)
                return true;
        return false;
    }));
    // Looked at only after the message that the model is ready, because the files are still needed
    // during the upload. On failure the names of the files left over are printed.
    EXPECT_TRUE(QDir(temp).isEmpty()) << QDir(temp).entryList(QDir::Files).join(' ').toStdString();
}
