// The control-point tools' dialogs offscreen over a document of their own:
// the pairing dialog's pair, a point marked at its true projections in two
// ring photos, and the export's files read back under a decimal-comma
// locale, with a folder that cannot be written reported once.
#include <sys/mount.h>
#include <unistd.h>

#include <clocale>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/Point.h"
#include "Interface/Common/ControlPointsPairingDialog.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/ControlPoints/ControlPointSelectionDialog.h"
#include "Interface/ControlPoints/ControlPointsExportDialog.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "InterfaceCore/ControlPoints/ControlPointPicking.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Utils/TextFields.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// Runs the pairing, selection and export dialogs without a main window, on a document, settings
// and prompts that belong to the fixture. This base exists for its place in the construction
// order: bases are built before members, so the application is there before the fixture's members.
// Tests fill the document through addPoint or loadRing, work the dialog's widgets, then look at
// the document, the files written or the lines the prompts recorded. prompts.take() hands over
// those lines, and answers to questions are queued in prompts beforehand.
struct ToolsApplicationFirst {
    ToolsApplicationFirst() { InterfaceTest::ensureApplication(); }
};

// The members are declared in the order they depend on each other: context is given settings and
// prompts, document the context, services the document. They are destroyed in reverse, so moving
// one can leave another with a dangling reference.
class ControlPointsToolsDialogs : public ::testing::Test, private ToolsApplicationFirst {
protected:
    // Runs while the members still exist, before their own destructors start.
    ~ControlPointsToolsDialogs() override { document.cleanup(); }
    WorkspaceControlPointPtr addPoint(const std::string& name, const Eigen::Vector3d& position)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(position);
        // Twice the position, so that the two exports cannot be mistaken for each other: x =
        // 1234.5 is written as 1234.5 among the positions and as 2469 among the coordinates.
        point->setKnownCoordinates(position * 2);
        addControlPoint(document, point);
        return point;
    }
    void loadRing(int count)
    {
        const PhotoViewsTest::ScenePhotos photos =
            PhotoViewsTest::loadScenePhotos("object_ring", count, (dir.path() + "/").toStdString());
        scene = photos.scene;
        VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
        auto* point = new DozuViD::Point;
        sparse->addPoint(point);
        for (const WorkspaceCameraPtr& camera : photos.cameras) {
            // Point and camera are linked both ways. The image position is a filler, the same in
            // each photo, and no projection of anything.
            camera->getCamera()->addPoint(point, Eigen::Vector2d(1.0, 1.0));
            point->addCamera(camera->getCamera().get());
            addCamera(document, camera);
        }
        addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse, {})));
    }

    QTemporaryDir dir;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
    VeskTest::RenderedScene scene;
};

} // namespace

