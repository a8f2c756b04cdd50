// The import-workspace wizard driven page by page (offscreen) on the two
// halves of the object ring: the load page's choice of methods, the merge
// by control points and the direct merge against the truth, the failures
// that leave the project as it was (to the byte), the refusal of bad
// loaded projects, and the photo search of the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>

#include <Eigen/Geometry>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include "DozuViD/Camera.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/ControlPointsPairingDialog.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "Interface/Registration/ImportWorkspaceWizardAlignPage.h"
#include "Interface/Registration/ImportWorkspaceWizardLoadPage.h"
#include "Interface/Registration/ImportWorkspaceWizardNearbyCamerasPage.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/Registration/LoadedPhotosCheck.h"
#include "Interface/Registration/MergeScene.h"
#include "InterfaceCore/Registration/WorkspaceMerge.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceView.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "support/TempFolder.h"

namespace {

using MergeTest::Frame;
using MergeTest::Ring;

// Shows nothing, but gives the tests two ways into a running worker: a hook called when the worker
// starts its progress, and a switch that makes the worker fail.
struct QuietProgress : VeskCore::ProgressBar {
    // A worker's start runs the hook on the GUI thread and waits for it.
    void start(const char*, bool, bool) override
    {
        // The thread check is essential: a blocking queued call from the GUI thread to itself
        // would deadlock. From a worker it holds the work until the hook returns, so the hook sees
        // the operation still under way.
        if (onWorkerStart && QThread::currentThread() != qApp->thread())
            QMetaObject::invokeMethod(qApp, onWorkerStart, Qt::BlockingQueuedConnection);
    }
    std::function<void()> onWorkerStart;
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int count, const char*) override
    {
        // The feature matching's first step on the worker, as a worker
        // out of memory fails.
        if (exhausted && count == 3)
            throw std::bad_alloc();
    }
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    bool exhausted = false;
};

// A similarity far from the default frame: scale 1.7, a turn of 0.6 radians about a skew axis and
// an offset. A half saved in it fits the open one only after an alignment has found all three.
Frame movedFrame()
{
    Frame f;
    f.scale = 1.7;
    f.Q = Eigen::AngleAxisd(0.6, Eigen::Vector3d(0.3, -1.0, 0.4).normalized()).toRotationMatrix();
    f.offset = Eigen::Vector3d(12.0, -3.0, 40.0);
    return f;
}

