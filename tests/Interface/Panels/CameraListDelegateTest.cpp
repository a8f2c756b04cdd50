// The camera delegate: its menu for oriented and unoriented cameras, and
// its actions (turns, visibility, photo and mask exchange, removal, the
// undistorted export, the checks before the wizards, the selection
// shortcuts) as one undo step each.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <fstream>

#include "Commands/RotateCameraCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/Panels/CameraListDelegate.h"
#include "Interface/Panels/CameraListModel.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "VeskCore/BitArray2d.h"
#include "support/LogCapture.h"
#include "Interface/Common/CameraWorkflow.h"

namespace {

using PanelTest::entries;
using PanelTest::entry;
using PanelTest::expectOneUndoStep;
using PanelTest::Project;
using PanelTest::UndoCheck;
using CameraPage = PanelTest::Page<CameraListModel, CameraListDelegate>;

// Five cameras, the middle one not oriented.
struct CameraProject {
    CameraProject()
    {
        for (int i = 0; i < 5; ++i)
            cameras.push_back(p.addCamera("photo_" + std::to_string(i), i != 2));
        p.addSparseCloud("Tie points");
        p.drawAll();
        page = std::make_unique<CameraPage>(p);
    }
    Project p;
    std::vector<WorkspaceCameraPtr> cameras;
    std::unique_ptr<CameraPage> page;
};

} // namespace

TEST(CameraDelegate, MenuForOrientedAndUnorientedCameras)
{
    CameraProject s;
    CameraPage& page = *s.page;
    page.select({2, 3});
    auto loose = page.menuAt(2);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(entries(*loose), "MoveHere- View Rename RotateLeft- RotateRight- Visible-[ ] ShowAll HideAll "
                               "ChangeImage- ChangeMask- ExportCamerasAndPoints- ExportUndistorted OrientSelected "
                               "NewProject SelectAll SelectNotOriented Remove Properties");

    page.select({0, 1});
    s.p.document.setPhotosAvailable(false);
    auto placed = page.menuAt(0);
    EXPECT_EQ(entries(*placed), "MoveHere View- Rename RotateLeft RotateRight Visible[x] ShowAll HideAll ChangeImage "
                                "ChangeMask ExportCamerasAndPoints ExportUndistorted OrientSelected- NewProject SelectAll SelectNotOriented "
                                "Remove Properties");
    EXPECT_EQ(page.delegate->createContextMenu(QPoint(5, 400)), nullptr);
}

TEST(CameraDelegate, TurnsVisibilityAndSelections)
{
    CameraProject s;
    CameraPage& page = *s.page;
    Project& p = s.p;

    // Two left turns are one step of half a turn back.
    page.select({0});
    expectOneUndoStep(p, [&] {
        entry(*page.menuAt(0), "RotateLeft")->trigger();
        entry(*page.menuAt(0), "RotateLeft")->trigger();
    }, "Rotate Camera");
    const auto* turn = dynamic_cast<const RotateCameraCommand*>(p.document.undoStack()->command(0));
    ASSERT_NE(turn, nullptr);
    EXPECT_FLOAT_EQ(turn->angle(), -3.14159265f);

    // "Visible" unchecked hides every selected frustum, whichever row the
    // menu was opened on; the unoriented camera has none.
    page.select({0, 1, 2, 3, 4});
    p.visibility.calls.clear();
    entry(*page.menuAt(4), "Visible")->trigger();
    EXPECT_TRUE(p.visibility.shownOf(WorkspaceObject::Camera).isEmpty());
    entry(*page.menuAt(0), "ShowAll")->trigger();
    EXPECT_EQ(p.visibility.shownOf(WorkspaceObject::Camera),
              QStringList({"photo_0", "photo_1", "photo_3", "photo_4"}));

    entry(*page.menuAt(0), "SelectNotOriented")->trigger();
    ASSERT_EQ(page.view.selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(page.view.selectionModel()->selectedIndexes()[0].row(), 2);
    entry(*page.menuAt(0), "SelectAll")->trigger();
    EXPECT_EQ(page.view.selectionModel()->selectedIndexes().size(), 5);

    // "Move Here" flies to the current camera.
    CameraWorkflow workflow(nullptr);
    std::vector<WorkspaceCamera*> flights;
    workflow.setMove([&](WorkspaceCamera* camera) { flights.push_back(camera); });
    page.delegate->setCameraWorkflow(&workflow);
    page.select({3});
    entry(*page.menuAt(3), "MoveHere")->trigger();
    EXPECT_EQ(flights, std::vector<WorkspaceCamera*>{s.cameras[3].get()});
}

TEST(CameraDelegate, RemovalAndRenameSteps)
{
    CameraProject s;
    CameraPage& page = *s.page;
    Project& p = s.p;
    page.select({4});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(4), "Remove")->trigger(); }, "Remove Camera");
    page.select({0, 1, 3});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "Remove")->trigger(); }, "Remove Cameras", UndoCheck::Elements);
    EXPECT_EQ(page.model.rowCount(), 1);
    p.document.undoStack()->undo();
    EXPECT_EQ(page.model.rowCount(), 4);

    // The editor holds the bare name, not "(N/O)".
    const int row = page.model.indexOf(s.cameras[2].get()).row();
    page.view.setCurrentIndex(page.model.index(row));
    page.view.edit(page.model.index(row));
    QLineEdit* editor = nullptr;
    for (QLineEdit* line : page.view.viewport()->findChildren<QLineEdit*>())
        if (line->isVisible())
            editor = line;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "photo_2");
}