TEST_F(ControlPointsToolsDialogs, PairingYieldsTheTwoChoices)
{
    const QVector<WorkspaceControlPointPtr> left{addPoint("A", {0, 0, 0}), addPoint("B", {1, 0, 0})};
    const QVector<WorkspaceControlPointPtr> right{addPoint("a", {0, 0, 0}), addPoint("b", {1, 0, 0}),
                                                  addPoint("c", {2, 0, 0})};
    ControlPointsPairingDialog dialog(left, right, nullptr, Qt::Dialog);
    EXPECT_EQ(dialog.leftList()->count(), 2);
    EXPECT_EQ(dialog.rightList()->count(), 3);
    // Both lists start on their first entry, so the pair is A with a before anything is chosen.
    // Indices 1 and 2 then give B with c.
    EXPECT_EQ(dialog.pair(), ControlPointsPairingDialog::Pair(left[0], right[0]));
    dialog.leftList()->setCurrentIndex(1);
    dialog.rightList()->setCurrentIndex(2);
    EXPECT_EQ(dialog.pair(), ControlPointsPairingDialog::Pair(left[1], right[2]));
    EXPECT_EQ(dialog.buttons()->button(QDialogButtonBox::Ok)->text(), "Ok");
    // An empty side pairs nothing.
    ControlPointsPairingDialog empty(left, {}, nullptr);
    // With three-argument construction and no right-hand points, Ok stays off and the pair's
    // second half is null, which a caller has to allow for.
    EXPECT_FALSE(empty.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_FALSE(empty.pair().second);
}

TEST_F(ControlPointsToolsDialogs, MarksAtTheTrueProjectionsOfTwoRingPhotosGiveThePoint)
{
    loadRing(2);
    const Eigen::Vector3d truth(0.05, -0.1, 0.15);
    ControlPointSelectionDialog dialog(document);
    ASSERT_EQ(dialog.cameras().size(), 2);
    dialog.changeImage(1);
    EXPECT_EQ(dialog.currentCamera(), dialog.cameras()[1]);
    // The name is filled in first, so that in the steps below Ok depends on the marks alone.
    dialog.nameField()->setText("Door corner");

    // What Ok waits for, in the order a user gets there.
    struct Step {
        const char* what;
        int photo;
        bool ok;
    } steps[] = {{"one photo", 0, false}, {"two photos", 1, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The scene's camera and the dialog's camera are taken by the same index, so this relies
        // on both lists having the photos in the same order.
        const Eigen::Vector2d uv = scene.cameras[static_cast<std::size_t>(step.photo)].project(truth);
        dialog.pick(dialog.cameras()[step.photo], uv);
        EXPECT_EQ(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled(), step.ok);
    }
    // Two spaces count as no name, although both marks are still in place.
    dialog.nameField()->setText("  ");
    EXPECT_FALSE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled()) << "a blank name";
    dialog.nameField()->setText("Door corner");
    // A second click in a photo moves its mark.
    const Eigen::Vector2d uv0 = scene.cameras[0].project(truth);
    // The first pick is 30 pixels off and the second puts it right. Two positions, not three, show
    // that the mark was replaced; had the wrong one stayed, the distance check below would fail.
    dialog.pick(dialog.cameras()[0], uv0 + Eigen::Vector2d(30, 0));
    dialog.pick(dialog.cameras()[0], uv0);
    EXPECT_EQ(dialog.pickedPositions().size(), 2u);

    std::unique_ptr<UndoCommand> command(
        ControlPointPicking::makeCommand(dialog.pointName(), dialog.pickedPositions()));
    ASSERT_TRUE(command);
    // release() passes the command to the document; until then the unique_ptr frees it if the
    // assertion above ends the test.
    document.pushCommand(command.release());
    ASSERT_EQ(document.controlPoints().size(), 1);
    const WorkspaceControlPointPtr point = document.controlPoints().front();
    EXPECT_LT((Eigen::Vector3d(point->position()) - truth).norm(), 1e-3) << point->position().transpose();
    EXPECT_EQ(point->getName(), "Door corner");
    EXPECT_TRUE(point->relatedObject().isStructured()) << "moves with the photos' objects";
    document.undoStack()->undo();
    EXPECT_TRUE(document.controlPoints().isEmpty());

    // One mark is left, which fixes no point in space: Ok goes off and makeCommand returns null.
    // The marks live in the dialog, so the undo above did not touch them.
    dialog.removePick(dialog.cameras()[1]);
    EXPECT_FALSE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_EQ(ControlPointPicking::makeCommand(dialog.pointName(), dialog.pickedPositions()), nullptr);
}

TEST_F(ControlPointsToolsDialogs, ExportedFilesReadBackUnderADecimalCommaLocale)
{
    // Copied into a string, because the buffer setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Qt takes its decimal sign from QLocale and the C library from setlocale, so both are
    // switched.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The locale belongs to the whole process. A destructor puts it back even when an ASSERT
    // leaves the test early, so that later tests don't run under it.
    struct Restore {
        std::string locale;
        ~Restore()
        {
            QLocale::setDefault(QLocale::c());
            std::setlocale(LC_ALL, locale.c_str());
        }
    } restore{previous};
    // The name has spaces and a non-ASCII letter, so it comes back as one field only if it is
    // quoted in the file and its bytes survive.
    addPoint("Pfeiler Süd 1", {1234.5, -0.25, 3});
    addPoint("B 2", {1, 2, 3});
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    distance->setFirstControlPoint(document.controlPoints()[0]);
    distance->setSecondControlPoint(document.controlPoints()[1]);
    addDistance(document, distance);

    ControlPointsExportDialog dialog(services);
    using Record = ControlPointsExportDialog::Record;
    EXPECT_TRUE(dialog.recordBox(Record::Distances)->isChecked());
    dialog.recordBox(Record::Positions)->setChecked(true);
    EXPECT_FALSE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled()) << "no folder yet";
    // Queues the answer for the folder chooser that the next click opens. findChild without a name
    // takes the first push button it meets, so the folder button has to stay ahead of the others
    // in the dialog's child order.
    prompts.files.push_back({dir.path()});
    dialog.findChild<QPushButton*>()->click();
    EXPECT_EQ(dialog.folderField()->text(), dir.path());
    // Discards what choosing the folder recorded, so that the count below covers the export alone.
    prompts.take();
    dialog.nameField()->setText("site");
    ASSERT_TRUE(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled());
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::vector<std::string> shown = prompts.take();
    ASSERT_EQ(shown.size(), 1u) << shown[0];
    // rfind with position 0 is a test for a prefix; what follows the colon is left open.
    EXPECT_EQ(shown[0].rfind("info Control points exported:", 0), 0u) << shown[0];

    // Reads a file into lines of fields. count is the number of fields a line should have once a
    // quoted name, split at its spaces at first, is one field again.
    const auto fields = [](const QString& path, std::size_t count) {
        std::vector<std::vector<std::string>> lines;
        std::ifstream in(path.toStdString());
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f = VeskCore::splitTextFieldsPerRun(line);
            VeskCore::splitQuotedFields(f, count);
            lines.push_back(f);
        }
        return lines;
    };
    using Lines = std::vector<std::vector<std::string>>;
    // Known coordinates, so doubled: 1234.5 gives 2469 and -0.25 gives -0.5, with a point as
    // decimal sign in spite of the German locale.
    EXPECT_EQ(fields(dir.filePath("site_coordinates.txt"), 4),
              (Lines{{"Pfeiler Süd 1", "2.46900000e+03", "-5.00000000e-01", "6.00000000e+00"},
                     {"B 2", "2.00000000e+00", "4.00000000e+00", "6.00000000e+00"}}));
    EXPECT_EQ(fields(dir.filePath("site_positions.txt"), 4)[0][1], "1.23450000e+03");
    // Measured between the positions, not the known coordinates: the differences are 1233.5, -2.25
    // and 0, so the length is about 1233.50205. The doubled coordinates would give about 2467.004.
    EXPECT_EQ(fields(dir.filePath("site_distances.txt"), 3),
              (Lines{{"Pfeiler Süd 1", "B 2", "1.23350205e+03"}}));
    // No photo measures them: an empty file, not a missing one.
    EXPECT_TRUE(QFile::exists(dir.filePath("site_observations.txt")));

    // Again into the same folder: replaced only when the user says so.
    prompts.buttons.push_back(QMessageBox::No);
    // Folder and name are unchanged, so the files are already there. The queued No makes the
    // export return false, with no success or error line after the question.
    EXPECT_FALSE(dialog.exportFiles());
    EXPECT_EQ(prompts.take().size(), 1u) << "the question alone";
}

