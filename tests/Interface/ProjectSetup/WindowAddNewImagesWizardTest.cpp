// The add-photos wizard over the main window with the recording prompts, on
// a small oriented project: the photo page (names in use refused, unread
// photos cut from the list), the calibration page (the project's
// calibrations handed on, held fixed), the nearby-camera page (Run
// Orientation only with a choice, the photo window) and what Run
// Orientation does with the merge's result, the merge replaced by a fake
// that places the first photos it is given. The merge's settings come from
// the application and the first cloud's record.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "Commands/RenamePointCloudCommand.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/ProjectSetup/AddNewImagesWizardAddPhotosPage.h"
#include "Interface/ProjectSetup/AddNewImagesWizardCalibrationPage.h"
#include "Interface/ProjectSetup/AddNewImagesWizardPickPhotosPage.h"
#include "Interface/ProjectSetup/AddPhotosMerge.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Panels/PanelTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Wizards/PhaseWizardsSupport.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

// Failures name the texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Lines = std::vector<std::string>;
using CameraPtr = AddNewImagesWizard::CameraPtr;

// Presses abort after the given number of photos (0: never).
class AddPhotosProgressDisplay : public InterfaceTest::ProgressRecorder {
public:
    // Counts the updates and presses abort on the one whose count equals abortAfter. The count is
    // raised before the comparison, so it is at least 1 and an abortAfter of 0 does not match. The
    // count runs on from one load to the next, so a test that wants an abort must set updates back
    // to 0 first; otherwise the wanted count may already have passed.
    void update(const char*) override
    {
        if (++updates == abortAfter && bar)
            bar->pressAbort();
    }
    // Not owned; the fixture points it at its own progress bar. While it is null, updates are
    // counted but nothing is aborted.
    ProgressBarQt* bar = nullptr;
    std::atomic<int> updates{0};
    int abortAfter = 0;
};

using AddPhotosViewport = InterfaceTest::CountingViewport;

// A box no fit gives, to see whether the merge fitted the document's box.
const WorkspaceBox kSentinelBox{Eigen::Vector3d(9, 9, 9), Eigen::Vector3d(0.5, 0.5, 0.5), Eigen::Quaterniond::Identity()};

// Puts a counting viewport and a recording progress bar into the inherited context, builds the
// main window over them and fills the document with three cameras and a sparse cloud. The tests
// open an AddNewImagesWizard on the window's services, drive it with the helpers below and read
// the outcome from the wizard, the document and the recorded prompts.
struct AddNewImages_ : ::testing::Test, InterfaceTest::WindowFixture {
    // The context gets its progress bar and viewport before makeWindow(), so the window is built
    // with them in place. The cameras and the cloud are added afterwards and so reach the document
    // while the window is there.
    AddNewImages_()
    {
        display.bar = &progress;
        progress.setDisplay(&display);
        context.setProgress(&progress);
        context.setViewport(&view);
        makeWindow();
        project.addCameras(3);
        project.addSparseCloud();
    }
    // The window goes first, while the progress bar and the view it was built with still exist.
    // The context is inherited and outlives this struct's members, so its pointers to them are
    // taken back here; left in place they would dangle once the members are destroyed after this
    // body.
    ~AddNewImages_() override
    {
        window.reset();
        context.setProgress(nullptr);
        context.setViewport(&viewport);
    }

    // A photo of that size in the fixture's folder.
    QString photo(const QString& name, int width = 64, int height = 48)
    {
        const QString file = path("new/" + name);
        // QImage::save does not create folders, and "new" does not exist before the first photo is
        // written.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(width, height, QImage::Format_RGB32);
        // This orange is what the screenshot check in the nearby-camera test counts, so a change
        // of colour here must be made there too. PNG is lossless, so the file keeps the exact
        // value.
        image.fill(QColor(200, 120, 40));
        EXPECT_TRUE(image.save(file, "PNG")) << file.toStdString();
        return file;
    }