// A photo of half the size halves fx, fy, cx and cy and keeps R and t; the
// camera takes the file's name; the resolution warning is shown. One step.
TEST(CameraDelegate, ChangeCameraImageRescalesTheIntrinsics)
{
    CameraProject s;
    CameraPage& page = *s.page;
    Project& p = s.p;
    const QString half = p.path("half.png");
    QImage(32, 24, QImage::Format_RGB32).save(half);
    const VeskCore::Pointer0<DozuViD::Camera> engine = s.cameras[1]->getCamera();
    const Eigen::MatrixXd K = engine->getK(), R = engine->getRotation();
    page.select({1});
    p.prompts.files.push_back({half});
    // The projection is decomposed again on undo: K comes back to rounding.
    expectOneUndoStep(p, [&] { entry(*page.menuAt(1), "ChangeImage")->trigger(); }, "Change Workspace Images",
                      UndoCheck::Elements);
    p.document.undoStack()->undo();
    EXPECT_TRUE(engine->getK().isApprox(K));
    EXPECT_EQ(s.cameras[1]->getName(), "photo_1");
    p.document.undoStack()->redo();
    EXPECT_NEAR(engine->getK()(0, 0), K(0, 0) / 2, 1e-9);
    EXPECT_NEAR(engine->getK()(1, 1), K(1, 1) / 2, 1e-9);
    EXPECT_NEAR(engine->getK()(0, 2), K(0, 2) / 2, 1e-9);
    EXPECT_NEAR(engine->getK()(1, 2), K(1, 2) / 2, 1e-9);
    EXPECT_TRUE(engine->getRotation().isApprox(R));
    EXPECT_EQ(s.cameras[1]->getName(), "half.png");
    EXPECT_EQ(p.prompts.lines.back().rfind("warning It appears the image have a resolution different", 0), 0u);

    // The same size: no warning.
    const QString same = p.path("same.png");
    QImage(32, 24, QImage::Format_RGB32).save(same);
    p.prompts.lines.clear();
    p.prompts.files.push_back({same});
    entry(*page.menuAt(1), "ChangeImage")->trigger();
    EXPECT_EQ(p.prompts.lines, std::vector<std::string>{"file Locate file half"});
    EXPECT_EQ(s.cameras[1]->getName(), "same.png");
}

TEST(CameraDelegate, ChangeCameraMaskTakesMasksOfThePhotosSizeOnly)
{
    CameraProject s;
    CameraPage& page = *s.page;
    Project& p = s.p;
    page.select({0});
    auto writeBim = [&](const std::string& name, std::uint32_t w, std::uint32_t h) {
        VeskCore::BitArray2d mask(w, h);
        mask.set(3, 3, true);
        std::ofstream out(p.folder.path(name), std::ios::binary);
        mask.save(out);
        return QString::fromStdString(p.folder.path(name));
    };
    p.prompts.files.push_back({writeBim("small.bim", 10, 10)});
    entry(*page.menuAt(0), "ChangeMask")->trigger();
    EXPECT_EQ(p.document.undoStack()->count(), 0) << "another size is ignored";
    EXPECT_FALSE(s.cameras[0]->getCamera()->hasMask());

    p.prompts.files.push_back({writeBim("fits.bim", 64, 48)});
    expectOneUndoStep(p, [&] { entry(*page.menuAt(0), "ChangeMask")->trigger(); }, "Change Masks");
    EXPECT_TRUE(s.cameras[0]->getCamera()->hasMask());
    EXPECT_TRUE(s.cameras[0]->getCamera()->getMask().get(3, 3));
}

TEST(CameraDelegate, UndistortedExportAndTheCheckBeforeTheNewProject)
{
    CameraProject s;
    CameraPage& page = *s.page;
    Project& p = s.p;
    const QString out = p.path("out");
    QDir().mkpath(out);
    page.select({0, 1});
    // The format follows the camera's name: a name without an image
    // extension gives no file (not an empty one), and the log says so.
    s.cameras[0]->getCamera()->setName("photo_0.png");
    p.prompts.files.push_back({out});
    VeskTest::LogCapture log;
    entry(*page.menuAt(0), "ExportUndistorted")->trigger();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"photo_0.png"}));
    EXPECT_FALSE(QImage(QDir(out).absoluteFilePath("photo_0.png")).isNull());
    EXPECT_TRUE(log.contains("Could not write the undistorted image " + QDir(out).absoluteFilePath("photo_1").toStdString()))
        << log.text();

    // The check before the wizard (which the main window's tests open).
    QFile::remove(QString::fromStdString(s.cameras[1]->getCamera()->getImagePath()));
    p.prompts.lines.clear();
    entry(*page.menuAt(0), "NewProject")->trigger();
    EXPECT_EQ(p.prompts.lines.back().rfind("error One or more images could not be found.", 0), 0u);
}