TEST_F(ControlPointsToolsDialogs, AFolderThatCannotBeWrittenGivesOneErrorAndNoSuccess)
{
    addPoint("A", {0, 0, 0});
    const QString folder = dir.filePath("readonly");
    QDir().mkpath(folder);
    // Root writes through permission bits: a read-only tmpfs stops it.
    bool locked = false;
    // For root a mount replaces the permission bits; for others, taking away the owner's write
    // permission is enough. Either way the folder stays readable, which the listing at the end
    // needs.
    if (::geteuid() == 0)
        locked = ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    else
        locked = QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(locked) << "cannot make a read-only folder here";
    // Made once the folder is locked, and run on any exit from the test. Being local, it goes
    // before the fixture's temporary directory, which could not be removed with a mount inside.
    // The unmount comes first, since permissions cannot be changed on a read-only file system.
    struct Unlock {
        QString folder;
        ~Unlock()
        {
            if (::geteuid() == 0)
                ::umount(folder.toLocal8Bit().constData());
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } unlock{folder};

    ControlPointsExportDialog dialog(services);
    dialog.folderField()->setText(folder);
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    const std::vector<std::string> shown = prompts.take();
    // An export can write several files, yet the failure is reported once for all of them and no
    // success line follows.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("error The control points could not be exported.", 0), 0u) << shown[0];
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 0);
}