    // Enters page 0 and shows the wizard, as the window's modal run does.
    static void open(AddNewImagesWizard& wizard)
    {
        // The wizard filters the photos given to its constructor when page 0 is entered, so
        // without restart() the list stays empty.
        wizard.restart();
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    }

    // Next on the photo page: the run, then what its end does.
    static void loadPhotos(AddNewImagesWizard& wizard)
    {
        wizard.next();
        // The loading ends through the event loop, so the wait has to keep it running rather than
        // block. Afterwards the wizard is either on page 1 or still on page 0, which is why
        // callers check currentId() themselves.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.photosPage()->isLoading(), 20000);
    }

    // The wizard on its last page with the photos loaded.
    void toNearbyCameras(AddNewImagesWizard& wizard)
    {
        // An ASSERT in a helper leaves that helper alone, not the test that called it. After a
        // failure here the caller goes on, with the wizard on an earlier page than it expects.
        open(wizard);
        loadPhotos(wizard);
        ASSERT_EQ(wizard.currentId(), 1);
        wizard.next();
        ASSERT_EQ(wizard.currentId(), 2);
    }

    static QStringList names(const std::vector<CameraPtr>& cameras)
    {
        QStringList out;
        for (const CameraPtr& c : cameras)
            out << QString::fromStdString(c->getName());
        return out;
    }
    // The project as its file would hold it.
    std::string projectBytes() { return PanelTest::savedBytes(document, path("state.cvn")); }
    // Keeps the document's own order, so a comparison with this list checks the cameras' places as
    // well as their names.
    QStringList projectCameraNames(bool all) const
    {
        QStringList out;
        for (const WorkspaceCameraPtr& c : document.getCameras(all))
            out << QString::fromStdString(c->getName());
        return out;
    }

    ProgressBarQt progress;
    AddPhotosProgressDisplay display;
    AddPhotosViewport view;
    // Before the project: the points the fake merge gives outlive the
    // project's cameras.
    std::vector<std::unique_ptr<DozuViD::Point>> placedPoints;
    // Built before the constructor's body runs, so it exists when the body adds cameras through
    // it. As the last member it is also destroyed first, ahead of placedPoints.
    PhaseWizardsTest::Project project{document, path("project")};
};

// The fake merge: places the first `places` new cameras (an observation
// each), appends them to the reference cameras and records what it got.
struct FakeMerge {
    // An upper limit: with the default 0 the fake places nothing, and with more than the number of
    // new cameras it places them all.
    int places = 0;
    AddPhotosMerge::PairList pairs;
    std::size_t referenceBefore = 0;
    bool renderingStopped = false;
    double threshold = 0.0;
    // Kept for comparing addresses and not dereferenced, because it does not keep the cloud alive.
    const DozuViD::PointCloud* cloud = nullptr;

    // The returned function holds this object by pointer and the fixture by reference, so both
    // must be alive when the wizard runs it. What it records can be read from this object after
    // the run.
    AddPhotosMerge::MergeFunction function(AddNewImages_& test)
    {
        return [this, &test](const VeskCore::Settings& settings, VeskCore::ProgressBar*,
                             AddPhotosMerge::CameraList& reference, const AddPhotosMerge::CameraList& newCameras,
                             AddPhotosMerge::CloudHandle merged, const AddPhotosMerge::PairList& given) {
            pairs = given;
            cloud = merged.get();
            // Taken before the loop below appends to the same list; read later it would include
            // the placed cameras.
            referenceBefore = reference.size();
            // Sampled in the middle of the merge, since the tests could not tell afterwards
            // whether drawing had been paused and resumed.
            renderingStopped = test.view.isRenderingStopped();
            threshold = settings.getDouble("Miravel", "ReprojectionThreshold");
            int placed = 0;
            for (DozuViD::Camera* camera : newCameras) {
                // Tested before a camera is placed, so that 0 places none. With places = 2 and
                // five new cameras, n0 and n1 are placed, the third pass stops the loop and 2 is
                // returned.
                if (placed == places)
                    break;
                // The camera is handed a bare pointer to its point, so the fixture keeps the
                // point. It has to outlast the cameras that end up in the project, not just this
                // call.
                test.placedPoints.push_back(std::make_unique<DozuViD::Point>());
                camera->addPoint(test.placedPoints.back().get());
                // The result is reported in two ways that must agree: the placed cameras are
                // appended to the caller's reference list, and their number is returned.
                reference.push_back(camera);
                ++placed;
            }
            return placed;
        };
    }
};

} // namespace

