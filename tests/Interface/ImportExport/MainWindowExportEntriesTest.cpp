// The export entries of the project panel and the camera navigator in the
// main window: each opens its dialog, which is drawn, takes its options and
// writes files that read back; a folder that takes no files ends in one
// error box, not in a silent success.
#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "Interface/Panels/CameraNavigator.h"
#include "Interface/Panels/CameraNavigatorDock.h"
#include "Interface/Panels/ElementListDelegate.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ProjectDock.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/PixelChecks.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using InterfaceTest::WindowFixture;

// Opens the export dialogs from the context menus of the project panel and the camera navigator,
// in a shown window filled with sample elements and a small mesh. A test queues the file answer in
// the prompts, installs a callback with answerDialog and then triggers the menu entry. The
// callback runs inside that trigger, so both answers must be in place before it. Afterwards the
// test looks at the dialog counter, the error lines and the files on disk.
class MainWindowExportEntries : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        showWindow();
        addSampleElements();
        Eigen::MatrixXd v(3, 4);
        // Eigen fills row by row, so each column is a vertex: (0, 0, 0), (1, 0, 0), (1, 1, 0) and
        // (0, 1, 0.5).
        v << 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0.5;
        VeskBramor::StereoMesh::IndexVector t(6);
        // Three indices per triangle in one flat list: 0-1-2 and 0-2-3 share the edge 0-2. These
        // two triangles make the binary STL 84 + 2 * 50 = 184 bytes long.
        t << 0, 1, 2, 0, 2, 3;
        addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
            new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix())))));
    }

    // The entry of the page's first row, run as the menu runs it.
    void triggerPanelEntry(ProjectTabWidget::Page page, const QString& objectName)
    {
        // The cast is unchecked, so the dock id and the dock's class have to stay a matching pair;
        // the same holds for the delegate below.
        ProjectTabWidget* panel = static_cast<ProjectDock*>(window->dockWidget(MainWindow::ProjectDockId))->tabWidget();
        QListView* view = panel->view(page);
        // Qt keeps the selection and the current index apart, so both are moved to row 0, as a
        // click would do.
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        view->setCurrentIndex(view->model()->index(0, 0));
        auto* delegate = static_cast<ElementListDelegate*>(view->itemDelegate());
        // The menu is held until the method returns, so the entry found in it still exists while
        // it is triggered.
        const std::unique_ptr<QMenu> menu =
            delegate->createContextMenu(view->visualRect(view->model()->index(0, 0)).center());
        // A fatal check in a helper leaves only the helper; the test itself goes on and then fails
        // at its count of shown dialogs.
        ASSERT_TRUE(menu);
        QAction* entry = findAction(menu.get(), objectName);
        ASSERT_TRUE(entry) << objectName.toStdString();
        // Triggering from code needs no open menu, so an entry that a user could not choose has to
        // be ruled out first.
        ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << objectName.toStdString();
        entry->trigger();
    }

    // Shows the dialog, checks that it was drawn, sets it up and presses
    // Export; accepted as the dialog's own result says.
    void answerDialog(const char* shot, const std::function<void(QDialog&)>& setUp)
    {
        // Captures a copy of setUp, because the callback runs after answerDialog has returned. It
        // stays installed until another one replaces it.
        dialogs.onExec = [this, shot, setUp](QDialog& dialog) {
            dialog.show();
            // Without the wait the picture could be taken before the window system has shown the
            // window.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QImage image = InterfaceTest::screenshot(dialog, shot);
            // Text and frames, not a flat or black window.
            EXPECT_GT(VeskTest::distinctColours(VeskTest::Picture::madeByTheAction(image), image.rect()), 8) << shot;
            // The options come before the click, since Export acts on the state the dialog has at
            // that moment.
            setUp(dialog);
            auto* buttons = dialog.findChild<QDialogButtonBox*>();
            QPushButton* exportButton = buttons->button(QDialogButtonBox::Ok);
            EXPECT_EQ(exportButton->text(), "Export");
            QTest::mouseClick(exportButton, Qt::LeftButton);
            ++dialogsShown;
            // The dialog's own result is passed on instead of a fixed true, so a refused Export
            // reaches the caller as not accepted.
            return dialog.result() == QDialog::Accepted;
        };
    }

    // The name must match an entry's text: findText gives -1 for an unknown one, and
    // setCurrentIndex(-1) leaves no format selected.
    static void chooseFormat(QDialog& dialog, const QString& name)
    {
        auto* formats = dialog.findChild<QComboBox*>("Formats");
        ASSERT_TRUE(formats);
        formats->setCurrentIndex(formats->findText(name));
    }

    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        // rfind from position 0 can match only at the start, so a line that has "error " further
        // on is not counted.
        for (const std::string& line : prompts.lines)
            if (line.rfind("error ", 0) == 0)
                out.push_back(line);
        return out;
    }

    // Starts at 0 in each test, as GoogleTest builds a new fixture for every one.
    int dialogsShown = 0;
};

} // namespace