std::string bytesOf(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk, without newline translation. A file that
    // can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The open document gets the first half of the ring and a project file the second. The tests drive
// the import wizard from the one to the other and compare the outcome with the ring's true
// geometry.
class WorkspaceMergeOnTheRing : public ::testing::Test {
protected:
    WorkspaceMergeOnTheRing()
    {
        InterfaceTest::ensureApplication();
        settings.setValue("Application", "SaveImagesAsPaths", true);
        // Temporary files stay inside the test's own folder. The three subfolders are made up
        // front, as the builds and saves below put their files there.
        settings.setValue("Workspace", "TempPath", folder.path("temp") + "/");
        std::filesystem::create_directories(folder.path("temp"));
        std::filesystem::create_directories(folder.path("open"));
        std::filesystem::create_directories(folder.path("loaded"));
        context.setProgress(&progress);
    }

    // The second half saved as a project in the given frame.
    std::string saveLoaded(const Frame& frame, bool extras = true,
                           const std::function<void(WorkspaceDocument&)>& spoil = {}, bool features = false)
    {
        // A separate document in the same context, gone at the end of the function: the file it
        // saved is what the wizard gets to see.
        WorkspaceDocument other(context);
        ring.build(other, Ring::secondHalf(), frame, folder.path("loaded"), extras, features);
        if (spoil)
            spoil(other);
        const std::string file = folder.path("loaded/second.cvn");
        EXPECT_TRUE(other.save(QString::fromStdString(file), false, false));
        return file;
    }
    void buildOpen(bool features = false)
    {
        // Built in the default frame, the one in which worstCameraError and the other checks
        // compare with the ring.
        ring.build(document, Ring::firstHalf(), Frame(), folder.path("open"), false, features);
    }
    std::string savedOpen()
    {
        // Writes to the same path on every call and returns what was written, so two results can
        // be compared to find any change of the document between the calls.
        const std::string file = folder.path("open/first.cvn");
        EXPECT_TRUE(document.save(QString::fromStdString(file), false, false));
        return bytesOf(file);
    }

    // Loads the file on the wizard's first page, as a dropped project does.
    std::unique_ptr<ImportWorkspaceWizard> openWizard(const std::string& file)
    {
        // The file is passed to the constructor, and processEvents() after show() lets queued work
        // run, so the tests can look at the loaded project straight away.
        auto wizard = std::make_unique<ImportWorkspaceWizard>(InterfaceServices(document), QString::fromStdString(file));
        wizard->show();
        QApplication::processEvents();
        return wizard;
    }
    ImportWorkspaceWizardLoadPage* loadPage(ImportWorkspaceWizard& w)
    {
        return static_cast<ImportWorkspaceWizardLoadPage*>(w.page(ImportWorkspaceWizard::LoadPageId));
    }
    ImportWorkspaceWizardAlignPage* alignPage(ImportWorkspaceWizard& w, int id)
    {
        // Serves the control points page and the direct page, which share this class. The cast is
        // unchecked, so no other page's id may be passed.
        return static_cast<ImportWorkspaceWizardAlignPage*>(w.page(id));
    }

    // Largest distance of a camera's centre from its view's true centre.
    double worstCameraError() const
    {
        double worst = 0;
        for (const WorkspaceCameraPtr& c : document.getCameras(true)) {
            // A camera is matched with its true view by its photo's path, not by its place in the
            // list, so the order after a merge doesn't matter. A path without a view is reported
            // and left out of the maximum.
            const int v = Ring::viewOf(c->getCamera()->getImagePath());
            EXPECT_GE(v, 0);
            if (v < 0)
                continue;
            const DozuViD::Camera& camera = *c->getCamera();
            const Eigen::Matrix3d R = camera.getRotation();
            // A camera maps X to R X + t, so its centre is the point that maps to zero: -R^T t.
            const Eigen::Vector3d centre = -R.transpose() * Eigen::Vector3d(camera.getTranslation());
            worst = std::max(worst, (centre - ring.scene.cameras[static_cast<std::size_t>(v)].centre()).norm());
        }
        return worst;
    }
    // The points of the first sparse cloud seen by an open camera and by a
    // merged one; every camera and keypoint link is checked to agree with
    // the cloud on the way.
    int tracksOfBoth(const std::set<const DozuViD::Camera*>& open) const
    {
        // The document needs at least one sparse cloud. The cameras in the set are compared by
        // address, which works because a merge, its undo and its redo keep the open project's
        // camera objects.
        const DozuViD::PointCloud& cloud = *document.pointClouds().front()->getPointCloud();
        // As a set it also finds duplicates: a point listed twice would make the set smaller than
        // the cloud.
        const std::set<const DozuViD::Point*> held(cloud.getPoints().begin(), cloud.getPoints().end());
        EXPECT_EQ(held.size(), cloud.getPoints().size());
        for (const WorkspaceCameraPtr& c : document.getCameras(true))
            for (const DozuViD::Camera::Observation& o : c->getCamera()->getPoints()) {
                // A point the cloud doesn't hold is reported but not dereferenced, hence the
                // second test of the same condition.
                EXPECT_TRUE(held.count(o.first)) << "a camera lists a point the cloud does not hold";
                if (held.count(o.first))
                    EXPECT_TRUE(o.first->hasCamera(c->getCamera().get()));
            }
        int both = 0;
        // The opposite direction: each camera a point names must list that point exactly once, and
        // each of its keypoints must point back to it and belong to one of its cameras.
        for (const DozuViD::Point* p : cloud.getPoints()) {
            bool seenOpen = false, seenMerged = false;
            for (const DozuViD::Camera* c : p->getCameras()) {
                (open.count(c) ? seenOpen : seenMerged) = true;
                EXPECT_EQ(std::count_if(c->getPoints().begin(), c->getPoints().end(),
                                        [p](const DozuViD::Camera::Observation& o) { return o.first == p; }),
                          1);
                EXPECT_TRUE(p->hasObservation(c));
            }
            for (const DozuViD::FeaturePointFrame* f : p->getFeaturePoints())
                EXPECT_TRUE(f->getPoint() == p && p->hasCamera(f->getCamera()));
            // Adds 1 for a point seen from both sides. A point merely copied from one half has
            // cameras of that half alone and adds nothing.
            both += seenOpen && seenMerged;
        }
        return both;
    }
    WorkspaceControlPointPtr controlPoint(const std::string& name) const
    {
        // Returns the first point of that name or a null pointer, which the tests use to check
        // that a point was not carried over.
        for (const WorkspaceControlPointPtr& p : document.controlPoints())
            if (p->getName() == name)
                return p;
        return {};
    }

    Ring ring;
    VeskTest::TempFolder folder{"workspace-merge"};
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    QuietProgress progress;
    WorkspaceView viewport;
    // The order of the members matters: the context takes the addresses of the settings, the
    // prompts and the viewport, and the dialogs and the document are built on the context.
    // Destruction runs the other way, so the document goes before what it uses.
    ApplicationContext context{&settings, nullptr, &prompts, &viewport};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

TEST_F(WorkspaceMergeOnTheRing, EachRoutePutsTheLoadedCamerasOnTheTruthInOneUndoStep)
{
    struct Case {
        const char* name;
        bool moved;    // the loaded half in a frame of its own
        bool features; // keypoints with descriptors on every observation
        int method;    // load page button: 0 control points, 1 nearby cameras, 2 same system
        int page;
        int controlPoints; // in the merged project
    } cases[] = {{"control points", true, false, 0, ImportWorkspaceWizard::ControlPointsPageId, 5},
                 // The box checked: the matches of the cameras that see them.
                 {"control points with bundle adjustment", true, true, 0, ImportWorkspaceWizard::ControlPointsPageId, 5},
                 {"nearby cameras", true, true, 1, ImportWorkspaceWizard::NearbyCamerasPageId, 4},
                 {"direct", false, false, 2, ImportWorkspaceWizard::DirectPageId, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each route starts from an emptied document with the first half built anew, not from the
        // merge of the case before.
        document.cleanup();
        buildOpen(c.features);
        const std::string before = savedOpen();
        const std::string file = saveLoaded(c.moved ? movedFrame() : Frame(), true, {}, c.features);
        const std::size_t openPoints = document.pointClouds().front()->getPointCloud()->size();
        // The addresses are taken before the merge; afterwards they tell the open project's
        // cameras from the added ones.
        std::set<const DozuViD::Camera*> openCameras;
        for (const WorkspaceCameraPtr& camera : document.getCameras(true))
            openCameras.insert(camera->getCamera().get());
        auto wizard = openWizard(file);
        ImportWorkspaceWizardLoadPage* load = loadPage(*wizard);
        ASSERT_TRUE(load->isComplete());
        EXPECT_TRUE(load->imagesFound());
        EXPECT_TRUE(load->methodGroup()->isEnabled());
        // Nearby cameras only where both clouds carry feature points.
        EXPECT_EQ(load->nearbyCamerasButton()->isEnabled(), c.features);
        EXPECT_TRUE(load->controlPointsButton()->isEnabled());
        // The order of the buttons has to match the method numbers in the table.
        QRadioButton* method[] = {load->controlPointsButton(), load->nearbyCamerasButton(), load->sameSystemButton()};
        method[c.method]->setChecked(true);
        wizard->next();
        ASSERT_EQ(wizard->currentId(), c.page);
        QPushButton* alignButton = nullptr;
        if (c.page == ImportWorkspaceWizard::NearbyCamerasPageId) {
            auto* nearby = static_cast<ImportWorkspaceWizardNearbyCamerasPage*>(wizard->currentPage());
            // Views 10..13 of both halves.
            EXPECT_FALSE(nearby->movingList()->isEnabled());
            // The first half holds views 0 to 14, so a row equals its view. The second starts at
            // view 9, which puts the same views 10 to 13 on rows 1 to 4 of the moving list.
            for (int row = 10; row <= 13; ++row)
                nearby->fixedList()->item(row)->setSelected(true);
            EXPECT_TRUE(nearby->movingList()->isEnabled());
            // Cameras on one side alone are not enough: the button waits for a choice in both
            // lists.
            EXPECT_FALSE(nearby->alignButton()->isEnabled());
            for (int row = 1; row <= 4; ++row)
                nearby->movingList()->item(row)->setSelected(true);
            alignButton = nearby->alignButton();
        } else {
            ImportWorkspaceWizardAlignPage* align = alignPage(*wizard, c.page);
            if (c.page == ImportWorkspaceWizard::ControlPointsPageId) {
                // The equal names are paired on entry.
                ASSERT_EQ(align->constraintList()->count(), 4);
                EXPECT_EQ(align->constraintList()->item(0)->text(), "CP1 -> CP1");
                EXPECT_EQ(align->bundleAdjustmentBox()->isEnabled(), c.features);
                EXPECT_EQ(align->bundleAdjustmentBox()->isChecked(), c.features);
            }
            alignButton = align->alignButton();
        }
        ASSERT_TRUE(alignButton->isEnabled());
        alignButton->click();
        // On success the page closes the wizard by itself; if it doesn't, the wizard's last
        // message tells why.
        EXPECT_EQ(wizard->result(), QDialog::Accepted) << wizard->lastMessage().toStdString();

        ASSERT_EQ(document.getCameras(true).size(), 30);
        // The tolerance is a thousandth of the scene's size, so it follows the ring's dimensions.
        // All 30 cameras are measured, the open ones included, so a merge that shifted the open
        // half would fail as well.
        EXPECT_LT(worstCameraError(), 1e-3 * ring.sceneSize);
        ASSERT_EQ(document.pointClouds().size(), 1);
        const std::size_t mergedPoints = document.pointClouds().front()->getPointCloud()->size();
        EXPECT_GT(mergedPoints, openPoints);
        // The routes by feature matches fuse the tracks both halves hold
        // (the points of the six shared views) instead of doubling them.
        const int fused = tracksOfBoth(openCameras);
        if (c.features)
            EXPECT_GT(fused, 50);
        else
            EXPECT_EQ(fused, 0);
        // Extra (two views) re-triangulated onto the truth; Single dropped;
        // the paired CP1..CP4 are not added twice. The nearby cameras carry
        // no control point over.
        const WorkspaceControlPointPtr extra = controlPoint("Extra");
        EXPECT_EQ(bool(extra), c.page != ImportWorkspaceWizard::NearbyCamerasPageId);
        if (extra)
            EXPECT_LT((Eigen::Vector3d(extra->position().head<3>()) - ring.extra).norm(), 1e-3 * ring.sceneSize);
        EXPECT_FALSE(controlPoint("Single"));
        // The open project has CP1 to CP4. Pairing them by name adds just Extra, which makes 5.
        // The direct route pairs nothing, so the four loaded ones come in beside them: 4 + 4 + 1 =
        // 9. The nearby cameras leave the 4 as they were.
        EXPECT_EQ(document.controlPoints().size(), c.controlPoints);
        // The dense cloud and the meshes moved onto the truth.
        ASSERT_EQ(document.stereoPointClouds().size(), 1);
        ASSERT_EQ(document.stereoMeshes().size(), 1);
        ASSERT_EQ(document.stereoTexturedMeshes().size(), 1);
        // Takes the worst single point, not an average, and compares column by column, so the
        // merge must keep the order of the points.
        EXPECT_LT((document.stereoPointClouds().front()->getStereoPointCloud()->positions() - ring.densePoints())
                      .colwise().norm().maxCoeff(),
                  1e-3 * ring.sceneSize);
        EXPECT_LT((document.stereoMeshes().front()->getStereoMesh()->vertices() - ring.meshPoints()).colwise().norm().maxCoeff(),
                  1e-3 * ring.sceneSize);
        EXPECT_LT((document.stereoTexturedMeshes().front()->getStereoTexturedMesh()->vertices() - ring.meshPoints())
                      .colwise().norm().maxCoeff(),
                  1e-3 * ring.sceneSize);

        // One step: undo gives back the project as it was saved, also after
        // a save of the merged project (which may release the keypoints).
        ASSERT_EQ(document.undoStack()->count(), 1);
        // Called for the save itself; the returned bytes are not needed here.
        savedOpen();
        document.undoStack()->undo();
        EXPECT_EQ(document.getCameras(true).size(), 15);
        // Equal bytes are a stricter test than equal counts: any coordinate, name or link that
        // undo left changed would show up in the file.
        EXPECT_EQ(savedOpen(), before);
        document.undoStack()->redo();
        EXPECT_EQ(document.getCameras(true).size(), 30);
        EXPECT_LT(worstCameraError(), 1e-3 * ring.sceneSize);
        EXPECT_EQ(document.pointClouds().front()->getPointCloud()->size(), mergedPoints);
        // The addresses collected before the merge are still the open cameras after undo and redo,
        // so the same number of fused tracks has to come out.
        EXPECT_EQ(tracksOfBoth(openCameras), fused);
        // An empty stack lets the next case expect exactly one step again.
        document.undoStack()->clear();
    }
}

TEST_F(WorkspaceMergeOnTheRing, FailedMergesLeaveTheProjectToTheByte)
{
    buildOpen();
    const std::string before = savedOpen();
    struct Case {
        // Both cases use the same document and the same file. That is possible because a failed
        // merge has to leave the project unchanged, which each round checks at its end.
        const char* name;
        bool exhausted;
        int keep; // constraints kept on page 1
    } cases[] = {{"one constraint without feature matches", false, 1}, {"worker out of memory", true, 1}};
    const std::string file = saveLoaded(movedFrame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the merge starts; in the second case the worker then throws at its first
        // matching step.
        progress.exhausted = c.exhausted;
        prompts.take();
        auto wizard = openWizard(file);
        wizard->next();
        ImportWorkspaceWizardAlignPage* align = alignPage(*wizard, ImportWorkspaceWizard::ControlPointsPageId);
        ASSERT_EQ(wizard->currentPage(), align);
        ASSERT_EQ(align->constraints().size(), 4);
        // Removes the top row until the wanted number is left, here from 4 down to 1. The widget
        // and the page's own constraints are both counted, as they must shrink together.
        while (align->constraintList()->count() > c.keep) {
            align->constraintList()->setCurrentRow(0);
            align->removeButton()->click();
        }
        ASSERT_EQ(align->constraints().size(), c.keep) << align->constraintList()->count();
        align->alignButton()->click();
        EXPECT_FALSE(align->merged());
        // A dialog that hasn't finished reports Rejected too, so this says no more than that the
        // merge wasn't accepted. The message below shows that it ran and failed.
        EXPECT_EQ(wizard->result(), QDialog::Rejected);
        // What the worker threw follows the advice.
        EXPECT_EQ(wizard->lastMessage(),
                  QString("Merge Failed. Try using more control points. No data has been added to the workspace.") +
                      (c.exhausted ? "\nThere is not enough memory." : ""));
        EXPECT_EQ(document.getCameras(true).size(), 15);
        // A failed merge must not leave an empty step behind for the user to undo.
        EXPECT_EQ(document.undoStack()->count(), 0);
        EXPECT_EQ(savedOpen(), before);
    }
}

TEST_F(WorkspaceMergeOnTheRing, ConstraintsArePairedByNameAddedByHandAndRemoved)
{
    buildOpen();
    auto wizard = openWizard(saveLoaded(movedFrame()));
    wizard->next();
    ImportWorkspaceWizardAlignPage* align = alignPage(*wizard, ImportWorkspaceWizard::ControlPointsPageId);
    ASSERT_EQ(wizard->currentPage(), align);
    QListWidget* list = align->constraintList();
    ASSERT_EQ(list->count(), 4);
    // As many constraints as the open project has points: no more to add.
    EXPECT_FALSE(align->addButton()->isEnabled());
    // Without a current row the click must change nothing, so all four constraints stay.
    list->setCurrentRow(-1);
    align->removeButton()->click();
    EXPECT_EQ(align->constraints().size(), 4);
    // Row 1 is CP2. Its removal moves CP3 up into that row and frees one open point, which enables
    // the add button again.
    list->setCurrentRow(1);
    align->removeButton()->click();
    ASSERT_EQ(align->constraints().size(), 3);
    EXPECT_EQ(list->item(1)->text(), "CP3 -> CP3");
    EXPECT_TRUE(align->addButton()->isEnabled());
    // The pairing dialog offers only the unpaired points.
    QStringList offered;
    // Runs in place of the modal dialog, which would otherwise wait for a user. Returning true
    // stands for accepting it.
    dialogs.onExec = [&offered](QDialog& dialog) {
        auto& pairing = static_cast<ControlPointsPairingDialog&>(dialog);
        for (int i = 0; i < pairing.rightList()->count(); ++i)
            offered << pairing.rightList()->itemText(i);
        // Only the loaded point is chosen here. The open side keeps its preset entry, and CP2 is
        // the one open point left to pair, so the new constraint reads CP2 -> Extra.
        pairing.rightList()->setCurrentIndex(offered.indexOf("Extra"));
        return true;
    };
    align->addButton()->click();
    // The callback refers to a local list, while the dialog runner belongs to the fixture, so it
    // is taken out once the dialog is done.
    dialogs.onExec = {};
    EXPECT_EQ(offered, QStringList({"CP2", "Extra", "Single"}));
    ASSERT_EQ(list->count(), 4);
    // A new constraint goes to the end, not back to the row that CP2 had before.
    EXPECT_EQ(list->item(3)->text(), "CP2 -> Extra");
    EXPECT_FALSE(align->addButton()->isEnabled());
    EXPECT_TRUE(align->alignButton()->isEnabled());
}

TEST_F(WorkspaceMergeOnTheRing, BadLoadedProjectsAreRefusedNamingTheElement)
{
    buildOpen();
    // The damage is done to the project in memory after it was loaded, so the load succeeds and
    // the merge is the step that has to refuse it. The last field is the text by which the message
    // must name the element.
    struct Case {
        const char* name;
        std::function<void(WorkspaceSerializer&)> spoil;
        const char* named;
    } cases[] = {
        {"non-finite camera",
         [](WorkspaceSerializer& s) {
             // The second half starts at view 9, so index 2 is view 11, and index 3 in the next
             // case is view 12.
             s.cameras()[2]->getCamera()->setTranslation(Eigen::VectorXd::Constant(3, std::nan("")));
         },
         "view_11"},
        {"zero focal length",
         [](WorkspaceSerializer& s) {
             // The matrix is changed in a local copy and has to be set again to reach the
             // calibration.
             Eigen::MatrixXd K = s.cameras()[3]->getCamera()->getCalibration()->getK();
             K(0, 0) = 0;
             s.cameras()[3]->getCamera()->getCalibration()->setK(K);
         },
         "'view_12"},
        {"observation on a foreign camera",
         [this](WorkspaceSerializer& s) {
             // The camera belongs to the open document, not to the loaded project, so the
             // measurement refers to something the project doesn't contain.
             s.controlPoints()[0]->addMeasurement(*document.getCameras(true)[0], Eigen::Vector2d(10, 10));
         },
         "'CP1'"},
        {"non-finite control point",
         [](WorkspaceSerializer& s) { s.controlPoints()[1]->setPosition(Eigen::Vector3d(0, std::nan(""), 0)); },
         "'CP2'"},
        {"empty dense cloud",
         [](WorkspaceSerializer& s) {
             WorkspaceStereoPointCloudPtr cloud(
                 new WorkspaceStereoPointCloud(VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud)));
             cloud->setName("Dense 1");
             s.stereoPointClouds().push_back(cloud);
         },
         "'Dense 1'"},
    };
    const std::string before = savedOpen();
    const std::string file = saveLoaded(Frame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wizard reads the file again for each case, so the damage of one case doesn't reach
        // the next.
        auto wizard = openWizard(file);
        WorkspaceSerializer* loaded = wizard->loadedSerializer();
        ASSERT_TRUE(loaded);
        c.spoil(*loaded);
        // The loaded half was saved in the default frame, which suits the direct route: no
        // alignment comes in between that could fail for a reason of its own.
        loadPage(*wizard)->sameSystemButton()->setChecked(true);
        wizard->next();
        alignPage(*wizard, ImportWorkspaceWizard::DirectPageId)->alignButton()->click();
        EXPECT_EQ(wizard->result(), QDialog::Rejected);
        EXPECT_NE(wizard->lastMessage().indexOf(c.named), -1) << wizard->lastMessage().toStdString();
        EXPECT_EQ(savedOpen(), before);
    }
}

TEST_F(WorkspaceMergeOnTheRing, ASecondImportDuringALoadIsIgnored)
{
    buildOpen();
    const std::string file = saveLoaded(Frame());
    // Opened without a file, so that the load starts when the test calls it, with the hook already
    // in place.
    ImportWorkspaceWizard wizard{InterfaceServices(document)};
    wizard.show();
    ImportWorkspaceWizardLoadPage* load = loadPage(wizard);
    load->pathEdit()->setText(QString::fromStdString(file));
    int loads = 0;
    // Clicks that reach the page while the file is read.
    progress.onWorkerStart = [load, &loads] {
        // Other workers may start a progress too; the attempts count just while the page is
        // loading.
        if (load->isLoading()) {
            ++loads;
            load->importWorkspace();
            load->browse();
        }
    };
    // An answer that Browse would take if it ran. The count of 1 below shows that it is still
    // waiting.
    prompts.files.push_back({"never asked"});
    // Returns when the load is over: the checks that follow expect its results at once.
    load->importWorkspace();
    // The hook holds a reference to a local counter, so it is removed before any later worker
    // could call it.
    progress.onWorkerStart = {};
    EXPECT_EQ(loads, 1) << "the load did not start its progress on the worker";
    EXPECT_TRUE(load->isComplete());
    EXPECT_EQ(prompts.files.size(), 1u) << "Browse ran during the load";
    // The 15 cameras of one half: the calls made during the load neither replaced the project nor
    // doubled it.
    EXPECT_EQ(wizard.loadedSerializer()->cameras().size(), 15);
}

TEST_F(WorkspaceMergeOnTheRing, ACancelledLocateSaysUnableToImportYetCountsAsLoaded)
{
    buildOpen();
    const std::string file = saveLoaded(Frame());
    // Removed after the save, so the project still names a photo that no longer exists.
    std::filesystem::remove(folder.path("loaded/photo_12.png"));
    prompts.take();
    auto wizard = openWizard(file);
    ImportWorkspaceWizardLoadPage* load = loadPage(*wizard);
    // The page counts as complete although the photo is missing, but the choice of methods is
    // locked and stays on the control points.
    EXPECT_TRUE(load->isComplete());
    EXPECT_FALSE(load->imagesFound());
    EXPECT_FALSE(load->methodGroup()->isEnabled());
    EXPECT_TRUE(load->controlPointsButton()->isChecked());
    // take() hands over the lines recorded so far, so the check covers the messages of this load
    // alone.
    const std::vector<std::string> lines = prompts.take();
    const auto said = [&lines](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(said("Failed to load photo_12.png"));
    EXPECT_TRUE(said("Locate file photo_12.png"));
    EXPECT_TRUE(said("Unable to import the selected project"));
}

// The photo search on a loaded project whose photos are not where it says.
class LoadedPhotos : public WorkspaceMergeOnTheRing {
protected:
    // The second half loaded with its photos gone from the recorded folder
    // and the copies the case makes; the recorded folder's listing.
    WorkspaceSerializer& loadWithout(const std::function<void(const std::string& photo, int view)>& place, bool asPaths)
    {
        // Each photo is first handed to the case, which may copy it elsewhere, and then deleted.
        // In the other order there would be nothing left to copy.
        const std::string file = saveLoaded(Frame(), false);
        for (int v : Ring::secondHalf()) {
            const std::string photo = folder.path("loaded/photo_" + std::to_string(v) + ".png");
            place(photo, v);
            std::filesystem::remove(photo);
        }
        // The loader is kept as a member because it holds the serializer whose reference is
        // returned. A second call replaces the loader, so a reference from the call before is no
        // longer valid.
        loader = std::make_unique<WorkspaceAsyncLoader>(QString::fromStdString(file), false, context);
        std::ifstream* stream = nullptr;
        EXPECT_TRUE(loader->load(stream));
        // The loader hands the stream over through the reference argument and the test has no use
        // for it; deleting a null pointer would do nothing.
        delete stream;
        // Photos carried inside the file, or kept as paths.
        for (const WorkspaceCameraPtr& c : loader->serializer()->cameras())
            c->setSaveImageAsPath(asPaths);
        return *loader->serializer();
    }
    // Compares file names, so it notices files added to or removed from the folder, not a change
    // inside one of them.
    QStringList recordedListing() const { return QDir(QString::fromStdString(folder.path("loaded"))).entryList(QDir::Files); }
    std::unique_ptr<WorkspaceAsyncLoader> loader;
};

TEST_F(LoadedPhotos, AreFoundBesideTheProjectOrAfterOneLocate)
{
    std::filesystem::create_directories(folder.path("moved"));
    std::filesystem::create_directories(folder.path("converted"));
    // asked is the number of times the user has to locate a file; the number of photos found is 15
    // in every case.
    struct Case {
        const char* name;
        std::string projectFolder; // where the project file is said to be
        bool convert;
        int asked;
        bool windowsPaths = false; // recorded as "C:\\shoot\\photo_9.png"
    } cases[] = {{"moved with the project", folder.path("moved/p.cvn"), false, 0},
                 {"converted in one folder", folder.path("loaded/second.cvn"), true, 1},
                 {"recorded on another system", folder.path("moved/p.cvn"), false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.take();
        WorkspaceSerializer& loaded = loadWithout(
            [&](const std::string& photo, int v) {
                const std::string target = c.convert ? folder.path("converted/photo_" + std::to_string(v) + ".tif")
                                                     : folder.path("moved/photo_" + std::to_string(v) + ".png");
                // Overwriting is needed because two of the cases fill the same folder with the
                // same names.
                std::filesystem::copy_file(photo, target, std::filesystem::copy_options::overwrite_existing);
            },
            true);
        if (c.windowsPaths)
            for (const WorkspaceCameraPtr& cam : loaded.cameras()) {
                DozuViD::Camera& camera = *cam->getCamera();
                // The name is taken from the path while it is still a native one; afterwards the
                // whole path uses backslashes, which are not separators on every system.
                const std::string name = QFileInfo(QString::fromStdString(camera.getImagePath())).fileName().toStdString();
                camera.setImagePath("C:\\shoot\\" + name, camera.getWidth(), camera.getHeight());
            }
        // Listed after the photos were deleted, so the comparison at the end shows what the check
        // itself did to the folder.
        const QStringList listing = recordedListing();
        if (c.convert)
            prompts.files.push_back({QString::fromStdString(folder.path("converted/photo_9.tif"))});
        // The path only says where the project is supposed to be. No project file lies in the
        // moved folder; its photos are what the search has to find.
        const LoadedPhotosCheck::Summary s = LoadedPhotosCheck::run(loaded, QString::fromStdString(c.projectFolder), prompts);
        EXPECT_TRUE(s.found);
        // In the converted case one answer, for photo 9, has to be enough: the other 14 are found
        // beside it under the new extension, so asked is 1 and located 15.
        EXPECT_EQ(s.asked, c.asked);
        EXPECT_EQ(s.located, 15);
        EXPECT_EQ(s.copied, 0);
        // Being counted as located isn't enough: every camera's path must now lead to a file that
        // exists.
        for (const WorkspaceCameraPtr& cam : loaded.cameras())
            EXPECT_TRUE(QFile::exists(QString::fromStdString(cam->getCamera()->getImagePath())));
        EXPECT_EQ(recordedListing(), listing);
    }
}

TEST_F(LoadedPhotos, ACancelOrAFailedCopyEndsTheCheckAndTheRecordedFolderIsNeverWritten)
{
    std::filesystem::create_directories(folder.path("found"));
    std::filesystem::create_directories(folder.path("copies"));
    struct Case {
        const char* name;
        bool asPaths;
        QString locate;     // the answer to the first "Locate file"
        QString copyFolder; // the answer to the folder question
        bool found, copyFailed;
        int copied;
    } cases[] = {
        {"cancelled", true, QString(), QString(), false, false, 0},
        {"copied into the confirmed folder", false, QString::fromStdString(folder.path("found/photo_9.png")),
         QString::fromStdString(folder.path("copies")), true, false, 15},
        {"copy into a folder that is not there", false, QString::fromStdString(folder.path("found/photo_9.png")),
         QString::fromStdString(folder.path("nowhere")), false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.take();
        prompts.files.clear();
        // Emptied for each case, so that copies from an earlier round can't stand in for new ones.
        std::filesystem::remove_all(folder.path("copies"));
        std::filesystem::create_directories(folder.path("copies"));
        WorkspaceSerializer& loaded = loadWithout(
            [&](const std::string& photo, int v) {
                // The photos are placed in the found folder in all three cases, the cancelled one
                // included, so a failure there comes from the answer and not from missing files.
                std::filesystem::copy_file(photo, folder.path("found/photo_" + std::to_string(v) + ".png"),
                                           std::filesystem::copy_options::overwrite_existing);
            },
            c.asPaths);
        const QStringList listing = recordedListing();
        // The answers wait in the order of the questions, first the file and then the folder. What
        // a case doesn't use is cleared at the start of the next one.
        prompts.files.push_back({c.locate});
        prompts.files.push_back({c.copyFolder});
        const LoadedPhotosCheck::Summary s =
            LoadedPhotosCheck::run(loaded, QString::fromStdString(folder.path("elsewhere/p.cvn")), prompts);
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.copyFailed, c.copyFailed);
        // All or nothing: 15 copies when the folder can be written, none when the first copy
        // already fails or nothing was located.
        EXPECT_EQ(s.copied, c.copied);
        EXPECT_EQ(recordedListing(), listing);
        // The cameras must point to the copies, not to the found originals: the folder of each
        // photo has to be the one that was confirmed.
        if (c.copied)
            for (const WorkspaceCameraPtr& cam : loaded.cameras())
                EXPECT_EQ(QFileInfo(QString::fromStdString(cam->getCamera()->getImagePath())).absolutePath(),
                          QFileInfo(c.copyFolder).absoluteFilePath());
    }
}

} // namespace