// Follows the photo list through its two sources, the constructor's paths and the Add button, and
// checks that both go through the same refusal of names. The comparison is by file name without
// regard to case, so "C:\in\CAMERA 1" collides with the project's "camera 1" although the folders
// differ.
TEST_F(AddNewImages_, TheFirstPageRefusesNamesInUseAndNeedsOneImage)
{
    // The project's cameras are named "camera 0" to "camera 2".
    AddNewImagesWizard wizard({"C:\\in\\CAMERA 1", path("new/b.jpg")}, window->services());
    AddNewImagesWizardAddPhotosPage* page = wizard.photosPage();
    EXPECT_EQ(page->styledTitle(), "Add photos page");
    EXPECT_EQ(page->styledSubTitle(), "Add photos to the current workspace.");
    EXPECT_TRUE(page->photoPaths().isEmpty());
    // Entering the page is what fills the list. Until then photoPaths() is empty and no warning
    // has been given, as the line before shows.
    wizard.restart();
    EXPECT_EQ(page->photoPaths(), QStringList{path("new/b.jpg")});
    EXPECT_EQ(prompts.take(), Lines{"warning The following images were discarded\nbecause there exist other images "
                                    "with the same name:\n\nC:/in/CAMERA 1\n"});
    EXPECT_EQ(page->styledSubTitle(), "Add photos to the current workspace.");
    EXPECT_TRUE(page->isComplete());

    // One addition: the listed name in another case is refused, and so is
    // a camera's name; two new photos of one name are both listed.
    prompts.files.push_back({"/x/B.JPG", "/y/c.png", "/z/c.png", "/w/camera 2"});
    page->addButton()->click();
    EXPECT_EQ(page->photoPaths(), QStringList({path("new/b.jpg"), "/y/c.png", "/z/c.png"}));
    const Lines shown = prompts.take();
    // The first line is the file dialog itself, the second the warning. Both refusals of one
    // addition are gathered in a single message, whatever their reason.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "warning The following images were discarded\nbecause there exist other images with the "
                        "same name:\n\n/x/B.JPG\n/w/camera 2\n");
    // One photo kept from before and two added make 3. The refused ones are not counted.
    EXPECT_EQ(page->styledSubTitle(), "3 images will be used during computation");

    // Removal can bring the page back to incomplete, so completeness follows the current list and
    // not the fact that a photo was once there.
    page->photoList()->selectAll();
    page->removeButton()->click();
    EXPECT_FALSE(page->isComplete());
    EXPECT_EQ(page->styledSubTitle(), "Add photos to be processed.");
}

