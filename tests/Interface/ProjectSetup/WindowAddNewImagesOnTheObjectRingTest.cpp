// The add-photos wizard with the real merge on the rendered object ring: a
// project oriented from 20 of its photographs (as the batch job imports
// them, by the orientation driver), saved and opened again, takes the other
// 4 through Workflow > Add Photos, next to the two project cameras nearest
// each of them. The placed photos join the project where the truth puts
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include "DozuViD/Camera.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/ProjectSetup/AddNewImagesWizardAddPhotosPage.h"
#include "Interface/ProjectSetup/AddNewImagesWizardPickPhotosPage.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Threads/Threads.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/RenderedScene.h"
#include "support/ConditionWait.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Adds progress reporting and a private temp folder to the main window fixture, whose document,
// settings, prompts and dialogs the test drives.
struct AddNewImagesOnTheObjectRing : ::testing::Test, InterfaceTest::WindowFixture {
    AddNewImagesOnTheObjectRing()
    {
        context.setProgress(&progress);
        progress.setDisplay(&display);
        // The machine is shared: four threads for every engine.
        VeskCore::Threads::setNumThreads(4);
        settings.setQString("Workspace", "TempPath", path("temp/"));
        QDir().mkpath(path("temp"));
    }
    // The order matters: the window goes before the document it shows, and the context lets go of
    // the progress object before that member is destroyed, since the members of this struct die
    // before the base class that holds the context. The thread count is process-wide, so it is put
    // back for the tests that follow.
    ~AddNewImagesOnTheObjectRing() override
    {
        window.reset();
        document.cleanup();
        context.setProgress(nullptr);
        VeskCore::Threads::setMaxNumThreads();
    }

    // The view's azimuth about the ring's axis, in degrees from 0 to 360.
    static double azimuth(const VeskTest::SceneCamera& camera)
    {
        const Eigen::Vector3d c = camera.centre();
        // atan2 gives -180 to 180 degrees, so negative angles are shifted by a full turn: -120
        // becomes 240.
        const double a = std::atan2(c.y(), c.x()) * 180.0 / M_PI;
        return a < 0.0 ? a + 360.0 : a;
    }

    ProgressBarQt progress;
    InterfaceTest::ProgressRecorder display;
};

} // namespace