TEST_F(MainWindowExportEntries, TheMeshEntryWritesTheChosenFormat)
{
    const QString target = path("out/mesh.stl");
    QDir().mkpath(path("out"));
    prompts.files.push_back({target});
    answerDialog("export-mesh-dialog", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Mesh Export");
        // The format comes before the two checks, because they look at the boxes as this choice
        // leaves them.
        chooseFormat(dialog, "Stl");
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("Colors")->isEnabled());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("Binary")->isEnabled());
    });
    triggerPanelEntry(ProjectTabWidget::MeshesPage, "StereoMeshListDelegate/Export");
    // The checks inside the callback count for nothing if it never ran; this line makes sure that
    // it did, once.
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(errors().empty()) << prompts.lines.back();
    // Binary STL: an 84-byte header and count, 50 bytes per triangle.
    EXPECT_EQ(QFileInfo(target).size(), 84 + 2 * 50);
    // What is remembered is the folder of the chosen file, absolute and with a closing slash, not
    // the file itself.
    EXPECT_EQ(settings.getString("Directories", "Exports"), QDir(path("out")).absolutePath().toStdString() + "/");
}

TEST_F(MainWindowExportEntries, TheDenseCloudEntryWritesTheChosenFormat)
{
    // The sample cloud with points of its own.
    VeskBramor::StereoPointCloud& cloud = *getStereoPointClouds(document, true).front()->getStereoPointCloud();
    // Positions, colours and normals need the same 40 columns, one for each point.
    cloud.positions() = Eigen::MatrixXd::Random(3, 40);
    cloud.colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, 40, 200);
    cloud.normals() = Eigen::Matrix3Xf::Zero(3, 40);
    const QString target = path("cloud.las");
    prompts.files.push_back({target});
    answerDialog("export-dense-dialog", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Dense Point Cloud Export");
        chooseFormat(dialog, "Las");
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("Normals")->isEnabled());
    });
    triggerPanelEntry(ProjectTabWidget::DensePage, "StereoPointCloudListDelegate/Export");
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(errors().empty()) << prompts.lines.back();
    VeskIO::MeshReader reader;
    // The file is read back, so a LAS file that exists but cannot be parsed fails here, before the
    // points are counted.
    ASSERT_TRUE(reader.read(target.toStdString(), 0));
    EXPECT_EQ(reader.getVertices().cols(),
              getStereoPointClouds(document, true).front()->getStereoPointCloud()->getAllPositions().cols());
}

TEST_F(MainWindowExportEntries, TheNavigatorEntryWritesTheCameraFilesAndBundler)
{
    QDir().mkpath(path("sfm"));
    prompts.files.push_back({path("sfm")});
    answerDialog("export-cameras-dialog", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Cameras and Point Cloud export");
        dialog.findChild<QCheckBox*>("Bundler")->setChecked(true);
        dialog.findChild<QCheckBox*>("ProjectionMatrices")->setChecked(true);
    });
    auto* navigator =
        static_cast<CameraNavigatorDock*>(window->dockWidget(MainWindow::CameraNavigatorDockId))->cameraNavigator();
    // first() needs a non-empty list, so the test stops here if the navigator shows no camera.
    ASSERT_FALSE(navigator->labels().isEmpty());
    const std::unique_ptr<QMenu> menu = navigator->createContextMenu(navigator->labels().first());
    QAction* entry = findAction(menu.get(), "CameraNavigator/ExportCamerasAndPoints");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->isVisible() && entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_TRUE(errors().empty()) << prompts.lines.back();
    for (const char* name : {"internals.txt", "externals.txt", "SparsePointCloud.ply", "Visibility.txt",
                             "bundle.rd.out", "photo_0.ppm", "photo_3.ppm"})
        EXPECT_TRUE(QFile::exists(path("sfm/") + name)) << name;
    std::ifstream bundle(path("sfm/bundle.rd.out").toStdString());
    std::string header, counts;
    // Bundler's format begins with a comment line; the second line gives the number of cameras,
    // then of points, here 4 and 12.
    std::getline(bundle, header);
    std::getline(bundle, counts);
    EXPECT_EQ(counts, "4 12");
}

// The camera list's and the sparse cloud's entries open the same dialog; a
// folder that takes no files fails every writer, reported in one box.
TEST_F(MainWindowExportEntries, APanelEntryIntoAnUnwritableFolderEndsInOneErrorBox)
{
    const QString notAFolder = path("plain-file");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // export tries to use it as a folder.
    std::ofstream(notAFolder.toStdString()) << "x";
    for (const auto& [page, entry] : {std::pair{ProjectTabWidget::CamerasPage, "CameraListDelegate/ExportCamerasAndPoints"},
                                      std::pair{ProjectTabWidget::SparsePage, "PointCloudListDelegate/ExportCamerasAndPoints"}}) {
        // Errors are counted from the whole log, so the first pass's box has to go before the
        // second entry is tried.
        prompts.lines.clear();
        prompts.files.push_back({notAFolder});
        answerDialog("export-cameras-failing", [](QDialog& dialog) {
            dialog.findChild<QCheckBox*>("OpenGL")->setChecked(true);
        });
        triggerPanelEntry(page, entry);
        ASSERT_EQ(errors().size(), 1u) << entry;
        // Both names in the one message show that the point cloud was still tried after the camera
        // file had failed.
        EXPECT_NE(errors().front().find("internals.txt"), std::string::npos) << errors().front();
        EXPECT_NE(errors().front().find("SparsePointCloud.ply"), std::string::npos) << errors().front();
    }
    // The counter is not reset between the passes: one dialog for each of the two entries.
    EXPECT_EQ(dialogsShown, 2);
}