// Runs Next three times on one wizard: with an unreadable file, with an abort, and undisturbed.
// The first two cut the list and stay on page 0; the third moves on.
TEST_F(AddNewImages_, ImagesThatDidNotLoadAreCutFromTheListAndTheWizardStays)
{
    // The second name has letters outside ASCII, so a path or name that went through a narrow
    // local encoding would fail to load or come out changed.
    const QString good = photo("a.png"), accented = photo("façade ü.png");
    const QString broken = path("new/broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .png but the content is no image, so the photo passes the checks on names
    // and fails when it is read.
    file.write("not an image");
    file.close();

    AddNewImagesWizard wizard({good, broken, accented}, window->services());
    wizard.restart();
    loadPhotos(wizard);
    // One failure is enough to hold the wizard back, although the two other photos were loaded.
    EXPECT_EQ(wizard.currentId(), 0);
    EXPECT_EQ(wizard.photosPage()->photoPaths(), QStringList({good, accented}));
    EXPECT_EQ(prompts.take(), Lines{"warning Some images have been not loaded."});
    EXPECT_EQ(wizard.photosPage()->styledSubTitle(), "2 images will be used during computation");
    // Named after their files, in UTF-8.
    EXPECT_EQ(names(wizard.cameras()), QStringList({"a.png", "façade ü.png"}));
    // Compares the stored bytes themselves. The check before it decodes the name into a QString
    // first and would show the text, not the encoding.
    EXPECT_EQ(wizard.cameras()[1]->getName(), std::string(u8"façade ü.png"));

    // An abort is a cut too; the next Next loads what is listed.
    display.updates = 0;
    // With the count back at 0, the abort is pressed at the first update of this run. The first
    // photo is still loaded and the second is cut, which leaves {good}.
    display.abortAfter = 1;
    loadPhotos(wizard);
    EXPECT_EQ(wizard.currentId(), 0);
    EXPECT_EQ(wizard.photosPage()->photoPaths(), QStringList{good});
    EXPECT_EQ(prompts.take(), Lines{"warning Some images have been not loaded."});
    // The count need not be reset here, since 0 switches the abort off at any count.
    display.abortAfter = 0;
    loadPhotos(wizard);
    EXPECT_EQ(wizard.currentId(), 1);
    // A load replaces the cameras of the run before. If it added to them, a.png would be listed
    // again for each earlier run.
    EXPECT_EQ(names(wizard.cameras()), QStringList{"a.png"});
}

// One photo matches the project's camera description and one does not. The first must receive a
// copy of the project's calibration, the second an entry marked as missing, and both must end up
// with the refinement flags off while the project's own calibration keeps its flags.
TEST_F(AddNewImages_, TheProjectsCalibrationsAreHandedOnAndEveryCalibrationIsHeldFixed)
{
    // 64 by 48 is the size for which the project already has a calibration; 80 by 60 gives a
    // description the project does not know.
    const QString same = photo("same.png"), other = photo("other.png", 80, 60);
    // Derives the expected name from a freshly loaded photo with describeCameraModel, so the test
    // does not spell out the format of the description.
    const auto describe = [](const QString& file) {
        DozuViD::Camera camera;
        camera.loadImage(file.toStdString());
        QString maker, model, lens;
        float f = 0, ppm = 0;
        unsigned w = 0, h = 0, ew = 0, eh = 0, em = 0;
        return describeCameraModel(&camera, &maker, &model, &lens, &f, &ppm, &w, &h, &ew, &eh, &em);
    };
    const QString projectDescription = describe(same), otherDescription = describe(other);
    // A precondition of the rest: if both photos had the same description, neither the missing
    // entry nor the warning could appear.
    ASSERT_NE(projectDescription, otherDescription);
    const auto projectCalibration = project.cameras().front()->getCalibration();
    // Switched on so that two things can be told apart later: the wizard's copy has them off, and
    // the project's calibration still has them on.
    projectCalibration->setAdjustInternalParameters(true);
    projectCalibration->setAdjustRadialDistortion(true);

    AddNewImagesWizard wizard({same, other}, window->services());
    open(wizard);
    loadPhotos(wizard);
    ASSERT_EQ(wizard.currentId(), 1);
    AddNewImagesWizardCalibrationPage* page = wizard.calibrationPage();
    EXPECT_EQ(page->styledSubTitle(), "Assign camera calibration parameters to loaded pictures.");
    // The missing calibration is recognised by the leading space and the brackets round its
    // description. The same text appears in the manager's names, the warning and the photo's combo
    // box.
    const QString missing = " (" + otherDescription + ")";
    EXPECT_EQ(page->calibrationsManager().names(), QStringList({missing, projectDescription}));
    EXPECT_EQ(prompts.take(), Lines{("warning Some calibration are not present in the original workspace. You "
                                     "should review and set the following calibration manually:\n" +
                                     missing + "\n")
                                        .toStdString()});
    EXPECT_EQ(page->comboBox(0)->currentText(), projectDescription);
    EXPECT_EQ(page->comboBox(1)->currentText(), missing);

    // A copy of the project's calibration, its values kept.
    const auto copy = wizard.cameras()[0]->getCalibration();
    ASSERT_TRUE(copy);
    // It must be another object, because holding the calibration fixed changes its flags and a
    // shared one would change the project before Run Orientation.
    EXPECT_NE(copy.get(), projectCalibration.get());
    EXPECT_TRUE(copy->getK().isApprox(projectCalibration->getK()));
    EXPECT_TRUE(projectCalibration->getAdjustInternalParameters());
    for (const CameraPtr& camera : wizard.cameras()) {
        const auto c = camera->getCalibration();
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->isAutocalibrated() || c->getAdjustInternalParameters() || c->getUsePrecalibration() ||
                     c->getAdjustRadialDistortion() || c->getAdjustTangentialDistortion())
            << camera->getName();
    }

    // The dialogs leave the refinement flags out.
    bool ran = false;
    // The hook runs in place of the dialog's modal loop. The flag proves that a dialog came up at
    // all; without it the checks inside could be skipped unnoticed.
    dialogs.onExec = [&](QDialog& dialog) {
        ran = true;
        // isHidden() is asked because it reports a box hidden on purpose, while the children of a
        // dialog that is not on screen all count as not visible.
        for (const char* text : {"Autocalibrated", "Adjust Internal Parameters", "Use Precalibration step",
                                 "Adjust Radial Distortion Parameters", "Adjust Tangential Distortion Parameters"})
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
                if (box->text() == text)
                    EXPECT_TRUE(box->isHidden()) << text;
        return false;
    };
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    EXPECT_TRUE(ran);
    // The hook refers to a local variable of this test, so it is taken out as soon as it is no
    // longer needed.
    dialogs.onExec = nullptr;
    prompts.take();

    // Photos of the project's camera alone: no warning.
    AddNewImagesWizard again({same}, window->services());
    again.restart();
    loadPhotos(again);
    EXPECT_EQ(prompts.take(), Lines{});
    EXPECT_EQ(again.calibrationPage()->calibrationsManager().names(), QStringList{projectDescription});
}