TEST_F(AddNewImagesOnTheObjectRing, FourNewImagesMergeNextToTheChosenNearbyCameras)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    // True cameras by file name without folder, which is also the name the project's cameras
    // carry; every later comparison goes through this key.
    std::map<QString, VeskTest::SceneCamera> truth;
    QStringList added;
    for (const VeskTest::SceneCamera& camera : scene.cameras) {
        const QString name = QFileInfo(QString::fromStdString(camera.imagePath)).fileName();
        truth[name] = camera;
        // The held-back photos are neighbours in one sector, 180 up to but not including 240
        // degrees. The count is asserted because the numbers further down rely on 4 added and 20
        // kept.
        if (azimuth(camera) >= 180.0 && azimuth(camera) < 240.0)
            added << QString::fromStdString(camera.imagePath);
    }
    ASSERT_EQ(added.size(), 4);

    // The project: the other 20 photos oriented and saved.
    showWindow();
    {
        BatchPhotoImport import;
        // The import takes the whole folder, so all 24 photos come in and the held-back ones are
        // removed from the list by path before orientation.
        const BatchPhotoImport::CameraList all =
            import.import(QFileInfo(QString::fromStdString(scene.cameras.front().imagePath)).absolutePath(), settings);
        ASSERT_EQ(all.size(), 24u);
        MiravelDriverQt::CameraList cameras;
        for (const auto& camera : all)
            if (!added.contains(QString::fromStdString(camera->getImagePath())))
                cameras.push_back(camera);
        ASSERT_EQ(cameras.size(), 20u);
        MiravelDriverQt driver(&document, cameras, &settings);
        driver.start();
        // The limit is in milliseconds, so this waits for up to half an hour. The result is added
        // to the workspace only after the driver has finished and succeeded.
        ASSERT_TRUE(driver.wait(30 * 60 * 1000));
        ASSERT_TRUE(driver.succeeded());
        driver.addToWorkspace();
    }
    const int oriented = getNumberOfCameras(document, false);
    // Up to two of the 20 photos may fail to orient. The later checks count from this measured
    // number and not from 20.
    ASSERT_GE(oriented, 18);
    const QString file = path("ring.cvn");
    ASSERT_TRUE(document.save(file, true, false));
    // Loading the saved file again makes the merge work on a project as read from disk, not on
    // what the orientation left in memory.
    document.load(file, true);
    ASSERT_TRUE(document.projectFileStream());
    ASSERT_EQ(getNumberOfCameras(document, false), oriented);
    // Empties the record, so the messages checked after the wizard are its own.
    prompts.take();

    // Workflow > Add Photos: the four photos, Next, Next, the two project
    // cameras nearest each new photo, Run Orientation.
    std::set<int> chosen;
    bool ran = false;
    prompts.files.push_back(added);
    // Runs in place of the dialog's modal loop and returns whether it was accepted. A fatal
    // assertion cannot be used in a lambda that returns a value, hence the plain checks with an
    // early return.
    dialogs.onExec = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<AddNewImagesWizard*>(&dialog);
        EXPECT_NE(wizard, nullptr);
        if (!wizard)
            return false;
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        QTest::mouseClick(wizard->photosPage()->addButton(), Qt::LeftButton);
        EXPECT_EQ(wizard->photosPage()->photoPaths(), added);
        wizard->next();
        // Waits with events running until the wizard has arrived at page 1; calling next() earlier
        // would act on the page before it.
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return wizard->currentId() == 1; }));
        wizard->next();
        EXPECT_EQ(wizard->currentId(), 2);
        CamerasListWidget* list = wizard->pickPhotosPage()->alignedList();
        EXPECT_EQ(list->count(), oriented);
        for (const QString& photo : added) {
            const Eigen::Vector3d c = truth[QFileInfo(photo).fileName()].centre();
            // Pairs of distance and row, so plain sorting puts the nearest camera first and the
            // lower row first on a tie.
            std::vector<std::pair<double, int>> near;
            for (int row = 0; row < list->count(); ++row)
                near.emplace_back(
                    (truth[QString::fromStdString(list->camera(row)->getName())].centre() - c).norm(), row);
            std::sort(near.begin(), near.end());
            for (int k = 0; k < 2; ++k) {
                const int row = near[static_cast<std::size_t>(k)].second;
                QListWidgetItem* item = list->item(row);
                chosen.insert(row);
                // The item must be inside the visible part of the list, or the click at its centre
                // would miss the viewport.
                list->scrollToItem(item);
                // A Ctrl click toggles. A camera already picked for an earlier photo would be
                // deselected by a second click, so it is left alone.
                if (!item->isSelected())
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                      list->visualItemRect(item).center());
                EXPECT_TRUE(item->isSelected());
            }
        }
        QPushButton* run = wizard->pickPhotosPage()->runButton();
        EXPECT_TRUE(run->isEnabled());
        QTest::mouseClick(run, Qt::LeftButton);
        ran = true;
        // Read right after the click, so the merge has to be complete and the wizard closed by the
        // time the button's handler returns.
        return wizard->result() == QDialog::Accepted;
    };
    chooseFromMenu("ProjectsMenu", "ProjectsMenu/AddPhotos");
    // The callback refers to local variables of this test and must not remain installed after
    // them.
    dialogs.onExec = nullptr;
    // Without this a menu entry that opens no dialog would skip all checks inside the callback.
    ASSERT_TRUE(ran);
    EXPECT_GE(chosen.size(), 2u);

    const std::vector<std::string> shown = prompts.take();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "warning 4 photos out of 4 has been added to the workspace."),
              shown.end())
        << ::testing::PrintToString(shown);
    EXPECT_EQ(getNumberOfCameras(document, false), oriented + 4);
    EXPECT_EQ(getNumberOfCameras(document, true), oriented + 4);
    // One step; undo gives the project's cameras back.
    ASSERT_EQ(document.undoStack()->count(), 1);
    // Kept to compare after undo and redo: the redo must bring back the same cameras in the same
    // order, not just the same number.
    const QVector<WorkspaceCameraPtr> merged = document.getCameras(true);
    document.undoStack()->undo();
    EXPECT_EQ(getNumberOfCameras(document, false), oriented);
    EXPECT_EQ(getNumberOfCameras(document, true), oriented);
    document.undoStack()->redo();
    EXPECT_EQ(document.getCameras(true), merged);

    // Every oriented camera against the truth, one similarity for all.
    // Measured: the added cameras within 0.09 % to 0.22 % of the ring's
    // diameter.
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(false);
    // One column per camera: the true centre in rows 0 to 2, the project's centre in rows 3 to 5.
    // The project has its own origin, orientation and scale, so the two can be compared only after
    // an alignment.
    Eigen::MatrixXd correspondences(6, cameras.size());
    for (int k = 0; k < cameras.size(); ++k) {
        const QString name = QString::fromStdString(cameras[k]->getName());
        ASSERT_TRUE(truth.count(name)) << name.toStdString();
        const Eigen::VectorXd& c = cameras[k]->getCamera()->getCenter();
        correspondences.col(k) << truth[name].centre(), c(0), c(1), c(2);
    }
    VeskCore::Absolute absolute(true);
    ASSERT_TRUE(absolute.compute(correspondences));
    const Eigen::Matrix4d T = absolute.getMatrix();
    // The largest distance between any two true centres serves as the unit of the errors, which
    // makes the limit independent of the scene's scale.
    double diameter = 0.0;
    for (const auto& a : scene.cameras)
        for (const auto& b : scene.cameras)
            diameter = std::max(diameter, (a.centre() - b.centre()).norm());
    for (int k = 0; k < cameras.size(); ++k) {
        const QString name = QString::fromStdString(cameras[k]->getName());
        // Applies the fitted transform to the project's centre, rows 3 to 5, which takes it into
        // the frame of the truth.
        const Eigen::Vector3d aligned =
            T.topLeftCorner<3, 3>() * correspondences.col(k).tail<3>() + T.block<3, 1>(0, 3);
        const double error = (aligned - truth[name].centre()).norm();
        const bool isNew = added.contains(QString::fromStdString(truth[name].imagePath));
        // Written to the test report as a fraction of the diameter, so 0.002 stands for 0.2 %.
        if (isNew)
            RecordProperty(("CentreError_" + name.toStdString()).c_str(), std::to_string(error / diameter));
        // The limit is 0.5 % of the diameter, a little over twice the largest measured 0.22 %. It
        // applies to the old cameras too, so a merge that bends the existing project fails as
        // well.
        EXPECT_LT(error, 0.005 * diameter) << name.toStdString() << (isNew ? " (added)" : "");
    }
}