// Checks the last page from the outside: which cameras its two lists show, that a choice in the
// left one is what enables Run Orientation, that Cancel is the one standard button left, and that
// a double click opens and frees the photo window.
TEST_F(AddNewImages_, RunOrientationNeedsANearbyCameraAndThePageOffersNoOtherWayOn)
{
    const QString added = photo("n0.png");
    AddNewImagesWizard wizard({added}, window->services());
    toNearbyCameras(wizard);
    AddNewImagesWizardPickPhotosPage* page = wizard.pickPhotosPage();
    EXPECT_EQ(page->alignedList()->count(), 3);
    // The list entry refers to the project's own engine camera, not to a copy. Copies come in when
    // the merge runs.
    EXPECT_EQ(page->alignedList()->camera(0)->getCamera(), project.cameras()[0]);
    ASSERT_EQ(page->newList()->count(), 1);
    EXPECT_EQ(page->newList()->camera(0)->getCamera(), wizard.cameras()[0]);
    EXPECT_EQ(getNumberOfCameras(document, true), 3) << "the thumbnails stay out of the project";
    // The new photo's thumbnail (its orange) is drawn in the right-hand
    // list only; the project's photos are blue.
    const QImage shot = InterfaceTest::screenshot(wizard, "add-photos-nearby-cameras");
    // The screenshot covers the whole wizard, so both list rectangles are moved into the wizard's
    // coordinates before pixels are read.
    const QRect left = page->alignedList()->rect().translated(page->alignedList()->mapTo(&wizard, QPoint())),
                right = page->newList()->rect().translated(page->newList()->mapTo(&wizard, QPoint()));
    const auto orange = [&shot](const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Each channel may differ by up to 11, so red counts from 189 to 211. This leaves
                // room for the scaling of the thumbnail.
                n += std::abs(c.red() - 200) < 12 && std::abs(c.green() - 120) < 12 && std::abs(c.blue() - 40) < 12;
            }
        return n;
    };
    // Pixel positions and widget coordinates agree only if the sizes do, so this has to hold
    // before any area is counted.
    ASSERT_EQ(shot.size(), wizard.size());
    EXPECT_GT(orange(right), 100);
    EXPECT_EQ(orange(left), 0);

    const auto buttonsShown = [&] {
        std::string shown;
        for (auto [button, letter] : {std::pair{QWizard::BackButton, 'B'}, std::pair{QWizard::NextButton, 'N'},
                                      std::pair{QWizard::FinishButton, 'F'}, std::pair{QWizard::CancelButton, 'C'}})
            if (wizard.button(button)->isVisible())
                shown += letter;
        return shown;
    };
    // The rows to select and whether the button must then be enabled. The empty choice is repeated
    // at the end to see the button go back to disabled after it has been enabled.
    struct Step {
        std::vector<int> chosen;
        bool run;
    } steps[] = {{{}, false}, {{1}, true}, {{0, 2}, true}, {{}, false}};
    for (const Step& step : steps) {
        page->alignedList()->clearSelection();
        for (int row : step.chosen)
            page->alignedList()->item(row)->setSelected(true);
        EXPECT_EQ(page->runButton()->isEnabled(), step.run) << step.chosen.size();
        EXPECT_EQ(buttonsShown(), "C");
        // Sorted for the comparison, since the test does not rely on the order in which the
        // selected rows are reported.
        std::vector<int> rows = wizard.neighbourIndices();
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, step.chosen);
    }

    // A double click shows the photo 400 pixels high, titled with its path.
    QListWidget* list = page->newList();
    // visualItemRect() is in the coordinates of the list's viewport, so the mouse events below go
    // to viewport() and not to the list.
    const QPoint onPhoto = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onPhoto);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onPhoto);
    const QList<QDialog*> windows = page->findChildren<QDialog*>("AddNewImagesPhotoPreview");
    ASSERT_EQ(windows.size(), 1);
    QPointer<QDialog> preview = windows.front();
    EXPECT_EQ(preview->windowTitle(), added);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->sizeHint().height(), 400);
    // The photo is 48 pixels high, so the window enlarges small photos as well and does not merely
    // limit large ones.
    EXPECT_EQ(preview->findChild<QLabel*>()->pixmap()->height(), 400);
    preview->close();
    // The closed window is deleted through a posted event. No event loop runs here to deliver it,
    // so it is sent by hand, and the QPointer then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
}

// Runs the merge once with two of five photos placed and follows the whole result: the pairs it
// was given, the copies it worked on, what the document holds afterwards, and undo and redo down
// to the saved bytes.
TEST_F(AddNewImages_, APlacingMergeAddsThePlacedImagesAsOneUndoableStep)
{
    QStringList photos;
    for (int i = 0; i < 5; ++i)
        photos << photo(QString("n%1.png").arg(i));
    // A camera the project's orientation left out, of the second photo,
    // its path written with backslashes.
    CameraPtr loose(new DozuViD::Camera);
    // The name differs from the photo's, so the camera can be matched with n1.png through its
    // image path and not through its name.
    loose->setName("loose");
    loose->setImagePath(QString(photos[1]).replace('/', '\\').toStdString(), 64, 48);
    // First in the list, where undo must put it back.
    document.insertElement(WorkspaceObject(WorkspaceCameraPtr(new WorkspaceCamera(loose, nullptr, 0, 0))), 0);
    const WorkspacePointCloudPtr cloud = document.pointClouds().front();
    const std::string nameBefore = cloud->getName();
    const DozuViD::PointCloud* engineCloud = cloud->getPointCloud().get();
    // An earlier step in the history. It shows that the merge adds exactly one step and leaves
    // those below it usable.
    document.undoStack()->push(new RenamePointCloudCommand(&document, cloud, "renamed"));
    ElementPropertyList::set(cloud->settings(), "ReprojectionThreshold", "6.5");
    // Points for the box to fit.
    if (cloud->getPointCloud())
        for (int i = 0; i < 4; ++i) {
            auto* point = new DozuViD::Point;
            // The points run from (0, 0, 1) to (3, 6, 1), so a box fitted to them cannot equal
            // kSentinelBox.
            point->setPosition(i, 2.0 * i, 1.0);
            cloud->getPointCloud()->addPoint(point);
        }

    AddNewImagesWizard wizard(photos, window->services());
    FakeMerge merge;
    merge.places = 2;
    wizard.pickPhotosPage()->setMergeFunction(merge.function(*this));
    toNearbyCameras(wizard);
    AddNewImagesWizardPickPhotosPage* page = wizard.pickPhotosPage();
    // Rows 0 and 2 leave a gap, so a mix-up between a row and its position within the selection
    // would pick the wrong camera.
    page->alignedList()->item(0)->setSelected(true);
    page->alignedList()->item(2)->setSelected(true);
    prompts.take();
    // Set before the snapshot below, so that the saved state that undo is compared with already
    // holds this box.
    document.setWorkspaceBox(kSentinelBox);
    const std::string before = projectBytes();
    const QVector<WorkspaceCameraPtr> camerasBefore = document.getCameras(true);
    QTest::mouseClick(page->runButton(), Qt::LeftButton);

    // Each chosen camera with every new photo, in the stored order; the
    // merge saw copies of the project's cameras, which the project now holds.
    const std::vector<int> rows = wizard.neighbourIndices();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(merge.pairs.size(), 10u);
    auto pair = merge.pairs.begin();
    for (int k = 0; k < 10; ++k, ++pair) {
        // The pairs are grouped by chosen camera: k / 5 gives the camera and k % 5 the photo. For
        // k = 7 that is the second chosen row with the third photo.
        const std::size_t row = static_cast<std::size_t>(rows[k / 5]);
        EXPECT_NE(pair->first, project.cameras()[row].get()) << k;
        // The row is also the index in the document by now: the loose camera that stood at 0 has
        // been removed, so row 0 is "camera 0" again.
        EXPECT_EQ(pair->first, document.getCameras(true)[static_cast<int>(row)]->getCamera().get()) << k;
        EXPECT_EQ(pair->second, wizard.cameras()[static_cast<std::size_t>(k % 5)].get()) << k;
    }
    // Three and not four, so the loose camera was not handed to the merge as a reference.
    EXPECT_EQ(merge.referenceBefore, 3u);
    EXPECT_FALSE(merge.renderingStopped) << "the view keeps drawing the project while the copy merges";
    EXPECT_NE(merge.cloud, engineCloud) << "the merge worked on a copy";
    EXPECT_EQ(document.pointClouds().front()->getPointCloud().get(), merge.cloud);
    EXPECT_FALSE(view.isRenderingStopped());
    EXPECT_DOUBLE_EQ(merge.threshold, 6.5) << "the cloud's recorded value";

    EXPECT_EQ(prompts.take(), Lines{"warning 2 photos out of 5 has been added to the workspace."});
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(projectCameraNames(true), QStringList({"camera 0", "camera 1", "camera 2", "n0.png", "n1.png"}))
        << "the loose camera of n1.png gave way to the placed one";
    // The wizard's own camera object goes into the project, not a copy of it.
    EXPECT_EQ(document.getCameras(true)[4]->getCamera(), wizard.cameras()[1]);
    EXPECT_NE(document.workspaceBox(), kSentinelBox) << "the box is fitted to the merged cloud";

    // One step on top of the history; undo gives back the project exactly.
    ASSERT_EQ(document.undoStack()->count(), 2);
    const std::string after = projectBytes();
    document.undoStack()->undo();
    EXPECT_EQ(document.getCameras(true), camerasBefore) << "the loose camera back at its place";
    EXPECT_EQ(document.workspaceBox(), kSentinelBox);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole project files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(projectBytes() == before);
    document.undoStack()->redo();
    EXPECT_EQ(projectCameraNames(true), QStringList({"camera 0", "camera 1", "camera 2", "n0.png", "n1.png"}));
    EXPECT_TRUE(projectBytes() == after);
    document.undoStack()->undo();
    // The first undo took back the merge again; this one takes back the rename beneath it.
    document.undoStack()->undo();
    EXPECT_EQ(document.pointClouds().front()->getName(), nameBefore) << "the earlier step still undoes";
}

// The fake keeps its default of 0 places, so the merge runs and returns 0. The wizard must then
// close as rejected and leave the cameras, the box and the history as they were.
TEST_F(AddNewImages_, AMergeThatPlacesNothingChangesNothing)
{
    AddNewImagesWizard wizard({photo("n0.png"), photo("n1.png")}, window->services());
    FakeMerge merge;
    wizard.pickPhotosPage()->setMergeFunction(merge.function(*this));
    // With one step already in the history, a count of 1 at the end means that no empty step was
    // pushed for the failed merge.
    document.undoStack()->push(new RenamePointCloudCommand(&document, document.pointClouds().front(), "renamed"));
    toNearbyCameras(wizard);
    wizard.pickPhotosPage()->alignedList()->item(1)->setSelected(true);
    prompts.take();
    document.setWorkspaceBox(kSentinelBox);
    QTest::mouseClick(wizard.pickPhotosPage()->runButton(), Qt::LeftButton);
    // One chosen camera with two photos makes two pairs, which proves that the merge was really
    // called and the failure came from its result.
    EXPECT_EQ(merge.pairs.size(), 2u);
    EXPECT_EQ(prompts.take(), Lines{"warning Merge failed. Try selecting more neighbor cameras. No photos has been "
                                    "added to the current workspace."});
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(projectCameraNames(true), QStringList({"camera 0", "camera 1", "camera 2"}));
    EXPECT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(document.workspaceBox(), kSentinelBox);
}

// Needs no window, since AddPhotosMerge::settings() builds the store from two inputs. A value
// recorded with the cloud replaces the application's if the key exists there and is not hidden;
// everything else stays as the application has it.
TEST(AddNewImagesMerge, TheCloudsRecordedMiravelValuesWinOverTheApplications)
{
    SettingsQt application(false, true);
    application.setValue("Miravel", "ReprojectionThreshold", 2.5);
    application.setValue("Miravel", "GlobalReconstructionMinCameras", 15);
    application.setValue("Stereo", "NumberOfBins", 300);
    // A precondition: the key has to be hidden for the check of 15 against 3 below to mean
    // anything.
    ASSERT_TRUE(application.isHidden("Miravel", "GlobalReconstructionMinCameras"));
    // The cloud has no engine cloud behind it; its recorded properties are enough here. They are
    // text, so "4" has to be read as the number 4.0.
    WorkspacePointCloud cloud(VeskCore::Pointer0<DozuViD::PointCloud>(), {{"ReprojectionThreshold", "4"},
                                                                           {"GlobalReconstructionMinCameras", "3"},
                                                                           {"NoSuchKey", "1"},
                                                                           {"ElapsedTime", "12"}});
    const SettingsQt store = AddPhotosMerge::settings(&application, &cloud);
    EXPECT_DOUBLE_EQ(store.getDouble("Miravel", "ReprojectionThreshold"), 4.0);
    EXPECT_EQ(store.getInt("Miravel", "GlobalReconstructionMinCameras"), 15) << "hidden: the application's";
    // Recorded properties that are no settings of the application must not create new keys in the
    // store.
    EXPECT_FALSE(store.contains("Miravel", "NoSuchKey"));
    EXPECT_FALSE(store.contains("Miravel", "ElapsedTime"));
    EXPECT_EQ(store.getInt("Stereo", "NumberOfBins"), 300) << "every category of the application";
}
